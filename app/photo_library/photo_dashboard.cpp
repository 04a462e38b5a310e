/*
 * Works out the figures of the collection overview and applies the landing's choices to the page's
 * shared state. PhotoDashboard gathers the photo index, the catalog and the cached counts into
 * plain inputs, and meters() turns those into percentages without touching the state. The word
 * tests decide which photos enter the location figure, so a call for the inputs reads through the
 * whole index. The actions first write the view fields, then let the cached filtered list go and
 * rebuild last, so that the redraw sees the new choice; the landing's clear button leaves those
 * last two steps to the search code.
 */
#include "photo_library/photo_dashboard.h"

#include "photo_library/photo_filtering.h"
#include "photo_library/photo_library_state.h"
#include "photo_library/photo_startup_enrichment.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace photo_dashboard {

int roundHalfAwayFromZero(double value)
{
    return int(std::round(value)); // std::round rounds halves away from zero
}

int percentOf(qint64 part, qint64 whole)
{
    // The division is made in double, as whole numbers would give 0 for a part smaller than the
    // whole. 1 of 8 gives 12.5 and so 13.
    return whole > 0 ? roundHalfAwayFromZero(double(part) / double(whole) * 100.0) : 0;
}

Band bandFor(int value)
{
    if (value < 45)
        return Band::Low;
    return value < 75 ? Band::Middle : Band::High;
}

QRgb bandColour(Band band)
{
    switch (band) {
    case Band::Low:
        return qRgb(0xE2, 0x8A, 0x7A);
    case Band::Middle:
        return qRgb(0xE6, 0xC7, 0x66);
    case Band::High:
        // High leaves the switch for the return below it, so a band added later without a case of
        // its own would get this colour too.
        break;
    }
    return qRgb(0x8F, 0xCB, 0x78);
}

QList<Meter> meters(const OverviewInputs &in)
{
    const int people = percentOf(in.photosWithResolvedFaces, in.photosWithFaces);
    const int dates = percentOf(in.photos - in.missingDate, in.photos);
    const int locations = in.reviewable > 0 ? std::clamp(percentOf(in.confirmedReviewable, in.reviewable), 0, 100) : 0;
    const int descriptions = percentOf(in.photos - in.missingDescription, in.photos);
    // The mean is taken of the four percentages after their own rounding: 50, 33, 0 and 100 make
    // 183 / 4 = 45.75, shown as 46. The face counts come from another place than the index, so the
    // test on the photo count keeps an empty index at 0 whatever they hold.
    const int overall = in.photos > 0 ? roundHalfAwayFromZero((people + dates + locations + descriptions) / 4.0) : 0;

    Meter overallMeter{QStringLiteral("OVERALL"),
                       overall,
                       QStringLiteral("Review photos that still need organization"),
                       MeterTap::DashboardFilter,
                       QStringLiteral("Needs Organization"),
                       true};
    Meter peopleMeter{QStringLiteral("People"),
                      people,
                      QStringLiteral("Percent of photos with detected faces whose faces are all resolved"),
                      MeterTap::OpenPeople,
                      {},
                      false};
    Meter datesMeter{
        QStringLiteral("Dates"),   dates, QStringLiteral("Review photos without dates"), MeterTap::DashboardFilter,
        QStringLiteral("No Date"), false};
    Meter locationsMeter{QStringLiteral("Locations"),
                         locations,
                         QStringLiteral("%1 of %2 reviewable photos have confirmed locations")
                             .arg(in.confirmedReviewable)
                             .arg(in.reviewable),
                         MeterTap::LocationsWorkspace,
                         {},
                         false};
    Meter descriptionsMeter{QStringLiteral("Descriptions"),
                            descriptions,
                            QStringLiteral("Review photos needing descriptions"),
                            MeterTap::DashboardFilter,
                            QStringLiteral("No Description"),
                            false};
    return {overallMeter, peopleMeter, datesMeter, locationsMeter, descriptionsMeter};
}

