/*
 * Runs git for tests in a fixed, isolated environment. isolateGit points HOME at a temporary
 * folder once per process and pins git's config, identities, dates and locale through environment
 * variables, so commit hashes repeat from run to run. run and gitBytes start a program
 * synchronously in a given folder and return its standard output, as text or as raw bytes. Repo
 * and Clone each own a QTemporaryDir, call isolateGit before their first git command, and send
 * every command through run with their own folder as the working directory.
 */
#include "testSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtTest>

namespace TestSupport {

// Created by the first isolateGit call and never deleted, so the HOME folder stays in place for
// the rest of the process.
static QTemporaryDir *homeDir = nullptr;

void isolateGit()
{
    // Only the first call makes the folder; later calls leave HOME as it is and just set the git
    // variables again.
    if (!homeDir) {
        homeDir = new QTemporaryDir();
        qputenv("HOME", homeDir->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (homeDir->path() + "/.config").toUtf8());
    }
    // With no system config and the global config read from /dev/null, git sees only
    // repository-local settings.
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
    qputenv("GIT_AUTHOR_NAME", "Test Author");
    qputenv("GIT_AUTHOR_EMAIL", "author@example.com");
    qputenv("GIT_COMMITTER_NAME", "Test Committer");
    qputenv("GIT_COMMITTER_EMAIL", "committer@example.com");
    // Fixed names and dates make each commit's hash depend only on its tree, parents and message.
    qputenv("GIT_AUTHOR_DATE", "2024-03-02T14:03:09+0000");
    qputenv("GIT_COMMITTER_DATE", "2024-03-02T14:03:09+0000");
    qputenv("LC_ALL", "C.UTF-8");
}

QString run(const QString &dir, const QStringList &args, bool useGit, int *exitCode, const QByteArray &input)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    QStringList a = args;
    // When useGit is false, the first argument names the program and is taken off the list; the
    // rest are passed to it.
    QString program = useGit ? QStringLiteral("git") : a.takeFirst();
    p.start(program, a);
    if (!input.isEmpty())
        p.write(input);
    // Closing stdin after any input lets a command that reads it see end of input instead of
    // waiting.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    // A caller that passes exitCode gets no warning, so expected failures stay quiet; otherwise a
    // non-zero exit logs the command and its standard error.
    if (exitCode)
        *exitCode = p.exitCode();
    else if (p.exitCode() != 0)
        qWarning().noquote() << program << a.join(' ') << "failed:" << p.readAllStandardError();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Like run with git, but the output comes back as untouched bytes and nothing is logged, for
// content that may not be UTF-8.
QByteArray gitBytes(const QString &dir, const QStringList &args, int *exitCode)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start("git", args);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

void writeFile(const QString &path, const QByteArray &content)
{
    // Missing parent folders are created first; a file that cannot be opened ends the whole test
    // program through qFatal.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, which looks the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool waitFor(const std::function<bool()> &cond, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before the deadline, so a condition that is already true returns
    // true even with a zero timeout; each pass handles events for up to 20 ms, then sleeps 5 ms.
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

Repo::Repo(bool bare)
{
    isolateGit();
    // The repository lives in a subfolder of the temporary directory: origin.git when bare, repo
    // otherwise.
    m_path = QDir(m_dir.path()).absoluteFilePath(bare ? "origin.git" : "repo");
    QDir().mkpath(m_path);
    // -b main fixes the first branch name whatever git's default is.
    QStringList args{"init", "-q", "-b", "main"};
    if (bare)
        args << "--bare";
    run(m_path, args);
    git({"config", "user.name", "Test Author"});
    git({"config", "user.email", "author@example.com"});
}

// Nothing is initialized here: the given path is taken as it is, and only the environment is
// isolated.
Repo::Repo(const QString &existingPath) : m_path(existingPath)
{
    isolateGit();
}

QString Repo::git(const QStringList &args, int *exitCode) const
{
    return run(m_path, args, true, exitCode);
}

void Repo::write(const QString &relative, const QByteArray &content) const
{
    writeFile(m_path + "/" + relative, content);
}

// Only the given path is staged, so other uncommitted changes stay out of the commit.
QString Repo::commitFile(const QString &relative, const QByteArray &content, const QString &message) const
{
    write(relative, content);
    git({"add", "--", relative});
    git({"commit", "-q", "-m", message});
    return head();
}

QString Repo::head() const
{
    // trimmed drops git's trailing newline, so the short hash compares equal to hashes parsed from
    // log output.
    return git({"rev-parse", "--short", "HEAD"}).trimmed();
}

Clone::Clone(const QString &url)
{
    isolateGit();
    // git clone runs in the temporary directory itself, and the clone goes into a new clone
    // subfolder.
    m_path = QDir(m_dir.path()).absoluteFilePath("clone");
    run(m_dir.path(), {"clone", "-q", "--", url, m_path});
    // An identity that differs from Repo's, so commits made in the clone can be told apart by
    // author.
    git({"config", "user.name", "Other Author"});
    git({"config", "user.email", "other@example.com"});
}

QString Clone::git(const QStringList &args, int *exitCode) const
{
    return run(m_path, args, true, exitCode);
}

}
