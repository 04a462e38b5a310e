#include "photo_library/photo_identity_check.h"

#include "core/errors.h"
#include "core/file_digest.h"
#include "core/json.h"
#include "core/parallel_blocks.h"
#include "core/sql/sql_index_rebuild.h"
#include "database/catalog_settings.h"
#include "database/database_helper.h"
#include "database/metadata_recovery_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_relocation_store.h"
#include "photo_library/photo_library_state.h"
#include "vision/image_decoding.h"
#include "vision/jpeg_rows.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>

namespace photo_identity {

QString relocationHashKey(qint64 size, const QString &hash)
{
    return QString::number(size) + QLatin1Char('|') + hash;
}

std::optional<QSet<QString>> pathListSetting(const QString &text)
{
    const catalog_settings::PhotoPathListSetting::Value value = catalog_settings::PhotoPathListSetting::decode(text);
    if (!value.present || !value.wellFormed())
        return std::nullopt;
    return QSet<QString>(value.paths.cbegin(), value.paths.cend());
}

std::optional<QString> pixelHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(path + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw StateError(path + QStringLiteral(": ") + file.errorString());
    file.close();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (vision::decodeRefusal(buffer))
        return std::nullopt;
    // The decode and its RGB copy hold their share of the program's decode budget. A JPEG
    // is decoded straight to the three bytes a pixel that are hashed.
    QImageReader reader(&buffer);
    const vision::DecodeBudget::Hold hold(vision::DecodeBudget::shared(), vision::decodedBytes(reader.size()));
    std::optional<QImage> direct;
    if (reader.format() == "jpeg")
        direct = vision::decodeJpegDirect(bytes, vision::JpegPixels::Rgb888);
    const QImage image = direct ? *direct : reader.read();
    if (image.isNull())
        return std::nullopt;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888); // no copy when it is already
    const qsizetype rowBytes = qsizetype(rgb.width()) * 3;
    digest::Sha256 hash;
    for (int y = 0; y < rgb.height(); ++y)
        hash.add(reinterpret_cast<const char *>(rgb.constScanLine(y)), rowBytes);
    return QStringLiteral("%1x%2:").arg(rgb.width()).arg(rgb.height()) + hash.hex();
}

} // namespace photo_identity

namespace {

void relocationLine(const QString &message)
{
    PhotoLibraryState::debugLine(QStringLiteral("PHOTO RELOCATION"), message);
}

void timingLine(const QString &message)
{
    PhotoLibraryState::debugLine(QStringLiteral("PHOTO SCAN TIMING"), message);
}

// relocationHashKey as a value that needs no text of its own (the hash text is shared).
struct HashKey {
    qint64 size = 0;
    QString hash;
    bool operator==(const HashKey &other) const { return size == other.size && hash == other.hash; }
};

size_t qHash(const HashKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.size, key.hash);
}

// One stored identity row.
struct Identity {
    std::optional<qint64> size;
    QString hash; // empty: none
    std::optional<QString> pixel;

    bool hasFullHash() const { return hash.startsWith(digest::kFullSha256Prefix); }
};

// The answer to one recovery prompt, shared between the waiting worker and the UI thread.
struct PromptAnswer {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    bool shown = false;
    std::optional<QString> choice;
    std::function<void()> wake; // set while the UI thread itself waits
};

// Hands the answer over once. When it is dropped unanswered (the page went away, the
// dialog was destroyed, the application is shutting down) it answers "keep separate".
class PromptReply {
public:
    explicit PromptReply(std::shared_ptr<PromptAnswer> answer) : m_answer(std::move(answer)) {}
    ~PromptReply() { finish(std::nullopt); }
    void markShown()
    {
        std::lock_guard lock(m_answer->mutex);
        m_answer->shown = true;
    }
    void finish(std::optional<QString> choice)
    {
        std::function<void()> wake;
        {
            std::lock_guard lock(m_answer->mutex);
            if (m_answer->done)
                return;
            m_answer->done = true;
            m_answer->choice = std::move(choice);
            wake = std::exchange(m_answer->wake, {});
        }
        m_answer->ready.notify_all();
        if (wake)
            wake();
    }

private:
    std::shared_ptr<PromptAnswer> m_answer;
};