namespace {

// The lower-case text the word tests look into: the file name and, with a record, its
// description, notes, back writing and tags, joined by single spaces.
QString wordTestText(const CofraPhoto &photo, const PhotoCatalogMetadata *record)
{
    QString text;
    qsizetype size = photo.fileName.size();
    // The exact length is added up first so that the text is allocated once: 3 for the spaces
    // before the three fixed parts and 1 for the space before each tag. A name of 5, a description
    // of 10 and one tag of 4 give 5 + 10 + 3 + 5 = 23.
    if (record) {
        size += record->description.size() + record->notes.size() + record->backWriting.size() + 3;
        for (const QString &tag : record->tags)
            size += tag.size() + 1;
    }
    text.reserve(size);
    text.append(photo.fileName);
    if (record) {
        for (const QString *part : {&record->description.text(), &record->notes.text(), &record->backWriting.text()})
            text.append(u' ').append(*part);
        for (const QString &tag : record->tags)
            text.append(u' ').append(tag);
    }
    return std::move(text).toLower();
}

// The words of a list found anywhere in the joined text. Text of plain ASCII, the usual
// case, is lower-cased into a reused buffer and searched there; any other text goes
// through the Unicode lower-casing of wordTestText.
class WordList {
public:
    WordList(std::initializer_list<const char *> words) : m_words(words.begin(), words.end())
    {
        // The words are kept in two forms, as bytes for the ASCII search and as one alternation
        // for the Unicode search. They must be given in lower case, since both searched texts are
        // lower-cased and neither search ignores case. Escaping keeps a hyphen or an underscore in
        // a word literal.
        QStringList pattern;
        for (const std::string &word : m_words)
            pattern.append(QRegularExpression::escape(QString::fromStdString(word)));
        m_pattern = QRegularExpression(pattern.join(u'|'), QRegularExpression::DontCaptureOption);
    }

    bool foundIn(const CofraPhoto &photo, const PhotoCatalogMetadata *record) const
    {
        // The buffer keeps its memory from photo to photo, which saves an allocation on each call,
        // and each thread has its own.
        thread_local std::string text;
        text.clear();
        bool ascii = append(text, photo.fileName);
        if (record) {
            for (const QString *part :
                 {&record->description.text(), &record->notes.text(), &record->backWriting.text()}) {
                // The space keeps the end of one part from running into the next. A phrase of two
                // words can still match across it: a description ending in "report" followed by
                // notes starting with "card" holds "report card".
                text.push_back(' ');
                // Once a part is found not to be ASCII, the later ones are no longer copied. The
                // buffer is then incomplete, which does no harm because the test below leaves it
                // for the full text.
                ascii = ascii && append(text, *part);
            }
            for (const QString &tag : record->tags) {
                text.push_back(' ');
                ascii = ascii && append(text, tag);
            }
        }
        if (!ascii)
            return m_pattern.match(wordTestText(photo, record)).hasMatch();
        // A word counts wherever it stands, inside a longer word too: "form" is found in
        // "platform.jpg".
        for (const std::string &word : m_words)
            if (text.find(word) != std::string::npos)
                return true;
        return false;
    }

private:
    static bool append(std::string &text, const QString &part)
    {
        // Stops at the first character outside ASCII and leaves what was copied so far, so the
        // text must not be searched after a false answer. Capital letters are lowered by adding
        // 32, 'A' (65) to 'a' (97).
        for (const QChar c : part) {
            const char16_t u = c.unicode();
            if (u >= 0x80)
                return false;
            text.push_back(char(u >= u'A' && u <= u'Z' ? u + 32 : u));
        }
        return true;
    }

    std::vector<std::string> m_words;
    QRegularExpression m_pattern;
};

} // namespace

bool looksLikePaperDocument(const CofraPhoto &photo, const PhotoCatalogMetadata *record)
{
    // The longer phrases ("birth certificate", "military record", ...) contain a shorter
    // word of the list, so the short words decide.
    static const WordList words{"document",    "paper",   "receipt",    "letter",  "newspaper", "article",
                                "certificate", "record",  "form",       "page",    "obituary",  "census",
                                "report card", "program", "invitation", "envelope"};
    return words.foundIn(photo, record);
}

bool looksLikeScannedPhoto(const CofraPhoto &photo, const PhotoCatalogMetadata *record)
{
    static const WordList words{"scanned photo", "photo scan", "scan_",           "scan-",
                                "scanner",       "flatbed",    "digitized photo", "digitised photo"};
    return words.foundIn(photo, record);
}

} // namespace photo_dashboard

