/*
 * Runs a step of work and then its continuation, either through the async helper or at once on the
 * calling thread. The inline runner counts its nesting per thread and queues steps that come too
 * deep; the outermost run() drains that queue before it returns, so long chains don't exhaust the
 * stack.
 */
#include "core/work_runner.h"

#include "core/async.h"

#include <deque>
#include <stdexcept>

QString WorkRunner::errorText(std::exception_ptr error)
{
    try {
        // Rethrowing is how the type behind the pointer is found; error must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void ThreadedWorkRunner::run(QObject *receiver, std::function<void()> work,
                             std::function<void(std::exception_ptr)> done)
{
    // Shared because the success and the failure callback both need done.
    auto shared = std::make_shared<std::function<void(std::exception_ptr)>>(std::move(done));
    async::run(
        receiver, std::move(work), [shared] { (*shared)(nullptr); },
        [shared](std::exception_ptr error) { (*shared)(error); });
}

namespace {

// Steps run inside one another up to this depth; deeper ones wait for the outermost.
constexpr int kNestedSteps = 32;

struct InlineStep {
    QPointer<QObject> receiver;
    std::function<void()> work;
    std::function<void(std::exception_ptr)> done; // dropped when the receiver is gone
};

thread_local int t_depth = 0;
thread_local std::deque<InlineStep> t_waiting;

void runStep(InlineStep &step)
{
    std::exception_ptr error;
    try {
        step.work();
    } catch (...) {
        error = std::current_exception();
    }
    // done runs outside the try, so what it throws reaches the caller of run() and isn't reported
    // as a failure of work.
    if (step.receiver)
        step.done(error);
}

} // namespace

void InlineWorkRunner::run(QObject *receiver, std::function<void()> work, std::function<void(std::exception_ptr)> done)
{
    InlineStep step{receiver, std::move(work), std::move(done)};
    if (t_depth >= kNestedSteps) {
        t_waiting.push_back(std::move(step));
        return;
    }
    ++t_depth;
    struct Leave {
        ~Leave() { --t_depth; }
    } leave;
    try {
        runStep(step);
        if (t_depth == 1) {
            while (!t_waiting.empty()) {
                // Taken off the queue first, since the step may queue more; those run in this same
                // loop.
                InlineStep next = std::move(t_waiting.front());
                t_waiting.pop_front();
                runStep(next);
            }
        }
    } catch (...) {
        // leave is declared outside the try, so t_depth still counts this call here.
        if (t_depth == 1)
            t_waiting.clear(); // what the failed chain left is not run by a later one
        throw;
    }
}
