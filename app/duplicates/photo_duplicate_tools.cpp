/*
 * Runs the exact and the possible duplicate scan of the photo library and carries out what the
 * user decides on their results. Each scan is a chain of worker steps whose hand-offs return to
 * the UI thread, where the shared counts are updated and the next step is started. A shared run
 * object carries the state from step to step. Finished scans hand a review to m_reviews, together
 * with callbacks that trash, merge or reject. When a review reports changes, the library is
 * refreshed from the Duplicate Trash before the caller is told that the scan is over.
 */
#include "duplicates/photo_duplicate_tools.h"

#include "catalog_edits/duplicate_edits.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/parallel_blocks.h"
#include "core/paths.h"
#include "core/sql/sql_cursor.h"
#include "database/database_helper.h"
#include "database/fingerprint_store.h"
#include "database/photo_metadata_store.h"
#include "duplicates/photo_duplicate_merge.h"
#include "duplicates/photo_exact_duplicates.h"
#include "photo_library/photo_analysis.h"
#include "photo_library/photo_collaborators.h"
#include "photo_library/photo_library_state.h"
#include "trash/photo_trash_moves.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using photo_duplicate_comparison::Pair;
using photo_duplicate_comparison::Record;
using photo_fingerprints::BatchItem;
using photo_fingerprints::BatchResult;

namespace photo_duplicate_keys {

// The form in which paths are compared: cleaned, with forward slashes and in lower case, so
// "/Photos//A.JPG" becomes "/photos/a.jpg". A blank path gives an empty key. The result is for
// comparing only; on a file system that respects letter case it may not open the file.
QString photoKey(const QString &path)
{
    if (path.trimmed().isEmpty())
        return {};
    QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    // Trailing slashes go, but the size check leaves the root "/" whole.
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    return clean.toLower();
}

// The smaller key goes first, so both orders of a pair give the same text, such as
// "/a.jpg|/b.jpg". An empty path still gives a text with the bar in it, so callers that want to
// skip such pairs must test photoKey themselves.
QString pairKey(const QString &first, const QString &second)
{
    const QString a = photoKey(first);
    const QString b = photoKey(second);
    return a < b ? a + u'|' + b : b + u'|' + a;
}

// Unset, blank, unparsable or non-array text gives an empty set, and elements that are not strings
// are passed over. The remaining texts are taken as they are, so they match only if they were
// stored in the form pairKey produces.
QSet<QString> rejectedPairs(const std::optional<QString> &settingText)
{
    QSet<QString> keys;
    if (!settingText || settingText->trimmed().isEmpty())
        return keys;
    const std::optional<Json> decoded = json::parse(*settingText);
    if (!decoded || !decoded->is_array())
        return keys;
    for (const Json &element : *decoded)
        if (element.is_string())
            if (const QString key = QString::fromStdString(element.get<std::string>()).trimmed(); !key.isEmpty())
                keys.insert(key);
    return keys;
}

SourceLabels::SourceLabels(const SqlRows &photoSources)
{
    for (const SqlRow &source : photoSources) {
        const QString root = source.value(u"root_path").toText().trimmed();
        if (root.isEmpty())
            continue;
        QString label = source.value(u"display_name").toText().trimmed();
        if (label.isEmpty())
            label = QStringLiteral("Photo Source");
        // The root is stored in photoKey form because labelFor compares it with keys of that form.
        m_roots.append({photoKey(root), label});
    }
    // Longest root first, so that a nested source wins over the one around it: "/photos/onedrive"
    // is tried before "/photos".
    std::stable_sort(m_roots.begin(), m_roots.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
}

// Looks the path up by its key and remembers the answer, including "Unknown source", so repeated
// calls for one photo do not walk the roots again. It writes to the cache, so one object must not
// be used from two threads at once.
QString SourceLabels::labelFor(const QString &path)
{
    const QString key = photoKey(path);
    if (const auto cached = m_cache.constFind(key); cached != m_cache.cend())
        return *cached;
    QString label = QStringLiteral("Unknown source");
    // The slash test keeps "/photos" from claiming "/photos2/a.jpg". Equality is tested first, so
    // a key that merely starts with the root is longer than it and has a character at that place.
    // The root "/" needs its own case, because in "/a.jpg" the next character is not a slash.
    for (const auto &[root, name] : std::as_const(m_roots))
        if (key == root || (key.startsWith(root) && key.at(root.size()) == u'/')
            || (root == u"/" && key.startsWith(root))) {
            label = name;
            break;
        }
    m_cache.insert(key, label);
    return label;
}

} // namespace photo_duplicate_keys

namespace {

// The finder the intake calls.
class ToolsFinder final : public PhotoDuplicateFinder {
public:
    // Holds a plain reference, so a call through the finder needs the tools object to be alive
    // still.
    explicit ToolsFinder(PhotoDuplicateTools &tools) : m_tools(tools) {}
    void findPossibleDuplicates(bool showResults, const std::optional<PhotoPathSet> &countOnlyPaths,
                                std::function<void(std::optional<int>)> done) override
    {
        PhotoDuplicateTools::PossibleOptions options;
        options.showResults = showResults;
        options.countOnlyPaths = countOnlyPaths;
        m_tools.findPossibleDuplicates(options, std::move(done));
    }

private:
    PhotoDuplicateTools &m_tools;
};

// Shortens only the fallback label, for the statistics; labels of real sources pass unchanged.
QString shortLabel(const QString &label)
{
    return label == u"Unknown source" ? QStringLiteral("Unknown") : label;
}

} // namespace

// What the exact scan's worker steps build up. They run one after another (each is started
// from the hand-off of the one before), so they share it without a lock; the UI thread only
// reads the counts it is handed.
struct ExactWork {
    // The scan's own list; the places kept in the other fields refer to it, so it must not be
    // reordered or shortened during a run.
    QList<CofraPhoto> photos;
    QList<qsizetype> candidates; // places in photos
    // These are places in candidates, not in photos: the photo for entry i is
    // photos[candidates[toSign[i]]]. The signature groups hold places in candidates as well.
    QList<qsizetype> toSign;     // candidates without a usable cached signature
    photo_exact_duplicates::SignatureGroups groups;
    QList<SqlRow> newRows; // signed this run, saved once the signing is done
};

using ExactGroups = QList<QList<CofraPhoto>>;

// The UI thread's side of one exact scan. The worker steps get only the work object, so the fields
// here are touched by the hand-offs alone.
struct PhotoDuplicateTools::ExactRun {
    std::function<void()> finished;
    std::shared_ptr<ExactWork> work = std::make_shared<ExactWork>();
    // The first entry of toSign that has not been handed to a worker yet.
    qsizetype nextChunk = 0;
    // Photos settled so far, including those that needed no signature or could not be read.
    int progress = 0;
    qint64 lastReport = 0;
    qint64 started = 0;
};

namespace {

// The byte compares of every signature shared by two or more photos (worker). Signature
// groups are independent: a few are compared at once, and the clusters are kept in the
// groups' order.
ExactGroups compareSignatureGroups(const ExactWork &work)
{
    // Turns each group's places into photos first, so the parallel part below needs nothing but
    // its own group.
    ExactGroups candidates;
    for (const QList<qsizetype> &members : work.groups.shared()) {
        QList<CofraPhoto> photos;
        photos.reserve(members.size());
        for (const qsizetype i : members)
            photos.append(work.photos[work.candidates[i]]);
        candidates.append(photos);
    }
    // Sized before the threads start: each one writes only to the places of its own block, so the
    // list neither grows nor needs a lock.
    QList<ExactGroups> clusters(candidates.size());
    parallel::forEachBlock(candidates.size(), 8, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i)
            clusters[i] = photo_exact_duplicates::confirmGroup(candidates[i]);
    });
    ExactGroups groups;
    // Appending a list to a list adds its elements, so the confirmed clusters of all signature
    // groups end up side by side on one level.
    for (const ExactGroups &found : std::as_const(clusters))
        groups.append(found);
    return groups;
}

} // namespace

