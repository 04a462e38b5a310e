/*
 * Imports embedded photo metadata into catalog records with reading and writing split apart.
 * ReadAhead's threads claim groups of photos and fill result slots; importPhotos takes the slots
 * in photo order, gathers them into chunks and flushes each chunk in one transaction, where merge
 * decides what to save against the record as stored at that moment. The readers touch no catalog
 * data, so database work stays on the calling thread. The two sides meet in ReadAhead's mutex and
 * condition variable, and the taken count limits how far the readers may run ahead.
 */
#include "services/photo_metadata/photo_metadata_import_service.h"

#include "core/errors.h"
#include "database/database_helper.h"
#include "database/photo_metadata_store.h"
#include "services/photo_metadata/exiftool.h"
#include "services/photo_metadata/photo_metadata_reader.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::atomic<int> testFileTimeLimit{0};

// A test value of zero or less selects the constant.
int fileTimeLimit()
{
    const int forTesting = testFileTimeLimit.load();
    return forTesting > 0 ? forTesting : PhotoMetadataImportService::kFileTimeLimitMilliseconds;
}

// One photo as read: what its file says, or why ExifTool could not read it.
struct PhotoRead {
    PhotoMetadata metadata;
    // Empty when the file was read; otherwise the message that becomes the photo's failure.
    QString unreadable;
};

// Reads the photos' metadata ahead of the writer on a few threads, each with an ExifTool
// session of its own (or none, when the batch found no ExifTool), and hands the results
// over in photo order. At most `window` photos are read beyond the one taken last, so a
// large import holds few results. Stops its threads when dropped, unread photos left.
class ReadAhead {
public:
    // The photo list is kept by reference and must outlive this object unchanged. The reader count
    // is capped at the number of photos, so an empty list starts no thread.
    ReadAhead(const QList<CofraPhoto> &photos, std::optional<QString> program, int readers, qsizetype window)
        : m_photos(photos), m_program(std::move(program)), m_window(window), m_results(size_t(photos.size()))
    {
        readers = int(std::min<qsizetype>(readers, photos.size()));
        for (int i = 0; i < readers; ++i)
            m_threads.emplace_back([this] { readLoop(); });
    }
    ~ReadAhead()
    {
        {
            // Set under the lock so that a reader between testing its condition and sleeping
            // cannot miss the wake-up. A reader in the middle of a command finishes that group
            // first, because the flag is tested before a claim, not during a read.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // The read of photo index, once it is done; indices are taken in order.
    PhotoRead take(qsizetype index)
    {
        // Blocks until a reader has filled the slot. Each index can be taken once: the slot is
        // emptied here and no reader fills it again, so a second take would wait forever.
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_results[size_t(index)].has_value(); });
        PhotoRead metadata = std::move(*m_results[size_t(index)]);
        m_results[size_t(index)].reset();
        m_taken = index + 1;
        lock.unlock();
        m_changed.notify_all(); // the window moved on
        return metadata;
    }

private:
    void readLoop()
    {
        // The session belongs to this thread: made, used and ended here.
        std::unique_ptr<ExifToolSession> session = m_program ? std::make_unique<ExifToolSession>(*m_program) : nullptr;
        for (;;) {
            qsizetype first = 0;
            qsizetype count = 0;
            {
                std::unique_lock lock(m_mutex);
                // Three reasons to wake: stopping, no photos left to claim, or room in the window.
                // The first two end the thread.
                m_changed.wait(lock,
                               [&] { return m_stopping || m_next >= m_photos.size() || m_next < m_taken + m_window; });
                if (m_stopping || m_next >= m_photos.size())
                    return;
                // The next few photos in one ExifTool command: ExifTool's own cost for
                // each command, not only each file, is the larger part of a small file's read.
                first = m_next;
                // The group is clipped by the photos left and by the window. With a window of 256,
                // 10 photos taken and m_next at 250, there is room for 10 + 256 - 250 = 16 photos,
                // so 16 are claimed instead of 32.
                count = std::min({PhotoMetadataImportService::kExifToolGroup, m_photos.size() - m_next,
                                  m_taken + m_window - m_next});
                // Advanced while the lock is still held, so two readers cannot claim the same
                // photo. The slow read below then runs without the lock.
                m_next += count;
            }
            QStringList paths;
            paths.reserve(count);
            for (qsizetype i = first; i < first + count; ++i)
                paths.append(m_photos[i].filePath);
            QStringList unreadable;
            QList<PhotoMetadata> read = PhotoMetadataReader::read(paths, session.get(), m_timeLimit, &unreadable);
            {
                // A group's results appear together. Groups may finish out of order, but each
                // photo has its own slot, so take still delivers them in photo order.
                std::lock_guard lock(m_mutex);
                for (qsizetype i = 0; i < count; ++i)
                    m_results[size_t(first + i)] = PhotoRead{std::move(read[i]), unreadable.value(i)};
            }
            m_changed.notify_all();
        }
    }

