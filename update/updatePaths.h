#pragma once

#include <QString>
#include <QStringList>

// Where the files of an update may go. Every name from a package or its
// manifest comes from the network: none of them may lead out of its folder,
// by "..", an absolute or drive path, or a link already on disk.
class UpdatePaths {
public:
    UpdatePaths() = delete;

    // The file the client writes into the folder it unpacks into; only a
    // folder holding it is ever removed by the client.
    static const QString ownMark;

    // A ZIP entry name (or manifest path) that stays below its folder:
    // relative, no ".." part, no drive or colon, no NUL; "\" counts as "/".
    static bool isSafeEntryName(const QString &name);
    // The path where the entry is unpacked under root, empty when refused.
    // Only a folder entry may name root itself ("./").
    static QString unpackDestination(const QString &root, const QString &name);
    // The path of a relative name inside root with links already on disk
    // resolved for the check; the empty name stands for root. Empty when
    // refused. The lexical path is returned, so a link found there is
    // handled as the link itself.
    static QString insideFolder(const QString &root, const QString &name, bool allowRoot);

    // The package file an entry of the manifest reads under updateDir.
    // False when refused; true with an empty source for a type that reads
    // no package file ("remove", "remove_folder", unknown) given no path.
    static bool manifestSource(const QString &updateDir, const QString &type, const QString &path, QString *source);
    // What an entry acts on under workDir: the folder copied into
    // ("anyway", "if-not-exist"), the file removed ("remove"; empty when the
    // path names no file) or the folder removed ("remove_folder", never
    // workDir itself). False when refused.
    static bool manifestTarget(const QString &workDir, const QString &type, const QString &path,
                               const QString &installPath, QString *target);

    // Removes a folder with what it holds, never following a link: a link
    // goes as a link. Hidden entries are listed only withHidden, so a folder
    // holding one then stays. The first failure stops the removal and adds
    // its message to failures.
    static bool removeTree(const QString &path, bool withHidden, QStringList *failures = nullptr);

    // The first of kept that removing target would take away: target itself,
    // a path inside target, or target inside a kept folder; links on the way
    // are followed, the last part of target is taken as it stands (a link goes
    // as a link). Empty when none.
    static QString removalHits(const QString &target, const QStringList &kept);

private:
    static QString contained(const QString &root, const QString &name, bool allowRoot);
};