// State of one possible-duplicate scan. The hand-offs change it on the UI thread; worker steps get
// copies of what they need and return new values.
struct PhotoDuplicateTools::PossibleRun {
    // The scan number this run was started under; stale compares it with the current one.
    int generation = 0;
    PossibleOptions options;
    std::function<void(std::optional<int>)> done;
    QList<CofraPhoto> scanned;
    // Scanned photos by path, used to give a decoded result the size and time recorded when the
    // scan began.
    QHash<QString, CofraPhoto> byPath;
    // Fingerprints ready for comparing: the reused ones first, then each batch once it has been
    // saved.
    QList<Record> records;
    QList<BatchItem> pending;
    qsizetype nextBatch = 0;
    int progress = 0;
    // The fingerprint pipeline: one batch decoding while the one before it saves.
    bool decoding = false;
    bool saving = false;
    // Set once when the pipeline has run dry, so that a late call cannot start a second
    // comparison.
    bool comparing = false;
    QList<std::pair<QList<Record>, int>> unsaved; // decoded batches (records, photos tried)
    bool ended = false;
    // Answers the caller at most once. Several hand-offs of one run can be under way together, and
    // each may find the run stale or failed; only the first of them gets through.
    void finish(std::optional<int> result)
    {
        if (ended)
            return;
        ended = true;
        if (done)
            done(result);
    }
};

// The finder receives *this before construction is complete, which works because its constructor
// only stores the reference.
PhotoDuplicateTools::PhotoDuplicateTools(PhotoLibraryState &state)
    : m_state(state), m_reviews(std::make_shared<PhotoDuplicateReviews>()),
      m_finder(std::make_shared<ToolsFinder>(*this)), m_fingerprinter(&photo_fingerprints::fingerprintPhotoBatch)
{}

PhotoDuplicateTools::~PhotoDuplicateTools() = default;

// A null argument installs the plain PhotoDuplicateReviews, so m_reviews is never null and the
// scans call it without a check.
void PhotoDuplicateTools::setReviews(std::shared_ptr<PhotoDuplicateReviews> reviews)
{
    m_reviews = reviews ? std::move(reviews) : std::make_shared<PhotoDuplicateReviews>();
}

std::shared_ptr<PhotoDuplicateFinder> PhotoDuplicateTools::finder()
{
    return m_finder;
}

// ---- The exact duplicate scan -------------------------------------------------------

