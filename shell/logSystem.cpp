#include "logSystem.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QTextStream>

LogSystem::LogSystem(QObject *parent) : QObject(parent), fileName("logfile")
{
    file = new QFile(fileName);
    if (file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        file->close();
    else
        failed();
}

void LogSystem::failed()
{
    if (failure.isEmpty())
        failure = QString("Messages are not being written to the log file %1: %2")
                      .arg(QFileInfo(fileName).absoluteFilePath(), file->errorString());
    if (mayTell)
        tell();
}

void LogSystem::sayIfNotWriting()
{
    // From now on a failure is said at once.
    mayTell = true;
    tell();
}

void LogSystem::tell()
{
    if (failure.isEmpty() || told)
        return;
    told = true;
    emit notWriting(failure);
}

LogSystem::~LogSystem()
{
    delete file;
}

QString LogSystem::formatLine(const QString &type, const QString &text, const QDateTime &when)
{
    return "[" + when.toString("dd.MM.yyyy hh:mm:ss") + "] [" + type + "] " + text + "\n";
}

void LogSystem::logMessage(QString type, QString text)
{
    qDebug() << "[" << type << "] " << text;
    if (file->open(QIODevice::Append | QIODevice::Text)) {
        QTextStream stream(file);
        stream.setEncoding(QStringConverter::Utf8);
        stream << formatLine(type, text, QDateTime::currentDateTime());
        stream.flush();
        file->close();
        return;
    }
    failed();
    file->close();
}
