#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QStringList>

enum ElemType { Circle = 1, TopLine = 3, BottomLine = 4 };

// A lane colour with its opaque, half and quarter transparent variants.
struct Color {
    Color(const QString &opaqueHex, const QString &halfHex, const QString &quarterHex);
    QColor opaque;
    QColor half;
    QColor quarter;
};

struct CColor {
    CColor(const QString &opaqueHex, const QString &halfHex, const QString &quarterHex);
    QColor opaque;
    QColor half;
    QColor quarter;
};

// The lane colour table: name, opaque, half, quarter (AARRGGBB).
struct LaneColorEntry {
    const char *name;
    const char *opaque;
    const char *half;
    const char *quarter;
};
extern const LaneColorEntry laneColorTable[13];

// One row of a repository's history.
class CommitInfo {
public:
    CommitInfo();
    ~CommitInfo();
    CommitInfo(const CommitInfo &) = delete;
    CommitInfo &operator=(const CommitInfo &) = delete;

    // Rows alive in the process, for leak checks and memory figures.
    static inline int liveRows = 0;

    static constexpr int frameCount = 6;
    static constexpr int frameWidth = 200;
    static constexpr int frameHeight = 40;

    void clear();
    bool haveAnimation() const { return animation; }
    int getType(QString elem) const;
    int getIdxUpper(QString elem) const;
    int getIdxLower(QString elem) const;
    QString getStrColor(QString elem) const;
    QString getColor() const;
    static CColor getCColor(QString name);

    void add(ElemType type, QString colour, int a, int b = -1);
    void shift(int from, int delta, QString mode);
    // Plays the row's frames again from the first one, forward.
    void restart();
    // Draws an element growing into the six frames as add does, without
    // adding its string: the strokes are made when the frames are first read.
    void grow(ElemType type, const QString &colour, int a, int b);

    // Per-element drawing; frame 0 to 5, or -1 for the final shape in all frames.
    void addCircle(QString colour, int frame, int lane);
    void addTopLine(QString colour, int frame, int a, int b);
    void addBottomLine(QString colour, int frame, int a, int b);
    void shiftCircle(QString colour, int frame, int fromLane, int toLane);
    void shiftTopLine(QString colour, int frame, int oldUpper, int oldLower, int newUpper, int newLower);
    void shiftBottomLine(QString colour, int frame, int oldUpper, int oldLower, int newUpper, int newLower);

    // Drawing primitives, in pixel coordinates.
    void drawLine(QPainter *painter, const CColor &colour, int x1, int y1, int x2, int y2);
    void drawCircle(QPainter *painter, const CColor &colour, int cx, int cy, int r);

    static int laneX(int lane) { return 15 * lane + 15; }

    // Branch labels (the entries of branches) stand for one ref each: a local
    // branch by its name ("main"), a branch of origin by "origin/" and its name,
    // and any name those two would misread (a local "origin/x", another
    // remote's branch) by its full ref name. Local and remote are told by the
    // ref, never by a part of the name.
    static QString branchLabel(const QString &fullRef);
    // The label of the local branch of that name.
    static QString localLabel(const QString &name) { return branchLabel("refs/heads/" + name); }
    static QString labelRef(const QString &label);
    // Whether labelRef(label) is a remote's branch, without building it.
    static bool isRemoteLabel(const QString &label)
    {
        return label.startsWith(QLatin1String("origin/")) || label.startsWith(QLatin1String("refs/remotes/"));
    }
    // The local branch's name, empty for a remote branch.
    static QString localName(const QString &label);
    // The text a history label shows: origin's branches without "origin/".
    static QString labelText(const QString &label);

    QStringList elements;
    QString hash;
    bool current = false;
    QString description;
    QString author;
    QString date;
    QStringList parents;
    QStringList branches;
    QStringList tags;
    QStringList lanesAbove;
    QStringList lanesBelow;
    int circleShift = 0;
    // The six frames. Frames with equal pictures share one implicitly shared
    // image, within a row and across rows; drawing on one copies it first.
    // Drawn on demand: what was recorded is drawn the first time they are read
    // through frames().
    mutable QList<QImage> pixmaps;
    const QList<QImage> &frames() const;
    int frame = 0;
    bool animation = false;
    // The direction this row's pending frames play in: rows renewed for a lane
    // removal shrink from 5 down to 0, every other row grows from 0 up to 5.
    bool backward = false;
    // Something was drawn into the frames since they were made.
    bool framesDrawn = false;

    // One shape to draw into one frame: what is drawn is told by these bytes alone.
    struct Stroke {
        qint8 frame;
        qint8 kind;   // 0 line, 1 circle
        qint8 colour; // row of the lane colour table
        qint8 white;  // circle body filled white
        qint16 v[4];  // x1, y1, x2, y2 or cx, cy, r
    };

private:
    void record(int frame, int kind, const QString &colour, int v0, int v1, int v2, int v3 = 0);
    void recordRow(int frame, int kind, int colourRow, bool white, int v0, int v1, int v2, int v3 = 0) const;
    void circleStroke(int colourRow, bool white, int frame, int lane) const;
    void topLineStroke(int colourRow, bool white, int frame, int a, int b) const;
    void bottomLineStroke(int colourRow, bool white, int frame, int a, int b) const;
    // Turns the elements grown in into their strokes, in order, ahead of any later stroke.
    void strokeGrowing() const;
    void flush() const;

    struct Growing {
        qint8 kind;
        qint8 colour;
        qint8 white;
        qint16 a;
        qint16 b;
    };
    mutable QList<Growing> growing;

    // What has been drawn since the frames were made: equal texts, equal pictures.
    mutable QByteArray drawn;
    mutable QList<Stroke> pending;
};