const PhotoHealthCounts &PhotoDashboard::currentCounts() const
{
    // The method is const, yet it refreshes the counts held in the shared state. The reference it
    // returns points at them, so a later recount changes what an earlier caller sees.
    PhotoHealthFields &health = m_state.health;
    if (m_state.model().hasCatalog()) {
        const QString key = m_state.photoDataCacheKey();
        if (health.healthCountsKey != key) {
            photo_enrichment::countHealth(m_state.library.indexedPhotos, m_state.catalog.catalogByPath, health.counts);
            health.healthCountsKey = key;
        }
    }
    return health.counts;
}

qint64 PhotoDashboard::describedPhotoCount() const
{
    return m_state.library.indexedPhotos.size() - currentCounts().missingDescription;
}

std::pair<qint64, qint64> PhotoDashboard::locationReviewCompletion() const
{
    qint64 confirmed = 0;
    qint64 reviewable = 0;
    const PhotoCatalogByPath &catalog = m_state.catalog.catalogByPath;
    for (const CofraPhoto &photo : m_state.library.indexedPhotos) {
        const auto it = catalog.constFind(photo.filePath);
        const PhotoCatalogMetadata *record = it == catalog.constEnd() ? nullptr : &*it;
        // A photo that passes either word test enters neither number, so confirmed cannot exceed
        // reviewable. Of 10 photos with 3 that look like scans and 4 of the others confirmed, the
        // answer is (4, 7).
        if (photo_dashboard::looksLikePaperDocument(photo, record)
            || photo_dashboard::looksLikeScannedPhoto(photo, record))
            continue;
        ++reviewable;
        if (m_state.locations.confirmedLocationPaths.contains(photo.filePath))
            ++confirmed;
    }
    return {confirmed, reviewable};
}

photo_dashboard::OverviewInputs PhotoDashboard::overviewInputs() const
{
    photo_dashboard::OverviewInputs inputs;
    inputs.photos = m_state.library.indexedPhotos.size();
    inputs.photosWithFaces = m_state.counts.photosWithFacesCount;
    inputs.photosWithResolvedFaces = m_state.counts.photosWithResolvedFacesCount;
    const PhotoHealthCounts &counts = currentCounts();
    inputs.missingDate = counts.missingDate;
    inputs.missingDescription = counts.missingDescription;
    const auto [confirmed, reviewable] = locationReviewCompletion();
    inputs.confirmedReviewable = confirmed;
    inputs.reviewable = reviewable;
    return inputs;
}

void PhotoDashboard::setDashboardFilter(const QString &name)
{
    PhotoViewFields &view = m_state.view;
    // Replaces the whole set, so filters chosen before do not combine with this one. A name that
    // the filtering code does not know takes no photo out.
    view.dashboardFilters = {name};
    view.currentFolder.clear();
    view.folderFilter = QStringLiteral("all");
    view.selectedSourceId.reset();
    view.workspace = QStringLiteral("photos");
    view.showAllPhotosGrid = true;
    // Dropped before the rebuild, so that the redraw works the list out with the fields just
    // written.
    m_state.clearFilteredPhotos();
    m_state.rebuild();
}

void PhotoDashboard::clearDashboardFilters()
{
    PhotoViewFields &view = m_state.view;
    view.dashboardFilters.clear();
    view.selectedSourceId.reset();
    view.currentFolder.clear();
    m_state.clearFilteredPhotos();
    m_state.rebuild();
}

void PhotoDashboard::chooseSource(std::optional<qint64> sourceId)
{
    PhotoViewFields &view = m_state.view;
    view.selectedSourceId = sourceId;
    view.currentFolder.clear();
    // A chosen source opens the photo grid, while "All Sources" goes back to the folders. The
    // search text and the dashboard filters stay as they are in both cases.
    view.showAllPhotosGrid = sourceId.has_value();
    m_state.clearFilteredPhotos();
    m_state.rebuild();
}

void PhotoDashboard::clearLandingSearch()
{
    // The folders landing shows its folders again (unless a source or a filter holds the
    // grid), in the same rebuild as the cleared search.
    m_state.view.showAllPhotosGrid = false;
    m_state.filtering().clearPhotoSearch();
}
