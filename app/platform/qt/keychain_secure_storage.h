#pragma once

#include "platform/secure_storage.h"

#include <atomic>

// Secure storage in the system's credential store through QtKeychain: the secret service
// (GNOME Keyring, KWallet) on Linux, the credential manager on Windows. QtKeychain works
// in asynchronous jobs; they all run on one thread of the process that keeps an event
// loop, and each call here waits for its job at most timeLimitMilliseconds, then fails
// with a StateError (the job may still end later; the next calls fail at once until it
// does). Never falls back to a plain file.
//
// A store that cannot be used (no secret service running, a locked or refused keyring)
// makes every call fail with a StateError; the first such failure of an instance is also
// printed once as a diagnostic, so the user learns that credentials last only as long as
// the program runs. Values never reach a message or a diagnostic.
class KeychainSecureStorage : public SecureStorage {
public:
    static constexpr const char *kDefaultService = "Keldmark Veyra";
    static constexpr int kDefaultTimeLimitMilliseconds = 30000;

    explicit KeychainSecureStorage(QString service = QString::fromLatin1(kDefaultService),
                                   int timeLimitMilliseconds = kDefaultTimeLimitMilliseconds);

    std::optional<QString> read(const QString &key) override;
    void write(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

private:
    enum class Operation { Read, Write, Remove };
    std::optional<QString> run(Operation operation, const QString &key, const QString &value = {});
    [[noreturn]] void fail(const QString &message);

    QString m_service;
    int m_timeLimitMilliseconds;
    std::atomic_bool m_toldUnavailable{false};
};
