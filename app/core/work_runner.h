#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

// Where a screen runs its catalog reads, scans and other slow steps: the async helper
// behind an interface, so that tests can run the work inline.
//
// run() runs work off the UI thread and then calls done on the UI thread with nothing on
// success or the exception the work raised; done is dropped when the receiver is gone.
// The threaded runner is the application's; tests use the inline runner, which runs both
// at once on the calling thread so that a test needs no event loop to see the result. A
// step started from a continuation runs inside it up to a depth; past that depth it waits
// until the outermost step of the thread has finished its own, so that a chain of
// thousands of steps (a batch each) runs one after another instead of one inside the
// other. Either way everything has run when the outermost run() returns.
class WorkRunner {
public:
    virtual ~WorkRunner() = default;
    virtual void run(QObject *receiver, std::function<void()> work, std::function<void(std::exception_ptr)> done) = 0;

    // Typed convenience: work returns a value handed to onDone, or fails into onFailed
    // with the error's text.
    template <typename Result>
    void call(QObject *receiver, std::function<Result()> work, std::function<void(Result)> onDone,
              std::function<void(const QString &)> onFailed)
    {
        auto result = std::make_shared<std::optional<Result>>();
        run(
            receiver, [result, work = std::move(work)] { result->emplace(work()); },
            [result, onDone = std::move(onDone), onFailed = std::move(onFailed)](std::exception_ptr error) {
                if (error)
                    onFailed(errorText(error));
                else
                    onDone(std::move(**result));
            });
    }

    static QString errorText(std::exception_ptr error);
};

class ThreadedWorkRunner final : public WorkRunner {
public:
    void run(QObject *receiver, std::function<void()> work, std::function<void(std::exception_ptr)> done) override;
};

class InlineWorkRunner final : public WorkRunner {
public:
    void run(QObject *receiver, std::function<void()> work, std::function<void(std::exception_ptr)> done) override;
};