bool onUiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// What the check knows of each path, in one table: listed by this scan, its previous index
// row, its stored identity. Every photo is then found with one lookup.
struct PathState {
    const CofraPhoto *previous = nullptr;
    std::optional<Identity> identity;
    bool scanned = false;
};

// What a check read and worked out ahead, while the scan listed its folder; runPrepared()
// takes it once.
struct PhotoIdentityPreparation {
    QHash<QString, PathState> states; // the stored identities, and the previous index once noted
    qsizetype storedRows = 0;
    // The previous index whose photos the states point to (notePreviousIndex).
    const CofraPhoto *previousData = nullptr;
    qsizetype previousSize = -1;
};

RelocationIdentityCheck::RelocationIdentityCheck(DatabaseHelper &db, PhotoLibraryState *state,
                                                 std::shared_ptr<PhotoRecoveryPrompt> prompt)
    : m_db(db), m_state(state), m_prompt(prompt ? std::move(prompt) : std::make_shared<PhotoRecoveryPrompt>())
{}

PhotoIdentityCounters RelocationIdentityCheck::lastCounters() const
{
    std::lock_guard lock(m_mutex);
    return m_last;
}

std::optional<QString> RelocationIdentityCheck::askRecovery(const QString &newPath, const QStringList &candidates,
                                                            bool *shown)
{
    auto answer = std::make_shared<PromptAnswer>();
    auto reply = std::make_shared<PromptReply>(answer);
    auto ask = [state = m_state, prompt = m_prompt, reply = std::move(reply), newPath, candidates]() mutable {
        std::shared_ptr<PromptReply> mine = std::move(reply);
        if (!state || !state->isOpen())
            return; // dropping the reply answers "keep separate"
        mine->markShown();
        prompt->askRecovery(newPath, candidates,
                            [mine](std::optional<QString> choice) { mine->finish(std::move(choice)); });
    };
    if (onUiThread()) {
        // A check run on the UI thread (tests run scans inline) lets the dialog run.
        QEventLoop loop;
        {
            std::lock_guard lock(answer->mutex);
            answer->wake = [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); };
        }
        ask();
        bool done = false;
        {
            std::lock_guard lock(answer->mutex);
            done = answer->done;
        }
        if (!done)
            loop.exec();
        std::lock_guard lock(answer->mutex);
        answer->wake = {};
    } else if (QCoreApplication *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(ask), Qt::QueuedConnection);
    } else {
        return std::nullopt;
    }
    std::unique_lock lock(answer->mutex);
    answer->ready.wait(lock, [&] { return answer->done; });
    *shown = answer->shown;
    return answer->choice;
}

void RelocationIdentityCheck::publishRecoveredMetadata(const QString &path, bool copied)
{
    std::optional<PhotoCatalogMetadata> record;
    std::optional<PhotoPathSet> confirmed;
    if (copied) {
        record = m_db.photoMetadata().getPhotoCatalogMetadata(path);
        // A missing setting is an empty list; an unusable one leaves the page's set alone.
        const std::optional<QString> text = m_db.getSetting(QStringLiteral("photo_confirmed_location_paths"));
        confirmed = text ? photo_identity::pathListSetting(*text) : PhotoPathSet();
    }
    auto apply = [state = m_state, path, record, confirmed, copied] {
        if (!state || !state->isOpen())
            return;
        if (copied) {
            if (confirmed) {
                state->locations.confirmedLocationPaths = *confirmed;
                ++state->catalog.confirmedLocationsIdentity;
            }
            state->model().updateRecords({*record});
            state->health.healthCountsKey.reset();
            state->rebuild();
        }
        if (state && state->isOpen())
            emit state->message(copied ? QStringLiteral("Metadata recovered; original unchanged.")
                                       : QStringLiteral("Recovery blocked by conflicting metadata."));
    };
    if (onUiThread())
        apply();
    else if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(apply), Qt::QueuedConnection);
}

std::optional<int> RelocationIdentityCheck::run(const QList<CofraPhoto> &scannedPhotos,
                                                const QList<CofraPhoto> &previousIndex, qint64 sourceId,
                                                job::Observer &observer)
{
    return runPrepared(nullptr, scannedPhotos, previousIndex, sourceId, observer);
}

