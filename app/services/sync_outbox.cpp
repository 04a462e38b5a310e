/*
 * Turns pending antique creations from the change journal into package folders on disk. The export
 * loop validates each change, loads its antique and, unless the finished folder is already there,
 * calls the builder, which fills a temporary folder and renames it into place. The caller's
 * callback runs after that, and a failure in one change is recorded while the loop carries on. The
 * test hook, called between build steps, is the one piece of shared state and has its own mutex.
 */
#include "services/sync_outbox.h"

#include "core/clock.h"
#include "core/durable_file.h"
#include "core/errors.h"
#include "core/file_moves.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/sql/sql_executor.h"
#include "database/sync_outbox_store.h"
#include "services/sync_service.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <exception>

namespace sync_outbox {

namespace {

QMutex &hookLock()
{
    static QMutex lock;
    return lock;
}

std::function<void(Step, const QString &)> &stepHook()
{
    static std::function<void(Step, const QString &)> hook;
    return hook;
}

void reachStep(Step step, const QString &package)
{
    // Works on a copy so that the hook runs with the mutex free; a hook that called
    // setStepHookForTesting would otherwise deadlock, as this QMutex is not recursive.
    std::function<void(Step, const QString &)> hook;
    {
        QMutexLocker locker(&hookLock());
        hook = stepHook();
    }
    if (hook)
        hook(step, package);
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Removes a file or a folder with everything in it; true when nothing is left at path.
bool removeAll(const QString &path)
{
    const QFileInfo info(path);
    // A symbolic link is removed as a link, even when it leads to a folder, so its target keeps
    // its contents. The second branch tests isSymLink as well because exists() follows the link
    // and is false for a dangling one.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else if (info.exists() || info.isSymLink())
        QFile::remove(path);
    return !file_moves::occupied(path);
}

void makeFolder(const QString &folder)
{
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw StateError(QStringLiteral("Could not create the folder %1.").arg(native(folder)));
}

// A missing amount becomes JSON null rather than 0, so a reader can tell an unknown price from a
// price of nothing.
OrderedJson realOrNull(const std::optional<double> &value)
{
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

// The manifest of one package; images are the package's images elements.
QByteArray manifestBytes(const QString &deviceId, const QString &changeUuid, const QString &localKey,
                         const SqlRow &antique, OrderedJson images)
{
    OrderedJson record = OrderedJson::object();
    for (const char *column : {"title", "description", "year", "acquired_from"})
        record[column] = antique.text(QString::fromLatin1(column));
    record["purchase_price"] = realOrNull(antique.real(u"purchase_price"));
    record["estimated_value"] = realOrNull(antique.real(u"estimated_value"));
    for (const char *column :
         {"notes", "condition", "condition_notes", "provenance", "appraisal_source", "valuation_date"})
        record[column] = antique.text(QString::fromLatin1(column));
    record["images"] = std::move(images);

    OrderedJson manifest = OrderedJson::object();
    manifest["format"] = "keldmark_veyra_sync_package";
    manifest["format_version"] = 1;
    manifest["created_at_milliseconds"] = Clock::milliseconds();
    manifest["origin_device_id"] = deviceId;
    manifest["change_uuid"] = changeUuid;
    manifest["entity_type"] = "antique";
    manifest["operation"] = "create";
    manifest["origin_local_key"] = localKey;
    // Derived from the entity type and local key alone, so it stays the same for this antique,
    // while change_uuid identifies the single change.
    manifest["record_uuid"] = SyncService::stableRecordUuid(QStringLiteral("antique"), localKey);
    manifest["antique"] = std::move(record);
    return json::indented(manifest).toUtf8();
}

// Builds the package in building and renames it to finished; on any failure building is
// removed and the failure passes on.
void buildPackage(const QString &package, const QString &building, const QString &finished, const QString &outbox,
                  const QString &deviceId, const QString &changeUuid, const QString &localKey,
                  const SyncPackageAntique &antique)
{
    // Whatever an interrupted build left behind must go first, or its old images could end up
    // inside the new package.
    if (file_moves::occupied(building) && !removeAll(building))
        throw StateError(QStringLiteral("Could not remove the unfinished package %1.").arg(native(building)));
    try {
        const QString media = paths::join(building, QStringLiteral("media"));
        makeFolder(building);
        makeFolder(media);
        reachStep(Step::FoldersMade, package);

        OrderedJson images = OrderedJson::array();
        int position = 0;
        for (const QString &listed : antique.imagePaths) {
            const QString path = listed.trimmed();
            if (path.isEmpty())
                continue;
            // Counted before the existence check, so a missing file leaves a gap instead of
            // shifting the later images: with the second of three gone, the package holds image_01
            // and image_03 with sort_order 0 and 2. Blank entries take no number.
            ++position;
            if (!QFileInfo::exists(path))
                continue;
            // The number keeps names apart when two source folders hold files of the same name;
            // the source's own name goes into the manifest.
            const QString name = imageFileName(position, path);
            file_moves::copyVerified(path, paths::join(media, name));
            OrderedJson image = OrderedJson::object();
            image["relative_path"] = QStringLiteral("media/") + name;
            image["original_file_name"] = QFileInfo(path).fileName();
            image["sort_order"] = position - 1;
            images.push_back(std::move(image));
            reachStep(Step::ImageCopied, package);
        }

        durable_file::write(paths::join(building, QStringLiteral("manifest.json")),
                            manifestBytes(deviceId, changeUuid, localKey, antique.row, std::move(images)));
        // Must come before the rename, so that the final name does not reach the disk ahead of the
        // entries it stands for.
        durable_file::syncFolder(building);
        reachStep(Step::ManifestWritten, package);

        file_moves::renameInPlace(building, finished);
    } catch (...) {
        // The rename is inside the try too, so a package that cannot take its final name is also
        // cleared away before the export counts the failure.
        removeAll(building);
        throw;
    }
    // Outside the try on purpose: the package already has its final name, so a failure here counts
    // as an error but leaves it in place, and the next export finds it complete.
    durable_file::syncFolder(outbox);
}

QString failureText(std::exception_ptr failure)
{
    // Rethrowing is how the type behind an exception_ptr is recovered; a thrown value not derived
    // from std::exception gets the fixed text.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown failure.");
    }
}

} // namespace

QString outboxFolder(const QString &syncFolder)
{
    return paths::join(syncFolder, QStringLiteral("Keldmark Veyra"), QStringLiteral("Outbox"));
}

QString packageName(const QString &changeUuid)
{
    QString name = changeUuid;
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.'
                          || u == u'_' || u == u'-';
        if (!kept)
            c = QLatin1Char('_');
    }
    // Characters are replaced one for one, so the name is empty only when the id was.
    return name.isEmpty() ? QStringLiteral("sync_package") : name;
}

QString imageFileName(int position, const QString &sourcePath)
{
    const QString extension = file_moves::splitName(QFileInfo(sourcePath).fileName(), false).second;
    // The width of 2 pads short numbers and does not cut long ones: 7 gives image_07 and 120 gives
    // image_120.
    return QStringLiteral("image_%1").arg(position, 2, 10, QLatin1Char('0')) + extension;
}

LocalFolderExportResult exportPendingAntiquePackages(SqlExecutor &db, const QString &syncFolder,
                                                     const PackageReady &ready)
{
    const QString trimmed = syncFolder.trimmed();
    if (trimmed.isEmpty())
        throw ArgumentError(QStringLiteral("A sync folder path is required."));
    const QString folder = QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(trimmed)));
    paths::ensureFolder(folder);
    const QString outbox = outboxFolder(folder);
    paths::ensureFolder(outbox);

    SyncService sync(db);
    const QString deviceId = sync.initializeDevice().text(u"device_id");
    const SqlRows pending = sync.pendingChanges(kExaminedChanges);

    LocalFolderExportResult result;
    const auto failed = [&](const QString &text) {
        ++result.errorCount;
        result.lastError = text;
    };
    for (const SqlRow &change : pending) {
        const QString entityType = change.text(u"entity_type").trimmed().toLower();
        const QString operation = change.text(u"operation").trimmed().toLower();
        // Other kinds of change are passed over without counting as exported or failed.
        if (entityType != QLatin1String("antique")
            || (operation != QLatin1String("insert") && operation != QLatin1String("create")))
            continue;
        const QString localKey = change.text(u"local_key").trimmed();
        const QString changeUuid = change.text(u"change_uuid").trimmed();
        if (localKey.isEmpty() || changeUuid.isEmpty()) {
            failed(QStringLiteral("A pending Antique change is missing its local identity."));
            continue;
        }
        bool isNumber = false;
        const qint64 antiqueId = localKey.toLongLong(&isNumber);
        // The conversion flag rejects text such as "12a" and numbers too large for 64 bits; the
        // range test rejects "0" and "-3".
        if (!isNumber || antiqueId < 1) {
            failed(QStringLiteral("Antique %1 does not have a valid local ID.").arg(localKey));
            continue;
        }
        try {
            const std::optional<SyncPackageAntique> antique = SyncOutboxStore(db).antiqueById(antiqueId);
            // Without a row there is nothing to package: the change is neither counted nor
            // reported to ready.
            if (!antique)
                continue;
            const QString package = packageName(changeUuid);
            const QString finished = paths::join(outbox, package);
            // When an earlier export finished the package but its ready callback failed, the build
            // is skipped and ready still runs, so the caller can complete its part.
            if (!QFileInfo(finished).isDir()) {
                const QString building = paths::join(outbox, QLatin1Char('.') + package + QStringLiteral(".tmp"));
                buildPackage(package, building, finished, outbox, deviceId, changeUuid, localKey, *antique);
                reachStep(Step::Renamed, package);
            }
            if (ready)
                ready(changeUuid);
            // Counted last, so a change whose ready callback throws appears as an error and not as
            // an export.
            ++result.exportedCount;
        } catch (...) {
            failed(failureText(std::current_exception()));
        }
    }
    return result;
}

void setStepHookForTesting(std::function<void(Step, const QString &)> hook)
{
    QMutexLocker locker(&hookLock());
    // A step that has already taken its copy still runs the previous hook.
    stepHook() = std::move(hook);
}

} // namespace sync_outbox
