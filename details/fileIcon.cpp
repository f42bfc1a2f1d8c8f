#include "fileIcon.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPainter>

const QList<FileIconRule> &fileIconRules()
{
    static const QList<FileIconRule> rules = {
        {"/", "folder.png", "#3396d6"},
        {".ino", "dev/Arduino.svg", "#3396d6"},
        {".cpp", "dev/cpp.svg", "#4bc34b"},
        {".c", "dev/c.svg", "#4bc34b"},
        {".h", "dev/h.png", "#708770"},
        {".cs", "dev/cs.svg", "#4bc34b"},
        {".css", "dev/css3.svg", "#d69133"},
        {".f", "dev/Fortran.svg", "#407293"},
        {".go", "dev/Go.svg", "#407293"},
        {".py", "dev/python.svg", "#285776"},
        {".rails", "dev/rails.svg", "#407293"},
        {".ruby", "dev/ruby.svg", "#407293"},
        {".java", "dev/java-alt.svg", "#407293"},
        {".vue", "dev/Vue.svg", "#407293"},
        {".yaml", "dev/YAML.svg", "#407293"},
        {".sh", "dev/terminal.svg", "#407293"},
        {".bat", "dev/windows.svg", "#407293"},
        {".sln", "dev/windows.svg", "#407293"},
        {".pdf", "office/adobe-acrobat.svg", "#994d31"},
        {".xls", "office/Microsoft-Excel.svg", "#5ea22e"},
        {".xlsx", "office/Microsoft-Excel.svg", "#5ea22e"},
        {".ppt", "office/Microsoft-PowerPoint.svg", "#8744b0"},
        {".doc", "office/Microsoft-Word.svg", "#556ec2"},
        {".docx", "office/Microsoft-Word.svg", "#556ec2"},
        {".css", "web/css3.svg", "#407293"},
        {".js", "web/javascript_1.svg", "#dcaf16"},
        {".html", "web/html5.svg", "#407293"},
        {".xml", "web/html.svg", "#407293"},
        {".less", "web/less.svg", "#407293"},
        {".lua", "web/Lua.svg", "#407293"},
        {".sqlite", "web/database.svg", "#407293"},
        {".php", "web/PHP.svg", "#168edc"},
        {".zip", "file-zip.png", "#915553"},
        {".png", "img/image.svg", "#436a28"},
        {".jpeg", "img/image.svg", "#436a28"},
        {".jpg", "img/image.svg", "#436a28"},
        {".svg", "img/image.svg", "#436a28"},
        {".gif", "img/image.svg", "#436a28"},
        {".ico", "img/image.svg", "#436a28"},
        {".mp3", "music.svg", "#436a28"},
        {".pcb", "3d/pcb.png", "#286c28"},
        {".sch", "3d/sch.png", "#9b861c"},
        {".gitignore", "dev/git.svg", "#c84128"},
        {".gitsubmodule", "dev/git.svg", "#c84128"},
        {".md", "dev/git.svg", "#9b861c"},
        {"LICENSE", "dev/license.png", "#95ea29"},
        {"CMakeLists", "dev/cmake.png", "#29ea81"},
    };
    return rules;
}

FileIconChoice chooseFileIcon(const QString &name)
{
    FileIconChoice choice{"file.png", QColor("#3396d6")};
    for (const FileIconRule &rule : fileIconRules()) {
        if (name.contains(QLatin1String(rule.key))) {
            choice.picture = rule.picture;
            choice.colour = QColor(rule.colour);
        }
    }
    return choice;
}

QImage fileIconSilhouette(const QPixmap &picture, const QColor &colour)
{
    QPixmap result(picture.size());
    result.fill(colour);
    result.setMask(picture.createMaskFromColor(Qt::transparent, Qt::MaskInColor));
    return result.scaledToHeight(25, Qt::SmoothTransformation).toImage();
}

QPixmap renderFileIcon(const FileIconChoice &choice)
{
    // The picture's shape at its shown size, made at build time: a call only
    // colours it, where parsing and scaling the source was most of a big commit's click.
    const QImage shape(":/icons/filesShown/" + choice.picture + ".png");
    if (shape.isNull())
        return QPixmap();
    QImage icon(shape.size(), QImage::Format_ARGB32_Premultiplied);
    icon.fill(choice.colour);
    QPainter painter(&icon);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, shape);
    painter.end();
    return QPixmap::fromImage(std::move(icon));
}

namespace {
// One icon per picture and colour, made on first use: a commit of thousands of
// files of a few kinds decodes a few pictures. Dropped with the application,
// before the platform that holds pixmaps goes.
QHash<QString, QPixmap> &iconCache()
{
    static QHash<QString, QPixmap> cache;
    static const bool cleared = [] {
        qAddPostRoutine([] { iconCache().clear(); });
        return true;
    }();
    Q_UNUSED(cleared);
    return cache;
}
}

// A rule whose key starts with "." can only match from the name's first "."
// on: that tail, with the hits of the other rules, decides the icon. Tens of
// thousands of files then test the rules once per kind of name.
static QString ruleSignature(const QString &name)
{
    QString signature;
    for (const FileIconRule &rule : fileIconRules())
        if (rule.key[0] != '.')
            signature += name.contains(QLatin1String(rule.key)) ? '1' : '0';
    const qsizetype dot = name.indexOf('.');
    signature += '\n';
    if (dot >= 0)
        signature += QStringView(name).mid(dot);
    return signature;
}

QPixmap getFileIcon(QString name, QString unused)
{
    Q_UNUSED(unused);
    // Signature to the icon's cache key; bounded, names may all differ.
    static QHash<QString, QString> chosen;
    const QString signature = ruleSignature(name);
    auto known = chosen.constFind(signature);
    if (known == chosen.constEnd()) {
        const FileIconChoice choice = chooseFileIcon(name);
        if (chosen.size() > 10000)
            chosen.clear();
        known = chosen.insert(signature, choice.picture + '\n' + choice.colour.name(QColor::HexArgb));
    }
    const QString key = known.value();
    QHash<QString, QPixmap> &cache = iconCache();
    const auto hit = cache.constFind(key);
    if (hit != cache.constEnd())
        return hit.value();
    const QPixmap icon = renderFileIcon(chooseFileIcon(name));
    cache.insert(key, icon);
    return icon;
}