std::shared_ptr<PhotoIdentityPreparation> RelocationIdentityCheck::prepare()
{
    auto prepared = std::make_shared<PhotoIdentityPreparation>();
    PhotoRelocationStore store = m_db.relocation();
    store.ensurePhotoRelocationIdentityTable();
    std::vector<std::pair<QString, Identity>> rows;
    int pathColumn = -1, sizeColumn = -1, hashColumn = -1, pixelColumn = -1;
    bool named = false;
    store.readAllPhotoRelocationIdentities([&](const SqlCursor &row) {
        if (!named) {
            named = true;
            pathColumn = row.indexOf(u"file_path");
            sizeColumn = row.indexOf(u"file_size");
            hashColumn = row.indexOf(u"sha256_hex");
            pixelColumn = row.indexOf(u"pixel_sha256");
        }
        if (row.type(pathColumn) != SqlValue::Type::Text)
            return;
        Identity identity;
        if (row.type(sizeColumn) == SqlValue::Type::Integer)
            identity.size = row.integer(sizeColumn);
        if (row.type(hashColumn) == SqlValue::Type::Text)
            identity.hash = row.text(hashColumn);
        if (row.type(pixelColumn) == SqlValue::Type::Text)
            identity.pixel = row.text(pixelColumn);
        rows.emplace_back(row.text(pathColumn), std::move(identity));
    });
    // The table is made here too, while the scan lists its folder.
    prepared->storedRows = qsizetype(rows.size());
    prepared->states.reserve(qsizetype(rows.size()));
    for (auto &[path, identity] : rows)
        prepared->states[std::move(path)].identity = std::move(identity);
    return prepared;
}

void RelocationIdentityCheck::notePreviousIndex(const std::shared_ptr<PhotoIdentityPreparation> &prepared,
                                                const QList<CofraPhoto> &previousIndex)
{
    if (!prepared)
        return;
    QHash<QString, PathState> &states = prepared->states;
    states.reserve(std::max(states.size(), previousIndex.size()));
    for (const CofraPhoto &photo : previousIndex)
        states[photo.filePath].previous = &photo;
    prepared->previousData = previousIndex.constData();
    prepared->previousSize = previousIndex.size();
}

