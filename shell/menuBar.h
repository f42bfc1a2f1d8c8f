#pragma once

#include <QAction>
#include <QMap>
#include <QMenu>
#include <QSet>
#include <QMenuBar>
#include <QString>
#include <QWidget>

class GitProcess;
class GraphLayout;
class QSettings;

// Owns the main menus and the recent-repository list; never shown itself.
class MenuBar : public QWidget {
    Q_OBJECT
public:
    MenuBar();

    void setGitProcess(GitProcess *process);
    void setMenu(QMenuBar *menuBar);
    void initMenu();
    void setGitView(GraphLayout *view);
    // Recent repositories by folder path (path -> folder name): two folders of
    // one name are two entries.
    QMap<QString, QString> getRecentRepo() const { return recentRepos; }
    void setRecentRepo(QMap<QString, QString> repos);
    // The recent list of a settings file, at most limit entries (-1: all).
    static QMap<QString, QString> readRecentRepo(QSettings &settings, int limit = -1);
    // Writes the recent list into the file as it is now: what another copy of
    // the client wrote since this one started stays, this run's additions join it.
    void writeRecentRepo(QSettings &settings) const;

    // " -b <branch>" and " --recurse-submodules", in this order, each when wanted.
    static QString cloneOptions(const QString &branch, bool recursive);
    // The folder git makes for a clone of url: last part, without a trailing
    // "/" and one trailing ".git", credentials never part of it.
    static QString cloneFolderName(const QString &url);
    // The last "/"-separated part of a folder path.
    static QString folderName(const QString &path);
    // Per path, what tells it from the others: its folder name, or where other
    // paths share that name, as many of its last parts as make it unique.
    static QMap<QString, QString> distinctNames(const QStringList &paths);

    GitProcess *gitProcess = nullptr;
    GraphLayout *gitView = nullptr;
    QMenuBar *mainMenuBar = nullptr;
    QMenu *fileMenu = nullptr;
    QMenu *actionMenu = nullptr;
    QMenu *viewMenu = nullptr;
    QMenu *helpMenu = nullptr;
    QMenu *recentMenu = nullptr;
    QAction *newRepoAction = nullptr;
    QAction *openRepoAction = nullptr;
    QAction *cloneRepoAction = nullptr;
    QAction *exitAction = nullptr;
    QAction *fetchAction = nullptr;
    QAction *pullAction = nullptr;
    QAction *pushAction = nullptr;
    QAction *mergeAction = nullptr;
    QAction *branchAction = nullptr;
    QAction *stashAction = nullptr;
    QAction *toolsAction = nullptr;
    QAction *apparenceAction = nullptr;
    QAction *preferencesAction = nullptr;
    QAction *updateAction = nullptr;
    QAction *onlineHelpAction = nullptr;
    QAction *aboutAction = nullptr;
    QMap<QString, QString> recentRepos;
    // Paths added to recentRepos during this run.
    QSet<QString> recentAdded;
    QString onlineDocUrl = QStringLiteral("https://docs.quilbern.org/");

public slots:
    void openRecentRepo(QAction *action);
    void addOpenedRepository(QString name, QString dir);

signals:
    void initRepo(QString path);
    void cloneRepo(QString url, QString path, QString opt);
    void openRepo(QString dir, bool init = false);
    void changeTitle(QString title);
    void setMessage(QString message);
    void closeApp();

    // Tests reach the private handlers through the menu entries' triggered signals.
private slots:
    void newRepositoryDialog();
    void cloneRepositoryDialog();
    void openRepository();
    void createNewRepository(QString path);
    void cloneRepository(QString url, QString path, QString branch, bool recursive);
    void aboutDialog();
    void updateDialog();
    void onlineDocDialog();
    void apparenceDialog();
    void preferenceDialog();
    void toolsDialog();

private:
    void initMenuFile();
    void initMenuAction();
    void initMenuView();
    void initMenuHelp();
    void addRecent(const QString &path, const QString &name);
    void addRecentEntry(const QString &path);
    // Entries of one name show enough of their paths to be told apart.
    void relabelRecentMenu();
    bool recentConnected = false;
};
