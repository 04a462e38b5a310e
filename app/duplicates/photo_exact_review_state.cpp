/*
 * Keeps the state behind a dialog that reviews groups of exact duplicate photos and moves the
 * extra copies to trash. Path helpers sort files by where they live, and the exact_keeper
 * functions weigh catalog records to pick the copy that stays. The dialog state pages through
 * cloud matches first and standalone groups after them, and tells its view about changes through
 * repaint. Cleanup runs either per card or over the whole selection. Both take one photo at a
 * time, with the callback of one move starting the next, so callbacks find groups by id and check
 * that the state still exists.
 */
#include "duplicates/photo_exact_review_state.h"

#include "core/async.h"
#include "core/file_moves.h"
#include "duplicates/photo_exact_duplicates.h"

#include <QFileInfo>

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <utility>

#include <algorithm>

namespace {

// Gives a form of the path for matching only: lower case, with backslashes, so that
// "G:/Photos/A.jpg" becomes "g:\photos\a.jpg". The search texts used against it must therefore be
// lower case with backslashes too.
QString folded(const QString &path)
{
    QString text = path.toLower();
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return text;
}

// The folder holding the file, in the path's own letter case; a drive or file-system
// root keeps its trailing separator.
QString parentFolder(const QString &path)
{
    // Both separators count, so a path that mixes them is cut at whichever comes last.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (slash < 0)
        return QStringLiteral(".");
    // "C:\a.jpg" gives "C:" here and "/a.jpg" gives an empty text. Taking one more character turns
    // these into "C:\" and "/", which name the roots themselves.
    QString parent = path.left(slash);
    if (parent.isEmpty() || parent.endsWith(QLatin1Char(':')))
        parent = path.left(slash + 1);
    return parent;
}

// Returns the last part of a folder path for display. Where no real name is left, the folder comes
// back as it was given: "C:\" is trimmed to "C:", which ends in a colon, so the result is "C:\".
QString folderName(const QString &folder)
{
    QString trimmed = folder;
    // The size test keeps a lone "/" from being trimmed to nothing.
    while (trimmed.size() > 1 && (trimmed.endsWith(QLatin1Char('/')) || trimmed.endsWith(QLatin1Char('\\'))))
        trimmed.chop(1);
    const qsizetype slash = std::max(trimmed.lastIndexOf(QLatin1Char('/')), trimmed.lastIndexOf(QLatin1Char('\\')));
    const QString name = trimmed.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name.endsWith(QLatin1Char(':')))
        return folder;
    return name;
}

// Looks the path up exactly as spelled, without folding. The pointer leads into the catalog
// itself, so it holds only while the catalog lives and is not changed; null means there is no
// record.
const PhotoCatalogMetadata *recordOf(const PhotoCatalogByPath &catalog, const QString &path)
{
    const auto found = catalog.constFind(path);
    return found == catalog.constEnd() ? nullptr : &found.value();
}

// Text made of white space alone counts as empty, so it earns no points in the scores below.
bool filled(const QString &text)
{
    return !text.trimmed().isEmpty();
}

} // namespace

namespace duplicate_source_location {

// Asks the disk on each call. A folder of that name does not count, and neither does an empty
// path.
bool exists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// The first match wins, so the order of the tests matters: a file in "C:\OneDrive\Google Drive
// Imports" is reported as a downloaded copy, not as a synced one.
QString kind(const QString &path)
{
    const QString text = folded(path);
    if (text.contains(QLatin1String("google drive imports")))
        return QStringLiteral("Downloaded Google Drive copy");
    if (text.contains(QLatin1String("google photos imports")))
        return QStringLiteral("Downloaded Google Photos copy");
    // The separators on both sides demand a whole folder name, so a file called "onedrive.jpg"
    // does not match.
    if (text.contains(QLatin1String("\\onedrive\\")))
        return QStringLiteral("OneDrive synced folder");
    if (text.contains(QLatin1String("\\iclouddrive\\")))
        return QStringLiteral("iCloud synced folder");
    if (text.startsWith(QLatin1String("g:\\")))
        return QStringLiteral("Google Drive mapped folder");
    return QStringLiteral("Local / external folder");
}

// Tests the places in the same order as kind, and the two must stay in step for a photo's labels
// to agree. A file in none of these places is named after its own folder.
QString name(const QString &path)
{
    const QString text = folded(path);
    if (text.contains(QLatin1String("google drive imports")))
        return QStringLiteral("Google Drive Import");
    if (text.contains(QLatin1String("google photos imports")))
        return QStringLiteral("Google Photos Import");
    if (text.contains(QLatin1String("\\onedrive\\")))
        return QStringLiteral("OneDrive Pictures");
    if (text.contains(QLatin1String("\\iclouddrive\\")))
        return QStringLiteral("iCloud Drive");
    if (text.startsWith(QLatin1String("g:\\")))
        return QStringLiteral("Google Drive (G:)");
    return folderName(parentFolder(path));
}

QString parent(const QString &path)
{
    return parentFolder(path);
}

// The returned texts also serve as keys: recommendation and cardWarns compare them letter for
// letter, so a change of wording here has to be made there as well.
QString sourceClass(const QString &path)
{
    const QString text = folded(path);
    if (text.contains(QLatin1String("google drive imports")))
        return QStringLiteral("GOOGLE DRIVE IMPORT");
    if (text.contains(QLatin1String("google photos imports")))
        return QStringLiteral("GOOGLE PHOTOS IMPORT");
    if (text.contains(QLatin1String("\\onedrive\\")) || text.contains(QLatin1String("\\iclouddrive\\"))
        || text.startsWith(QLatin1String("g:\\")))
        return QStringLiteral("SYNCED / MAPPED CLOUD");
    return QStringLiteral("LOCAL / EXTERNAL");
}

// Unlike sourceClass, this does not test for import folders first, so an import folder inside
// OneDrive still counts as synced. It also accepts a folder named "Google Drive" on another drive.
// The bulk selection and the cleanup counts rely on this test.
bool isSyncedPath(const QString &path)
{
    const QString text = folded(path);
    return text.contains(QLatin1String("\\onedrive\\")) || text.contains(QLatin1String("\\iclouddrive\\"))
           || text.startsWith(QLatin1String("g:\\")) || text.contains(QLatin1String("\\google drive\\"));
}

} // namespace duplicate_source_location

