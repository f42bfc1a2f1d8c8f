#pragma once
// A clone of a bare "origin", as the ref tests use it on both sides.

#include "testSupport.h"

// A clone of a bare origin with one pushed commit on main.
struct Pair {
    TestSupport::Repo origin{true};
    TestSupport::Clone mine{origin.path()};
    QString first;
    Pair()
    {
        TestSupport::writeFile(mine.path() + "/a.txt", "a\n");
        mine.git({"add", "--", "a.txt"});
        mine.git({"commit", "-q", "-m", "first"});
        mine.git({"push", "-q", "origin", "main"});
        first = mine.git({"rev-parse", "--short", "HEAD"}).trimmed();
    }
    QString commit(const QString &file, const QByteArray &content, const QString &message) const
    {
        TestSupport::writeFile(mine.path() + "/" + file, content);
        mine.git({"add", "--", file});
        mine.git({"commit", "-q", "-m", message});
        return mine.git({"rev-parse", "--short", "HEAD"}).trimmed();
    }
    // A commit on a new branch "side", pushed to origin; main checked out again.
    QString sideOnOrigin(const QString &file, const QByteArray &content, const QString &message) const
    {
        mine.git({"checkout", "-q", "-b", "side"});
        const QString hash = commit(file, content, message);
        mine.git({"push", "-q", "origin", "side"});
        mine.git({"checkout", "-q", "main"});
        return hash;
    }
    bool originHas(const QString &ref) const
    {
        int code = 0;
        origin.git({"rev-parse", "-q", "--verify", ref}, &code);
        return code == 0;
    }
    bool mineHas(const QString &ref) const
    {
        int code = 0;
        mine.git({"rev-parse", "-q", "--verify", ref}, &code);
        return code == 0;
    }
};
