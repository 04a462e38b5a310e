/*
 * Holds the photos, filters, search and selection behind one person's gallery, without widgets.
 * Setters store a value and emit changed; the view then asks shownPhotos(), which applies the text
 * query and the filters afresh on each call. Visual search runs later and asynchronously, and a
 * generation number decides whether its answer still belongs to the current query. The selection
 * is kept by file path and so outlives a change of filter, while the anchor for range selection is
 * a position in the shown list.
 */
#include "screens/people/person_gallery_state.h"

#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "screens/people/known_people_state.h"
#include "screens/people/people_names.h"
#include "services/clip_visual_search_service.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Duplicates are compared exactly, so "Beach" and "beach" both stay; the order comes from
// lowerLess.
QStringList sortedUnique(const QStringList &values)
{
    QStringList unique;
    for (const QString &value : values)
        if (!unique.contains(value))
            unique.append(value);
    std::sort(unique.begin(), unique.end(), people_names::lowerLess);
    return unique;
}

// The singular is used for exactly 1: "1 photo", but "0 photos" and "2 photos".
QString countText(qsizetype n, const QString &one, const QString &many)
{
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

} // namespace

PersonGalleryState::PersonGalleryState(KnownPeopleState *people, const QString &name,
                                       const QList<DetectedFaceRecord> &faces, QObject *parent)
    : QObject(parent), m_people(people), m_name(name), m_faces(faces),
      m_visualSearch([](const QString &query) { return visualSearchPhotoPaths(query, kVisualMinScore); })
{
    // The filter options are collected from all of the person's photos, before any filter applies.
    // Blank folders and locations are left out, and without a people state the gallery is simply
    // empty.
    m_photos = people ? people->photosForPerson(name) : QList<CofraPhoto>{};
    QStringList dates, folders, locations, tags;
    for (const CofraPhoto &photo : m_photos) {
        const std::optional<PhotoCatalogMetadata> stored = record(photo.filePath);
        dates.append(stored ? stored->approximateDate.text() : QString());
        if (!photo.relativeFolder.trimmed().isEmpty())
            folders.append(photo.relativeFolder.trimmed());
        if (stored && !stored->location.trimmed().isEmpty())
            locations.append(stored->location.trimmed());
        if (stored)
            tags.append(stored->tags);
    }
    m_decades = decadesFor(dates);
    m_folders = sortedUnique(folders);
    m_locations = sortedUnique(locations);
    m_tags = sortedUnique(tags);
}

PersonGalleryState::~PersonGalleryState() = default;

// Prefers the faces the people state holds now. The list given at construction serves when that
// state is gone or no longer has a person of this name.
QList<DetectedFaceRecord> PersonGalleryState::currentFaces() const
{
    if (m_people && m_people->hasPerson(m_name))
        return m_people->facesFor(m_name);
    return m_faces;
}

std::optional<PhotoCatalogMetadata> PersonGalleryState::record(const QString &path) const
{
    return m_people ? m_people->catalogRecord(path) : std::nullopt;
}

// Collects the distinct decade labels found in free-form dates. "1950" and "1950s" both match the
// first pattern and give "1950s"; "1954-07" falls through to the year pattern, where 1954 / 10 *
// 10 = 1950 gives the same label. Dates without a year from 1800 to 2099 add nothing.
QStringList PersonGalleryState::decadesFor(const QStringList &dates)
{
    static const QRegularExpression decadePattern(QStringLiteral("(18|19|20)\\d0s?"));
    static const QRegularExpression yearPattern(QStringLiteral("(18|19|20)\\d{2}"));
    QStringList labels;
    for (const QString &date : dates) {
        QString label;
        if (const QRegularExpressionMatch match = decadePattern.match(date); match.hasMatch()) {
            label = match.captured(0);
            if (!label.endsWith(QLatin1Char('s')))
                label += QLatin1Char('s');
        } else if (const QRegularExpressionMatch year = yearPattern.match(date); year.hasMatch()) {
            label = QString::number(year.captured(0).toInt() / 10 * 10) + QLatin1Char('s');
        }
        if (!label.isEmpty() && !labels.contains(label))
            labels.append(label);
    }
    // The labels have the same length, so sorting them as text also puts them in order of time.
    std::sort(labels.begin(), labels.end());
    return labels;
}

// Integer division cuts off the last digit, so 1987 becomes 1980. The result is -1 when no year
// from 1800 to 2099 is found.
int PersonGalleryState::decadeOfDate(const QString &date)
{
    static const QRegularExpression yearPattern(QStringLiteral("(18|19|20)\\d{2}"));
    const QRegularExpressionMatch year = yearPattern.match(date);
    return year.hasMatch() ? year.captured(0).toInt() / 10 * 10 : -1;
}

void PersonGalleryState::setDecade(const QString &value)
{
    m_decade = value;
    emit changed();
}

