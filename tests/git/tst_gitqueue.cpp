// The git request queue against the real git program.
#include "byteText.h"
#include "gitProcess.h"
#include "testSupport.h"

#include <QDir>
#include <QRandomGenerator>
#include <QtTest>

using namespace TestSupport;

// Each test builds its own GitProcess, queues hand-made Request objects and spins the event loop
// with waitFor until isIdle reports the queue drained. Results are checked from what each
// request's done callback captured.
class TstGitQueue : public QObject {
    Q_OBJECT

    // Queues a request that records its outputs (and order) when it completes.
    Request *recording(const QString &path, const QList<QStringList> &commands, const QString &tag,
                       QStringList *order, QList<QStringList> *outputs = nullptr, bool useGit = true)
    {
        // The request is built on the heap and returned unqueued; the caller hands it to
        // addRequest.
        auto *r = new Request;
        r->path = path;
        r->commands = commands;
        // Results in these tests are read only through done below, whatever the name selects.
        r->name = "NoSuchCompletion";
        // With useGit false the command runs as given, its first word being the program (sh, cat);
        // with true the words are git's arguments, as in {"status"}.
        r->useGit = useGit;
        // order and outputs are captured as pointers, so both must outlive the completion; every
        // test keeps them on its stack until waitFor returns.
        r->done = [order, tag, outputs](Request *req) {
            order->append(tag);
            // outputs may be nullptr, in which case only the order is recorded.
            if (outputs)
                *outputs = req->outputs;
        };
        return r;
    }

private slots:
    // Runs once, before any test function.
    void initTestCase() { isolateGit(); }

    // Three requests added back to back must complete in the order they were added.
    void firstInFirstOut()
    {
        Repo repo;
        repo.commitFile("a.txt", "a\n", "first");
        GitProcess git;
        QStringList order;
        git.addRequest(recording(repo.path(), {{"status"}}, "one", &order));
        // The first request is already under way right after addRequest, before the event loop has
        // run.
        QVERIFY(!git.isIdle());
        git.addRequest(recording(repo.path(), {{"log", "-1"}}, "two", &order));
        git.addRequest(recording(repo.path(), {{"branch"}}, "three", &order));
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        QCOMPARE(order, QStringList({"one", "two", "three"}));
        // Finished requests do not linger in the list once the queue is idle.
        QVERIFY(git.requests.isEmpty());
    }

    // A request added from inside a completion joins the tail, so "waiting", queued earlier, runs
    // before it.
    void requestQueuedByCompletionRunsBehindWaiting()
    {
        Repo repo;
        GitProcess git;
        QStringList order;
        auto *first = recording(repo.path(), {{"status"}}, "first", &order);
        // Replacing done drops the recording lambda, so "first" is appended here by hand before
        // the new request is queued.
        first->done = [&](Request *) {
            order.append("first");
            git.addRequest(recording(repo.path(), {{"status"}}, "queued-by-completion", &order));
        };
        git.addRequest(first);
        git.addRequest(recording(repo.path(), {{"status"}}, "waiting", &order));
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        QCOMPARE(order, QStringList({"first", "waiting", "queued-by-completion"}));
    }

    // The handoff to the next request must be immediate, not deferred to a later event.
    void waitingRequestStartsBeforeEventLoopReturns()
    {
        Repo repo;
        GitProcess git;
        QStringList order;
        // The starting values -1 and -2 match neither expected value, so a timer that never fires
        // fails both comparisons.
        int runningAtNextEvent = -1;
        int commandAtNextEvent = -2;
        auto *first = recording(repo.path(), {{"status"}}, "first", &order);
        first->done = [&](Request *) {
            // The first event after this completion must find the second request running.
            QTimer::singleShot(0, [&] {
                // currentRequest 1 and commandIndex 0 mean the second request's first command is
                // running when this zero-delay timer fires.
                runningAtNextEvent = git.currentRequest;
                commandAtNextEvent = git.commandIndex;
            });
        };
        git.addRequest(first);
        git.addRequest(recording(repo.path(), {{"status"}}, "second", &order));
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        QCOMPARE(runningAtNextEvent, 1);
        QCOMPARE(commandAtNextEvent, 0);
    }