void PhotoDuplicateTools::findExactDuplicates(std::function<void()> finished)
{
    PhotoCountFields &counts = m_state.counts;
    // A scan already running, or fewer than two photos, ends the request at once; the callback
    // still runs, so a caller waiting for it is not left hanging.
    if (counts.exactDuplicateScanRunning || m_state.library.indexedPhotos.size() < 2) {
        if (finished)
            finished();
        return;
    }
    // Set before the first worker step starts, so that a second request is refused from here on.
    // showExact and failExact clear it.
    counts.exactDuplicateScanRunning = true;
    counts.duplicateScanDone = 0;
    counts.duplicateScanTotal = int(m_state.library.indexedPhotos.size());
    // The scan shows in its progress row only: the gallery stays as it is, and the UI
    // thread that hands the scan's steps on is not held by a redraw of it.
    m_state.rebuild(PhotoRegion::Progress);

    auto run = std::make_shared<ExactRun>();
    run->finished = std::move(finished);
    run->started = m_state.scheduler().nowMilliseconds();
    // A snapshot: changes to the library during the scan do not shift the places that the worker
    // steps hold.
    run->work->photos = m_state.library.indexedPhotos;
    DatabaseHelper *db = &m_state.db();
    // The bucketing and the cache pass run on the worker: each candidate either gets its
    // cached signature (no file is opened) or goes on the list to sign. When nothing is left
    // to sign, the byte compares follow in the same step: a filled cache costs one trip to
    // the worker.
    std::shared_ptr<ExactWork> work = run->work;
    // Answer of the first worker step. An empty optional means that photos remain to be signed,
    // whereas an empty list of groups means that the scan is complete and found nothing.
    struct CachePass {
        int done = 0;
        std::optional<ExactGroups> groups; // compared already: nothing to sign
    };
    m_state.runner().call<CachePass>(
        &m_receiver,
        [db, work]() -> CachePass {
            work->candidates = photo_exact_duplicates::sizeCandidates(work->photos);
            work->groups.reserve(work->candidates.size());
            CachePass pass;
            // Photos that are not candidates count as done straight away: with 1,000 photos and 40
            // candidates the progress starts at 960.
            pass.done = int(work->photos.size() - work->candidates.size());
            if (work->candidates.isEmpty()) {
                pass.groups = ExactGroups{};
                return pass;
            }
            // The cached rows are matched in place against the candidates' paths (as UTF-8,
            // the catalog's own text): only a row that is wanted makes a signature text.
            // (An empty cache, as on a first scan, costs no table of the paths.)
            QHash<QByteArray, qsizetype> wanted;
            // Parallel to candidates; a place left empty means that no usable cached signature was
            // found.
            QList<QString> cached(work->candidates.size());
            FingerprintStore(*db).readExactDuplicateSignatures([&](const SqlCursor &row) {
                if (wanted.isEmpty()) {
                    wanted.reserve(work->candidates.size());
                    for (qsizetype i = 0; i < work->candidates.size(); ++i)
                        wanted.insert(work->photos[work->candidates[i]].filePath.toUtf8(), i);
                }
                const std::optional<QByteArrayView> path = row.textBytes(0);
                // The raw view saves a copy of the path for each row. It is used only for this
                // lookup, while the row is current; a row without a byte view goes through an
                // ordinary text.
                const auto found = path ? wanted.constFind(QByteArray::fromRawData(path->data(), path->size()))
                                        : wanted.constFind(row.text(0).toUtf8());
                if (found == wanted.cend())
                    return;
                const CofraPhoto &photo = work->photos[work->candidates[*found]];
                // The cached signature counts only while both size and modification time match the
                // photo. A row for a file changed since then is ignored, and the file is signed
                // again.
                if (photo_exact_duplicates::cachedInteger(row.value(1)) == photo.fileSize
                    && photo_exact_duplicates::cachedInteger(row.value(2)) == photo.modifiedMilliseconds)
                    cached[*found] = row.text(3);
            });
            // The table of paths is released here, before the grouping and a possible round of
            // byte compares.
            wanted = {};
            for (qsizetype i = 0; i < work->candidates.size(); ++i) {
                if (!cached[i].isEmpty()) {
                    work->groups.add(cached[i], i);
                    ++pass.done;
                } else {
                    work->toSign.append(i);
                }
            }
            // Groups must be complete before they are compared. If even one candidate lacks a
            // signature, the comparison waits for confirmExact, because that candidate could
            // belong to a group already started.
            if (work->toSign.isEmpty())
                pass.groups = compareSignatureGroups(*work);
            return pass;
        },
        [this, run](CachePass pass) {
            if (!m_state.isOpen())
                return;
            run->progress = pass.done;
            run->lastReport = m_state.scheduler().nowMilliseconds();
            reportExact(*run, true);
            if (pass.groups)
                showExact(run, std::move(*pass.groups));
            else
                signNextChunk(run);
        },
        [this, run](const QString &error) { failExact(run, error); });
}

// Unforced reports are limited to one every 200 ms. One that is skipped loses nothing, since
// run.progress holds the running total and the next report shows it.
void PhotoDuplicateTools::reportExact(ExactRun &run, bool force)
{
    if (!m_state.isOpen())
        return;
    const qint64 now = m_state.scheduler().nowMilliseconds();
    if (!force && now - run.lastReport < 200)
        return;
    run.lastReport = now;
    m_state.counts.duplicateScanDone = run.progress;
    m_state.rebuild(PhotoRegion::Progress);
}

// Signs one chunk and calls itself again from the hand-off, so chunks never overlap and the UI
// thread is free in between. Once toSign is used up, it moves on to saving and confirming.
void PhotoDuplicateTools::signNextChunk(std::shared_ptr<ExactRun> run)
{
    std::shared_ptr<ExactWork> work = run->work;
    if (run->nextChunk >= work->toSign.size()) {
        // The new rows are taken out of the work object here, before the compare step starts on
        // the same object; that step does not need them.
        saveExactSignatures(run);
        confirmExact(run);
        return;
    }
    // One worker call signs up to 4,096 photos on the loop's threads. Each thread takes 64
    // files at a time and signs them 16 together, reading one file after another, so at
    // most one file per thread is open at once and the reads of one thread overlap the
    // hashing of the others. The loop asks for a thread per core: its time goes to the
    // system's opens and reads from the page cache and to hashing 256 KiB that stays in a
    // core's own cache, not to the memory bus.
    const qsizetype begin = run->nextChunk;
    // With 10,000 photos to sign, the chunks hold 4,096, 4,096 and 1,808.
    const qsizetype end = std::min(begin + 4096, work->toSign.size());
    run->nextChunk = end;
    m_state.runner().call<int>(
        &m_receiver,
        [work, begin, end] {
            // One place per photo of this chunk, sized before the threads start. Blocks count from
            // 0 within the chunk, so begin is added to reach toSign and first to reach this list:
            // in the second chunk, place 10 is toSign[4106].
            QList<std::optional<QString>> signatures(end - begin);
            parallel::forEachBlock(
                end - begin, 64,
                [&](qsizetype first, qsizetype last) {
                    QStringList paths;
                    for (qsizetype i = first; i < last; ++i)
                        paths.append(work->photos[work->candidates[work->toSign[begin + i]]].filePath);
                    const QList<std::optional<QString>> signed_ = photo_exact_duplicates::sampleSignatures(paths);
                    for (qsizetype i = 0; i < signed_.size(); ++i)
                        signatures[first + i] = signed_[i]; // unreadable: in no group this time
                },
                parallel::Width::Compute);
            // Grouping waits until all threads are done, because groups and newRows are shared and
            // have no lock. A photo without a signature enters neither, so the next scan finds no
            // new cache row for it and tries it again.
            for (qsizetype i = 0; i < signatures.size(); ++i) {
                if (!signatures[i])
                    continue;
                const qsizetype candidate = work->toSign[begin + i];
                const CofraPhoto &photo = work->photos[work->candidates[candidate]];
                work->groups.add(*signatures[i], candidate);
                // Size and time come from the snapshot and not from the file as it is now; the
                // cache check of a later scan compares against exactly these two values.
                work->newRows.append({{QStringLiteral("file_path"), photo.filePath},
                                      {QStringLiteral("file_size"), photo.fileSize},
                                      {QStringLiteral("modified_milliseconds"), photo.modifiedMilliseconds},
                                      {QStringLiteral("signature"), *signatures[i]}});
            }
            return int(end - begin);
        },
        [this, run](int signedCount) {
            if (!m_state.isOpen())
                return;
            run->progress += signedCount; // with or without a signature
            reportExact(*run, false);
            signNextChunk(run);
        },
        [this, run](const QString &error) { failExact(run, error); });
}

