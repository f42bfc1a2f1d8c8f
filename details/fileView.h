#pragma once

#include <QPixmap>
#include <QStringList>
#include <QTreeView>

class QMimeData;
class QTimer;

// One of the pane's two file trees. Holding a press for half a second on the
// uncommitted changes drags the selected paths to the other tree.
class FileView : public QTreeView {
    Q_OBJECT
public:
    explicit FileView(QWidget *parent = nullptr);
    ~FileView() override;

    void unselectFiles();
    // Selects a row again after a rebuild without taking it as the user's choice.
    void restoreSelection(const QModelIndex &index);
    // The only tree whose drags this one accepts (the other tree of the pane).
    void setDropSource(FileView *source);
    // What a drag from this tree carries: the paths joined by ";" as plain
    // text, and a mark that tells this tree's drags from any other.
    QMimeData *dragMimeData() const;
    // A drag from the tree set by setDropSource, and from nowhere else.
    bool acceptsDrop(const QMimeData *mime, const QObject *source) const;

    QWidget *pressChild = nullptr;
    QPixmap dragPixmap;
    bool pressed = false;
    bool dragging = false;
    // A press may become a drag, or a drag runs: the rows must stay as they are.
    bool busy() const { return pressed || dragging; }
    QTimer *dragTimer = nullptr;
    QStringList selectedFiles;
    bool uncommitted = false;
    FileView *dropSource = nullptr;

signals:
    void runDropFiles(QStringList files);
    void clickedFile(QString fullPath);
    void fileSelected();

public slots:
    void startDrag();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QByteArray dragMark;
    bool takeHighlight(const QModelIndex &shown);
    // Above zero while the mouse, a key or the pane itself changes the
    // selection: those show their file on their own.
    int ownChange = 0;
};