namespace duplicates_workspace {

// No value and zero differ here: without a saved count the text asks for a scan, while a count of
// 0 reads "0 possible duplicates ready to review."
QString possibleSubtitle(std::optional<qint64> savedCount)
{
    if (!savedCount)
        return QStringLiteral("Scan the library for visually similar photos.");
    return QStringLiteral("%1 possible duplicate%2 ready to review.")
        .arg(*savedCount)
        .arg(*savedCount == 1 ? QString() : QStringLiteral("s"));
}

// The noun follows the count: 1 gives "1 duplicate copy", 2 gives "2 duplicate copies".
QString trashSubtitle(qint64 trashCount)
{
    if (trashCount == 0)
        return QStringLiteral("No duplicate copies are currently in trash.");
    return QStringLiteral("%1 duplicate %2 can be reviewed or restored.")
        .arg(trashCount)
        .arg(trashCount == 1 ? QStringLiteral("copy") : QStringLiteral("copies"));
}

} // namespace duplicates_workspace

namespace exact_keeper {

// Reads a date from the start of the text and ignores what follows, so "2019-7-4 12:30" gives 4
// July 2019. Text that starts otherwise, such as "summer 2019" or a bare year, gives no date.
std::optional<QDate> parseKeeperDate(const QString &text)
{
    // Static, so that the pattern is built once and shared by the many calls made while ranking
    // photos.
    static const QRegularExpression prefix(QStringLiteral("^(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})"));
    const QRegularExpressionMatch match = prefix.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const int year = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    const int day = match.captured(3).toInt();
    // Years before 1800 or after the current one are refused as implausible. The day is only
    // checked roughly here.
    if (year < 1800 || year > QDate::currentDate().year() || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    // Catches days that the month does not have: 2021-02-30 passes the range test above but is no
    // valid QDate.
    const QDate date(year, month, day);
    if (!date.isValid() || date.year() != year || date.month() != month || date.day() != day)
        return std::nullopt;
    return date;
}

// Grades how well a photo's date is supported: 3 for a confirmed catalog date, 2 for date-taken
// evidence, 1 for an unconfirmed catalog date, 0 for none. A date that cannot be parsed earns
// nothing, so a "confirmed" record with the date "unknown" drops to the later tests.
int dateEvidenceRank(const PhotoCatalogByPath &catalog, const QString &path)
{
    const PhotoCatalogMetadata *record = recordOf(catalog, path);
    if (!record)
        return 0;
    if (record->dateStatus.trimmed().toLower() == QLatin1String("confirmed")
        && parseKeeperDate(record->approximateDate))
        return 3;
    if (parseKeeperDate(record->dateTakenEvidence))
        return 2;
    if (parseKeeperDate(record->approximateDate))
        return 1;
    return 0;
}

// Returns the date on which dateEvidenceRank based its grade, so a value is present exactly when
// the rank is above 0. The two functions must change together, as bulkKeeper compares rank first
// and then this date.
std::optional<QDate> credibleDate(const PhotoCatalogByPath &catalog, const QString &path)
{
    const PhotoCatalogMetadata *record = recordOf(catalog, path);
    if (!record)
        return std::nullopt;
    // Below rank 3 the evidence goes before the catalog date: with evidence of 2015-05-01 and an
    // unconfirmed 2010-01-01, the result is 2015-05-01.
    if (dateEvidenceRank(catalog, path) != 3) {
        if (const auto taken = parseKeeperDate(record->dateTakenEvidence))
            return taken;
    }
    return parseKeeperDate(record->approximateDate);
}

// Weighs how much a record would be missed. Two people, three tags and a location give 10 + 6 + 4
// = 20. Dates are left out because bulkKeeper has compared them before it looks at this score.
int keeperMetadataScore(const PhotoCatalogByPath &catalog, const QString &path)
{
    const PhotoCatalogMetadata *record = recordOf(catalog, path);
    if (!record)
        return 0;
    return 5 * int(record->people.size()) + 2 * int(record->tags.size()) + (filled(record->description) ? 5 : 0)
           + (filled(record->location) ? 4 : 0) + (filled(record->notes) ? 3 : 0);
}

// Picks the copy to keep for the bulk actions, among the files that are on disk; with none there,
// it returns no value. The better date rank wins, then the earlier date, then the higher metadata
// score, then the smaller path.
std::optional<CofraPhoto> bulkKeeper(const PhotoCatalogByPath &catalog, const QList<CofraPhoto> &photos)
{
    // Holds the sort values of one photo, worked out once rather than at each comparison. The
    // pointer leads into the caller's list, which stays unchanged for the length of the call.
    struct Ranked {
        const CofraPhoto *photo;
        int rank;
        std::optional<QDate> date;
        int score;
    };
    QList<Ranked> ranked;
    for (const CofraPhoto &photo : photos) {
        if (duplicate_source_location::exists(photo.filePath))
            ranked.append({&photo, dateEvidenceRank(catalog, photo.filePath), credibleDate(catalog, photo.filePath),
                           keeperMetadataScore(catalog, photo.filePath)});
    }
    if (ranked.isEmpty())
        return std::nullopt;
    // Returns true if a is the better keeper, which is why the smallest element is the one taken
    // below.
    const auto before = [](const Ranked &a, const Ranked &b) {
        if (a.rank != b.rank)
            return a.rank > b.rank;
        // Within one rank the older date wins: 2004-06-01 goes before 2011-03-09, whatever their
        // metadata scores are.
        if (a.date && b.date && *a.date != *b.date)
            return *a.date < *b.date;
        if (a.date.has_value() != b.date.has_value())
            return a.date.has_value();
        if (a.score != b.score)
            return a.score > b.score;
        // The path settles full ties, so the choice does not depend on the order of the list, and
        // repeated calls agree on the same keeper.
        return a.photo->filePath < b.photo->filePath;
    };
    return *std::min_element(ranked.cbegin(), ranked.cend(), before)->photo;
}

// Scores a photo for the single-card view. It adds 4 points for a filled catalog date to the
// weights of keeperMetadataScore, as recommendedKeeper does not compare dates separately. The date
// need not be parseable to earn them.
int cardScore(const PhotoCatalogByPath &catalog, const QString &path)
{
    const PhotoCatalogMetadata *record = recordOf(catalog, path);
    if (!record)
        return 0;
    return 5 * int(record->people.size()) + 2 * int(record->tags.size()) + (filled(record->description) ? 5 : 0)
           + (filled(record->location) ? 4 : 0) + (filled(record->approximateDate) ? 4 : 0)
           + (filled(record->notes) ? 3 : 0);
}

// Suggests the keeper on a card by the highest cardScore, with ties going to the smaller path. It
// does not look at the disk, so cleanupCard has to check that the file is there. An empty list
// gives no value.
std::optional<CofraPhoto> recommendedKeeper(const PhotoCatalogByPath &catalog, const QList<CofraPhoto> &photos)
{
    const CofraPhoto *best = nullptr;
    int bestScore = 0;
    for (const CofraPhoto &photo : photos) {
        const int score = cardScore(catalog, photo.filePath);
        // The first photo is taken whatever its score, so a group in which nothing is catalogued
        // still gets a keeper.
        if (!best || score > bestScore || (score == bestScore && photo.filePath < best->filePath)) {
            best = &photo;
            bestScore = score;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

// Explains one photo in relation to its group. Where the file came from decides first, then the
// oldest catalog date, then the card score. The advice is text for display; the keeper itself is
// chosen by the other functions here.
QString recommendation(const PhotoCatalogByPath &catalog, const QList<CofraPhoto> &photos, const CofraPhoto &photo)
{
    const QString source = duplicate_source_location::sourceClass(photo.filePath);
    if (source == QLatin1String("GOOGLE DRIVE IMPORT"))
        return QStringLiteral("Downloaded Google Drive copy • cleanup candidate if another verified copy is retained");
    if (source == QLatin1String("GOOGLE PHOTOS IMPORT"))
        return QStringLiteral("Downloaded Google Photos copy • keep if needed offline, otherwise review");
    const CofraPhoto *oldest = nullptr;
    QDate oldestDate;
    for (const CofraPhoto &candidate : photos) {
        const PhotoCatalogMetadata *record = recordOf(catalog, candidate.filePath);
        const auto date = record ? parseKeeperDate(record->approximateDate) : std::nullopt;
        // The strict comparison leaves the first listed photo in place when two share the oldest
        // date, so at most one path gets that label.
        if (date && (!oldest || *date < oldestDate)) {
            oldest = &candidate;
            oldestDate = *date;
        }
    }
    if (oldest && oldest->filePath == photo.filePath)
        return QStringLiteral("Suggested keeper • oldest catalog date");
    const int score = cardScore(catalog, photo.filePath);
    if (score <= 0)
        return QStringLiteral("Review • exact duplicate");
    // Finds the top score and how many photos share it. Scores of 4, 9 and 9 end with 9 held
    // twice, so neither is suggested; 4 and 9 end with 9 held once.
    int highest = 0;
    int holders = 0;
    for (const CofraPhoto &candidate : photos) {
        const int other = cardScore(catalog, candidate.filePath);
        if (other > highest) {
            highest = other;
            holders = 1;
        } else if (other == highest) {
            ++holders;
        }
    }
    if (score == highest && holders == 1)
        return QStringLiteral("Suggested keeper • more catalog information");
    return QStringLiteral("Review • exact duplicate");
}

} // namespace exact_keeper

namespace {

// Gives catalog() something to refer to when no catalog is set. It is static because a reference
// to a local object would dangle after the return.
const PhotoCatalogByPath &emptyCatalog()
{
    static const PhotoCatalogByPath empty;
    return empty;
}

// Compares two files through async::run and reports the outcome to done. The paths are captured by
// value because the work may outlast the caller's strings.
void sameBytesOnWorker(QObject *receiver, const QString &keeper, const QString &copy, std::function<void(bool)> done)
{
    async::run(
        receiver,
        [keeper, copy] {
            // A comparison that throws counts as "not the same", so a file that cannot be read is
            // skipped by the run rather than moved. The failure callback below gives the same
            // answer.
            try {
                return file_moves::sameBytes(keeper, copy);
            } catch (...) {
                return false;
            }
        },
        [done](bool same) { done(same); }, [done](const std::exception_ptr &) { done(false); });
}

} // namespace

// Numbers the groups from 0 in the order they arrive. A group keeps its id when others are
// removed, which lets chosen keepers, busy cards and pending callbacks refer to it, as neither a
// list position nor a pointer would stay valid.
ExactDuplicatesDialogState::ExactDuplicatesDialogState(const ExactDuplicateReview &review, ExactReviewPrompts &prompts)
    : m_review(review), m_prompts(prompts)
{
    int id = 0;
    for (const QList<CofraPhoto> &photos : review.groups)
        m_groups.append({id++, photos});
    // The run reaches the byte comparison through this member instead of calling the helper
    // directly.
    m_sameBytes = [this](const QString &keeper, const QString &copy, std::function<void(bool)> done) {
        sameBytesOnWorker(this, keeper, copy, std::move(done));
    };
}

// A null catalog pointer is allowed and acts as an empty catalog: scores are then 0 and no dates
// are found.
const PhotoCatalogByPath &ExactDuplicatesDialogState::catalog() const
{
    return m_review.catalogByPath ? *m_review.catalogByPath : emptyCatalog();
}

// Lists the groups that get a page of their own. A group needs two files on disk, so one with
// three photos of which a single file remains is left out.
QList<ExactDuplicatesDialogState::Group> ExactDuplicatesDialogState::fullStandaloneGroups() const
{
    const QSet<QString> covered = cloudCoveredIndexedPaths();
    QList<Group> result;
    for (const Group &group : m_groups) {
        const QList<CofraPhoto> present = existing(group.photos);
        if (present.size() < 2)
            continue;
        // One photo covered by a cloud match removes the whole group from this list, which keeps
        // the same copies from being offered twice.
        if (!covered.isEmpty() && std::any_of(present.cbegin(), present.cend(), [&](const CofraPhoto &photo) {
                return covered.contains(photo_duplicate_keys::photoKey(photo.filePath));
            }))
            continue;
        // Adds the group with its missing photos still in it; exactCleanupBreakdown needs them for
        // its "missing" count.
        result.append(group);
    }
    return result;
}

// Gives the same groups with the missing files taken out, as the pages show them. Inside a
// PresenceScope the list is worked out once and then reused, because a single repaint asks for it
// several times through pageCount and shownGroup.
QList<ExactDuplicatesDialogState::Group> ExactDuplicatesDialogState::standaloneIndexedGroups() const
{
    if (m_presence && m_presence->shownGroups)
        return *m_presence->shownGroups;
    QList<Group> result;
    for (const Group &group : fullStandaloneGroups())
        result.append({group.id, existing(group.photos)});
    if (m_presence)
        m_presence->shownGroups = result;
    return result;
}

// While a scope lives, answers about which files exist are remembered, so one operation sees a
// single consistent picture and asks the disk less. Only the outermost scope sets up and clears
// that memory; nested ones share it.
ExactDuplicatesDialogState::PresenceScope::PresenceScope(const ExactDuplicatesDialogState &state)
    : m_state(state), m_outermost(!state.m_presence)
{
    if (!m_outermost)
        return;
    // Takes over answers left by the previous operation, if there are some. The exchange empties
    // the slot, so they serve one further scope and no more.
    if (m_state.m_presenceForRepaint)
        m_state.m_presence = std::exchange(m_state.m_presenceForRepaint, std::nullopt);
    else
        m_state.m_presence.emplace();
}

ExactDuplicatesDialogState::PresenceScope::~PresenceScope()
{
    if (!m_outermost)
        return;
    // After handOverToRepaint, the answers are kept for the next outermost scope, which covers a
    // repaint that comes after this scope has ended.
    if (m_handOver)
        m_state.m_presenceForRepaint = std::move(m_state.m_presence);
    // Moving from an optional leaves it engaged, so without this reset the next scope would take
    // itself for a nested one.
    m_state.m_presence.reset();
}

// Without a scope this asks the disk directly. Within one, the first answer for a path is kept,
// even if the file disappears meanwhile; code about to move files therefore calls
// duplicate_source_location::exists instead.
bool ExactDuplicatesDialogState::present(const QString &path) const
{
    if (!m_presence)
        return duplicate_source_location::exists(path);
    const auto known = m_presence->files.constFind(path);
    if (known != m_presence->files.constEnd())
        return *known;
    const bool exists = duplicate_source_location::exists(path);
    m_presence->files.insert(path, exists);
    return exists;
}

QList<CofraPhoto> ExactDuplicatesDialogState::existing(const QList<CofraPhoto> &photos) const
{
    QList<CofraPhoto> result;
    for (const CofraPhoto &photo : photos) {
        if (present(photo.filePath))
            result.append(photo);
    }
    return result;
}

// Cloud matches and standalone groups share one run of page numbers, the matches coming first.
// shownGroup depends on that order.
int ExactDuplicatesDialogState::pageCount() const
{
    return int(visibleCloudMatches().size() + standaloneIndexedGroups().size());
}

// Fits the stored index to the pages there are now, without changing it: an index of 5 with 3
// pages gives 2. With no pages the result is -1, which callers must allow for.
int ExactDuplicatesDialogState::shownIndex() const
{
    const int total = pageCount();
    if (total == 0)
        return -1;
    return std::clamp(m_groupIndex, 0, total - 1);
}

// Turns the page number into a standalone group: with 2 cloud matches, page index 3 is group 1 of
// the list. No value means that a cloud match is shown or that there is nothing to show; the index
// -1 also ends up there.
std::optional<ExactDuplicatesDialogState::Group> ExactDuplicatesDialogState::shownGroup() const
{
    const int shown = shownIndex();
    const int matches = int(visibleCloudMatches().size());
    if (shown < matches)
        return std::nullopt;
    return standaloneIndexedGroups().value(shown - matches);
}

QString ExactDuplicatesDialogState::positionText() const
{
    const int total = pageCount();
    if (total == 0)
        return QStringLiteral("0 groups");
    return QStringLiteral("%1 of %2 groups").arg(shownIndex() + 1).arg(total);
}

QString ExactDuplicatesDialogState::selectedText() const
{
    return QStringLiteral("%1 selected").arg(m_selectedPaths.size());
}

QString ExactDuplicatesDialogState::deleteLabel() const
{
    return m_moving ? QStringLiteral("Moving…") : QStringLiteral("Delete Selected (%1)").arg(m_selectedPaths.size());
}

bool ExactDuplicatesDialogState::canGoNext() const
{
    const int shown = shownIndex();
    return shown >= 0 && shown + 1 < pageCount();
}

// Steps back from the page that is shown, not from the stored index, which may lie past the end
// after groups have gone. The scope lets the check, the step and the repaint work from the same
// page list.
void ExactDuplicatesDialogState::previous()
{
    PresenceScope presence(*this);
    if (!canGoPrevious())
        return;
    m_groupIndex = shownIndex() - 1;
    presence.handOverToRepaint();
    emit repaint();
}

void ExactDuplicatesDialogState::next()
{
    PresenceScope presence(*this);
    if (!canGoNext())
        return;
    m_groupIndex = shownIndex() + 1;
    presence.handOverToRepaint();
    emit repaint();
}

// Stores the fitted index after photos have been removed. Having no pages is stored as 0, not -1,
// so the index stays usable if pages appear again.
void ExactDuplicatesDialogState::clampIndex()
{
    const int shown = std::max(shownIndex(), 0);
    if (shown != m_groupIndex)
        m_groupIndex = shown;
}

// Clears the selection because it was made under the old setting. The flag is read while a
// selection is built, so synced copies picked earlier would otherwise stay selected after the
// option is turned off.
void ExactDuplicatesDialogState::setIncludeSyncedFolders(bool include)
{
    m_includeSyncedFolders = include;
    m_selectedPaths.clear();
    emit repaint();
}

void ExactDuplicatesDialogState::clearSelection()
{
    m_selectedPaths.clear();
    emit repaint();
}

// The pointer leads into m_groups and is good only until that list changes. Callbacks must look
// the group up again and expect null, as it may have been dropped in the meantime.
ExactDuplicatesDialogState::Group *ExactDuplicatesDialogState::groupById(int id)
{
    for (Group &group : m_groups) {
        if (group.id == id)
            return &group;
    }
    return nullptr;
}

// Takes a moved photo out of its group, and drops the group once fewer than two photos are left:
// three become two and it stays, two become one and it goes. The reference passed in must not be
// used afterwards.
void ExactDuplicatesDialogState::dropPath(Group &group, const QString &path)
{
    // Copied first, because removeIf shifts the elements of m_groups while the lambda runs, and
    // group refers to one of them.
    const int id = group.id;
    if (m_presence) // a file moved while a scope lives: the groups are worked out again
        m_presence.emplace();
    // Answers waiting for a repaint were gathered before the move and would still report the file
    // as present.
    m_presenceForRepaint.reset();
    group.photos.removeIf([&](const CofraPhoto &photo) { return photo.filePath == path; });
    if (group.photos.size() < 2)
        m_groups.removeIf([id](const Group &candidate) { return candidate.id == id; });
}

// Moves one photo to trash and updates the groups when the callback reports success, which is an
// empty error. done is called in either case, even if this state has been destroyed, so it needs
// its own check before touching the state.
void ExactDuplicatesDialogState::remove(int groupId, const CofraPhoto &photo, DuplicateDone done)
{
    QPointer<ExactDuplicatesDialogState> self(this);
    m_review.moveToTrash(photo, [self, groupId, photo, done](std::optional<QString> error) {
        if (!error && self) {
            self->m_changed = true;
            // The photo has to leave its group before clampIndex runs, since the index is fitted
            // to the number of pages that remain.
            if (Group *group = self->groupById(groupId))
                self->dropPath(*group, photo.filePath);
            self->clampIndex();
            emit self->repaint();
        }
        if (done)
            done(error);
    });
}

// Ignored while the card is being cleaned up, as the list of extras was fixed from the earlier
// keeper and a new choice could name a file about to be moved.
void ExactDuplicatesDialogState::chooseKeeper(int groupId, const QString &path)
{
    if (m_busyCards.contains(groupId))
        return;
    m_chosenKeepers.insert(groupId, path);
    emit repaint();
}

// The user's choice goes before the recommendation. The path must still belong to the shown group;
// if a chosen photo has left it, the result is no keeper, with no return to the recommendation.
std::optional<QString> ExactDuplicatesDialogState::keeperPath(const Group &shown) const
{
    const auto chosen = m_chosenKeepers.constFind(shown.id);
    QString path;
    if (chosen != m_chosenKeepers.constEnd()) {
        path = chosen.value();
    } else if (const auto recommended = exact_keeper::recommendedKeeper(catalog(), shown.photos)) {
        path = recommended->filePath;
    }
    const qsizetype holders = std::count_if(shown.photos.cbegin(), shown.photos.cend(), [&](const CofraPhoto &photo) {
        return !path.isEmpty() && photo.filePath == path;
    });
    if (holders == 0)
        return std::nullopt;
    return path;
}

// One copy stays, so a card with 4 photos speaks of 3 duplicates.
QString ExactDuplicatesDialogState::cardFooter(const Group &shown) const
{
    if (!keeperPath(shown))
        return QStringLiteral("No keeper available");
    return QStringLiteral("Keeping 1 copy • %1 duplicates to review").arg(shown.photos.size() - 1);
}

// Tells whether the confirmation needs the cloud warning. sourceClass reports an import folder
// inside OneDrive as an import, so the second test looks for the OneDrive folder itself.
bool ExactDuplicatesDialogState::cardWarns(const QList<CofraPhoto> &extras)
{
    return std::any_of(extras.cbegin(), extras.cend(), [](const CofraPhoto &photo) {
        return duplicate_source_location::sourceClass(photo.filePath) == QLatin1String("SYNCED / MAPPED CLOUD")
               || folded(photo.filePath).contains(QLatin1String("\\onedrive\\"));
    });
}

QString ExactDuplicatesDialogState::cardConfirmationText(const CofraPhoto &keeper,
                                                         const QList<CofraPhoto> &extras) const
{
    QStringList lines;
    lines << QStringLiteral("Keep this photo:") << keeper.filePath
          << QStringLiteral("Move %1 extra copies to Duplicate Trash:").arg(extras.size());
    for (const CofraPhoto &extra : extras)
        lines << QStringLiteral("• %1: %2").arg(duplicate_source_location::sourceClass(extra.filePath), extra.filePath);
    lines << QStringLiteral("Metadata is not merged by this action. Review any catalog information before proceeding.");
    if (cardWarns(extras))
        lines << QStringLiteral(
            "WARNING: Moving a synced/mapped cloud file may propagate its removal to the cloud and other devices.");
    return lines.join(QLatin1Char('\n'));
}

// Asks for confirmation and then removes the shown copies other than the keeper. Nothing is moved
// and the card is not marked busy until the user agrees.
void ExactDuplicatesDialogState::cleanupCard(const Group &shown)
{
    if (m_busyCards.contains(shown.id))
        return;
    const auto keeper = keeperPath(shown);
    if (!keeper)
        return;
    // The keeper must be listed exactly once; with a path that appears twice, what would be kept
    // and what removed is no longer clear.
    const qsizetype holders = std::count_if(shown.photos.cbegin(), shown.photos.cend(),
                                            [&](const CofraPhoto &photo) { return photo.filePath == *keeper; });
    if (holders != 1)
        return;
    // Asks the disk directly instead of a remembered answer, because the other copies are about to
    // go and this file is the one that has to remain.
    if (!duplicate_source_location::exists(*keeper)) {
        emit message(QStringLiteral("Selected keeper no longer exists. Refresh duplicate review."),
                     MessageMilliseconds);
        return;
    }
    CofraPhoto keeperPhoto;
    QList<CofraPhoto> extras;
    for (const CofraPhoto &photo : shown.photos) {
        if (photo.filePath == *keeper)
            keeperPhoto = photo;
        else if (duplicate_source_location::exists(photo.filePath))
            extras.append(photo);
    }
    if (extras.isEmpty())
        return;
    // The callback gets the id and its own list of extras, since the group passed in may be gone
    // by the time the user answers.
    const int groupId = shown.id;
    QPointer<ExactDuplicatesDialogState> self(this);
    m_prompts.confirm(QStringLiteral("Confirm exact duplicate cleanup"), cardConfirmationText(keeperPhoto, extras),
                      QStringLiteral("Confirm Cleanup"), [self, groupId, extras](bool confirmed) {
                          if (!confirmed || !self)
                              return;
                          self->m_busyCards.insert(groupId);
                          emit self->repaint();
                          self->removeCardExtras(groupId, extras, 0);
                      });
}

// Handles the extra at one position and calls itself for the next from the callback. With two
// extras it runs for 0 and 1, and the call with 2 ends the work and frees the card.
void ExactDuplicatesDialogState::removeCardExtras(int groupId, QList<CofraPhoto> extras, int at)
{
    if (at >= extras.size()) {
        m_busyCards.remove(groupId);
        emit repaint();
        return;
    }
    QPointer<ExactDuplicatesDialogState> self(this);
    const CofraPhoto photo = extras.at(at);
    remove(groupId, photo, [self, groupId, extras, at, photo](std::optional<QString> error) {
        if (!self)
            return;
        // The first error ends the cleanup. Extras already moved stay in trash, and the card is
        // freed so that the user can try again.
        if (error) {
            self->m_busyCards.remove(groupId);
            emit self->repaint();
            // Both values go into a single arg call, so a file name that contains "%2" is not
            // mistaken for a place marker.
            emit self->message(QStringLiteral("Could not move %1: %2").arg(photo.fileName, *error),
                               MessageMilliseconds);
            return;
        }
        self->removeCardExtras(groupId, extras, at + 1);
    });
}

// Replaces the selection with the extra copies of each listed group. The keeper comes from
// bulkKeeper, so keepers chosen on single cards play no part here. A group without a keeper adds
// nothing.
void ExactDuplicatesDialogState::selectAllRecommendedExact()
{
    QSet<QString> selection;
    for (const Group &group : fullStandaloneGroups()) {
        const auto keeper = exact_keeper::bulkKeeper(catalog(), group.photos);
        if (!keeper)
            continue;
        for (const CofraPhoto &photo : group.photos) {
            if (photo.filePath == keeper->filePath || !duplicate_source_location::exists(photo.filePath))
                continue;
            // Only the extras are held back by this setting; a synced copy can still be the
            // keeper.
            if (!m_includeSyncedFolders && duplicate_source_location::isSyncedPath(photo.filePath))
                continue;
            selection.insert(photo.filePath);
        }
    }
    for (const DriveCloudDuplicate &match : visibleCloudMatches()) {
        const QList<CofraPhoto> copies = localCopies(match, true);
        const auto keeper = exact_keeper::bulkKeeper(catalog(), copies);
        if (!keeper)
            continue;
        for (const CofraPhoto &photo : copies) {
            if (photo.filePath == keeper->filePath)
                continue;
            if (!m_includeSyncedFolders && duplicate_source_location::isSyncedPath(photo.filePath))
                continue;
            selection.insert(photo.filePath);
        }
    }
    m_selectedPaths = selection;
    emit repaint();
}

// Counts what a bulk cleanup would meet, whatever is selected. With a keeper, a missing file, a
// synced copy and a local copy, a group adds 4 to copies and 1 each to missing and protected;
// recommended gets 1, or 2 when synced folders are included.
QMap<QString, int> ExactDuplicatesDialogState::exactCleanupBreakdown() const
{
    QMap<QString, int> counts;
    // Seeds the keys with zero, so that a reader of the map finds them even when nothing was
    // counted.
    for (const char *key : {"groups", "copies", "recommended", "protected", "missing", "noKeeper"})
        counts.insert(QString::fromLatin1(key), 0);
    QList<QList<CofraPhoto>> lists;
    for (const Group &group : fullStandaloneGroups())
        lists.append(group.photos);
    for (const DriveCloudDuplicate &match : visibleCloudMatches())
        lists.append(localCopies(match, false));
    for (const QList<CofraPhoto> &photos : lists) {
        if (photos.size() < 2)
            continue;
        counts[QStringLiteral("groups")] += 1;
        counts[QStringLiteral("copies")] += int(photos.size());
        const auto keeper = exact_keeper::bulkKeeper(catalog(), photos);
        if (!keeper) {
            // With no keeper, one copy is taken as the one to stay and the others are counted: a
            // group of 4 adds 3.
            counts[QStringLiteral("noKeeper")] += int(photos.size()) - 1;
            continue;
        }
        for (const CofraPhoto &photo : photos) {
            if (photo.filePath == keeper->filePath)
                continue;
            if (!duplicate_source_location::exists(photo.filePath)) {
                counts[QStringLiteral("missing")] += 1;
            } else if (duplicate_source_location::isSyncedPath(photo.filePath)) {
                // Synced copies are counted here with or without the option, so protected and
                // recommended can overlap and must not be added up.
                counts[QStringLiteral("protected")] += 1;
                if (m_includeSyncedFolders)
                    counts[QStringLiteral("recommended")] += 1;
            } else {
                counts[QStringLiteral("recommended")] += 1;
            }
        }
    }
    return counts;
}

// Progress of one bulk cleanup, shared by its chain of callbacks through a shared pointer. at is
// the next position to take. A photo that has been taken adds to exactly one of the counters, and
// endRun relies on this for its remainder.
struct ExactDuplicatesDialogState::Run {
    QList<CofraPhoto> list;
    int at = 0;
    int moved = 0;
    int missing = 0;
    int noKeeper = 0;
    int groupGone = 0;
    int changed = 0;
    int failed = 0;
    std::optional<QString> firstError;
};

// Collects the selected photos, refuses if a group would lose its last copy, and starts the run
// after confirmation. Selected paths that are in no current group or match are ignored.
void ExactDuplicatesDialogState::moveAllSelectedExact()
{
    if (m_moving || m_selectedPaths.isEmpty())
        return;
    const QList<Group> standalone = fullStandaloneGroups();
    auto run = std::make_shared<Run>();
    // Keeps a path that occurs in more than one list from being queued twice.
    QSet<QString> listed;
    for (const Group &group : standalone) {
        for (const CofraPhoto &photo : group.photos) {
            if (m_selectedPaths.contains(photo.filePath) && !listed.contains(photo.filePath)) {
                listed.insert(photo.filePath);
                run->list.append(photo);
            }
        }
    }
    const QList<DriveCloudDuplicate> matches = visibleCloudMatches();
    for (const DriveCloudDuplicate &match : matches) {
        for (const CofraPhoto &photo : localCopies(match, false)) {
            if (m_selectedPaths.contains(photo.filePath) && !listed.contains(photo.filePath)) {
                listed.insert(photo.filePath);
                run->list.append(photo);
            }
        }
    }
    if (run->list.isEmpty())
        return;
    for (const DriveCloudDuplicate &match : matches) {
        const QList<CofraPhoto> present = localCopies(match, true);
        // The empty test is needed because all_of is true for an empty list, and a match with no
        // copies present would otherwise block the whole run.
        if (!present.isEmpty() && std::all_of(present.cbegin(), present.cend(), [&](const CofraPhoto &photo) {
                return m_selectedPaths.contains(photo.filePath);
            })) {
            emit message(QStringLiteral("Keep at least one indexed photo in each duplicate group."),
                         MessageMilliseconds);
            return;
        }
    }
    // The same rule for standalone groups, counting the files on disk: a missing unselected photo
    // cannot serve as the copy that stays.
    for (const Group &group : standalone) {
        const QList<CofraPhoto> present = existing(group.photos);
        if (!present.isEmpty() && std::all_of(present.cbegin(), present.cend(), [&](const CofraPhoto &photo) {
                return m_selectedPaths.contains(photo.filePath);
            })) {
            emit message(QStringLiteral("Keep at least one photo unselected in each exact duplicate group."),
                         MessageMilliseconds);
            return;
        }
    }
    const QMap<QString, int> counts = exactCleanupBreakdown();
    // Counts the synced copies in this run, whereas the "protected" figure covers the groups as a
    // whole, selected or not.
    const qsizetype synced = std::count_if(run->list.cbegin(), run->list.cend(), [](const CofraPhoto &photo) {
        return duplicate_source_location::isSyncedPath(photo.filePath);
    });
    const QString text =
        QStringLiteral("Exact-match groups: %1").arg(counts.value(QStringLiteral("groups")))
        + QStringLiteral("\nIndexed photos in those groups: %1").arg(counts.value(QStringLiteral("copies")))
        + QStringLiteral("\nRecommended for automatic cleanup: %1").arg(counts.value(QStringLiteral("recommended")))
        + QStringLiteral("\nSelected for this run: %1").arg(run->list.size())
        + QStringLiteral("\nSynced-folder duplicates detected: %1").arg(counts.value(QStringLiteral("protected")))
        + QStringLiteral("\nMissing indexed files: %1").arg(counts.value(QStringLiteral("missing")))
        + QStringLiteral("\nGroups without a safe keeper (extras): %1").arg(counts.value(QStringLiteral("noKeeper")))
        + QStringLiteral(
            "\n\nOne copy is retained per exact-match group.\n\nSelected copies will be processed using the "
            "existing metadata merge and Duplicate Trash process. At least one indexed copy is retained "
            "per group. Direct-cloud originals are read-only and are never selected.\n\n")
        + QString::number(synced)
        + QStringLiteral(
            " selected copies are in locally synced folders.\n\nWARNING: Moving a synced copy may delete it from "
            "OneDrive, iCloud, Google Drive, and other synchronized devices. Duplicate Trash in this app does NOT "
            "guarantee restoration to the cloud. The retained keeper might not be cloud-backed.\n\nEach selected "
            "file will be checked byte-for-byte against its retained keeper immediately before moving. Changed or "
            "unreadable files will be skipped. Direct-cloud originals are not selected.");
    QPointer<ExactDuplicatesDialogState> self(this);
    m_prompts.confirm(QStringLiteral("Exact duplicate cleanup summary"), text,
                      QStringLiteral("Move Selected to Duplicate Trash"), [self, run](bool confirmed) {
                          // m_moving is tested again because a different run may have started
                          // while the question was open.
                          if (!confirmed || !self || self->m_moving)
                              return;
                          self->m_moving = true;
                          emit self->repaint();
                          self->runNext(run);
                      });
}

// Stops early during a run, because selecting anew would replace m_selectedPaths, which runNext
// reads to tell keepers from copies that are due to move.
void ExactDuplicatesDialogState::reviewRecommendedCleanup()
{
    if (m_moving)
        return;
    selectAllRecommendedExact();
    moveAllSelectedExact();
}

// Skips photos that cannot be handled, starts the work on the first that can, and returns. The
// callbacks of mergeRunCopy call it again for the next one. When the list is used up, the run
// ends.
void ExactDuplicatesDialogState::runNext(std::shared_ptr<Run> run)
{
    while (run->at < run->list.size()) {
        // The position moves on before anything else, so a photo is taken once whatever becomes of
        // it.
        const CofraPhoto photo = run->list.at(run->at++);
        if (!duplicate_source_location::exists(photo.filePath)) {
            ++run->missing;
            continue;
        }
        // Asked afresh for each photo, since moves made earlier in the run change what is left to
        // compare with.
        const QList<DriveCloudDuplicate> matches = visibleCloudMatches();
        const auto listing = std::find_if(matches.cbegin(), matches.cend(), [&](const DriveCloudDuplicate &match) {
            return match.localPaths.contains(photo.filePath);
        });
        if (listing != matches.cend()) {
            // A local copy of a Drive match: its keeper is another unselected copy.
            QList<CofraPhoto> candidates;
            for (const CofraPhoto &copy : localCopies(*listing, true)) {
                if (copy.filePath != photo.filePath && !m_selectedPaths.contains(copy.filePath))
                    candidates.append(copy);
            }
            if (candidates.isEmpty()) {
                ++run->noKeeper;
                continue;
            }
            // candidates.first() is evaluated even when bulkKeeper finds a keeper, so the test for
            // an empty list has to come before this line. It serves as keeper if the files vanish
            // between the two checks.
            const CofraPhoto kept = exact_keeper::bulkKeeper(catalog(), candidates).value_or(candidates.first());
            mergeRunCopy(run, kept, photo, [](ExactDuplicatesDialogState &state, const CofraPhoto &moved) {
                state.m_removedPaths.insert(moved.filePath);
                // The ids are gathered first because dropPath can remove groups from m_groups,
                // which must not happen while that list is being walked. The photo may belong to
                // more than one group, so they are all tried.
                const QList<int> ids = [&] {
                    QList<int> all;
                    for (const Group &group : state.m_groups)
                        all.append(group.id);
                    return all;
                }();
                for (int id : ids) {
                    if (Group *group = state.groupById(id))
                        state.dropPath(*group, moved.filePath);
                }
            });
            return;
        }
        Group *group = nullptr;
        for (Group &candidate : m_groups) {
            if (std::any_of(candidate.photos.cbegin(), candidate.photos.cend(),
                            [&](const CofraPhoto &member) { return member.filePath == photo.filePath; })) {
                group = &candidate;
                break;
            }
        }
        // Earlier moves of the same run may have shrunk the group: once a pair loses a photo,
        // dropPath removes it.
        if (!group || group->photos.size() < 2) {
            ++run->groupGone;
            continue;
        }
        QList<CofraPhoto> candidates;
        // Selected members are ruled out as keepers, because they are due to be moved themselves.
        for (const CofraPhoto &member : group->photos) {
            if (!m_selectedPaths.contains(member.filePath) && duplicate_source_location::exists(member.filePath))
                candidates.append(member);
        }
        const auto keeper = exact_keeper::bulkKeeper(catalog(), candidates);
        // The selection is read as it stands now, so a photo unselected during the run can be
        // among its own candidates. It must not be merged into itself.
        if (!keeper || keeper->filePath == photo.filePath) {
            ++run->noKeeper;
            continue;
        }
        // The id is captured instead of the pointer, which may no longer be valid when the move
        // has finished.
        const int groupId = group->id;
        mergeRunCopy(run, *keeper, photo, [groupId](ExactDuplicatesDialogState &state, const CofraPhoto &moved) {
            if (Group *current = state.groupById(groupId))
                state.dropPath(*current, moved.filePath);
        });
        return;
    }
    endRun(run);
}

// Compares the two files byte by byte and, if they match, has the photo merged into the keeper.
// moved then updates the groups; it is handed the state as an argument, so it holds no pointer of
// its own that could outlive it.
void ExactDuplicatesDialogState::mergeRunCopy(std::shared_ptr<Run> run, const CofraPhoto &kept, const CofraPhoto &photo,
                                              MovedStep moved)
{
    QPointer<ExactDuplicatesDialogState> self(this);
    m_sameBytes(kept.filePath, photo.filePath, [self, run, kept, photo, moved](bool same) {
        if (!self)
            return;
        // A copy that differs or cannot be read is counted and left where it is, and the run goes
        // on.
        if (!same) {
            ++run->changed;
            self->runNext(run);
            return;
        }
        self->m_review.mergeKeep(kept, photo, [self, run, photo, moved](std::optional<QString> error) {
            if (!self)
                return;
            // A failed move ends the run, unlike a skipped photo; the photos after it are reported
            // as not processed.
            if (error) {
                ++run->failed;
                // The cause (a full disk, a read-only folder) follows the file's name.
                run->firstError = error->isEmpty()
                                      ? QStringLiteral("Could not move %1").arg(photo.fileName)
                                      : QStringLiteral("Could not move %1: %2").arg(photo.fileName, *error);
                self->endRun(run);
                return;
            }
            ++run->moved;
            self->m_changed = true;
            // The bookkeeping comes before the next step: the path leaves the selection and its
            // groups, then the index is fitted to the pages left, and then runNext looks for
            // keepers in the updated lists.
            self->m_selectedPaths.remove(photo.filePath);
            moved(*self, photo);
            self->clampIndex();
            emit self->repaint();
            self->runNext(run);
        });
    });
}

// Closes the run and shows the totals. m_moving is cleared before the repaint, because deleteLabel
// reads it and would go on showing "Moving…".
void ExactDuplicatesDialogState::endRun(std::shared_ptr<Run> run)
{
    m_moving = false;
    emit repaint();
    // What no counter covers was not reached: of 10 photos with 6 moved, 1 missing and 1 failed, 2
    // remain. The figure is 0 when the list was worked through.
    const int notProcessed = int(run->list.size()) - run->moved - run->missing - run->noKeeper - run->groupGone
                             - run->changed - run->failed;
    QString text = QStringLiteral("Moved to Duplicate Trash: %1").arg(run->moved)
                   + QStringLiteral("\nSkipped — file missing: %1").arg(run->missing)
                   + QStringLiteral("\nSkipped — no safe keeper: %1").arg(run->noKeeper)
                   + QStringLiteral("\nSkipped — group no longer available: %1").arg(run->groupGone)
                   + QStringLiteral("\nSkipped — file content changed/unreadable: %1").arg(run->changed)
                   + QStringLiteral("\nFailed to move: %1").arg(run->failed)
                   + QStringLiteral("\nNot processed after a failure: %1").arg(notProcessed)
                   + QStringLiteral("\n\nLocally synced-folder copies were eligible for selection. Cloud "
                                    "synchronization may propagate their removal.");
    if (run->firstError)
        text += QStringLiteral("\n\nFirst error: %1").arg(*run->firstError);
    m_prompts.showResults(QStringLiteral("Duplicate cleanup results"), text);
}

// Passes on whether a photo was moved while the dialog was open; both ways of cleaning up set
// m_changed after a successful move.
void ExactDuplicatesDialogState::finish()
{
    emit finished(m_changed);
}