void PhotoDuplicateTools::saveExactSignatures(std::shared_ptr<ExactRun> run)
{
    if (run->work->newRows.isEmpty())
        return;
    // The new signatures go in one transaction beside the byte compares, and the result is
    // shown without waiting for them: the scan's result never depends on its own cache
    // rows. The save runs to its end even when the page closes meanwhile.
    const QList<SqlRow> rows = std::exchange(run->work->newRows, {});
    DatabaseHelper *db = &m_state.db();
    // Copied for the hand-offs and run after success and failure alike, so it signals that the
    // save has ended, not that it worked.
    auto saved = m_exactSaved;
    m_state.runner().call<bool>(
        &m_receiver,
        [db, rows] {
            FingerprintStore(*db).saveExactDuplicateSignatures(rows);
            return true;
        },
        [saved](bool) {
            if (saved)
                saved();
        },
        [this, saved](const QString &error) {
            // A failed save is only reported and does not go through failExact, since the scan
            // itself carries on.
            diagnostics::print(QStringLiteral("DUPLICATES"),
                               QStringLiteral("could not save the exact-duplicate signatures: %1").arg(error));
            if (m_state.isOpen())
                emit m_state.message(QStringLiteral("Could not scan for duplicates: %1").arg(error));
            if (saved)
                saved();
        });
}

void PhotoDuplicateTools::confirmExact(std::shared_ptr<ExactRun> run)
{
    std::shared_ptr<ExactWork> work = run->work;
    m_state.runner().call<ExactGroups>(
        &m_receiver, [work] { return compareSignatureGroups(*work); },
        [this, run](ExactGroups groups) { showExact(run, std::move(groups)); },
        [this, run](const QString &error) { failExact(run, error); });
}

// Last step of a successful scan, reached either directly from the cache pass or after
// confirmExact.
void PhotoDuplicateTools::showExact(std::shared_ptr<ExactRun> run, ExactGroups groups)
{
    if (!m_state.isOpen())
        return;
    // Cleared before the review opens, so a new scan is not blocked while the user is still
    // looking at the results.
    m_state.counts.exactDuplicateScanRunning = false;
    m_state.counts.duplicateScanDone = m_state.counts.duplicateScanTotal;
    m_state.rebuild(PhotoRegion::Progress);
    qsizetype copies = 0;
    for (const QList<CofraPhoto> &group : std::as_const(groups))
        copies += group.size();
    const ExactWork &work = *run->work;
    PhotoLibraryState::debugLine(
        QStringLiteral("DUPLICATES"),
        QStringLiteral(
            "exact scan: %1 groups of %2 photos among %3 (%4 of a shared size, %5 signed, %6 cached) in %7 ms")
            .arg(groups.size())
            .arg(copies)
            .arg(work.photos.size())
            .arg(work.candidates.size())
            .arg(work.toSign.size())
            .arg(work.candidates.size() - work.toSign.size())
            .arg(m_state.scheduler().nowMilliseconds() - run->started));
    ExactDuplicateReview review;
    review.groups = std::move(groups);
    // Points into the live catalog instead of copying it, so the review must not be used after the
    // library state is gone.
    review.catalogByPath = &m_state.catalog.catalogByPath;
    review.moveToTrash = [this](const CofraPhoto &photo, DuplicateDone done) {
        moveDuplicateToTrash(photo, std::move(done));
    };
    review.mergeKeep = [this](const CofraPhoto &keep, const CofraPhoto &remove, DuplicateDone done) {
        mergeDuplicateAndKeep(keep, remove, std::move(done));
    };
    // Without changes the caller is told at once. After changes the refresh runs first and then
    // calls the same callback, so the caller finds the library already updated.
    m_reviews->showExactDuplicates(review, [this, run](bool changed) {
        if (changed && m_state.isOpen()) {
            refreshAfterDuplicateActions(run->finished);
            return;
        }
        if (run->finished)
            run->finished();
    });
}

// Used by the cache, signing and compare steps. With the page closed, counts and messages are left
// alone, but the caller is still told.
void PhotoDuplicateTools::failExact(std::shared_ptr<ExactRun> run, const QString &error)
{
    if (m_state.isOpen()) {
        m_state.counts.exactDuplicateScanRunning = false;
        m_state.rebuild(PhotoRegion::Progress);
        emit m_state.message(QStringLiteral("Could not scan for duplicates: %1").arg(error));
    }
    if (run->finished)
        run->finished();
}

// ---- The possible-duplicate scan ----------------------------------------------------

bool PhotoDuplicateTools::stale(const PossibleRun &run) const
{
    // Both cancelling and starting a scan raise the generation, so a hand-off of an older run sees
    // a different number. It must then leave the shared counts alone, since they may already
    // describe a newer scan.
    return !m_state.isOpen() || run.generation != m_state.counts.possibleDuplicateScanGeneration;
}

