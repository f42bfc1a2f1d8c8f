#pragma once

#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

// Applies the theme saved in the settings to the whole application, once at start.
class StyleSheet {
public:
    StyleSheet();

    void load();
    // Gives the application the sheet at path, or no sheet when path is empty.
    void apply();

    // The nine theme names with their sheet's resource path ("Normal" has none).
    static const QList<QPair<QString, QString>> &themes();
    // The settings file of the main window, or the default one without a window.
    static QString settingsFile();

    QString name;
    QString path;
    QFile file;
};