void PersonGalleryState::setFolder(const QString &value)
{
    m_folder = value;
    emit changed();
}

void PersonGalleryState::setLocation(const QString &value)
{
    m_location = value;
    emit changed();
}

void PersonGalleryState::setTag(const QString &value)
{
    m_tag = value;
    emit changed();
}

// The text filter takes effect with the first signal, before the slower visual search has been
// started.
void PersonGalleryState::setQuery(const QString &text)
{
    m_query = text;
    emit changed();
    searchVisual(text);
}

void PersonGalleryState::searchVisual(const QString &text)
{
    // Taking a new number makes earlier timers and searches stale. After "be" and then "bea", the
    // first timer finds 2 instead of its own 1 and returns without searching.
    const int generation = ++m_searchGeneration;
    // Matches of the previous query are dropped at once, otherwise they would keep unrelated
    // photos visible until the new answer arrives.
    m_visualMatches.clear();
    m_searchRunning = !text.trimmed().isEmpty();
    emit changed();
    // A blank query ends here; the new number has already cancelled whatever was still pending.
    if (!m_searchRunning)
        return;
    const QString query = text.trimmed();
    m_delay(this, kSearchDelayMs, [this, generation, query] {
        if (generation != m_searchGeneration)
            return; // the timer of a search that was replaced
        // The search function and the query are copied into the work, so it does not reach into
        // this object.
        VisualSearch search = m_visualSearch;
        async::run(
            this, [search, query] { return search(query); },
            [this, generation](QStringList paths) {
                // Checked a second time because the query may have changed while the search was
                // running.
                if (!m_people || generation != m_searchGeneration)
                    return;
                m_visualMatches = QSet<QString>(paths.cbegin(), paths.cend());
                m_searchRunning = false;
                emit changed();
            },
            [this, generation](std::exception_ptr error) {
                qDebug().noquote() << QStringLiteral("People gallery visual search: ") + errorText(error);
                // A failure of an older search is logged but must not switch off the busy state of
                // a newer one. The matches stay empty, so text matching carries on alone.
                if (generation == m_searchGeneration) {
                    m_searchRunning = false;
                    emit changed();
                }
            });
    });
}

// Returns the photos that pass the query and every active filter, in the order of m_photos. Card
// positions refer to this list.
QList<CofraPhoto> PersonGalleryState::shownPhotos() const
{
    const QString query = m_query.trimmed().toLower();
    // Turns "1950s" into 1950 for comparison with decadeOfDate. The 0 used for "all" is never
    // compared, because the decade test below is skipped then.
    const int decade = m_decade == kAll ? 0 : [this] {
        bool ok = false;
        const int value = QString(m_decade).remove(QLatin1Char('s')).toInt(&ok);
        return ok ? value : -1;
    }();
    QList<CofraPhoto> shown;
    for (const CofraPhoto &photo : m_photos) {
        const std::optional<PhotoCatalogMetadata> stored = record(photo.filePath);
        const QString date = stored ? stored->approximateDate.text() : QString();
        const QString location = stored ? stored->location.trimmed() : QString();
        if (!query.isEmpty()) {
            // The query must occur as one piece in the joined, lower-cased text; its words are not
            // looked up separately. A photo whose text does not match is still kept when the
            // visual search found it.
            const QString text = QStringList{photo.fileName,
                                             photo.relativeFolder,
                                             date,
                                             stored ? stored->location.text() : QString(),
                                             stored ? stored->description.text() : QString(),
                                             stored ? stored->tags.join(QLatin1Char(' ')) : QString()}
                                     .join(QLatin1Char(' '))
                                     .toLower();
            if (!text.contains(query) && !m_visualMatches.contains(photo.filePath))
                continue;
        }
        if (m_folder != kAll && photo.relativeFolder != m_folder)
            continue;
        if (m_location != kAll && location != m_location)
            continue;
        if (m_tag != kAll && !(stored && stored->tags.contains(m_tag)))
            continue;
        if (m_decade != kAll && decadeOfDate(date) != decade)
            continue;
        shown.append(photo);
    }
    return shown;
}

QString PersonGalleryState::photoCountText() const
{
    return countText(m_photos.size(), QStringLiteral("photo"), QStringLiteral("photos"));
}

QString PersonGalleryState::faceCountText() const
{
    return countText(m_faces.size(), QStringLiteral("confirmed face"), QStringLiteral("confirmed faces"));
}

QString PersonGalleryState::datedText() const
{
    int dated = 0;
    for (const CofraPhoto &photo : m_photos)
        if (const auto stored = record(photo.filePath); stored && !stored->approximateDate.trimmed().isEmpty())
            ++dated;
    return QString::number(dated) + QStringLiteral(" dated");
}

QString PersonGalleryState::locationsText() const
{
    return QString::number(m_locations.size()) + QStringLiteral(" locations");
}

