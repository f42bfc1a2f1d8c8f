#pragma once

#include <QGridLayout>
#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include "graphElements.h"

class CommitInfo;
class GitProcess;
class GraphModel;
class GraphView;
class QFileSystemWatcher;
class QTimer;
class RepoActivity;

// The history view: the history table and the requests it turns clicks into.
class GraphLayout : public QGridLayout {
    Q_OBJECT
public:
    GraphLayout();
    ~GraphLayout() override;

    void setGitProcess(GitProcess *process);
    void showGraphMessage(QString message);
    void setPath(QString path);
    void loadHistory(QString repoFolder);
    void showHistory(QString repo);
    void removeHistory(QString repo);
    void displayHistory(QList<CommitInfo *> commitInfos);
    void addNewCommit(QString repoPath, CommitInfo *newCommit);
    void removeCommit(QString commitId);
    void setCurrentCommit(QString commitId, QString repoPath);
    void setCurrentCommit(CommitInfo *commit);
    CommitInfo *getCurrentCommit();
    void setSelectedCommit(QString commitId);
    CommitInfo *commitFrom(QString hash);
    int addCrossLine(QString repoPath, CommitInfo *upperCommit, CommitInfo *lowerCommit, QString color,
                     int startingShift);
    void removeCrossLine(QString repoPath, CommitInfo *upperCommit, CommitInfo *lowerCommit);
    int addlineBottom(CommitInfo *commit, QString color, int shift, int circleShift = -1);
    void updateLocalChanges(QString repoPath, bool add, QString mergedCommit = QString());
    // branchName is a branch label (CommitInfo::branchLabel); remote: the
    // local branch's copy on origin too.
    void addBranch(QString branchName, bool remote, QString commitId = "");
    void removeBranch(QString branchName, bool remote);
    void addTag(QString commitId, QString tag);
    void removeTag(QString tag);
    int selectedRow();
    // The highlighted row: the current row when it is selected, else the one
    // selected row; null when none is highlighted.
    CommitInfo *highlightedRow() const;
    // Its table row, or -1.
    int highlightedTableRow() const;
    // Whether the details of a commit ("------": the uncommitted changes) may
    // fill the pane: it is the highlighted row's, or no row is highlighted.
    bool mayShowDetails(const QString &hash) const;
    // Lays the stored history of a repository out again from its rows; only
    // rows whose strings change are redrawn.
    void relayout(const QString &repo);
    // Reads the history of a repository from git again and lays it out, rows
    // kept by hash, HEAD marked, the selection kept on its commit.
    void reloadFromGit(const QString &repo);
    void replaceHistory(const QString &repo, QList<CommitInfo *> fresh, const QString &head);
    // A history git has just given (after a fetch), with HEAD and the ref
    // state it was read with: laid out once when it or the refs differ from
    // what the view shows; otherwise the rows are dropped.
    void takeHistory(const QString &repo, QList<CommitInfo *> fresh, const QString &head, const QString &state,
                     bool changed);
    // Asks git for HEAD and the refs; when they differ from those the
    // history was last read with (a commit, branch or tag made outside the
    // client), the history is read again.
    void checkRefs(const QString &repo);
    // Nothing waits: no folder or ref change in its debounce and no history
    // being read again (the git queue may still be busy).
    bool isSettled() const;

    QString getNewColor();
    QString getDerivedColor(CommitInfo *previousCommit, uint previousCommitShift);

    // The row the table shows at a table row, or null (stale or foreign index).
    CommitInfo *shownRow(int row) const;
    // Branch labels of the current history: local branches / remote ones.
    QStringList localBranchLabels() const;
    QStringList remoteBranchLabels() const;

