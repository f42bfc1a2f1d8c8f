#pragma once

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPixmap>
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

    void add(ElemType type, QString colour, int a, int b);
    void shift(int from, int delta, QString mode);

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
    QList<QPixmap *> pixmaps;
    QList<QPainter *> painters;
    int frame = 0;
    bool animation = false;

private:
    void makeFrames();
    void releaseFrames();
};
