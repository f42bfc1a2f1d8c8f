/*
 * Helpers for the tests that run git and the client for real. Each constructor calls isolateGit
 * first, so every git call reads only the test's own environment and identity. run and gitBytes
 * start programs and block until they finish. waitFor and settled keep the event loop turning
 * while a condition is polled. MessageCatcher objects form a stack over one Qt message handler,
 * with the newest one receiving messages. hunksOf and applyChosen read diffs and rebuild file
 * bytes, for comparison with what git itself does.
 */
#include "testSupport.h"

#include "byteText.h"
#include "commitInfo.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "hunkModel.h"
#include "hunkView.h"
#include "hunkWidget.h"
#include "linePatch.h"
#include "mainwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QtTest>

namespace TestSupport {

// Made on the first isolateGit call and never deleted; gitWithUserConfig writes its config files
// into it.
static QTemporaryDir *homeDir = nullptr;

// HOME and XDG_CONFIG_HOME are set only once, but every call resets the identity, the dates and
// GIT_CONFIG_GLOBAL, so a date set earlier through Clock::set is replaced by the fixed one.
void isolateGit()
{
    if (!homeDir) {
        homeDir = new QTemporaryDir();
        qputenv("HOME", homeDir->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (homeDir->path() + "/.config").toUtf8());
    }
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
    qputenv("GIT_AUTHOR_NAME", "Test Author");
    qputenv("GIT_AUTHOR_EMAIL", "author@example.com");
    qputenv("GIT_COMMITTER_NAME", "Test Committer");
    qputenv("GIT_COMMITTER_EMAIL", "committer@example.com");
    qputenv("GIT_AUTHOR_DATE", "2024-03-02T14:03:09+0000");
    qputenv("GIT_COMMITTER_DATE", "2024-03-02T14:03:09+0000");
    qputenv("LC_ALL", "C.UTF-8");
}

QString run(const QString &dir, const QStringList &args, bool useGit, int *exitCode, const QByteArray &input)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    QStringList a = args;
    // When useGit is false, the first argument is the program and is taken off the argument list.
    QString program = useGit ? QStringLiteral("git") : a.takeFirst();
    p.start(program, a);
    if (!input.isEmpty())
        p.write(input);
    // Standard input is always closed, so a program that reads it sees its end and does not wait
    // out the timeout.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    // If a caller passes exitCode, it gets the code and no warning is printed; without it, a
    // non-zero exit is logged with git's standard error.
    if (exitCode)
        *exitCode = p.exitCode();
    else if (p.exitCode() != 0)
        qWarning().noquote() << program << a.join(' ') << "failed:" << p.readAllStandardError();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QByteArray gitBytes(const QString &dir, const QStringList &args, int *exitCode)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start("git", args);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    // Unlike run, a failure here prints no warning and the output is not decoded.
    if (exitCode)
        *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

void writeFile(const QString &path, const QByteArray &content)
{
    // Makes any missing parent folders first; a file that cannot be opened stops the whole test
    // program.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable or missing file returns the same empty bytes as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool isStaged(const QString &repo, const QString &file)
{
    // Names are separated by NUL, so a name with a newline or quotes is compared as a whole path
    // relative to the repository.
    return run(repo, {"diff", "--cached", "--name-only", "-z"}).split(QChar(0)).contains(file);
}

// Splits one test list across runs. QUILBERN_TEST_PART is "k/n", and each call counts one more
// test. The function returns true for the tests that belong to another part. With "2/3", calls 0
// to 4 give index % 3 = 0, 1, 2, 0, 1, so it returns true for 0, 2 and 3. When the variable is
// unset or malformed it always returns false, though the counter still advances.
bool otherPart()
{
    static int row = 0;
    const QStringList part = qEnvironmentVariable("QUILBERN_TEST_PART").split('/');
    const int k = part.value(0).toInt(), n = part.value(1).toInt();
    const int index = row++;
    return part.size() == 2 && n > 0 && k >= 1 && k <= n && index % n != k - 1;
}

bool waitFor(const std::function<bool()> &cond, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before the deadline, so a condition that already holds returns true
    // even with a zero timeout.
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

bool settled(MainWindow *window, int timeoutMs)
{
    int quiet = 0;
    // Needs three polls in a row where both the queue and the layout are idle, so a short idle
    // moment between queued steps does not count as settled.
    return waitFor(
        [&] {
            const bool still = window->gitProcess->isIdle() && window->graphLayout->isSettled();
            quiet = still ? quiet + 1 : 0;
            return quiet >= 3;
        },
        timeoutMs);
}

Repo::Repo(bool bare)
{
    isolateGit();
    // The repository lives in its own temporary folder, named origin.git when bare and repo
    // otherwise; the user identity is written to its config in both cases.
    m_path = QDir(m_dir.path()).absoluteFilePath(bare ? "origin.git" : "repo");
    QDir().mkpath(m_path);
    QStringList args{"init", "-q", "-b", "main"};
    if (bare)
        args << "--bare";
    run(m_path, args);
    git({"config", "user.name", "Test Author"});
    git({"config", "user.email", "author@example.com"});
}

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

QString Repo::commitFile(const QString &relative, const QByteArray &content, const QString &message) const
{
    write(relative, content);
    git({"add", "--", relative});
    git({"commit", "-q", "-m", message});
    return head();
}

QString Repo::head() const
{
    return git({"rev-parse", "--short", "HEAD"}).trimmed();
}

Clone::Clone(const QString &url)
{
    isolateGit();
    m_path = QDir(m_dir.path()).absoluteFilePath("clone");
    run(m_dir.path(), {"clone", "-q", "--", url, m_path});
    // A different identity from Repo's, so commits made in the clone can be told apart from the
    // origin's.
    git({"config", "user.name", "Other Author"});
    git({"config", "user.email", "other@example.com"});
}

QString Clone::git(const QStringList &args, int *exitCode) const
{
    return run(m_path, args, true, exitCode);
}

Window::Window(bool freshSettings)
{
    isolateGit();
    // Removes the settings file named by QUILBERN_SETTINGS (WorkFolder points it at its folder)
    // before MainWindow is built, so the window starts with none.
    if (freshSettings)
        QFile::remove(qEnvironmentVariable("QUILBERN_SETTINGS"));
    window = new MainWindow();
    // Each log message is kept as "type: text"; said() relies on this form.
    QObject::connect(window, &MainWindow::logMessage, window,
                     [this](QString type, QString text) { messages << type + ": " + text; });
}

Window::~Window()
{
    delete window;
}

GitProcess *Window::git() const
{
    return window->gitProcess;
}

bool Window::idle(int timeoutMs) const
{
    GitProcess *queue = git();
    return waitFor([queue] { return queue->isIdle(); }, timeoutMs);
}

bool Window::said(const QString &level, const QString &part) const
{
    // The level must match the text before ": " exactly, and part is searched for only in the text
    // after it.
    for (const QString &m : messages)
        if (m.startsWith(level + ": ") && m.mid(level.size() + 2).contains(part))
            return true;
    return false;
}

WorkFolder::WorkFolder() : m_previous(QDir::currentPath())
{
    isolateGit();
    // Changes the process's current folder and its settings path; the destructor restores the
    // folder but leaves the variable pointing at this folder.
    QDir::setCurrent(m_dir.path());
    qputenv("QUILBERN_SETTINGS", (m_dir.path() + "/settings.ini").toUtf8());
}

WorkFolder::~WorkFolder()
{
    QDir::setCurrent(m_previous);
}

// The innermost catcher; each one keeps the handler that was there before it.
static MessageCatcher *innermost = nullptr;
static QtMessageHandler before = nullptr;

static void catchMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    MessageCatcher *c = innermost;
    // A message is kept when there is a catcher whose filter accepts it, or which has no filter.
    // It is passed on to the earlier handler, or to stderr when there was none, if there is no
    // catcher, if the catcher hands on, or if the message was not kept.
    const bool kept = c && (!c->keep || c->keep(text));
    if (kept)
        c->texts << text;
    if (!c || c->handOn || !kept) {
        if (before)
            before(type, context, text);
        else
            fprintf(stderr, "%s\n", qPrintable(text));
    }
}

MessageCatcher::MessageCatcher(std::function<bool(const QString &)> keep, bool handOn)
    : keep(std::move(keep)), handOn(handOn), outer(innermost)
{
    // Only the first catcher installs the handler, and the last one to go restores it. Catchers
    // must therefore be destroyed in the reverse order of their creation, because each one
    // restores outer as innermost.
    if (!innermost)
        before = qInstallMessageHandler(catchMessage);
    innermost = this;
}

MessageCatcher::~MessageCatcher()
{
    innermost = outer;
    if (!innermost)
        qInstallMessageHandler(before);
}

void closeDialogs()
{
    for (QDialog *d : topLevels<QDialog>())
        d->close();
    QCoreApplication::processEvents();
}

QAction *actionNamed(const QWidget *w, const QString &text)
{
    for (QAction *a : w->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

QAbstractButton *hunkButton(const HunkWidget *w, const QString &name)
{
    for (int r = 0; r < w->model->rowCount(); ++r)
        for (int c = 2; c <= 3; ++c)
            if (auto *b = qobject_cast<QAbstractButton *>(w->view->indexWidget(w->model->index(r, c))))
                if (b->objectName() == name)
                    return b;
    return nullptr;
}

QMessageBox *lossQuestion(const QString &title)
{
    for (QMessageBox *box : topLevels<QMessageBox>(true))
        if (box->windowTitle() == title)
            return box;
    return nullptr;
}

bool answerLossQuestion(const QString &title, bool confirm)
{
    QMessageBox *box = lossQuestion(title);
    if (!box)
        return false;
    // With confirm true, clicks every destructive button; with confirm false, clicks every other
    // button. Returns false only when no box has that title.
    for (QAbstractButton *b : box->buttons())
        if ((box->buttonRole(b) == QMessageBox::DestructiveRole) == confirm)
            b->click();
    QCoreApplication::processEvents();
    return true;
}

QList<CommitInfo *> historyOf(const QString &path)
{
    QList<CommitInfo *> rows;
    // At most 400 commits, from every ref, in date order; lines that are not history lines are
    // skipped.
    const QStringList lines =
        run(path, {"log", "--all", "--date-order", "-400", GitProcess::historyFormat()}).split('\n', Qt::SkipEmptyParts);
    for (const QString &line : lines)
        if (GitProcess::isHistoryLine(line))
            rows << GitProcess::commitFromLog(line);
    return rows;
}

std::unique_ptr<GitProcess> gitWithUserConfig(const QByteArray &config)
{
    isolateGit();
    static int made = 0;
    // Each call writes its own numbered file, user-1, user-2 and so on, so one config never
    // overwrites another.
    const QString file = homeDir->path() + QString("/user-%1.gitconfig").arg(++made);
    writeFile(file, config);
    qputenv("GIT_CONFIG_GLOBAL", file.toUtf8());
    auto git = std::make_unique<GitProcess>();
    // The config is set only while the GitProcess is constructed; afterwards the shared
    // environment points back at /dev/null.
    qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
    return git;
}

QList<Hunk> hunksOf(const QStringList &diff)
{
    QList<Hunk> hunks;
    bool inHunk = false;
    // Lines before the first "@@" and empty lines are ignored, so a hunk's rows never include the
    // file's header lines.
    for (const QString &line : diff) {
        if (line.startsWith("@@")) {
            hunks.append({line, {}});
            inHunk = true;
        } else if (line.startsWith("diff ")) {
            // A second section of the same file (a type change) starts with its header.
            inHunk = false;
        } else if (inHunk && !line.isEmpty()) {
            hunks.last().rows.append(line);
        }
    }
    return hunks;
}

QList<Hunk> hunksOf(const QString &diff)
{
    return hunksOf(diff.split('\n'));
}

namespace {
// One text line and whether a line feed ends it.
struct Line {
    QByteArray text;
    bool feed = true;
};

// "a\nb" gives {a, feed} and {b, no feed}, "a\n" gives only {a, feed}, and empty content gives no
// lines.
QList<Line> splitLines(const QByteArray &content)
{
    QList<Line> out;
    int pos = 0;
    while (pos < content.size()) {
        const int nl = content.indexOf('\n', pos);
        if (nl < 0) {
            out.append({content.mid(pos), false});
            break;
        }
        out.append({content.mid(pos, nl - pos), true});
        pos = nl + 1;
    }
    return out;
}
}

bool applyChosen(const QByteArray &target, const QString &header, const QStringList &rows,
                 const QList<bool> &chosen, bool forward, QByteArray *result)
{
    // Rebuilds target as if the chosen rows of one hunk were applied, forward from old to new, or
    // backward from new to old, and writes the bytes to result.
    const LinePatch::Range r = LinePatch::parseHeader(header);
    struct Row {
        QChar kind;
        Line line;
        bool chosen;
    };
    QList<Row> parsed;
    for (int i = 0; i < rows.size(); ++i) {
        // "\ No newline at end of file" belongs to the row before it.
        if (rows.at(i).startsWith('\\')) {
            // A marker line sets no feed on the row before it and is not a row of its own, so
            // chosen keeps the indexes of rows as given.
            if (!parsed.isEmpty())
                parsed.last().line.feed = false;
            continue;
        }
        parsed.append({rows.at(i).at(0), {ByteText::encode(rows.at(i).mid(1)), true}, chosen.value(i)});
    }
    const QList<Line> file = splitLines(target);
    const int count = forward ? r.oldCount : r.newCount;
    // A header's start is one-based, but a zero count names the line before the range. With
    // forward and "@@ -3,2 +3,3 @@", begin is 2, so the first two lines are kept and the replaced
    // lines are 2 and 3. With "@@ -0,0 +1,2 @@", begin is 0.
    const int begin = (forward ? r.oldStart : r.newStart) - (count == 0 ? 0 : 1);
    QList<Line> out = file.mid(0, begin);
    const QChar applied = forward ? '+' : '-';
    // Context rows are always kept. A row of the applied kind is kept only when chosen. A row of
    // the other kind stays only when not chosen, so an unchosen removal keeps its line.
    for (const Row &row : parsed)
        if (row.kind == ' ' || (row.kind == applied && row.chosen) || (row.kind != applied && !row.chosen))
            out.append(row.line);
    out += file.mid(begin + count);
    // Lines without a feed that end up before the last line are given one, but the result then
    // reports false.
    bool whole = true;
    for (int i = 0; i + 1 < out.size(); ++i) {
        whole = whole && out.at(i).feed;
        out[i].feed = true;
    }
    result->clear();
    for (const Line &l : out)
        result->append(l.text + (l.feed ? "\n" : ""));
    return whole;
}

}
