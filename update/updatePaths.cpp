/*
 * Decides whether an archive entry or a manifest path stays inside a given folder, and removes
 * folder trees without entering links. contained is the core check: it refuses unsafe names, then
 * compares canonical forms of the root and the joined path. canonicalOf also resolves paths not
 * yet created. unpackDestination, insideFolder, manifestSource and manifestTarget build on
 * contained and choose per entry or manifest type whether the root itself may be named.
 * removalHits finds a kept path that a removal would touch, in either direction.
 */
#include "updatePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The name starts with a dot, which is why removeTree is called with hidden files included.
const QString UpdatePaths::ownMark = QStringLiteral(".quilbern-unpacked");

namespace {

// The canonical form of a path whose last parts may not exist yet; empty
// when a dangling link stands in the way (where it leads is unknown).
QString canonicalOf(const QString &path)
{
    QString existing = QDir::cleanPath(path);
    QStringList missing;
    // Climbs until a part exists and remembers the missing names. For "/a/b/c" with only "/a"
    // present, the result is the canonical "/a" plus "/b/c".
    for (;;) {
        const QFileInfo info(existing);
        if (info.isSymLink() && !info.exists())
            return QString();
        if (info.exists()) {
            const QString canonical = info.canonicalFilePath();
            // A path that exists but cannot be resolved gives empty.
            if (canonical.isEmpty())
                return QString();
            return missing.isEmpty() ? canonical : QDir::cleanPath(canonical + "/" + missing.join('/'));
        }
        const QString parent = info.path();
        // Reaching the top without anything existing gives empty.
        if (parent == existing)
            return QString();
        missing.prepend(info.fileName());
        existing = parent;
    }
}

}

bool UpdatePaths::isSafeEntryName(const QString &name)
{
    // ':' is refused outright, which also refuses drive-letter names such as "C:/x".
    if (name.contains(QChar(0)) || name.contains(':'))
        return false;
    QString path = name;
    path.replace('\\', '/');
    if (path.startsWith('/'))
        return false;
    // Empty parts are skipped, so "a//b" passes, while "" leaves no parts and is refused.
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    // ".." anywhere is refused, even in "a/../a".
    return !parts.contains("..");
}

QString UpdatePaths::contained(const QString &root, const QString &name, bool allowRoot)
{
    if (!isSafeEntryName(name))
        return QString();
    const QString base = QDir::cleanPath(root);
    const QString full = QDir::cleanPath(base + "/" + QString(name).replace('\\', '/'));
    // Links already inside root may point anywhere: compare where they lead.
    const QString canonicalRoot = canonicalOf(base);
    if (canonicalRoot.isEmpty())
        return QString();
    const QString canonical = canonicalOf(full);
    // The root itself, for example from "./", is returned only when allowRoot is set.
    if (canonical == canonicalRoot)
        return allowRoot ? full : QString();
    // The trailing '/' keeps a sibling such as "/x/update2" from passing as inside "/x/update".
    if (!canonical.startsWith(canonicalRoot + "/"))
        return QString();
    // The joined path is returned as named, not its canonical form.
    return full;
}

QString UpdatePaths::unpackDestination(const QString &root, const QString &name)
{
    const bool folderEntry = name.endsWith('/') || name.endsWith('\\');
    return contained(root, name, folderEntry);
}

QString UpdatePaths::insideFolder(const QString &root, const QString &name, bool allowRoot)
{
    // An empty name stands for the root itself.
    if (name.isEmpty())
        return contained(root, ".", allowRoot);
    return contained(root, name, allowRoot);
}

bool UpdatePaths::manifestSource(const QString &updateDir, const QString &type, const QString &path, QString *source)
{
    source->clear();
    // Only "anyway" and "if-not-exist" read a file from the update folder. Other types without a
    // path succeed with an empty source, while a given path is still checked.
    const bool readsSource = type == "anyway" || type == "if-not-exist";
    if (path.isEmpty() && !readsSource)
        return true;
    *source = insideFolder(updateDir, path, false);
    return !source->isEmpty();
}

