#include "core/work_runner.h"

#include "core/async.h"

#include <stdexcept>

QString WorkRunner::errorText(std::exception_ptr error)
{
    try {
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
    auto shared = std::make_shared<std::function<void(std::exception_ptr)>>(std::move(done));
    async::run(
        receiver, std::move(work), [shared] { (*shared)(nullptr); },
        [shared](std::exception_ptr error) { (*shared)(error); });
}

void InlineWorkRunner::run(QObject *receiver, std::function<void()> work, std::function<void(std::exception_ptr)> done)
{
    QPointer<QObject> guard(receiver);
    std::exception_ptr error;
    try {
        work();
    } catch (...) {
        error = std::current_exception();
    }
    if (guard)
        done(error);
}