void PhotoDuplicateTools::findPossibleDuplicates(const PossibleOptions &options,
                                                 std::function<void(std::optional<int>)> done)
{
    PhotoCountFields &counts = m_state.counts;
    // Refused while either kind of scan runs, as both use the same progress counts. The answer is
    // then an empty optional and not 0, which would mean that a scan found nothing.
    if (counts.possibleDuplicateScanRunning || counts.exactDuplicateScanRunning
        || m_state.library.indexedPhotos.size() < 2) {
        if (done)
            done(std::nullopt);
        return;
    }
    auto run = std::make_shared<PossibleRun>();
    // Raising the number first gives this run a generation that no earlier run holds.
    run->generation = ++counts.possibleDuplicateScanGeneration;
    run->options = options;
    run->done = std::move(done);
    counts.possibleDuplicateScanRunning = true;
    counts.duplicateScanDone = 0;
    counts.duplicateScanTotal = int(m_state.library.indexedPhotos.size());
    m_state.rebuild();

    struct Prepared {
        QList<CofraPhoto> scanned;
        QList<Record> reused;
        QList<BatchItem> pending;
    };
    const QList<CofraPhoto> indexed = m_state.library.indexedPhotos;
    DatabaseHelper *db = &m_state.db();
    m_state.runner().call<Prepared>(
        &m_receiver,
        [db, indexed] {
            const QHash<QString, SqlRow> stored = FingerprintStore(*db).getPhotoFingerprints();
            // Photos whose original path is listed in the Duplicate Trash are left out, even if
            // the library still shows them; otherwise a copy already dealt with could be offered
            // again.
            QSet<QString> trashed;
            for (const PhotoTrashEntry &entry : PhotoTrashStore(PhotoTrashStore::Kind::Duplicate).entries())
                if (!entry.originalPath.isEmpty())
                    trashed.insert(photo_duplicate_keys::photoKey(entry.originalPath));
            Prepared prepared;
            for (const CofraPhoto &photo : indexed) {
                if (trashed.contains(photo_duplicate_keys::photoKey(photo.filePath)))
                    continue;
                prepared.scanned.append(photo);
                // A stored fingerprint is reused only if size and modification time still match
                // and it has a hash. A photo that grew from 2,048 to 2,050 bytes, for instance,
                // goes to pending and is decoded again.
                const auto row = stored.constFind(photo.filePath);
                if (row != stored.cend()
                    && photo_exact_duplicates::cachedInteger(row->value(u"file_size")) == photo.fileSize
                    && photo_exact_duplicates::cachedInteger(row->value(u"modified_milliseconds"))
                           == photo.modifiedMilliseconds
                    && !row->value(u"hash_hex").toText().isEmpty()) {
                    Record record;
                    record.filePath = photo.filePath;
                    record.fileSize = photo.fileSize;
                    record.modifiedMilliseconds = photo.modifiedMilliseconds;
                    record.hashHex = row->value(u"hash_hex").toText();
                    record.averageR = int(photo_exact_duplicates::cachedInteger(row->value(u"average_r")));
                    record.averageG = int(photo_exact_duplicates::cachedInteger(row->value(u"average_g")));
                    record.averageB = int(photo_exact_duplicates::cachedInteger(row->value(u"average_b")));
                    prepared.reused.append(record);
                } else {
                    prepared.pending.append({photo.filePath, photo.fileSize, photo.modifiedMilliseconds});
                }
            }
            return prepared;
        },
        [this, run](Prepared prepared) {
            if (stale(*run)) {
                run->finish(std::nullopt);
                return;
            }
            run->scanned = std::move(prepared.scanned);
            for (const CofraPhoto &photo : std::as_const(run->scanned))
                run->byPath.insert(photo.filePath, photo);
            run->records = std::move(prepared.reused);
            run->pending = std::move(prepared.pending);
            // Reused fingerprints count as progress before the first batch is decoded.
            run->progress = int(run->records.size());
            m_state.counts.duplicateScanDone = run->progress;
            m_state.rebuild();
            fingerprintNextBatch(run);
        },
        [this, run](const QString &error) { failPossible(run, error); });
}

// The pipeline's one decision point, called after the preparation and after each decoded or saved
// batch. It starts whatever may run now: a decode, a save, or both. When neither is running and
// nothing is left, it starts the comparison.
void PhotoDuplicateTools::fingerprintNextBatch(std::shared_ptr<PossibleRun> run)
{
    if (run->ended || run->comparing)
        return;
    if (stale(*run)) {
        run->finish(std::nullopt);
        return;
    }
    // The next batch decodes while the last one saves; at most two decoded batches wait.
    if (!run->decoding && run->nextBatch < run->pending.size() && run->unsaved.size() < 2) {
        // Takes up to kFingerprintBatchSize photos; the last batch may be smaller. nextBatch moves
        // on at once, so the next call cannot pick the same photos.
        const QList<BatchItem> batch = run->pending.mid(run->nextBatch, kFingerprintBatchSize);
        run->nextBatch += batch.size();
        run->decoding = true;
        // The worker gets its own copies of the function and the path table, so it reads no member
        // that the UI thread may be changing.
        const Fingerprinter fingerprinter = m_fingerprinter;
        const QHash<QString, CofraPhoto> byPath = run->byPath;
        using Decoded = std::pair<QList<Record>, int>;
        m_state.runner().call<Decoded>(
            &m_receiver,
            [fingerprinter, batch, byPath] {
                QList<Record> records;
                for (const BatchResult &result : fingerprinter(batch)) {
                    const auto photo = byPath.constFind(result.filePath);
                    // A photo that failed to decode, or a result for a path outside the scan,
                    // yields no record and takes no part in the comparison.
                    if (!result.error.isEmpty() || photo == byPath.cend())
                        continue;
                    Record record;
                    record.filePath = photo->filePath;
                    record.fileSize = photo->fileSize;
                    record.modifiedMilliseconds = photo->modifiedMilliseconds;
                    record.hashHex = result.fingerprint.hash.toHex();
                    record.averageR = result.fingerprint.averageR;
                    record.averageG = result.fingerprint.averageG;
                    record.averageB = result.fingerprint.averageB;
                    records.append(record);
                }
                // The number of photos tried goes along with the records: if 3 photos of a batch
                // fail, the progress still moves on by the whole batch.
                return Decoded(std::move(records), int(batch.size()));
            },
            [this, run](Decoded decoded) {
                run->decoding = false;
                if (stale(*run)) {
                    run->finish(std::nullopt); // the batch in flight is dropped unsaved
                    return;
                }
                // Waits here until the save slot is free. The call that follows may start this
                // save and the next decode together.
                run->unsaved.append(std::move(decoded));
                fingerprintNextBatch(run);
            },
            [this, run](const QString &error) {
                run->decoding = false;
                failPossible(run, error);
            });
    }
    // Each batch is saved in one transaction.
    if (!run->saving && !run->unsaved.isEmpty() && !run->ended) {
        // Oldest batch first, and one save at a time.
        auto [records, tried] = run->unsaved.takeFirst();
        run->saving = true;
        DatabaseHelper *db = &m_state.db();
        m_state.runner().call<bool>(
            &m_receiver,
            [db, records] {
                // If one row fails, the transaction takes back the whole batch and the run ends
                // through failPossible; batches saved earlier stay and can be reused by a later
                // scan.
                db->transaction([&](SqlExecutor &txn) {
                    FingerprintStore store(txn);
                    for (const Record &record : records)
                        store.savePhotoFingerprint(record.filePath, record.fileSize, record.modifiedMilliseconds,
                                                   record.hashHex, record.averageR, record.averageG, record.averageB);
                });
                return true;
            },
            [this, run, records, tried](bool) {
                run->saving = false;
                // Records join the comparison list only after their save has succeeded.
                run->records.append(records);
                run->progress += tried;
                if (stale(*run)) {
                    run->finish(std::nullopt);
                    return;
                }
                m_state.counts.duplicateScanDone = run->progress;
                m_state.rebuild(PhotoRegion::Progress);
                fingerprintNextBatch(run);
            },
            [this, run](const QString &error) {
                run->saving = false;
                failPossible(run, error);
            });
    }
    // Each condition is needed: a decode or save still running, a batch waiting or photos not yet
    // taken would all leave fingerprints out of the comparison.
    if (!run->ended && !run->comparing && !run->decoding && !run->saving && run->unsaved.isEmpty()
        && run->nextBatch >= run->pending.size()) {
        run->comparing = true;
        compareFingerprints(run);
    }
}

