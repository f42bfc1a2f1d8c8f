#include "logSystem.h"

#include <QDateTime>
#include <QDebug>
#include <QTextStream>

LogSystem::LogSystem(QObject *parent) : QObject(parent), fileName("logfile")
{
    file = new QFile(fileName);
    if (file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        file->close();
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
    }
    file->close();
}
