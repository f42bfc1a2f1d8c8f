/*
 * A loopback HTTP server for tests. It listens on a port the system picks and keeps canned replies
 * keyed by request path. accept() gives each new socket its own buffer, and once a header block
 * has arrived it records the path. respond() then answers with that path's reply, the fallback or
 * a 404. It writes the status head, then the body in pieces, each scheduled after the one before,
 * and closes the connection after the last. The public counters let tests check requests,
 * disconnects and pieces sent.
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the update tests: fixed replies per
// path, optionally sent in paced pieces, without Content-Length, or never.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

class UpdateTestServer : public QObject {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        bool withLength = true;
        int pieces = 1;       // body sent in this many parts
        int pieceDelayMs = 0; // pause between the parts
        // The socket stays open with nothing sent until the client gives up or disconnects.
        bool never = false;   // accept the request and never answer
    };

    // Port 0 lets the system choose a free port, which port() reads back.
    UpdateTestServer() { server.listen(QHostAddress::LocalHost, 0); connect(&server, &QTcpServer::newConnection, this, [this] { accept(); }); }

    quint16 port() const { return server.serverPort(); }
    QString url(const QString &path) const { return "http://127.0.0.1:" + QString::number(port()) + path; }
    void set(const QString &path, const Reply &reply) { replies[path] = reply; }
    void set(const QString &path, const QByteArray &body) { Reply r; r.body = body; replies[path] = r; }
    // The reply to every path without one of its own (404 unless set).
    void setFallback(const Reply &reply) { fallback = reply; hasFallback = true; }

    QStringList requests;
    int disconnected = 0;
    int piecesSent = 0; // of every reply so far

private:
    void accept()
    {
        // Loops because one newConnection signal may stand for several pending sockets.
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            auto *buffer = new QByteArray;
            // The buffer belongs to this socket's two lambdas and is freed here, on disconnect.
            connect(socket, &QTcpSocket::disconnected, this, [this, socket, buffer] {
                ++disconnected;
                delete buffer;
                socket->deleteLater();
            });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const int end = buffer->indexOf("\r\n\r\n");
                // Waits for the blank line that ends the headers; the "done" marker means this
                // connection already got its one reply, so later bytes are ignored.
                if (end < 0 || buffer->startsWith("done"))
                    return;
                // The request line "GET /path HTTP/1.1" splits on spaces, and its second field is
                // the path.
                const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
                *buffer = "done";
                const QString path = line.size() > 1 ? QString::fromUtf8(line[1]) : QString();
                requests << path;
                respond(socket, replies.value(path, hasFallback ? fallback : notFound()));
            });
        }
    }

    static Reply notFound()
    {
        Reply r;
        r.status = 404;
        r.body = "<html><body>Not Found</body></html>";
        return r;
    }

    void respond(QTcpSocket *socket, const Reply &reply)
    {
        if (reply.never)
            return;
        // Only 200 and 401 get their own reason phrase; every other status is labelled Not Found.
        const QByteArray reason = reply.status == 200 ? " OK" : reply.status == 401 ? " Unauthorized" : " Not Found";
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + reason
            + "\r\nContent-Type: application/octet-stream\r\n";
        if (reply.withLength)
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        const int pieces = qMax(1, reply.pieces);
        // Rounds up: a 10-byte body in 3 pieces gives a step of 4, so the pieces are 4, 4 and 2
        // bytes.
        const qsizetype step = (reply.body.size() + pieces - 1) / pieces;
        // The socket may be deleted after a disconnect before a later timer fires; sending then
        // stops.
        QPointer<QTcpSocket> guarded(socket);
        // Each piece is sent after the one before it: timers started together
        // may fire out of order on a busy machine.
        auto send = std::make_shared<std::function<void(int)>>();
        // The function holds itself only weakly; each pending timer's lambda holds the strong
        // reference that keeps it alive.
        std::weak_ptr<std::function<void(int)>> weak = send;
        const QByteArray body = reply.body;
        const int delay = reply.pieceDelayMs;
        *send = [this, guarded, body, step, pieces, delay, weak](int i) {
            if (!guarded)
                return;
            ++piecesSent;
            guarded->write(body.mid(i * step, step));
            guarded->flush();
            if (i == pieces - 1) {
                guarded->disconnectFromHost();
                return;
            }
            if (auto self = weak.lock())
                QTimer::singleShot(delay, Qt::PreciseTimer, this, [self, i] { (*self)(i + 1); });
        };
        QTimer::singleShot(0, Qt::PreciseTimer, this, [send] { (*send)(0); });
    }

    QTcpServer server;
    QHash<QString, Reply> replies;
    Reply fallback;
    bool hasFallback = false;
};
