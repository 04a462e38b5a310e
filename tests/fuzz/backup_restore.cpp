// The files of a backup folder that a restore reads: the bytes are written as the backup's
// preferences and a scheduled restore is applied as start-up applies it, then as its
// manifest, then as its catalog. A restore either brings back the backup's catalog and
// leaves preferences that the next start reads as they are, or fails and leaves the live
// catalog as it was; it never ends in between.

#include "backup/keldmark_backup_service.h"
#include "core/durable_file.h"
#include "core/preferences.h"
#include "core/sql/sql_factory.h"
#include "database/database_helper.h"
#include "support/test_home.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

using Service = KeldmarkBackupService;
using Outcome = KeldmarkRestoreOutcome;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

[[noreturn]] void fault(const char *what, const QString &message = {})
{
    std::fprintf(stderr, "backup restore fault: %s %s\n", what, qPrintable(message));
    std::abort();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fault("cannot write", path);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A small catalog holding one row of that text, as bytes.
QByteArray catalogBytes(const QString &folder, const QString &text)
{
    const QString path = QDir(folder).filePath(text + QStringLiteral(".db"));
    SqlOpenOptions options;
    options.singleInstance = false;
    std::shared_ptr<SqlDatabase> db = SqlDatabaseFactory::installed()->openDatabase(path, options);
    db->execute(QStringLiteral("CREATE TABLE marks (text TEXT)"));
    db->execute(QStringLiteral("INSERT INTO marks (text) VALUES (?)"), {text});
    db->close();
    return readFile(path);
}

struct Fixture {
    QCoreApplication *app = nullptr;
    TestHome *home = nullptr;
    QByteArray liveCatalog;
    QByteArray backupCatalog;
    QString backup;
};

Fixture &fixture()
{
    static Fixture f = [] {
        static int argc = 1;
        static char name[] = "fuzz_backup_restore";
        static char *argv[] = {name, nullptr};
        Fixture made;
        made.app = new QCoreApplication(argc, argv);
        // A power cut is not what this looks for: the writes need not reach the disk.
        durable_file::setFlushToDisk(false);
        made.home = new TestHome;
        const QString templates = made.home->path(QStringLiteral("templates"));
        QDir().mkpath(templates);
        made.liveCatalog = catalogBytes(templates, QStringLiteral("live"));
        made.backupCatalog = catalogBytes(templates, QStringLiteral("backup"));
        made.backup = made.home->path(QStringLiteral("Backup"));
        return made;
    }();
    return f;
}

// A live catalog, a backup folder of a manifest, a catalog and preferences, and a fresh
// preferences store with the restore scheduled.
void prepare(const QByteArray &manifest, const QByteArray &catalog, const std::optional<QByteArray> &preferences)
{
    Fixture &f = fixture();
    PreferencesStore::resetInstanceForTesting();
    for (const QString &folder : {QDir(f.home->databases()).absolutePath(), f.backup,
                                  QFileInfo(PreferencesStore::instance().filePath()).absolutePath()})
        QDir(folder).removeRecursively();
    PreferencesStore::resetInstanceForTesting();
    writeFile(DatabaseHelper::defaultDatabasePath(), f.liveCatalog);
    writeFile(QDir(f.backup).filePath(key(Service::kManifestFileName)), manifest);
    writeFile(QDir(f.backup).filePath(key(Service::kCatalogFileName)), catalog);
    if (preferences)
        writeFile(QDir(f.backup).filePath(key(Service::kPreferencesFileName)), *preferences);
    PreferencesStore::instance().setString(QStringLiteral("live_setting"), QStringLiteral("live"));
    PreferencesStore::instance().setString(key(Service::kPendingRestorePathKey), f.backup);
}

// Applies the restore and checks that it ended in one of its two states.
void restoreAndCheck(const QByteArray &expectedCatalog)
{
    Fixture &f = fixture();
    const Outcome outcome = Service::applyPendingRestoreAtStartup();
    const QByteArray live = readFile(DatabaseHelper::defaultDatabasePath());
    switch (outcome.kind) {
    case Outcome::Kind::NothingPending:
        fault("the scheduled restore was not seen");
    case Outcome::Kind::Restored: {
        if (live != expectedCatalog)
            fault("a restore that counts as applied left another catalog");
        // The next start reads the restored preferences as they are.
        PreferencesStore::resetInstanceForTesting();
        PreferencesStore &next = PreferencesStore::instance();
        if (!next.loadProblem().isEmpty())
            fault("the restored preferences cannot be read", next.loadProblem());
        if (next.contains(key(Service::kPendingRestorePathKey)))
            fault("the restore stays scheduled after it was applied");
        if (next.getBool(key(Service::kRestoreCompletedKey)) != true)
            fault("the applied restore is not marked as completed");
        break;
    }
    case Outcome::Kind::Failed:
        if (live != f.liveCatalog)
            fault("a failed restore changed the live catalog", outcome.message);
        if (outcome.message.isEmpty())
            fault("a failed restore says nothing");
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fixture &f = fixture();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray manifest = R"({"format":"keldmark_veyra_backup","version":1})";
    try {
        prepare(manifest, f.backupCatalog, bytes);
        restoreAndCheck(f.backupCatalog);
        prepare(bytes, f.backupCatalog, std::nullopt);
        restoreAndCheck(f.backupCatalog);
        prepare(manifest, bytes, std::nullopt);
        restoreAndCheck(bytes);
    } catch (const std::exception &error) {
        // Start-up's restore never throws: whatever went wrong is in its outcome.
        fault("the restore at start-up threw", QString::fromUtf8(error.what()));
    }
    return 0;
}