    const QList<CofraPhoto> &m_photos;
    const std::optional<QString> m_program;
    const qsizetype m_window;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Copied once at construction: changing the test limit does not affect an import already
    // running.
    const int m_timeLimit = fileTimeLimit();
    std::vector<std::optional<PhotoRead>> m_results;
    qsizetype m_next = 0;  // the next photo a reader takes
    qsizetype m_taken = 0; // the photos handed over so far
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// A photo whose catalog record could not be loaded or saved.
struct RecordFailure {
    // Deliberately a type of its own: importPhotos catches it per photo, while other exceptions
    // pass that handler and end the import.
    QString message;
};

// An exact-match set in first-seen order.
class OrderedSet {
public:
    bool add(const QString &value)
    {
        if (m_seen.contains(value))
            return false;
        m_seen.insert(value);
        m_items.append(value);
        return true;
    }
    const QStringList &items() const { return m_items; }
    int size() const { return int(m_items.size()); }

private:
    QSet<QString> m_seen;
    QStringList m_items;
};

// Stored values go in first and keep their order. Duplicates among them collapse before the count
// is taken, so stored [A, A] with added [A, B] gives [A, B] and an added count of 1.
OrderedSet merged(const QStringList &stored, const QStringList &added, int *addedCount)
{
    OrderedSet set;
    for (const QString &value : stored)
        set.add(value);
    const int before = set.size();
    for (const QString &value : added)
        set.add(value);
    *addedCount = set.size() - before;
    return set;
}

} // namespace

bool PhotoMetadataImportService::isUsableEmbeddedDescription(const QString &text)
{
    // Matches the whole trimmed text, so "12 May" or "10:30" still counts as a description.
    static const QRegularExpression digitGroups(QStringLiteral("^[0-9]+(?:[.,][0-9]+)*$"));
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && !digitGroups.match(trimmed).hasMatch();
}

// Works on values alone and touches no database. save stays empty unless something was added,
// suggested or changed, which lets the caller skip the write.
PhotoMetadataImportService::Merge PhotoMetadataImportService::merge(const PhotoMetadata &embedded,
                                                                    const PhotoCatalogMetadata &stored)
{
    Merge result;
    MetadataImportProgress &progress = result.progress;

    QStringList newPeople;
    QStringList newTags;
    for (const QString &raw : embedded.keywords) {
        const QString keyword = raw.trimmed();
        if (keyword.isEmpty())
            continue;
        // The prefix is matched in any case but the name keeps its own: "Person: Ann Lee" gives
        // the person "Ann Lee". A bare "person:" is dropped and does not become a tag.
        if (keyword.toLower().startsWith(QLatin1String("person:"))) {
            const QString name = keyword.mid(keyword.indexOf(QLatin1Char(':')) + 1).trimmed();
            if (!name.isEmpty())
                newPeople.append(name);
        } else {
            newTags.append(keyword);
        }
    }
    const OrderedSet people = merged(stored.people, newPeople, &progress.peopleAdded);
    const OrderedSet tags = merged(stored.tags, newTags, &progress.tagsAdded);

    // A blank value from the file never erases stored evidence; the stored text is kept instead.
    auto orStored = [](const QString &fromFile, const QString &storedText) {
        const QString trimmed = fromFile.trimmed();
        return trimmed.isEmpty() ? storedText : trimmed;
    };
    const QString taken = orStored(embedded.dateTaken, stored.dateTakenEvidence);
    const QString created = orStored(embedded.fileCreated, stored.dateCreatedEvidence);
    const QString modified = orStored(embedded.fileModified, stored.dateModifiedEvidence);

    PhotoCatalogMetadata record = stored;
    record.people = people.items();
    record.tags = tags.items();
    record.dateTakenEvidence = taken;
    record.dateCreatedEvidence = created;
    record.dateModifiedEvidence = modified;

    // A confirmed status or an existing approximate date blocks the suggestion. taken may be
    // evidence stored earlier, so a record without a date can get a suggestion even when the file
    // gives none this time.
    if (stored.dateStatus.trimmed().toLower() != QLatin1String("confirmed")
        && stored.approximateDate.trimmed().isEmpty() && !taken.isEmpty()) {
        record.approximateDate = taken;
        record.dateStatus = QStringLiteral("suggested");
        record.dateSource = QStringLiteral("date_taken");
        record.dateConfirmedAtMilliseconds = 0;
        progress.dateSuggested = true;
    }

    QStringList gpsParts;
    // With both texts the result reads "[41, 52, 2103/100] N, [87, 37, 4021/100] W"; with one
    // missing, the other stands alone without a comma.
    for (const QString &part : {embedded.latitudeText.trimmed(), embedded.longitudeText.trimmed()}) {
        if (!part.isEmpty())
            gpsParts.append(part);
    }
    const QString gps = gpsParts.join(QStringLiteral(", "));
    if (stored.location.trimmed().isEmpty() && !gps.isEmpty()) {
        record.location = gps;
        progress.locationAdded = true;
    }

    if (stored.description.trimmed().isEmpty() && isUsableEmbeddedDescription(embedded.description)) {
        record.description = embedded.description.trimmed();
        progress.descriptionAdded = true;
    }

    const bool evidenceChanged = taken != stored.dateTakenEvidence || created != stored.dateCreatedEvidence
                                 || modified != stored.dateModifiedEvidence;
    progress.hadEmbeddedMetadata = !embedded.keywords.isEmpty() || !taken.isEmpty() || !created.isEmpty()
                                   || !modified.isEmpty() || !gps.isEmpty()
                                   || !embedded.description.trimmed().isEmpty();

    if (progress.peopleAdded > 0 || progress.tagsAdded > 0 || progress.dateSuggested || evidenceChanged
        || progress.locationAdded || progress.descriptionAdded)
        result.save = record;
    return result;
}

