#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class QTimer;

// Which repositories changed in each ten-minute period, appended to
// "activity/<name>_activity.csv" when that folder exists.
class RepoActivity : public QObject {
    Q_OBJECT
public:
    RepoActivity();
    ~RepoActivity() override;

    void addRepo(QString repoPath);
    void removeRepo(QString repoPath);
    void saveNewActivity(QString repoPath);

    QTimer *timer = nullptr;
    QMap<QString, bool> activity;

public slots:
    void onTimeout();
    void onActivity(QString repoPath);
};
