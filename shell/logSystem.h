#pragma once

#include <QFile>
#include <QObject>
#include <QString>

// Appends every message to "logfile" in the working directory; emptied at start.
class LogSystem : public QObject {
    Q_OBJECT
public:
    explicit LogSystem(QObject *parent = nullptr);
    ~LogSystem() override;

    QString fileName;
    QFile *file = nullptr;

    static QString formatLine(const QString &type, const QString &text, const QDateTime &when);

public slots:
    void logMessage(QString type, QString text);
};