bool UpdatePaths::manifestTarget(const QString &workDir, const QString &type, const QString &path,
                                 const QString &installPath, QString *target)
{
    target->clear();
    if (type == "anyway") {
        // install_path names the target file; the copy goes into its folder.
        const QString file = insideFolder(workDir, installPath, true);
        if (file.isEmpty())
            return false;
        *target = file == QDir::cleanPath(workDir) ? file : QFileInfo(file).path();
        return true;
    }
    if (type == "if-not-exist") {
        *target = insideFolder(workDir, installPath, true);
        return !target->isEmpty();
    }
    if (type == "remove") {
        // Only the last part of path is used, looked up in the install_path folder: "x/z.dll" with
        // install_path "lib" gives workDir/lib/z.dll.
        const QString name = QString(path).replace('\\', '/').split('/').last();
        // An empty path, or one ending in a separator, means nothing to remove and succeeds with
        // an empty target.
        if (name.isEmpty())
            return true;
        const QString folder = insideFolder(workDir, installPath, true);
        if (folder.isEmpty())
            return false;
        *target = insideFolder(folder, name, false);
        return !target->isEmpty();
    }
    if (type == "remove_folder") {
        *target = insideFolder(workDir, installPath, false);
        return !target->isEmpty();
    }
    // Types not listed here succeed with an empty target.
    return true;
}

bool UpdatePaths::removeTree(const QString &path, bool withHidden, QStringList *failures)
{
    const QFileInfo top(path);
    const QString absolute = top.absoluteFilePath();
    // A link or junction at the top is removed as itself and never entered.
    if (top.isSymLink() || top.isJunction()) {
        if (QFile::remove(absolute) || QDir().rmdir(absolute))
            return true;
        if (failures)
            *failures << "error removing folder: " + absolute;
        return false;
    }
    // A path that is neither a link nor a folder, including a missing one, fails without a
    // message.
    if (!top.isDir())
        return false;
    QDir::Filters filters = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot;
    if (withHidden)
        filters |= QDir::Hidden | QDir::System;
    const QFileInfoList entries = QDir(absolute).entryInfoList(filters, QDir::DirsFirst | QDir::Name);
    for (const QFileInfo &entry : entries) {
        // Links inside the tree are removed as entries, not walked.
        if (entry.isDir() && !entry.isSymLink() && !entry.isJunction()) {
            if (!removeTree(entry.absoluteFilePath(), withHidden, failures)) {
                if (failures)
                    *failures << "error removing folder: " + absolute;
                return false;
            }
        } else if (!QFile::remove(entry.absoluteFilePath()) && !QDir().rmdir(entry.absoluteFilePath())) {
            if (failures)
                *failures << "error removing file: " + absolute;
            return false;
        }
    }
    if (!QDir().rmdir(absolute)) {
        if (failures)
            *failures << "error removing folder: " + absolute;
        return false;
    }
    return true;
}

namespace {

// Whether path is base or lies inside it.
bool isWithin(const QString &path, const QString &base)
{
    // Equality or a '/'-bounded prefix: "/a/b" is within "/a", but "/ab" is not.
    return !path.isEmpty() && !base.isEmpty() && (path == base || path.startsWith(base + "/"));
}

}

QString UpdatePaths::removalHits(const QString &target, const QStringList &kept)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(target).absoluteFilePath()));
    // The parent is resolved but not the target, so a link being removed is compared as the link,
    // not as where it leads.
    const QString parent = canonicalOf(info.path());
    if (parent.isEmpty())
        return QString();
    const QString removed = QDir::cleanPath(parent + "/" + info.fileName());
    for (const QString &path : kept) {
        const QFileInfo keptInfo(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        // The kept path as named (a link of that name counts) and where it leads.
        const QString keptParent = canonicalOf(keptInfo.path());
        // Each kept path is tried as named and as resolved, and a hit counts in either direction:
        // removing a folder that holds a kept file, or a target that lies inside a kept folder.
        const QStringList forms = {keptParent.isEmpty() ? QString() : QDir::cleanPath(keptParent + "/" + keptInfo.fileName()),
                                   canonicalOf(keptInfo.filePath())};
        for (const QString &form : forms)
            if (isWithin(form, removed) || isWithin(removed, form))
                return path;
    }
    return QString();
}
