/*
 * Holds the one shared worker pool, created on first use with at least two threads and never
 * deleted.
 */
#include "core/async.h"

namespace async {

QThreadPool &workerPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

void waitForIdle()
{
    workerPool().waitForDone();
}

} // namespace async