    // Three commands in one request give three entries, one per command, in command order.
    void oneOutputPerCommandStdoutBeforeStderr()
    {
        Repo repo;
        repo.commitFile("a.txt", "a\n", "first");
        GitProcess git;
        QStringList order;
        QList<QStringList> outputs;
        git.addRequest(recording(repo.path(),
                                 {{"rev-parse", "--short", "HEAD"},
                                  {"rev-parse", "--verify", "no-such-ref"},
                                  {"log", "-1", "--pretty=format:%s"}},
                                 "r", &order, &outputs));
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        QCOMPARE(outputs.size(), 3);
        QCOMPARE(outputs[0], QStringList{repo.head()});
        // The failing rev-parse still gets its own entry, holding its error text, so the third
        // entry is not shifted.
        QVERIFY(outputs[1].join("\n").contains("fatal:"));
        QCOMPARE(outputs[2], QStringList{"first"});
    }

    // The script writes to stderr first, yet "err" comes last: the two streams are kept apart and
    // joined stdout first, not interleaved by time.
    void stdoutThenStderrInOneEntry()
    {
        QTemporaryDir dir;
        GitProcess git;
        QStringList order;
        QList<QStringList> outputs;
        git.addRequest(recording(dir.path(), {{"sh", "-c", "echo err >&2; echo out1; echo out2"}}, "r",
                                 &order, &outputs, false));
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        QCOMPARE(outputs.value(0), QStringList({"out1", "out2", "err"}));
    }

