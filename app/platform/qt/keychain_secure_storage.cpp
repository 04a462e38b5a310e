#include "platform/qt/keychain_secure_storage.h"

#include "core/diagnostics.h"
#include "core/errors.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace {

// One call waiting for its job. Shared by the caller and the keychain thread; a caller
// that stopped waiting marks it abandoned.
struct KeychainRequest {
    enum class Kind { Read, Write, Remove };
    Kind kind = Kind::Read;
    QString service;
    QString key;
    QString value;

    std::atomic_bool abandoned{false};
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool stalled = false; // refused at once: an earlier job has not ended
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString text;

    void finish(QKeychain::Error code, const QString &message, const QString &read, bool refused = false)
    {
        {
            std::lock_guard lock(mutex);
            error = code;
            errorText = message;
            text = read;
            stalled = refused;
            finished = true;
        }
        done.notify_all();
    }
};

// The one thread of the process that runs QtKeychain's jobs. QtKeychain keeps a single
// queue of jobs for the whole process in the thread of its first job, and its backends
// answer through that thread's event loop (D-Bus replies, the secret service library's
// callbacks), so every job is made here and the thread lives as long as the process.
// Jobs go one at a time; a request whose caller gave up before its turn is dropped.
class KeychainThread {
public:
    static KeychainThread &instance()
    {
        static KeychainThread thread;
        return thread;
    }

    void submit(const std::shared_ptr<KeychainRequest> &request)
    {
        QMetaObject::invokeMethod(
            m_context, [this, request] { enqueue(request); }, Qt::QueuedConnection);
    }

private:
    KeychainThread()
    {
        m_thread.setObjectName(QStringLiteral("Credential store"));
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_thread.start();
    }
    ~KeychainThread()
    {
        m_thread.quit();
        // The loop never blocks (the jobs are asynchronous), so it ends at once.
        if (m_thread.wait(5000))
            delete m_context;
    }

    // On the keychain thread from here on.
    void enqueue(const std::shared_ptr<KeychainRequest> &request)
    {
        if (m_running && m_running->abandoned) {
            // The running job outlived its caller's time limit: the store does not answer,
            // and whatever waits behind it would wait as long.
            request->finish(QKeychain::OtherError, {}, {}, true);
            return;
        }
        m_queue.push_back(request);
        startNext();
    }

    void startNext()
    {
        while (!m_running && !m_queue.empty()) {
            std::shared_ptr<KeychainRequest> request = m_queue.front();
            m_queue.pop_front();
            if (request->abandoned)
                continue;
            m_running = request;
            QKeychain::Job *job = makeJob(*request);
            QObject::connect(job, &QKeychain::Job::finished, m_context, [this, request](QKeychain::Job *ended) {
                QString text;
                if (auto *reading = qobject_cast<QKeychain::ReadPasswordJob *>(ended);
                    reading && ended->error() == QKeychain::NoError)
                    text = reading->textData();
                request->finish(ended->error(), ended->errorString(), text);
                m_running.reset();
                startNext();
            });
            job->start();
        }
    }

    QKeychain::Job *makeJob(const KeychainRequest &request)
    {
        QKeychain::Job *job = nullptr;
        switch (request.kind) {
        case KeychainRequest::Kind::Read:
            job = new QKeychain::ReadPasswordJob(request.service, m_context);
            break;
        case KeychainRequest::Kind::Write: {
            auto *writing = new QKeychain::WritePasswordJob(request.service, m_context);
            writing->setTextData(request.value);
            job = writing;
            break;
        }
        case KeychainRequest::Kind::Remove:
            job = new QKeychain::DeletePasswordJob(request.service, m_context);
            break;
        }
        job->setKey(request.key);
        job->setAutoDelete(true);
        job->setInsecureFallback(false); // never a plain file in place of the store
        return job;
    }

    QThread m_thread;
    QObject *m_context = nullptr;
    std::deque<std::shared_ptr<KeychainRequest>> m_queue;
    std::shared_ptr<KeychainRequest> m_running;
};

const QString kPrefix = QStringLiteral("SECURE STORAGE");

} // namespace

KeychainSecureStorage::KeychainSecureStorage(QString service, int timeLimitMilliseconds)
    : m_service(std::move(service)), m_timeLimitMilliseconds(std::max(1, timeLimitMilliseconds))
{}

std::optional<QString> KeychainSecureStorage::read(const QString &key)
{
    return run(Operation::Read, key);
}

void KeychainSecureStorage::write(const QString &key, const QString &value)
{
    run(Operation::Write, key, value);
}

void KeychainSecureStorage::remove(const QString &key)
{
    run(Operation::Remove, key);
}

void KeychainSecureStorage::fail(const QString &message)
{
    if (!m_toldUnavailable.exchange(true))
        diagnostics::print(kPrefix,
                           message + QStringLiteral(" Credentials are kept in memory until the program closes."));
    throw StateError(message);
}

std::optional<QString> KeychainSecureStorage::run(Operation operation, const QString &key, const QString &value)
{
    if (key.isEmpty())
        throw ArgumentError(QStringLiteral("key: a secure storage key must not be empty."));
    auto request = std::make_shared<KeychainRequest>();
    request->kind = operation == Operation::Read    ? KeychainRequest::Kind::Read
                    : operation == Operation::Write ? KeychainRequest::Kind::Write
                                                    : KeychainRequest::Kind::Remove;
    request->service = m_service;
    request->key = key;
    request->value = value;
    KeychainThread::instance().submit(request);

    std::unique_lock lock(request->mutex);
    if (!request->done.wait_for(lock, std::chrono::milliseconds(m_timeLimitMilliseconds),
                                [&] { return request->finished; })) {
        request->abandoned = true;
        lock.unlock();
        fail(QStringLiteral("The system's credential store did not answer within %1 seconds.")
                 .arg((m_timeLimitMilliseconds + 999) / 1000));
    }
    const QKeychain::Error error = request->error;
    const QString errorText = request->errorText;
    const bool stalled = request->stalled;
    const QString text = request->text;
    lock.unlock();

    if (stalled)
        fail(QStringLiteral("The system's credential store is still busy with an earlier request that did not "
                            "finish in time."));
    if (error == QKeychain::EntryNotFound && operation != Operation::Write)
        return std::nullopt;
    if (error != QKeychain::NoError) {
        const QString reason = errorText.trimmed().isEmpty() ? QStringLiteral("error %1").arg(int(error))
                                                             : errorText.trimmed();
        fail(QStringLiteral("The system's credential store could not be used: %1").arg(reason)
             + (reason.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")));
    }
    if (operation == Operation::Read)
        return text;
    return std::nullopt;
}
