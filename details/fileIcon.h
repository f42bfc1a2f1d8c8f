#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>

// One row of the file-type table: a name containing `key` gets `picture` in `colour`.
struct FileIconRule {
    const char *key;
    const char *picture;
    const char *colour;
};

// The rules in the order they are tested; of several hits the last one wins.
const QList<FileIconRule> &fileIconRules();

// Picture path (under ":/icons/filesExtensions/") and colour chosen for a name.
struct FileIconChoice {
    QString picture;
    QColor colour;
};
FileIconChoice chooseFileIcon(const QString &name);

// A picture's shape in one colour at the height the lists show (25 pixels):
// made from the source pictures at build time.
QImage fileIconSilhouette(const QPixmap &picture, const QColor &colour);

// The icon of a choice, made anew from its picture.
QPixmap renderFileIcon(const FileIconChoice &choice);

// The one-colour silhouette of the chosen picture, 25 pixels high, made once
// per picture and colour and shared by every later call. The name is a
// file's last path part, "/" for a folder, or empty for the plain file icon; the
// second argument is accepted and ignored.
QPixmap getFileIcon(QString name, QString unused);