// Applies a click to the selection. A plain click selects one photo, or clears the selection if
// that photo was the only one in it; Ctrl toggles one photo; Shift adds a range. Positions outside
// the shown list are ignored.
void PersonGalleryState::clickCard(int index, bool shift, bool control)
{
    const QList<CofraPhoto> shown = shownPhotos();
    if (index < 0 || index >= shown.size())
        return;
    if (shift && m_anchor) {
        // The anchor may lie beyond the end after a filter has shortened the list: anchor 9 with 4
        // photos shown becomes 3. The range runs in either direction, includes both ends and
        // leaves the anchor where it was, so a further Shift click starts from the same photo.
        const int from = std::clamp(*m_anchor, 0, int(shown.size()) - 1);
        for (int i = std::min(from, index); i <= std::max(from, index); ++i)
            m_selection.insert(shown[i].filePath);
    } else if (!control) {
        const QString path = shown[index].filePath;
        if (m_selection.size() == 1 && m_selection.contains(path)) {
            m_selection.clear();
            m_anchor.reset();
        } else {
            m_selection = {path};
            m_anchor = index;
        }
    } else {
        const QString path = shown[index].filePath;
        // remove() returns false when the path was not selected, and in that case it is added.
        if (!m_selection.remove(path))
            m_selection.insert(path);
        m_anchor = index;
    }
    emit changed();
}

void PersonGalleryState::clearSelection()
{
    m_selection.clear();
    m_anchor.reset();
    emit changed();
}

// Only decides what a key means and changes nothing; the page carries it out. Delete, Backspace
// and Escape have a meaning only with a selection, and Delete or Backspace together with Ctrl or
// Meta is left alone.
PersonGalleryState::KeyAction PersonGalleryState::keyAction(int key, Qt::KeyboardModifiers modifiers) const
{
    const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    if (key == Qt::Key_A && command)
        return KeyAction::SelectAll;
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && !command && !m_selection.isEmpty())
        return KeyAction::Trash;
    if (key == Qt::Key_Escape && !m_selection.isEmpty())
        return KeyAction::ClearSelection;
    return KeyAction::None;
}

// Adds the shown photos to the selection, so photos selected earlier under another filter stay in
// it.
void PersonGalleryState::selectAllShown()
{
    for (const CofraPhoto &photo : shownPhotos())
        m_selection.insert(photo.filePath);
    emit changed();
}

// Walks through all photos, not just the shown ones. A selected photo hidden by a filter is
// therefore included and will be moved to the trash with the others.
QList<CofraPhoto> PersonGalleryState::selectedPhotos() const
{
    QList<CofraPhoto> selected;
    for (const CofraPhoto &photo : m_photos)
        if (m_selection.contains(photo.filePath))
            selected.append(photo);
    return selected;
}

// Hands the selected photos to the given operation and waits for its callback. The callback
// reports only how many were moved, so the photo index is read again to learn which ones are gone.
void PersonGalleryState::moveSelectedPhotosToTrash(const MovePhotosToTrash &move)
{
    if (m_selection.isEmpty() || !move)
        return;
    QPointer<PersonGalleryState> self(this);
    move(selectedPhotos(), [self](int moved) {
        // The operation may answer after the gallery has been closed, so the weak pointer is
        // tested first. Nothing changes when no photo was moved.
        if (!self || moved <= 0 || !self->m_people)
            return;
        async::run(
            self.data(), [] { return PhotoIndexStore(DatabaseHelper::instance()).getIndexedPhotos(); },
            [self](QList<CofraPhoto> indexed) {
                if (!self || !self->m_people)
                    return;
                QSet<QString> stillIndexed;
                for (const CofraPhoto &photo : indexed)
                    stillIndexed.insert(photo.filePath);
                // Whatever the index no longer contains leaves both the list and the selection.
                // Photos that could not be moved are still indexed and so stay selected for
                // another try.
                self->m_photos.removeIf(
                    [&](const CofraPhoto &photo) { return !stillIndexed.contains(photo.filePath); });
                self->m_selection.removeIf([&](const QString &path) { return !stillIndexed.contains(path); });
                // Positions have shifted after the removal, so the old anchor could point at a
                // different photo.
                self->m_anchor.reset();
                emit self->changed();
            },
            [](std::exception_ptr error) {
                qWarning().noquote() << "People gallery photo index read failed:" << errorText(error);
            });
    });
}

// Makes a waiting timer or running search stale, so its result is discarded. No signal is sent.
void PersonGalleryState::close()
{
    ++m_searchGeneration;
    m_searchRunning = false;
}

// Fetches the person's photos again, for example after a review of matches. Filters, query and
// selection are kept.
void PersonGalleryState::recomputePhotos()
{
    if (!m_people)
        return;
    m_photos = m_people->photosForPerson(m_name);
    emit changed();
}
