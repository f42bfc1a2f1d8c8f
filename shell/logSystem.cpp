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

// One message, one line: a line break inside a text (a file name, git's
// output) is written as its escape, so that no text can start a line that
// reads as a message of its own.
static QString oneLine(QString text)
{
    static const QList<QPair<QChar, QString>> breaks = {
        {'\n', "\\n"}, {'\r', "\\r"}, {'\v', "\\v"}, {'\f', "\\f"},
        {QChar(0x85), "\\u0085"}, {QChar(0x2028), "\\u2028"}, {QChar(0x2029), "\\u2029"}};
    for (const auto &[from, to] : breaks)
        text.replace(from, to);
    return text;
}

QString LogSystem::formatLine(const QString &type, const QString &text, const QDateTime &when)
{
    return "[" + when.toString("dd.MM.yyyy hh:mm:ss") + "] [" + oneLine(type) + "] " + oneLine(text) + "\n";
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