void PhotoMetadataImportService::setFileTimeLimitForTesting(int milliseconds)
{
    testFileTimeLimit = milliseconds;
}

job::Report PhotoMetadataImportService::importPhotos(const Options &options, job::Observer &observer)
{
    job::Report report;
    const qint64 total = options.photos.size();
    ReadAhead reads(options.photos, exiftool::find(), kMaxExifToolSessions, kReadAhead);
    const QString phase = QStringLiteral("Reading metadata");

    struct Pending {
        // Points into options.photos, which therefore must not change while the import runs.
        const CofraPhoto *photo;
        PhotoMetadata embedded;
        MetadataImportProgress progress;
        std::optional<QString> failure;
    };
    std::vector<Pending> pending;
    pending.reserve(kWriteChunk);

    // One transaction for the chunk, one savepoint per photo inside it: a photo whose
    // record cannot be loaded or saved rolls back alone and stays unmarked.
    const auto flush = [&] {
        // Also reached by the final call when the last chunk was full or there were no photos; no
        // transaction is opened then.
        if (pending.empty())
            return;
        m_db.transaction([&](SqlExecutor &txn) {
            for (Pending &item : pending) {
                if (item.failure)
                    continue; // not read: nothing is saved or marked
                try {
                    txn.transaction([&](SqlExecutor &savepoint) {
                        PhotoMetadataStore store(savepoint);
                        Merge outcome;
                        try {
                            // The record is loaded here, not during the read-ahead, so the merge
                            // sees what earlier photos of the same chunk have already saved.
                            outcome = merge(item.embedded, store.getPhotoCatalogMetadata(item.photo->filePath));
                            if (outcome.save)
                                store.savePhotoCatalogMetadata(*outcome.save);
                        } catch (const std::exception &error) {
                            // Thrown through the savepoint rather than handled inside it, so that
                            // the savepoint ends by an exception and is not kept.
                            throw RecordFailure{errorText(error)};
                        }
                        // Outside the inner try: an error here is not turned into a RecordFailure,
                        // so it leaves the savepoint, the chunk and the import.
                        store.markPhotoMetadataImported(*item.photo);
                        item.progress = outcome.progress;
                    });
                } catch (const RecordFailure &failure) {
                    item.failure = failure.message;
                }
            }
        });
        // Runs after the transaction has returned, so photos are counted and announced once their
        // records are written, and a chunk that throws announces none of its photos.
        for (const Pending &item : pending) {
            if (item.failure)
                job::recordFailure(report, observer, item.photo->filePath, *item.failure);
            else
                ++report.done;
            if (options.onProgress)
                options.onProgress(*item.photo, item.failure ? MetadataImportProgress() : item.progress);
        }
        pending.clear();
    };

    for (qint64 index = 0; index < total; ++index) {
        // Leaving the loop still reaches the flush below, so photos already taken are written;
        // results read ahead but not taken are dropped with ReadAhead.
        if (observer.cancelled()) {
            report.cancelled = true;
            break;
        }
        const CofraPhoto &photo = options.photos[index];
        observer.progress({index, total, phase, photo.filePath});
        PhotoRead read = reads.take(index);
        std::optional<QString> unreadable;
        if (!read.unreadable.isEmpty())
            unreadable = read.unreadable;
        pending.push_back({&photo, std::move(read.metadata), {}, std::move(unreadable)});
        if (int(pending.size()) >= kWriteChunk)
            flush();
    }
    // Writes the remainder: 250 photos flush at 100 and 200 in the loop, and the last 50 here.
    flush();
    // Built from the handled photos, so after a cancel the final position stays below total.
    observer.progress({report.done + report.failed(), total, phase, {}});
    return report;
}