// What the comparison hands the page: the pairs offered, those shown, the statistics and
// the count the finder answers. Made on the worker.
struct PhotoDuplicateTools::PossibleOutcome {
    // All pairs that were not rejected; shown is the part of them that passes the option for
    // visually identical photos.
    QList<PossibleDuplicatePair> pairs;
    QList<PossibleDuplicatePair> shown;
    PossibleDuplicateStats stats;
    // Shared with the review's callback, so decisions made one after another add to the same set.
    std::shared_ptr<QSet<QString>> rejected;
    int result = 0;
};

PhotoDuplicateTools::PossibleOutcome PhotoDuplicateTools::comparePossible(DatabaseHelper &db, QList<Record> records,
                                                                          const QList<CofraPhoto> &scanned,
                                                                          const SqlRows &photoSources,
                                                                          const PossibleOptions &options)
{
    // One object for the whole step, so its cache also serves the repeated lookups in the
    // statistics.
    photo_duplicate_keys::SourceLabels labels(photoSources);
    // The deep pass selects its two sides by this label, so it must be filled in before that pass
    // runs. The records came by value, which leaves the run's own list unlabelled.
    for (Record &record : records)
        record.sourceLabel = labels.labelFor(record.filePath);
    const QList<Pair> first = photo_duplicate_comparison::compareFingerprintRecords(records);
    const QList<Pair> deep = photo_duplicate_comparison::compareLocalFolderToOneDriveDeep(records);
    const QList<Pair> merged = photo_duplicate_comparison::mergePasses(
        first, deep, [](const QString &a, const QString &b) {
            // pairKey alone would still give a text for a blank path; the empty string returned
            // here is what makes mergePasses skip the pair.
            if (photo_duplicate_keys::photoKey(a).isEmpty() || photo_duplicate_keys::photoKey(b).isEmpty())
                return QString();
            return photo_duplicate_keys::pairKey(a, b);
        });

    PossibleOutcome outcome;
    outcome.rejected = std::make_shared<QSet<QString>>(photo_duplicate_keys::rejectedPairs(
        db.getSetting(QString::fromLatin1(catalog_edits::kDuplicateNotMatchesKey))));
    const QHash<QString, qint64> imported = PhotoMetadataStore(db).getPhotoMetadataImportVersions();
    // True only when the import version stored for the photo equals its modification time, so a
    // file changed since its metadata was read counts as unread.
    const auto metadataRead = [&imported](const CofraPhoto &photo) {
        const auto found = imported.constFind(photo.filePath);
        return found != imported.cend() && *found == photo.modifiedMilliseconds;
    };
    // Pointers into scanned, which stays unchanged for the whole function.
    QHash<QString, const CofraPhoto *> byPath;
    byPath.reserve(scanned.size());
    for (const CofraPhoto &photo : scanned)
        byPath.insert(photo.filePath, &photo);
    for (const Pair &record : merged) {
        const CofraPhoto *a = byPath.value(record.firstPath);
        const CofraPhoto *b = byPath.value(record.secondPath);
        // Drops pairs with a path outside the scan and those the user has rejected. The rejection
        // key ignores order and letter case, so it also holds when the two photos come up the
        // other way round.
        if (!a || !b || outcome.rejected->contains(photo_duplicate_keys::pairKey(a->filePath, b->filePath)))
            continue;
        outcome.pairs.append({*a, *b, record.similarity, metadataRead(*a) && metadataRead(*b)});
    }
    // The option asks for exactly 99, so byte-identical pairs with 100 are left out too. The first
    // pass gives 99 for equal hashes with a colour distance below 12 (100, clamped), the deep pass
    // for one below 24.
    for (const PossibleDuplicatePair &pair : std::as_const(outcome.pairs))
        if (!options.visuallyIdenticalOnly || pair.similarity == 99)
            outcome.shown.append(pair);

    // The statistics.
    PossibleDuplicateStats &stats = outcome.stats;
    stats.indexedCount = int(scanned.size());
    stats.fingerprintReadyCount = int(records.size());
    QHash<QString, QList<const CofraPhoto *>> byName;
    for (const CofraPhoto &photo : scanned) {
        ++stats.candidatesBySource[labels.labelFor(photo.filePath)];
        if (const QString name = photo.fileName.trimmed().toLower(); !name.isEmpty())
            byName[name].append(&photo);
    }
    // Counts pairs, not photos: for three photos of one name, two in source A and one in B, the
    // A-A pair is skipped and 2 are counted.
    for (const QList<const CofraPhoto *> &group : std::as_const(byName))
        for (qsizetype a = 0; a < group.size(); ++a)
            for (qsizetype b = a + 1; b < group.size(); ++b) {
                if (shortLabel(labels.labelFor(group[a]->filePath)) == shortLabel(labels.labelFor(group[b]->filePath)))
                    continue;
                ++stats.crossSourceSameNameCount;
                if (group[a]->fileSize == group[b]->fileSize)
                    ++stats.crossSourceSameNameSameSizeCount;
            }
    for (const PossibleDuplicatePair &pair : std::as_const(outcome.pairs)) {
        ++(pair.similarity == 100 ? stats.exactLookingCount : stats.similarCount);
        QStringList sides{shortLabel(labels.labelFor(pair.first.filePath)),
                          shortLabel(labels.labelFor(pair.second.filePath))};
        // Sorted so that "Local Folder ↔ OneDrive" is one entry, whichever side came first in the
        // pair.
        std::sort(sides.begin(), sides.end());
        ++stats.pairsBySourcePair[sides.join(QStringLiteral(" ↔ "))];
    }

    outcome.result = int(outcome.pairs.size());
    // With a set of paths, only pairs that touch it are counted, and a pair with both photos in
    // the set counts once. An empty set is treated like no set, so the result stays the full
    // number of pairs.
    if (options.countOnlyPaths && !options.countOnlyPaths->isEmpty()) {
        outcome.result = 0;
        for (const PossibleDuplicatePair &pair : std::as_const(outcome.pairs))
            outcome.result += options.countOnlyPaths->contains(pair.first.filePath)
                                      || options.countOnlyPaths->contains(pair.second.filePath)
                                  ? 1
                                  : 0;
    }
    return outcome;
}

