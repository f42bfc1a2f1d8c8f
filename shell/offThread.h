#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>
#include <utility>

// Rows for tens of thousands of entries, made on a worker and put in on the
// GUI thread: plain items in no model are safe to make anywhere, and the
// window does not stand still meanwhile. A newer start wins: what an older
// run made is freed by drop, as is what the owner never took.
template <typename T>
class OffThread {
public:
    explicit OffThread(std::function<void(T &)> drop) : drop(std::move(drop)) {}
    ~OffThread()
    {
        if (worker) {
            worker->wait();
            delete worker;
        }
    }
    OffThread(const OffThread &) = delete;
    OffThread &operator=(const OffThread &) = delete;

    bool running() const { return !worker.isNull(); }
    // Whatever runs now is for an older request: it is dropped when done.
    void cancel() { ++round; }
    // make runs on a worker; place gets its result on context's thread, unless
    // cancel or another start came first.
    void start(QObject *context, std::function<T()> make, std::function<void(T)> place)
    {
        const int mine = ++round;
        auto result = std::make_shared<Result>();
        result->drop = drop;
        QThread *thread = QThread::create([make = std::move(make), result] { result->value = make(); });
        worker = thread;
        QObject::connect(thread, &QThread::finished, context, [this, thread, result, mine, place = std::move(place)] {
            if (worker == thread)
                worker = nullptr;
            thread->deleteLater();
            if (mine != round)
                return;
            result->taken = true;
            place(std::move(result->value));
        });
        thread->start();
    }

private:
    struct Result {
        T value;
        std::function<void(T &)> drop;
        bool taken = false;
        ~Result()
        {
            if (!taken && drop)
                drop(value);
        }
    };
    std::function<void(T &)> drop;
    QPointer<QThread> worker;
    int round = 0;
};