    // A final line feed adds no empty line, a missing one loses no line, an inner blank line
    // stays, no output gives an empty list, and printf's octal bytes decode as UTF-8.
    void lineSplitting_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("trailing line feed") << "printf 'a\\nb\\n'" << QStringList{"a", "b"};
        QTest::newRow("no trailing line feed") << "printf 'a\\nb'" << QStringList{"a", "b"};
        QTest::newRow("blank line inside") << "printf 'a\\n\\nb\\n'" << QStringList{"a", "", "b"};
        QTest::newRow("empty output") << "true" << QStringList{};
        QTest::newRow("utf-8") << "printf 'caf\\303\\251\\n'" << QStringList{QString::fromUtf8("café")};
    }

    void lineSplitting()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        GitProcess git;
        QStringList order;
        QList<QStringList> outputs;
        git.addRequest(recording(dir.path(), {{"sh", "-c", script}}, "r", &order, &outputs, false));
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        // One command, so one entry holding all its lines.
        QCOMPARE(outputs.size(), 1);
        QCOMPARE(outputs[0], lines);
    }

    // Bytes as git printed them, NULs, a leading BOM and bytes that are not UTF-8
    // included: the text read byte by byte (each valid sequence as its
    // character, every other byte as U+F700 + byte, a sequence of that range
    // byte by byte), its lines, and the bytes again.
    void decodeKeepsEveryByte()
    {
        // An independent decoder to compare ByteText against. The lead byte gives the length n:
        // below 0x80 one byte, 0xc2 to 0xdf two, 0xe0 to 0xef three, 0xf0 to 0xf4 four; any other
        // lead byte gives 0 and is invalid on its own.
        auto reference = [](const QByteArray &bytes) {
            QList<char32_t> points;
            for (int i = 0; i < bytes.size();) {
                const uchar b = uchar(bytes.at(i));
                const int n = b < 0x80 ? 1 : b >= 0xc2 && b <= 0xdf ? 2 : b >= 0xe0 && b <= 0xef ? 3 : b >= 0xf0 && b <= 0xf4 ? 4 : 0;
                // c starts from the lead byte's payload bits; when n is 0, valid is already false
                // and c is never used.
                char32_t c = n == 1 ? b : n == 2 ? b & 0x1f : n == 3 ? b & 0x0f : b & 0x07;
                // A sequence that runs past the end of the data is invalid.
                bool valid = n > 0 && i + n <= bytes.size();
                for (int k = 1; valid && k < n; ++k) {
                    // Each following byte must have the form 10xxxxxx; the loop stops at the first
                    // that does not, and c gains six bits per byte read.
                    valid = (uchar(bytes.at(i + k)) & 0xc0) == 0x80;
                    c = (c << 6) | (uchar(bytes.at(i + k)) & 0x3f);
                }
                // Rejects overlong three- and four-byte forms, points above 0x10ffff and UTF-16
                // surrogates; two-byte overlongs are already excluded by the 0xc2 lower bound.
                valid = valid && !(n == 3 && c < 0x800) && !(n == 4 && (c < 0x10000 || c > 0x10ffff)) &&
                        !(c >= 0xd800 && c <= 0xdfff);
                // Invalid bytes are all 0x80 or above, so their escapes fill U+F780 to U+F7FF; a
                // valid character in that range is escaped byte by byte as well, so encode can
                // always tell the two apart. An invalid byte 0xe9, for example, becomes U+F7E9.
                if (valid && !(c >= 0xf780 && c <= 0xf7ff)) {
                    points << c;
                    i += n;
                    continue;
                }
                // An invalid sequence escapes only its first byte and moves on by one, so the next
                // byte is tried as a fresh lead; a valid one in the reserved range escapes all n
                // bytes.
                for (int k = 0; k < (valid ? n : 1); ++k)
                    points << 0xf700 + uchar(bytes.at(i + k));
                i += valid ? n : 1;
            }
            // Not fromUcs4: it drops a leading byte-order mark.
            QString out;
            for (char32_t c : points)
                out += QChar::fromUcs4(c);
            return out;
        };
        // Every case must match the reference, come back byte for byte from encode, and split into
        // the same lines as splitLines gives.
        QList<QByteArray> cases = {
            "", "plain\n", QByteArray("a\0b\0\n", 6), "\xef\xbb\xbf" "bom\n", "caf\xe9\n\xff\x80",
            "\xef\x9e\x80 \xef\x9f\xbf", "\xc3\xa9 ok \xf0\x9f\x98\x80\n\n", "\xed\xa0\x80\xc0\xaf\xe0\x80\x80",
            "\xf4\x90\x80\x80\xf0\x8f\xbf\xbf", "cut \xe2\x82", QByteArray(40, 'x') + "\xe9" + QByteArray(40, 'y')};
        // And random bytes, mostly ASCII with UTF-8 and stray bytes mixed in.
        QRandomGenerator random(1234);
        // Whole multi-byte characters mixed with lone bytes and NULs, so the random runs reach
        // both the plain and the escaped paths.
        const QList<QByteArray> pieces = {"abc", "\n", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xe9",
                                          "\x80", "\xef\x9e\x81", "\xed\xb0\x80", QByteArray(1, '\0'), "0123456789"};
        // The fixed seed makes these 200 cases the same on every run; each joins from 0 to 59
        // pieces.
        for (int c = 0; c < 200; ++c) {
            QByteArray bytes;
            for (int k = random.bounded(60); k > 0; --k)
                bytes += pieces.at(random.bounded(int(pieces.size())));
            cases << bytes;
        }
        for (const QByteArray &bytes : cases) {
            const QString text = ByteText::decode(bytes);
            QCOMPARE(text, reference(bytes));
            // Every byte, valid or not, must survive the round trip.
            QCOMPARE(ByteText::encode(text), bytes);
            QStringList lines = text.split('\n');
            // splitLines is expected to drop only a final empty piece; empty input splits into one
            // empty piece, which goes, leaving an empty list.
            if (lines.last().isEmpty())
                lines.removeLast();
            QCOMPARE(GitProcess::splitLines(bytes), lines);
        }
        // A lone half of a surrogate pair typed by the user is no byte of its own.
        QCOMPARE(ByteText::encode(QString(QChar(0xd800)) + "a"), QByteArray("\xef\xbf\xbd" "a"));
    }

    // A finished command's lines are decoded once: the combined lines and the
    // standard output alone share the same strings, however often read.
    void outputDecodedOnceAndShared()
    {
        QTemporaryDir dir;
        GitProcess git;
        QStringList order;
        QStringList combined, alone, again;
        auto *r = recording(dir.path(), {{"sh", "-c", "printf 'caf\\351\\nb\\n'; echo warn >&2"}}, "r", &order,
                            nullptr, false);
        // value(0) is read twice and stdoutLines(0) once; the data pointers compared below show
        // that all three reads share strings decoded once.
        r->done = [&](Request *done) {
            combined = done->outputs.value(0);
            alone = done->outputs.stdoutLines(0);
            again = done->outputs.value(0);
        };
        git.addRequest(r);
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        QCOMPARE(alone, QStringList({ByteText::decode("caf\xe9"), "b"}));
        // The combined entry is the stdout lines followed by the stderr lines.
        QCOMPARE(combined, alone + QStringList{"warn"});
        // Equal data pointers mean one shared QString buffer, not merely equal text.
        QCOMPARE(combined.first().constData(), alone.first().constData());
        QCOMPARE(again.first().constData(), alone.first().constData());
    }

    void inputTextReachesChild()
    {
        QTemporaryDir dir;
        GitProcess git;
        QStringList order;
        QList<QStringList> outputs;
        auto *r = recording(dir.path(), {{"cat"}}, "r", &order, &outputs, false);
        // The input text is written to the child's standard input, and cat echoes it back.
        r->input = "line one\nline two\n";
        git.addRequest(r);
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        QCOMPARE(outputs.value(0), QStringList({"line one", "line two"}));
    }

    void stdinClosedWithoutInput()
    {
        // cat with no input text must see end of file at once, not wait forever.
        QTemporaryDir dir;
        GitProcess git;
        QStringList order;
        QList<QStringList> outputs;
        // No input is set here, so cat must meet end of file and finish with no output.
        git.addRequest(recording(dir.path(), {{"cat"}}, "r", &order, &outputs, false));
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        QCOMPARE(outputs.value(0), QStringList{});
    }

    // Two ways a command can fail to start: a program that cannot be found, and a working folder
    // that does not exist.
    void unstartableCommandDoesNotStallQueue_data()
    {
        QTest::addColumn<bool>("missingFolder");
        QTest::newRow("missing program") << false;
        QTest::newRow("deleted folder") << true;
    }

    void unstartableCommandDoesNotStallQueue()
    {
        QFETCH(bool, missingFolder);
        Repo repo;
        GitProcess git;
        QStringList order;
        QList<QStringList> failedOutputs;
        QList<QStringList> goodOutputs;
        QString folder = repo.path();
        QStringList command{"git", "status"};
        if (missingFolder) {
            // gone is removed at the end of this block, so neither it nor its subfolder exists
            // when the request runs.
            QTemporaryDir gone;
            folder = gone.path() + "/deleted";
        } else {
            command = {"no-such-program-quilbern", "x"};
        }
        // Both commands fail to start; the request must still complete, so the git request queued
        // behind it runs.
        git.addRequest(recording(folder, {command, command}, "failed", &order, &failedOutputs, false));
        git.addRequest(recording(repo.path(), {{"status", "--porcelain"}}, "good", &order, &goodOutputs));
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        QCOMPARE(order, QStringList({"failed", "good"}));
        // Two commands give two empty entries: a command that never started yields no lines but
        // keeps its slot.
        QCOMPARE(failedOutputs, QList<QStringList>({{}, {}}));
        QCOMPARE(goodOutputs.size(), 1);
    }

    // The repository is set to quote non-ASCII paths and to force colour; the child must still
    // print the name raw, with no colour codes, and give English error prefixes.
    void childEnvironmentIsEnglishAndQuiet()
    {
        Repo repo;
        repo.commitFile(QString::fromUtf8("ünïcode.txt"), "x\n", "first");
        repo.write(QString::fromUtf8("ünïcode.txt"), "changed\n");
        repo.git({"config", "core.quotePath", "true"});
        repo.git({"config", "color.ui", "always"});
        GitProcess git;
        QStringList order;
        QList<QStringList> outputs;
        auto *r = recording(repo.path(),
                            {{"status", "--porcelain"}, {"checkout", "no-such-branch"},
                             {"ls-remote", "http://127.0.0.1:9/nothing.git"}},
                            "r", &order, &outputs);
        git.addRequest(r);
        // A longer wait, since the third command contacts a network address.
        QVERIFY(waitFor([&] { return git.isIdle(); }, 30000));
        // Expected unquoted even though core.quotePath was set to true above.
        QCOMPARE(outputs.value(0), QStringList{QString::fromUtf8(" M ünïcode.txt")});
        QVERIFY(outputs.value(1).join("\n").contains("error:"));
        // "\x1b[" begins a terminal colour sequence, which color.ui always would otherwise add.
        QVERIFY(!outputs.value(1).join("\n").contains("\x1b["));
        QVERIFY(outputs.value(2).join("\n").contains("fatal:"));
    }

    // A field set on a request, such as commitId, comes back unchanged in that request's own done
    // callback, and the callbacks run in queue order.
    void operationValuesTravelWithEachRequest()
    {
        Repo repo;
        GitProcess git;
        QStringList seen;
        for (const QString &id : {"aaaa111", "bbbb222"}) {
            auto *r = new Request;
            r->path = repo.path();
            r->commands = {{"status"}};
            r->commitId = id;
            // seen is captured by reference; it stays alive because waitFor returns before the
            // test ends.
            r->done = [&seen](Request *req) { seen.append(req->commitId); };
            git.addRequest(r);
        }
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        QCOMPARE(seen, QStringList({"aaaa111", "bbbb222"}));
    }
};

QTEST_MAIN(TstGitQueue)
#include "tst_gitqueue.moc"
