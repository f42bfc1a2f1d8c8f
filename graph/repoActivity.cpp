/*
 * Records, for each registered repository path, whether activity was reported since the last timer
 * tick. A timer fires every 600000 ms (ten minutes). At each tick every flagged path gets one
 * timestamp line appended to its file, and its flag is cleared. A path must be added with addRepo
 * before onActivity can flag it.
 */
#include "repoActivity.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>

RepoActivity::RepoActivity() : QObject(nullptr)
{
    timer = new QTimer(this);
    timer->setInterval(600000);
    connect(timer, &QTimer::timeout, this, &RepoActivity::onTimeout);
    timer->start();
}

RepoActivity::~RepoActivity() = default;

void RepoActivity::addRepo(QString repoPath)
{
    // Adding a path that is already known clears its pending flag.
    activity[repoPath] = false;
}

void RepoActivity::removeRepo(QString repoPath)
{
    activity.remove(repoPath);
}

void RepoActivity::onActivity(QString repoPath)
{
    // A path that was never added, or was removed, is ignored.
    auto it = activity.find(repoPath);
    if (it != activity.end())
        it.value() = true;
}

void RepoActivity::onTimeout()
{
    // The loop runs over a copy of the keys, while the map's values are changed inside it.
    const QStringList keys = activity.keys();
    for (const QString &key : keys) {
        if (activity.value(key)) {
            saveNewActivity(key);
            activity[key] = false;
        }
    }
    timer->start();
}

void RepoActivity::saveNewActivity(QString repoPath)
{
    // For "/home/u/proj" the name is "proj". A path that ends in '/' gives an empty name and the
    // file "activity/_activity.csv".
    const QString name = repoPath.split('/').last();
    // The folder is never created: without it nothing is recorded.
    QFile file("activity/" + name + "_activity.csv");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(("[" + QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss") + "]\n").toUtf8());
    file.close();
}