void PhotoDuplicateTools::compareFingerprints(std::shared_ptr<PossibleRun> run)
{
    // Before comparing, stored fingerprints of photos outside this scan are deleted. As scanned
    // leaves out the trashed copies, theirs go as well.
    QStringList scannedPaths;
    for (const CofraPhoto &photo : std::as_const(run->scanned))
        scannedPaths.append(photo.filePath);
    DatabaseHelper *db = &m_state.db();
    m_state.runner().call<bool>(
        &m_receiver,
        [db, scannedPaths] {
            FingerprintStore(*db).deletePhotoFingerprintsNotIn(scannedPaths);
            return true;
        },
        [this, run](bool) {
            if (stale(*run)) {
                run->finish(std::nullopt);
                return;
            }
            // The comparison, the merge of its two passes and the pairs with their
            // statistics are made on the worker; the page takes the finished result.
            auto outcome = std::make_shared<PossibleOutcome>();
            DatabaseHelper *db = &m_state.db();
            const QList<Record> records = run->records;
            const QList<CofraPhoto> scanned = run->scanned;
            const SqlRows sources = m_state.library.photoSources;
            const PossibleOptions options = run->options;
            m_state.runner().run(
                &m_receiver,
                [outcome, db, records, scanned, sources, options] {
                    *outcome = comparePossible(*db, records, scanned, sources, options);
                },
                [this, run, outcome](std::exception_ptr error) {
                    if (error) {
                        failPossible(run, WorkRunner::errorText(error));
                        return;
                    }
                    if (stale(*run)) {
                        run->finish(std::nullopt);
                        return;
                    }
                    finishPossible(run, std::move(*outcome));
                });
        },
        [this, run](const QString &error) { failPossible(run, error); });
}

// Clears the running flag and fills the progress first, then stores the count, and only after that
// opens the review or answers the caller.
void PhotoDuplicateTools::finishPossible(std::shared_ptr<PossibleRun> run, PossibleOutcome outcome)
{
    m_state.counts.possibleDuplicateScanRunning = false;
    m_state.counts.duplicateScanDone = m_state.counts.duplicateScanTotal;
    m_state.rebuild();

    DatabaseHelper *db = &m_state.db();
    // The number of all pairs offered, read before parts of the outcome are moved out. This is
    // what gets stored and displayed, even when shown or result is smaller.
    const qint64 count = outcome.pairs.size();
    const QList<PossibleDuplicatePair> shown = std::move(outcome.shown);
    const PossibleDuplicateStats stats = std::move(outcome.stats);
    const std::shared_ptr<QSet<QString>> rejected = outcome.rejected;
    const int result = outcome.result;
    m_state.runner().call<bool>(
        &m_receiver,
        [db, count] {
            db->setSetting(QStringLiteral("photo_possible_duplicate_count"), QString::number(count));
            return true;
        },
        [this, run, shown, stats, rejected, count, result](bool) {
            if (m_state.isOpen()) {
                m_state.counts.possibleDuplicateCount = count;
                m_state.rebuild();
            }
            if (!run->options.showResults || !m_state.isOpen()) {
                // A count-only request gets its number even if the page has closed meanwhile; a
                // request for the review gets an empty optional, because nothing could be shown.
                run->finish(m_state.isOpen() || !run->options.showResults ? std::optional<int>(result) : std::nullopt);
                return;
            }
            PossibleDuplicateReview review;
            review.visuallyIdenticalOnly = run->options.visuallyIdenticalOnly;
            review.pairs = shown;
            review.stats = stats;
            review.catalogByPath = &m_state.catalog.catalogByPath;
            review.photoSources = m_state.library.photoSources;
            review.moveToTrash = [this](const CofraPhoto &photo, DuplicateDone done) {
                moveDuplicateToTrash(photo, std::move(done));
            };
            review.mergeKeep = [this](const CofraPhoto &keep, const CofraPhoto &remove, DuplicateDone done) {
                mergeDuplicateAndKeep(keep, remove, std::move(done));
            };
            review.notMatch = [this, rejected](const PossibleDuplicatePair &pair, std::function<void(bool)> done) {
                notAMatch(rejected, pair, std::move(done));
            };
            // The answer is the count from the comparison; copies trashed or rejected during the
            // review do not lower it.
            m_reviews->showPossibleDuplicates(review, [this, run, result](bool changed) {
                if (changed && m_state.isOpen()) {
                    refreshAfterDuplicateActions([run, result] { run->finish(result); });
                    return;
                }
                run->finish(result);
            });
        },
        [this, run](const QString &error) { failPossible(run, error); });
}

// A stale run changes no counts and shows no message, since another scan may own them by now, but
// its caller is still answered.
void PhotoDuplicateTools::failPossible(std::shared_ptr<PossibleRun> run, const QString &error)
{
    if (!stale(*run)) {
        m_state.counts.possibleDuplicateScanRunning = false;
        m_state.rebuild();
        emit m_state.message(QStringLiteral("Could not scan for duplicate photos: %1").arg(error));
    }
    run->finish(std::nullopt);
}