    GraphModel *model = nullptr;
    GraphView *view = nullptr;
    GitProcess *gitProcess = nullptr;
    RepoActivity *activity = nullptr;
    QStringList changedRepos;
    QTimer *debounceTimer = nullptr;
    QTimer *animationTimer = nullptr;
    QMap<QString, QList<CommitInfo *>> histories;
    QStringList colors;
    int colorIndex = 0;
    QFileSystemWatcher *watcher = nullptr;
    QTimer *refreshTimer = nullptr;
    QString currentRepo;

public slots:
    void clickOnCommit(QModelIndex index);
    void showContextMenu(QPoint pos);
    // The menu opened by key: for the highlighted row.
    void showKeyMenu();
    void localChangesTimer(QString repoPath);
    void onLocalChanges();
    void refresh();
    void updateView();
    void animate();
    // Rows that waited outside the walked part may move once the shown part
    // changes: the tick runs again and stops by itself when they cannot.
    void wakeAnimation();
    // Asks for the details of the highlighted row when it changed.
    void followHighlight();

signals:
    void displayCommit(QString repoPath, QString commitId);
    void displayUncommit(QString repoPath);
    void runUncommited(QString repoPath);
    void runFetch(QString repoPath);
    void runGetHead(QString repoPath);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<CommitInfo *> historyOf(const QString &repo) const;
    void popUpMenu(CommitInfo *row, QPoint globalPos);
    void setTableModel(GraphModel *newModel);

    GraphModel *shownModel() const;
    void selectHash(const QString &hash);
    void freeUnused();
    // One row as the lane layout places it.
    struct LaidRow {
        QStringList elements;
        QList<GraphElements::Elem> parsed; // elements[i], parsed
        QStringList above;
        QStringList below;
        int circleShift = 0;
    };
    struct KeptColours {
        QString circle;
        QHash<QString, QString> parents;
    };
    KeptColours keptColours(const CommitInfo *row, const QHash<QString, CommitInfo *> &byHash) const;
    QList<LaidRow> layOut(const QList<CommitInfo *> &rows, bool keep);
    void applyLayout(const QList<CommitInfo *> &rows, const QList<LaidRow> &laid, bool afresh);

    void addLocalRow(const QString &repo, QList<CommitInfo *> &rows, const QString &mergedCommit);
    void dropLocalRows(const QString &repo, QList<CommitInfo *> &rows);
    CommitInfo *localRowOf(const QList<CommitInfo *> &rows) const;
    QString repoOfRow(CommitInfo *row) const;
    void setCurrentRow(CommitInfo *commit, const QString &repo);
    // Rows out of every history: freed once no table model shows them.
    void retire(CommitInfo *row);

    QPointer<GraphView> table;
    // Repositories whose history is being read again, and the HEAD each was
    // last read again for (a HEAD beyond the shown rows is not read twice).
    QSet<QString> reloadsPending;
    QHash<QString, QString> reloadedFor;
    // Per repository: the ref state its rows were last read with, and the
    // HEAD git names (also when no shown row is HEAD).
    QHash<QString, QString> refStates;
    QHash<QString, QString> heads;
    // git's own folders of each repository under watch (HEAD, packed-refs,
    // refs/ and its subfolders), and the repositories whose refs changed.
    QHash<QString, QString> refFolders;
    QStringList refsChanged;
    // Debounce of those changes; unlike the work tree's, they leave the
    // animation tick alone (the client's own status reads make them too).
    QTimer *refsTimer = nullptr;
    void onRefsChanged();
    // true when it added a watch.
    bool watchRefs(const QString &repo);
    void unwatchRefs(const QString &repo);
    // Watches the repository's folder and git's folders in it where no watch
    // is (lost with the folder removed and made again, or with its disk
    // unmounted); everyRefsFolder: looks for new folders under refs/ too.
    // True when it added a watch.
    bool watchRepo(const QString &repo, bool everyRefsFolder);
    // A repository whose folder is gone: the nearest folder above it that is
    // there is watched until the repository's folder is back.
    void awaitRepo(const QString &repo);
    void releaseAwaited(const QString &folder);
    QHash<QString, QString> awaited;
    // The device and inode of each repository folder as it was put under
    // watch: a folder of that name made anew, or mounted, is another one.
    QHash<QString, QPair<quint64, quint64>> watchedIds;
    void feedSideTree(const QString &repo, const QList<CommitInfo *> &rows, bool redraw = true);
    bool watcherConnected = false;
    bool reloading = false;
    // The repository whose rows the table shows (currentRepo once loaded).
    QString shownRepo;
    // The commit the table has selected, kept across reloads by its hash.
    QString selectedCommit;
    // Repository and hash of the row whose details were asked for last.
    QString detailsAsked;
    void showDetails(CommitInfo *row);
    // A mouse press on the table is under way; the highlight it moved asked for its row.
    bool pressing = false;
    bool askedByPress = false;
    // Every row this view has held; those no history and no model holds any
    // more are freed once the table has been reloaded.
    QSet<CommitInfo *> known;
};
