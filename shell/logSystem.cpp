#include "logSystem.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>

LogSystem::LogSystem(QObject *parent) : QObject(parent), fileName("logfile")
{
    file = new QFile(fileName);
    if (file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        file->close();
    else
        failed(file->errorString());
}

void LogSystem::failed(const QString &why)
{
    if (failure.isEmpty())
        failure = QString("Messages are not being written to the log file %1: %2")
                      .arg(QFileInfo(fileName).absoluteFilePath(), why);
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
    // Unbuffered: what the disk refused is not held back for a later flush,
    // and the file can be cut back to its last whole line.
    if (!file->open(QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered)) {
        failed(file->errorString());
        return;
    }
    // A full disk takes what fits and refuses the rest; it shows only when the
    // bytes are handed on (write, flush), never at the open.
    const qint64 before = file->size();
    const QByteArray line = formatLine(type, text, QDateTime::currentDateTime()).toUtf8();
    // A short write is tried on: the next one says why the disk stopped.
    qint64 done = 0;
    while (done < line.size()) {
        const qint64 n = file->write(line.constData() + done, line.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    const bool written = done == line.size() && file->flush();
    const QString why = file->errorString();
    // No half line stays behind for the next message to run on from.
    if (!written)
        file->resize(before);
    file->close();
    if (!written)
        failed(why);
}