void PhotoDuplicateTools::cancelPossibleDuplicateScan()
{
    PhotoCountFields &counts = m_state.counts;
    if (!counts.possibleDuplicateScanRunning)
        return;
    // The run is not stopped directly: the new number makes it stale, and its next hand-off
    // answers the caller. A batch being decoded is then dropped, while a save already started
    // still finishes.
    ++counts.possibleDuplicateScanGeneration;
    counts.possibleDuplicateScanRunning = false;
    counts.duplicateScanDone = 0;
    counts.duplicateScanTotal = 0;
    m_state.rebuild();
    emit m_state.timedMessage(QStringLiteral("Photo analysis canceled. Completed fingerprints were saved."), 4000);
}

void PhotoDuplicateTools::notAMatch(std::shared_ptr<QSet<QString>> rejected, const PossibleDuplicatePair &pair,
                                    std::function<void(bool)> done)
{
    // Added to the set shared by the whole review, and the complete set is written each time, so a
    // later decision does not overwrite an earlier one.
    rejected->insert(photo_duplicate_keys::pairKey(pair.first.filePath, pair.second.filePath));
    QStringList keys(rejected->cbegin(), rejected->cend());
    // Set order is arbitrary; sorting makes the stored list the same for the same decisions.
    std::sort(keys.begin(), keys.end());
    DatabaseHelper *db = &m_state.db();
    m_state.runner().call<bool>(
        &m_receiver,
        [db, keys] {
            catalog_edits::saveDuplicateNotMatches(*db, keys);
            return true;
        },
        [done](bool) {
            if (done)
                done(true);
        },
        [this, done](const QString &error) {
            if (m_state.isOpen())
                emit m_state.message(QStringLiteral("Could not save Not a Match decision: %1").arg(error));
            if (done)
                done(false);
        });
}

// ---- Merge & Keep and the Duplicate Trash -------------------------------------------

void PhotoDuplicateTools::mergeDuplicateAndKeep(const CofraPhoto &keep, const CofraPhoto &remove, DuplicateDone done)
{
    const PhotoCatalogByPath &catalog = m_state.catalog.catalogByPath;
    // Looked up by the exact path, and copied into optionals because the worker must not read the
    // live catalog. A photo without a record becomes an empty optional, which the merge accepts.
    const auto keptRecord = catalog.constFind(keep.filePath);
    const auto removedRecord = catalog.constFind(remove.filePath);
    const std::optional<PhotoCatalogMetadata> kept = keptRecord == catalog.cend()
                                                         ? std::nullopt
                                                         : std::optional<PhotoCatalogMetadata>(*keptRecord);
    const std::optional<PhotoCatalogMetadata> removed = removedRecord == catalog.cend()
                                                            ? std::nullopt
                                                            : std::optional<PhotoCatalogMetadata>(*removedRecord);
    // Without a stored record the comparison runs against a blank one, so everything taken over
    // from the removed copy counts as changed.
    const PhotoCatalogMetadata current = kept ? *kept : PhotoCatalogMetadata(keep.filePath);
    const PhotoCatalogMetadata merged = photo_duplicate_merge::mergedDuplicateMetadata(keep.filePath, kept, removed);
    const QStringList fields = photo_duplicate_merge::changedFields(current, merged);
    DatabaseHelper *db = &m_state.db();
    m_state.runner().call<bool>(
        &m_receiver,
        [db, merged, fields, remove] {
            // The merged record is committed first; the copy moves after it.
            photo_duplicate_merge::saveMergedRecord(*db, merged, fields);
            // Reached only if the save did not throw. Should the move fail, its error goes to done
            // while the merged record stays committed.
            PhotoTrashMoves::movePhotoFileToDuplicateTrash(remove);
            return true;
        },
        [this, merged, done](bool) {
            if (m_state.isOpen()) {
                // Puts the saved record into the library model, so the page need not read the
                // catalog again. The removed photo stays in the model until the refresh after the
                // review.
                m_state.model().updateRecords({merged});
                m_state.clearFilteredPhotos();
            }
            if (done)
                done(std::nullopt);
        },
        [done](const QString &error) {
            if (done)
                done(error);
        });
}

// Moves the file and nothing else; done gets an empty optional on success and the error text
// otherwise. The library drops the photo later, in refreshAfterDuplicateActions.
void PhotoDuplicateTools::moveDuplicateToTrash(const CofraPhoto &photo, DuplicateDone done)
{
    m_state.runner().call<bool>(
        &m_receiver,
        [photo] {
            PhotoTrashMoves::movePhotoFileToDuplicateTrash(photo);
            return true;
        },
        [done](bool) {
            if (done)
                done(std::nullopt);
        },
        [done](const QString &error) {
            if (done)
                done(error);
        });
}

// Runs once after a review with changes, whichever scan opened it. It reads the Duplicate Trash
// instead of a list of the user's actions, so a move that failed does not remove its photo from
// the library.
void PhotoDuplicateTools::refreshAfterDuplicateActions(std::function<void()> done)
{
    m_state.runner().call<QSet<QString>>(
        &m_receiver,
        [] {
            QSet<QString> keys;
            for (const PhotoTrashEntry &entry : PhotoTrashStore(PhotoTrashStore::Kind::Duplicate).entries())
                if (!entry.originalPath.isEmpty())
                    keys.insert(photo_duplicate_keys::photoKey(entry.originalPath));
            return keys;
        },
        [this, done](QSet<QString> keys) {
            if (m_state.isOpen() && !keys.isEmpty()) {
                QStringList trashed;
                // Both sides are compared as photoKey, but the path collected is the library's own
                // spelling, which the model is given for the removal.
                for (const CofraPhoto &photo : std::as_const(m_state.library.indexedPhotos))
                    if (keys.contains(photo_duplicate_keys::photoKey(photo.filePath)))
                        trashed.append(photo.filePath);
                // Through the library model, so every screen that follows it lets go of them.
                if (!trashed.isEmpty()) {
                    m_state.model().updatePhotos({}, trashed);
                    m_state.clearFilteredPhotos();
                }
                m_state.rebuild();
            }
            if (m_state.isOpen()) {
                m_state.trash().refreshDuplicateTrashCountOnly();
                m_state.services().organizerCounts->loadOrganizerCounts();
            }
            // Called after success and failure alike, since the scan's own callback hangs on it.
            if (done)
                done();
        },
        [this, done](const QString &error) {
            if (m_state.isOpen())
                emit m_state.message(QStringLiteral("Could not scan for duplicate photos: %1").arg(error));
            if (done)
                done();
        });
}
