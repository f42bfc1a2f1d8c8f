#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

// Git for tests: every repository isolated from the user's configuration,
// with fixed names and dates so hashes and output are reproducible.
namespace TestSupport {

// Points HOME at a fresh folder and shuts out system and global git config.
// Call once at the start of a test program, before any GitProcess exists.
void isolateGit();

// Runs git (or another program when useGit is false) synchronously; returns stdout.
QString run(const QString &dir, const QStringList &args, bool useGit = true, int *exitCode = nullptr,
            const QByteArray &input = QByteArray());

// git's standard output as bytes, for content that need not be UTF-8.
QByteArray gitBytes(const QString &dir, const QStringList &args, int *exitCode = nullptr);

void writeFile(const QString &path, const QByteArray &content);
QByteArray readFile(const QString &path);

// Waits, processing events, until cond is true or the time is up.
bool waitFor(const std::function<bool()> &cond, int timeoutMs = 10000);

class Repo {
public:
    // A new repository with branch "main" and user settings; bare for an "origin".
    explicit Repo(bool bare = false);
    explicit Repo(const QString &existingPath);

    QString path() const { return m_path; }
    QString git(const QStringList &args, int *exitCode = nullptr) const;
    void write(const QString &relative, const QByteArray &content) const;
    // Writes a file, adds and commits it; returns the short hash.
    QString commitFile(const QString &relative, const QByteArray &content, const QString &message) const;
    QString head() const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// A clone of a repository folder (for example a bare "origin") in a folder of its own.
class Clone {
public:
    explicit Clone(const QString &url);
    QString path() const { return m_path; }
    QString git(const QStringList &args, int *exitCode = nullptr) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

}
