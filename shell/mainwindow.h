#pragma once

#include <QMainWindow>
#include <QMargins>
#include <QString>

class QSettings;

class Ui_MainWindow;
class StyleSheet;
class LogSystem;
class StatusBar;
class UpdateManager;
class SideLeftLayout;
class GitProcess;
class GraphLayout;
class CommitLayout;
class RepoTab;
class MenuBar;

// The one main window: creates every long-lived component once and is the
// hub through which they reach one another.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static MainWindow *instance();

    void setMessage(QString message);
    // Re-reads the uncommitted changes of the repository shown.
    void refreshShownChanges();
    void closeApp();
    void loadSettings();
    // False when the file could not be written; settingsWriteProblem says why.
    bool saveSettings();
    // Gives the panes their drawn minimums where the screen has room for
    // them, and lowers them as far as a smaller screen needs.
    void fitToScreen();

    StyleSheet *appStyleSheet = nullptr;
    LogSystem *logSystem = nullptr;
    Ui_MainWindow *ui = nullptr;
    QString settingsPath;
    // The settings file was there but could not be read at start: this run
    // writes nothing over it.
    bool settingsUnreadable = false;
    // Saved in this run already (at the close), and why the save failed.
    bool settingsSaved = false;
    QString settingsWriteProblem;
    StatusBar *appStatusBar = nullptr;
    UpdateManager *updateManager = nullptr;
    SideLeftLayout *sideLeftLayout = nullptr;
    GitProcess *gitProcess = nullptr;
    GraphLayout *graphLayout = nullptr;
    CommitLayout *commitLayout = nullptr;
    RepoTab *repoTab = nullptr;
    MenuBar *appMenuBar = nullptr;

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

signals:
    void logMessage(QString type, QString text);
    void logProgress(int value);

private:
    static MainWindow *s_instance;
    QWidget *commitBox = nullptr;
    // The window manager's frame the last fit left room for.
    QMargins fittedFrame;
    void fitToFrame();
    // Asked to close while a command of the user's runs: closes once it is done.
    class QTimer *closeWhenDone = nullptr;
};

// The settings file: beside the program, unless QUILBERN_SETTINGS names another.
QString defaultSettingsPath();

// Why the settings file at path exists but cannot be read, or empty when it
// can (or is not there yet).
QString settingsReadProblem(const QString &path);
// Whether this run may write the settings file; when not, says why at warning level.
bool mayWriteSettings(const QString &path, const QString &what);
// Writes the settings out; empty when that worked, else why it did not.
QString settingsWriteFailure(QSettings &settings);

// Emits MainWindow::logMessage when the window exists; otherwise Qt's debug output.
void reportMessage(const QString &type, const QString &text);
