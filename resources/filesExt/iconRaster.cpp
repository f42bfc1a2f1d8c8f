// Build step: rasterises the file-type pictures at the height the file lists
// show them, so that the client colours a small PNG instead of parsing SVG.
//   iconRaster -platform offscreen <pictures folder> <output folder> <picture>...
#include "fileIcon.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: iconRaster <pictures folder> <output folder> <picture>...\n");
        return 2;
    }
    for (const QString &picture : args.mid(2)) {
        const QPixmap source(args.at(0) + "/" + picture);
        if (source.isNull()) {
            std::fprintf(stderr, "iconRaster: cannot read %s\n", qPrintable(picture));
            return 1;
        }
        const QString target = args.at(1) + "/" + picture + ".png";
        QDir().mkpath(QFileInfo(target).path());
        if (!fileIconSilhouette(source, Qt::black).save(target, "PNG")) {
            std::fprintf(stderr, "iconRaster: cannot write %s\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}