std::optional<int> RelocationIdentityCheck::runPrepared(const std::shared_ptr<PhotoIdentityPreparation> &given,
                                                        const QList<CofraPhoto> &scannedPhotos,
                                                        const QList<CofraPhoto> &previousIndex, qint64 sourceId,
                                                        job::Observer &observer)
{
    Q_UNUSED(sourceId)
    const std::shared_ptr<PhotoIdentityPreparation> prepared = given ? given : prepare();
    const PhotoIdentityLimits limits = m_limits;
    PhotoIdentityCounters count;
    const auto keep = [&] {
        std::lock_guard lock(m_mutex);
        m_last = count;
    };

    PhotoRelocationStore store = m_db.relocation();
    QHash<QString, PathState> pathStates = std::move(prepared->states);
    // The previous index noted ahead is this one when it is the same list, unchanged since.
    const bool previousNoted = prepared->previousSize == previousIndex.size()
                               && (previousIndex.isEmpty() || prepared->previousData == previousIndex.constData());
    if (!previousNoted && prepared->previousSize >= 0) // noted for another list: forgotten
        for (auto &state : pathStates)
            state.previous = nullptr;
    pathStates.reserve(std::max({pathStates.size(), previousIndex.size(), scannedPhotos.size()}));
    const qsizetype storedRows = prepared->storedRows;
    qsizetype storedOfScanned = 0;
    for (const CofraPhoto &photo : scannedPhotos) {
        PathState &state = pathStates[photo.filePath];
        if (!state.scanned && state.identity)
            ++storedOfScanned;
        state.scanned = true;
    }
    if (!previousNoted)
        for (const CofraPhoto &photo : previousIndex)
            pathStates[photo.filePath].previous = &photo;
    // The paths of each key, without repeats, that this scan did not list: a listed path is a
    // file, so it is never among the missing paths a key is asked for, and the index holds
    // only the identities of vanished or unlisted files (few on an unchanged rescan).
    QHash<HashKey, QStringList> keyIndex;
    for (auto it = pathStates.cbegin(); it != pathStates.cend(); ++it) {
        const std::optional<Identity> &identity = it->identity;
        if (identity && identity->size && !identity->hash.isEmpty() && !it->scanned)
            keyIndex[HashKey{*identity->size, identity->hash}].append(it.key());
    }
    // Existence tests, each path once per check: the scanned photos were just listed; a
    // fingerprint shared by many paths (copies of one file) is tested once, not per photo.

    QHash<QString, bool> existence;
    const auto fileExists = [&](const QString &path) {
        if (const auto state = pathStates.constFind(path); state != pathStates.constEnd() && state->scanned)
            return true;
        auto known = existence.constFind(path);
        if (known == existence.constEnd())
            known = existence.insert(path, QFileInfo(path).isFile());
        return *known;
    };
    QHash<HashKey, QStringList> missingByKey; // sorted missing paths of a key, while it is unchanged
    const QStringList none;
    const auto missingOf = [&](const HashKey &key, const QString &self) -> const QStringList & {
        // The usual key: the photo's own path alone, which exists.
        const auto paths = keyIndex.constFind(key);
        if (paths == keyIndex.constEnd() || (paths->size() == 1 && paths->first() == self))
            return none;
        auto known = missingByKey.constFind(key);
        if (known == missingByKey.constEnd()) {
            QStringList missing;
            for (const QString &path : *paths)
                if (!fileExists(path))
                    missing.append(path);
            missing.sort();
            known = missingByKey.insert(key, missing);
        }
        return *known;
    };

    // A check that adds many identities to few (a first scan of a large library) writes its
    // batches without the index by size and hash, which takes each row at a random place,
    // and builds it once when the last batch is written, however the check ends. Its own
    // lookups by content use keyIndex; a reader meanwhile finds the same rows, more slowly.
    const bool deferContentIndex = sql_index_rebuild::pays(scannedPhotos.size() - storedOfScanned, storedRows);
    struct ContentIndexRestore {
        PhotoRelocationStore &store;
        bool owed = false;
        ~ContentIndexRestore()
        {
            if (!owed)
                return;
            try {
                store.restorePhotoRelocationContentIndex();
            } catch (const std::exception &error) {
                relocationLine(QStringLiteral("content index left for the next check: %1").arg(errorText(error)));
            }
        }
    } contentIndex{store}; // before the writer, so that it runs once the writer is done

    QElapsedTimer whole;
    whole.start();
    QList<PhotoRelocationIdentityRecord> pendingSaves;
    QList<PhotoRelinkRequest> pending;
    // The records a recovery may copy from, read on the first photo that may prompt and
    // kept true through the relinks and copies of this check.
    std::optional<MetadataRecoveryIndex> recoveryIndex;
    const auto sizeOf = [&](const QString &path) -> std::optional<qint64> {
        const auto state = pathStates.constFind(path);
        return state == pathStates.constEnd() || !state->identity ? std::nullopt : state->identity->size;
    };
    qsizetype savedIdentities = 0;
    // Fingerprints are written on a thread of their own while the next photos are read and
    // hashed: one batch at a time, in order. Whatever relies on the saved rows (a relink, a
    // prompt, a cancel, the end of the check) waits for the batch under way first.
    struct SaveWriter {
        std::future<void> running;
        bool idle() const
        {
            return !running.valid() || running.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }
        void settle()
        {
            if (running.valid())
                running.get();
        }
        ~SaveWriter() { settle(); }
    } saver;
    const auto flush = [&](bool settle) {
        if (!pendingSaves.isEmpty()) {
            saver.settle();
            auto saves = std::make_shared<const QList<PhotoRelocationIdentityRecord>>(std::exchange(pendingSaves, {}));
            savedIdentities += saves->size();
            const auto index = deferContentIndex ? PhotoRelocationStore::ContentIndex::Deferred
                                                 : PhotoRelocationStore::ContentIndex::Kept;
            contentIndex.owed = contentIndex.owed || deferContentIndex;
            saver.running = std::async(std::launch::async, [db = &m_db, saves, index] {
                try {
                    db->relocation().savePhotoRelocationIdentities(*saves, index);
                } catch (const std::exception &error) {
                    for (const PhotoRelocationIdentityRecord &save : *saves)
                        relocationLine(QStringLiteral("skipped %1: %2").arg(save.filePath, errorText(error)));
                }
            });
        }
        if (settle || !pending.isEmpty())
            saver.settle();
        if (pending.isEmpty())
            return;
        const QList<PhotoRelinkRequest> requests = std::exchange(pending, {});
        try {
            const QList<PhotoRelinkOutcome> outcomes = store.relinkVerifiedPhotoPaths(requests);
            for (qsizetype i = 0; i < requests.size(); ++i) {
                const PhotoRelinkRequest &request = requests[i];
                if (outcomes[i].error) {
                    relocationLine(QStringLiteral("skipped %1: %2").arg(request.newPath, *outcomes[i].error));
                    continue;
                }
                relocationLine(QStringLiteral("relink result=%1 from=%2 to=%3")
                                   .arg(outcomes[i].relinked ? QStringLiteral("true") : QStringLiteral("false"),
                                        request.oldPath, request.newPath));
                if (outcomes[i].relinked) {
                    ++count.reconnected;
                    if (recoveryIndex) {
                        MetadataRecoveryStore recovery = m_db.metadataRecovery();
                        recovery.refreshMetadataRecoveryIndex(*recoveryIndex, request.oldPath);
                        recovery.refreshMetadataRecoveryIndex(*recoveryIndex, request.newPath);
                    }
                }
            }
        } catch (const std::exception &error) {
            for (const PhotoRelinkRequest &request : requests)
                relocationLine(QStringLiteral("skipped %1: %2").arg(request.newPath, errorText(error)));
        }
    };

    // Whether a photo's stored identity can be reused (its bytes not read): an unchanged photo
    // whose stored identity is of its size and complete. The read-ahead and the loop below
    // both decide by it.
    const auto storedMatchesSizeOf = [](const PathState &state, const CofraPhoto &photo) {
        return state.identity && state.identity->size && *state.identity->size == photo.fileSize;
    };
    const auto reusableOf = [&](const PathState &state, const CofraPhoto &photo) {
        const CofraPhoto *indexed = state.previous;
        const bool unchanged = indexed && indexed->fileSize == photo.fileSize
                               && indexed->modifiedMilliseconds == photo.modifiedMilliseconds;
        return unchanged && storedMatchesSizeOf(state, photo) && state.identity->hasFullHash();
    };
    const auto needsHash = [&](const CofraPhoto &photo) {
        return !reusableOf(*pathStates.constFind(photo.filePath), photo); // listed: always there
    };
    // The byte identities of one window of photos, read and hashed on the parallel blocks
    // before the window is checked in order: the reads of some files overlap the hashing
    // of others. Each result is the hash or the text of the error reading the file.
    struct Digest {
        QString hash;
        std::optional<QString> error;
    };
    constexpr qsizetype kHashWindow = 256;
    std::vector<std::optional<Digest>> digests;
    qsizetype windowStart = -1;
    const auto digestOf = [&](qsizetype i) -> std::optional<Digest> & {
        const qsizetype start = i - i % kHashWindow;
        if (start != windowStart) {
            windowStart = start;
            const qsizetype end = std::min(scannedPhotos.size(), start + kHashWindow);
            digests.assign(size_t(end - start), std::nullopt);
            QList<qsizetype> owed;
            for (qsizetype k = start; k < end; ++k)
                if (needsHash(scannedPhotos[k]))
                    owed.append(k);
            parallel::forEachBlock(owed.size(), 4, [&](qsizetype begin, qsizetype stop) {
                for (qsizetype k = begin; k < stop; ++k) {
                    const qsizetype at = owed[k];
                    Digest digest;
                    try {
                        digest.hash = digest::fullFileSha256(scannedPhotos[at].filePath);
                    } catch (const std::exception &error) {
                        digest.error = errorText(error);
                    }
                    digests[size_t(at - start)] = std::move(digest);
                }
            });
        }
        return digests[size_t(i - start)];
    };

    const qsizetype total = scannedPhotos.size();
    for (qsizetype at = 0; at < total; ++at) {
        const CofraPhoto &photo = scannedPhotos[at];
        if (observer.cancelled()) {
            flush(true);
            keep();
            return std::nullopt;
        }
        const QString &p = photo.filePath;
        const qint64 s = photo.fileSize;
        // Nothing is added to the table during the loop, so the entry stays in place.
        PathState &state = pathStates.find(p).value(); // listed: always there
        const Identity *stored = state.identity ? &*state.identity : nullptr;
        const CofraPhoto *indexed = state.previous;
        const bool isNew = !indexed;
        const bool storedMatchesSize = storedMatchesSizeOf(state, photo);
        const bool reusable = reusableOf(state, photo);
        if (!reusable)
            digestOf(at); // the window's reads are not this photo's time
        QElapsedTimer clock;
        clock.start();
        QString phase = QStringLiteral("initial lookup");
        bool skippedUnchanged = false;
        try {
            const bool pixelEligible = s <= limits.maxPixelBytes;

            bool baselineOnly = false;
            if (reusable) {
                phase = QStringLiteral("existing hash database lookup");
                const HashKey key{s, stored->hash};
                phase = QStringLiteral("existing path existence checks");
                const QStringList &missing = missingOf(key, p);
                const bool othersExist = missing.isEmpty() || (missing.size() == 1 && missing.first() == p);
                if (othersExist) {
                    // Only a pixel identity may still be owed: the bytes are known.
                    const bool pixelOwed = !stored->pixel && pixelEligible
                                           && count.pixelDecodes < limits.maxPixelDecodes;
                    if (!pixelOwed) {
                        skippedUnchanged = true;
                        ++count.unchangedSkipped;
                        const qint64 ms = clock.elapsed();
                        if (ms >= limits.slowMilliseconds) {
                            timingLine(QStringLiteral("slow unchanged photo %1ms phase=%2 size=%3 path=%4")
                                           .arg(ms)
                                           .arg(phase)
                                           .arg(s)
                                           .arg(p));
                            ++count.slowPhotos;
                        }
                    } else {
                        baselineOnly = true;
                    }
                }
            }

            if (!skippedUnchanged) {
                QString hash;
                bool hashComputed = false;
                if (reusable) {
                    hash = stored->hash;
                } else {
                    phase = QStringLiteral("full file SHA-256");
                    std::optional<Digest> &digest = digestOf(at);
                    if (!digest) // not read ahead
                        digest = Digest{digest::fullFileSha256(p), std::nullopt};
                    if (digest->error)
                        throw StateError(*digest->error);
                    hash = digest->hash;
                    hashComputed = true;
                }
                // A stored pixel identity describes the stored bytes only.
                const std::optional<QString> storedPixel = storedMatchesSize && stored->hash == hash ? stored->pixel
                                                                                                     : std::nullopt;
                const bool storedPixelKnown = storedPixel && !storedPixel->isEmpty();

                bool decodeAttempted = false;
                std::optional<QString> pixel;
                QStringList candidates;
                if (!baselineOnly) {
                    phase = QStringLiteral("candidate hash database lookup");
                    const HashKey key{s, hash};
                    phase = QStringLiteral("candidate path existence checks");
                    for (const QString &other : missingOf(key, p))
                        if (other != p)
                            candidates.append(other);

                    if (candidates.isEmpty() && count.pixelDecodes < limits.maxPixelDecodes && pixelEligible
                        && !(!isNew && reusable && storedPixelKnown)) {
                        ++count.pixelDecodes;
                        decodeAttempted = true;
                        phase = QStringLiteral("pixel image read and decode");
                        pixel = photo_identity::pixelHash(p);
                        if (pixel) {
                            for (const QString &other : store.getPhotoRelocationPathsByPixelHash(*pixel))
                                if (other != p && !candidates.contains(other) && !fileExists(other))
                                    candidates.append(other);
                        }
                    }

                    if (candidates.size() == 1) {
                        pending.append({p, candidates.first()});
                        if (pending.size() >= limits.relinkBatch)
                            flush(true);
                    } else if (candidates.size() > 1) {
                        relocationLine(QStringLiteral("ambiguous match for %1; %2 missing originals, no automatic "
                                                      "relink")
                                           .arg(p)
                                           .arg(candidates.size()));
                    }

                    if (isNew && candidates.isEmpty() && count.promptsShown < limits.maxPrompts) {
                        phase = QStringLiteral("recovery candidates");
                        // The candidates are ranked on the catalog as the relinks left it.
                        if (!pending.isEmpty())
                            flush(true);
                        if (!recoveryIndex)
                            recoveryIndex = m_db.metadataRecovery().buildMetadataRecoveryIndex();
                        bool complete = false;
                        if (recoveryIndex->hasRecord(p)) {
                            const PhotoCatalogMetadata record = m_db.photoMetadata().getPhotoCatalogMetadata(p);
                            complete = !record.people.isEmpty() && record.dateStatus == u"confirmed"
                                       && !record.location.trimmed().isEmpty();
                        }
                        const QStringList options = complete ? QStringList() : recoveryIndex->candidates(p, s, sizeOf);
                        if (!options.isEmpty()) {
                            flush(true); // what was computed is kept while the user decides
                            bool shown = false;
                            const std::optional<QString> choice = askRecovery(p, options, &shown);
                            if (shown)
                                ++count.promptsShown;
                            if (choice && options.contains(*choice)) {
                                const bool copied = m_db.metadataRecovery().copyVerifiedPhotoCatalogMetadata(p,
                                                                                                             *choice);
                                if (copied)
                                    m_db.metadataRecovery().refreshMetadataRecoveryIndex(*recoveryIndex, p);
                                publishRecoveredMetadata(p, copied);
                            }
                        }
                    }
                }

                if (!decodeAttempted && count.pixelDecodes < limits.maxPixelDecodes && pixelEligible && !storedPixel) {
                    ++count.pixelDecodes;
                    decodeAttempted = true;
                    phase = QStringLiteral("baseline pixel image read and decode");
                    pixel = photo_identity::pixelHash(p);
                }

                if (hashComputed || decodeAttempted) {
                    phase = QStringLiteral("saving identity");
                    // An attempted decode that failed is kept as an empty pixel identity.
                    const std::optional<QString> savedPixel = decodeAttempted
                                                                  ? std::optional<QString>(pixel.value_or(QString()))
                                                                  : storedPixel;
                    // A row that already holds these values (a source removed and added again)
                    // is not written a second time.
                    const bool alreadyStored = stored && stored->size == s && stored->hash == hash
                                               && stored->pixel == savedPixel;
                    if (!alreadyStored)
                        pendingSaves.append({p, s, hash, savedPixel});
                    // p was listed, so the key index holds it under no key: its new key gains
                    // no missing path, and its old one loses none.
                    state.identity = Identity{s, hash, savedPixel};
                    if (!isNew)
                        ++count.baselineSaved;
                }
            }
        } catch (const std::exception &error) {
            relocationLine(QStringLiteral("skipped %1: %2").arg(p, errorText(error)));
        }
        if (!skippedUnchanged) {
            const qint64 ms = clock.elapsed();
            if (ms >= limits.slowMilliseconds) {
                timingLine(
                    QStringLiteral("slow photo %1ms last_phase=%2 size=%3 path=%4").arg(ms).arg(phase).arg(s).arg(p));
                ++count.slowPhotos;
            }
        }

        // The next batch goes to the writer once it is free: while a batch is written the next
        // one grows, so a first scan of a large library commits in batches that grow with
        // what was saved before them (each commit rewrites the pages of the fingerprint index
        // its rows land on, soon all of them), and the check never waits for them.
        if (pendingSaves.size() >= limits.relinkBatch && saver.idle())
            flush(false);
        ++count.processed;
        if (count.processed % 250 == 0)
            timingLine(QStringLiteral("processed=%1/%2 elapsed=%3ms slow_photos=%4 pixel_attempts=%5")
                           .arg(count.processed)
                           .arg(total)
                           .arg(whole.elapsed())
                           .arg(count.slowPhotos)
                           .arg(count.pixelDecodes));
        if (count.processed % 25 == 0)
            observer.progress({count.processed, total, QStringLiteral("Checking photo identities"), p});
    }
    flush(true);
    relocationLine(QStringLiteral("reconnected=%1 baseline_saved=%2 unchanged_skipped=%3 pixel_decodes=%4")
                       .arg(count.reconnected)
                       .arg(count.baselineSaved)
                       .arg(count.unchangedSkipped)
                       .arg(count.pixelDecodes));
    keep();
    return count.reconnected;
}
