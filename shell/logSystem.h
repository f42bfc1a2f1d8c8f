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

    // Says once (notWriting) that the file cannot be written, if it cannot;
    // until this is called at the end of the start, nothing is said.
    void sayIfNotWriting();

signals:
    // Once a run: messages are not being written to the log file, and why.
    void notWriting(QString text);

public slots:
    void logMessage(QString type, QString text);

private:
    void failed(const QString &why);
    void tell();
    QString failure;
    bool mayTell = false;
    bool told = false;
};
