#pragma once

#include <QApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>

class CommitInfo;
class GitProcess;
class HunkWidget;
class MainWindow;
class QAbstractButton;
class QAction;
class QMessageBox;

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
// Whether git's index of repo holds a change of file (what the user staged).
bool isStaged(const QString &repo, const QString &file);
QByteArray readFile(const QString &path);

// A text as the log file holds it: one line, its line feeds written "\n".
inline QString logged(QString text)
{
    return text.replace('\n', "\\n");
}

// A long test program runs as parts, each a CTest entry of its own: with
// QUILBERN_TEST_PART set to "k/n", a run does the k-th of every n test rows
// (a function without data is one row), in the order they run; without it,
// every row. Called once at the start of each row (in init()): true for a row
// another part does.
bool otherPart();

// Waits, processing events, until cond is true or the time is up. The bound
// is generous: a slow or busy machine must not outlast it.
bool waitFor(const std::function<bool()> &cond, int timeoutMs = 30000);

// Waits until the client has settled: its git queue idle, no folder or ref
// change waiting for its debounce and no history being read again, holding
// over a few passes of the event loop so that the notifications of the last
// command's writes have come in. What a test reads then is the client's last
// word, not a state on the way to it.
bool settled(MainWindow *window, int timeoutMs = 60000);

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

// A real main window; every message it reports is kept as "level: text".
class Window {
public:
    // freshSettings: the settings file named by QUILBERN_SETTINGS is removed first.
    explicit Window(bool freshSettings = false);
    ~Window();
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    MainWindow *operator->() const { return window; }
    GitProcess *git() const;
    // Waits until the git queue has run empty.
    bool idle(int timeoutMs = 30000) const;
    // Waits until the whole client has settled (see TestSupport::settled).
    bool settled(int timeoutMs = 60000) const { return TestSupport::settled(window, timeoutMs); }
    QStringList matching(const QString &part) const { return messages.filter(part); }
    bool said(const QString &level, const QString &part) const;

    MainWindow *window = nullptr;
    QStringList messages;
};

// A folder of its own as the working folder (log file) and for the settings
// file, for as long as it lives.
class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Keeps the text of every Qt message sent while it lives (the client's reports
// read "[level] text"); each is handed on to the handler before it as well.
// keep, when given, chooses the messages kept; pass false to hand on none.
class MessageCatcher {
public:
    explicit MessageCatcher(std::function<bool(const QString &)> keep = {}, bool handOn = true);
    ~MessageCatcher();
    MessageCatcher(const MessageCatcher &) = delete;
    MessageCatcher &operator=(const MessageCatcher &) = delete;

    bool contains(const QString &part) const { return texts.join('\n').contains(part); }
    void clear() { texts.clear(); }

    QStringList texts;
    std::function<bool(const QString &)> keep;
    bool handOn;
    MessageCatcher *outer = nullptr;
};

// The top-level widgets of a type (dialogs, menus), or only the shown ones.
template <typename T>
QList<T *> topLevels(bool shownOnly = false)
{
    QList<T *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && (!shownOnly || t->isVisible()))
            found << t;
    return found;
}
// The first shown top-level widget of a type, or null.
template <typename T>
T *shown()
{
    return topLevels<T>(true).value(0);
}
// Closes every top-level dialog.
void closeDialogs();
// The action of a menu or widget with this text, or null.
QAction *actionNamed(const QWidget *w, const QString &text);
// A button of the diff view's table by its object name ("plus;8;1", "discardBlock;5;7").
QAbstractButton *hunkButton(const HunkWidget *w, const QString &name);
// The shown question before work is lost ("Reset", "Clean", "Discard"), or null.
QMessageBox *lossQuestion(const QString &title);
// Answers it with its destructive button or with Cancel; false when none is shown.
bool answerLossQuestion(const QString &title, bool confirm);

// The history rows the git layer makes of "log --all" in path, newest first.
QList<CommitInfo *> historyOf(const QString &path);

// A git runner whose children read config as the user's own global git
// configuration (a runner takes its environment when it is made); the tests'
// own git calls stay isolated from it.
std::unique_ptr<GitProcess> gitWithUserConfig(const QByteArray &config);

// A hunk of a file's diff as git printed it.
struct Hunk {
    QString header;
    QStringList rows;
};
QList<Hunk> hunksOf(const QStringList &diff);
QList<Hunk> hunksOf(const QString &diff);

// What target becomes when the chosen rows of one hunk (its rows and header
// as git printed them) are applied to it, forward onto the old side, or taken
// back from the new side; what git alone would make of the same choice.
// False when a line without line feed would stand before another line;
// result then has that line feed put back.
bool applyChosen(const QByteArray &target, const QString &header, const QStringList &rows,
                 const QList<bool> &chosen, bool forward, QByteArray *result);

}
