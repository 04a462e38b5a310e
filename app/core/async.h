#pragma once

#include "core/pending_jobs.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <exception>
#include <type_traits>
#include <utility>

// Runs slow work off the UI thread and brings its outcome back to it.
//
// work runs on a worker thread; then, on the UI thread, onDone receives its result (or
// nothing for void work), or onFailed the exception it raised. Neither is called when the
// receiver has been destroyed in the meantime, which is how a screen that was left drops
// late results. Callers that reload keep a generation counter and ignore stale results.
namespace async {

QThreadPool &workerPool();

// Where a catalog write waits on the pool when every worker is busy: ahead of other waiting
// work, so that quitting, which waits for catalog writes, does not also wait behind a queue
// of long jobs.
constexpr int kCatalogWritePriority = 1;

template <typename Work, typename Done, typename Failed>
void run(QObject *receiver, Work work, Done onDone, Failed onFailed, int priority = 0)
{
    using Result = std::invoke_result_t<Work>;
    QPointer<QObject> guard(receiver);
    workerPool().start(
        [guard, work = std::move(work), onDone = std::move(onDone), onFailed = std::move(onFailed)]() mutable {
            auto *app = QCoreApplication::instance();
            try {
                if constexpr (std::is_void_v<Result>) {
                    work();
                    if (app)
                        QMetaObject::invokeMethod(
                            app,
                            [guard, onDone = std::move(onDone)]() mutable {
                                if (guard)
                                    onDone();
                            },
                            Qt::QueuedConnection);
                } else {
                    Result result = work();
                    if (app)
                        QMetaObject::invokeMethod(
                            app,
                            [guard, onDone = std::move(onDone), result = std::move(result)]() mutable {
                                if (guard)
                                    onDone(std::move(result));
                            },
                            Qt::QueuedConnection);
                }
            } catch (...) {
                std::exception_ptr error = std::current_exception();
                if (app)
                    QMetaObject::invokeMethod(
                        app,
                        [guard, onFailed = std::move(onFailed), error]() mutable {
                            if (guard)
                                onFailed(error);
                        },
                        Qt::QueuedConnection);
            }
        },
        priority);
}

// As run, for work that writes the catalog and must not be cut off by quitting: the work
// holds PendingJobs::catalogWrites() from now until it has ended, and the quit waits for it.
// Long work that can be dropped (scans, decodes) goes through run instead.
template <typename Work, typename Done, typename Failed>
void runCatalogWrite(QObject *receiver, Work work, Done onDone, Failed onFailed)
{
    run(
        receiver, [work = std::move(work), hold = PendingJobs::catalogWrites()->hold()]() mutable { return work(); },
        std::move(onDone), std::move(onFailed), kCatalogWritePriority);
}

// Waits until every piece of work started so far has finished (tests, shutdown).
void waitForIdle();

} // namespace async
