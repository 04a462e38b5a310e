/*
 * Holds the data behind the link review page: confirmed faces grouped by name, stored name links
 * and the tree persons. load() reads all three through async::run and emits changed; after that,
 * counts, filters, rows and suggestions are computed from memory on each call. link() and unlink()
 * write to the database first and change the lists in memory only when the write succeeded, so no
 * reload is needed. Names are mostly compared through norm(), which ignores case and punctuation.
 */
#include "screens/family_tree/family_tree_link_review_state.h"

#include "catalog_edits/person_link_edits.h"
#include "core/async.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/photo_person_name_store.h"

#include <algorithm>

const QString FamilyTreeLinkReviewState::kNeedsReview = QStringLiteral("Needs review");
const QString FamilyTreeLinkReviewState::kLinked = QStringLiteral("Linked");
const QString FamilyTreeLinkReviewState::kAll = QStringLiteral("All");

const QStringList &FamilyTreeLinkReviewState::showOptions()
{
    // Built on the first call, when the constants above are ready. The needs-review option comes
    // first, matching the filter the constructor sets, so a box filled from this list starts on
    // the right entry.
    static const QStringList options{kNeedsReview, kLinked, kAll};
    return options;
}

FamilyTreeLinkReviewState::FamilyTreeLinkReviewState(QObject *parent) : QObject(parent), m_showFilter(kNeedsReview) {}

// Reduces a name to lower-case runs of a-z and 0-9 with single spaces between them: " Mary-Ann
// O'Neil " becomes "mary ann o neil". Other letters act as separators, and a name without any of
// these characters gives an empty string.
QString FamilyTreeLinkReviewState::norm(const QString &name)
{
    const QString lower = name.toLower();
    QString out;
    out.reserve(lower.size());
    bool gap = false;
    for (QChar c : lower) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
            // A gap is written only once another kept character follows, so no space can end up at
            // the start or the end.
            if (gap && !out.isEmpty())
                out.append(QLatin1Char(' '));
            gap = false;
            out.append(c);
        } else {
            gap = true;
        }
    }
    return out;
}

namespace {

// Carries the result from the reading step to the completion step, so the reading step touches no
// member of the state.
struct Loaded {
    QMap<QString, QList<DetectedFaceRecord>> faces;
    QList<std::pair<QString, qint64>> links;
    QList<FamilyPerson> people;
};

} // namespace

void FamilyTreeLinkReviewState::load()
{
    async::run(
        this,
        [] {
            DatabaseHelper &db = DatabaseHelper::instance();
            Loaded loaded;
            for (const DetectedFaceRecord &face : db.faces().getConfirmedFaces()) {
                const QString name = face.personName.trimmed();
                if (!name.isEmpty())
                    loaded.faces[name].append(face);
            }
            for (const PhotoPersonNameLink &link : db.photoPersonNames().getPhotoPersonFamilyTreeLinks())
                loaded.links.append({link.name, link.familyPersonId});
            loaded.people = db.familyTree().getFamilyPeople();
            return loaded;
        },
        [this](Loaded loaded) {
            m_facesByName = std::move(loaded.faces);
            m_treeLinks = std::move(loaded.links);
            m_familyPeople = std::move(loaded.people);
            m_loading = false;
            emit changed();
        },
        [this](std::exception_ptr error) {
            m_error = errorText(error);
            // Cleared on failure too; the screen tests loading before the error and would
            // otherwise stay on the loading page.
            m_loading = false;
            emit changed();
        });
}

void FamilyTreeLinkReviewState::setShowFilter(const QString &filter)
{
    // An empty filter means the default view. changed is emitted even if the filter stays the
    // same.
    m_showFilter = filter.isEmpty() ? kNeedsReview : filter;
    emit changed();
}

void FamilyTreeLinkReviewState::setSearchText(const QString &text)
{
    m_searchText = text;
    emit changed();
}

// Searches the links by normalized name, so a link stored as "ann-marie" also serves "Ann Marie".
// The first match wins.
std::optional<qint64> FamilyTreeLinkReviewState::linkedId(const QString &name) const
{
    const QString key = norm(name);
    for (const auto &[stored, id] : m_treeLinks)
        if (norm(stored) == key)
            return id;
    return std::nullopt;
}

std::optional<FamilyPerson> FamilyTreeLinkReviewState::familyById(std::optional<qint64> id) const
{
    // Without this return, an empty id would equal the empty id of a person that has none.
    if (!id)
        return std::nullopt;
    for (const FamilyPerson &person : m_familyPeople)
        if (person.id == id)
            return person;
    return std::nullopt;
}

// Suggests a person only if exactly one has this display name after norm(). With two namesakes the
// choice is left to the user.
std::optional<FamilyPerson> FamilyTreeLinkReviewState::suggestion(const QString &name) const
{
    const QString key = norm(name);
    // An empty key would match each person whose display name also normalizes to nothing.
    if (key.isEmpty())
        return std::nullopt;
    std::optional<FamilyPerson> found;
    for (const FamilyPerson &person : m_familyPeople) {
        if (norm(person.displayName()) != key)
            continue;
        if (found)
            return std::nullopt;
        found = person;
    }
    return found;
}

// Counts distinct photos, so two faces of the name in one photo count as 1. An unknown name gives
// 0.
int FamilyTreeLinkReviewState::photoCount(const QString &name) const
{
    QSet<QString> paths;
    for (const DetectedFaceRecord &face : m_facesByName.value(name))
        paths.insert(face.photoFilePath);
    return int(paths.size());
}

// Counts names that have a link, not links: a link whose name has no confirmed face is not
// included.
int FamilyTreeLinkReviewState::linkedCount() const
{
    int count = 0;
    for (auto it = m_facesByName.cbegin(); it != m_facesByName.cend(); ++it)
        if (linkedId(it.key()))
            ++count;
    return count;
}

QStringList FamilyTreeLinkReviewState::visibleNames() const
{
    const QString query = norm(m_searchText.trimmed());
    QStringList names;
    for (auto it = m_facesByName.cbegin(); it != m_facesByName.cend(); ++it) {
        const bool linked = linkedId(it.key()).has_value();
        // A filter other than kAll or kLinked shows the names without a link.
        const bool shown = m_showFilter == kAll || (m_showFilter == kLinked ? linked : !linked);
        if (!shown)
            continue;
        if (!m_searchText.trimmed().isEmpty() && !norm(it.key()).contains(query))
            continue;
        names.append(it.key());
    }
    // The map yields keys in case-sensitive order; this sorts without regard to case, and being
    // stable it keeps "Ann" before "ann".
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    return names;
}

QString FamilyTreeLinkReviewState::emptyText() const
{
    return m_showFilter == kNeedsReview ? QStringLiteral("All identified people are linked.")
                                        : QStringLiteral("No people match this view.");
}

// Tries a link first, then a suggestion, then neither. A link counts here only if its person is
// among the loaded ones; otherwise the name goes on to the suggestion step. person is set for the
// linked and suggested kinds, which the screen relies on.
FamilyTreeLinkReviewState::Row FamilyTreeLinkReviewState::row(const QString &name) const
{
    Row row;
    const int photos = photoCount(name);
    // Leaves out the life span when it is empty, as in "Linked to Ann Moore • 3 photos".
    const auto withSpan = [photos](const QString &lead, const FamilyPerson &person) {
        QString text = lead + person.displayName();
        if (const QString span = person.lifeSpan(); !span.isEmpty())
            text += QStringLiteral(" • ") + span;
        return text + QStringLiteral(" • %1 photos").arg(photos);
    };
    if (const auto linked = familyById(linkedId(name))) {
        row.kind = RowKind::Linked;
        row.person = linked;
        row.subtitle = withSpan(QStringLiteral("Linked to "), *linked);
    } else if (const auto suggested = suggestion(name)) {
        row.kind = RowKind::Suggested;
        row.person = suggested;
        row.subtitle = withSpan(QStringLiteral("Suggested: "), *suggested);
    } else {
        row.kind = RowKind::Unlinked;
        row.subtitle = (isSkipped(name) ? QStringLiteral("Skipped for now • ") : QString())
                       + QStringLiteral("%1 photos • No Family Tree link").arg(photos);
    }
    return row;
}

QList<FamilyPerson> FamilyTreeLinkReviewState::chooserPeople(const QString &query) const
{
    const QString q = norm(query);
    if (q.isEmpty())
        return m_familyPeople;
    QList<FamilyPerson> people;
    for (const FamilyPerson &person : m_familyPeople) {
        // Joining the fields lets one query run across neighbouring ones, and norm() turns a date
        // such as "1901-05-02" into "1901 05 02", so it can be typed with any separators.
        const QString text = QStringList{person.displayName(), person.birthName, person.birthDate, person.deathDate,
                                         person.birthPlace}
                                 .join(QLatin1Char(' '));
        if (norm(text).contains(q))
            people.append(person);
    }
    return people;
}

QString FamilyTreeLinkReviewState::chooserSubtitle(const FamilyPerson &person)
{
    QStringList parts;
    if (const QString span = person.lifeSpan(); !span.isEmpty())
        parts.append(span);
    if (const QString place = person.birthPlace.trimmed(); !place.isEmpty())
        parts.append(place);
    return parts.join(QStringLiteral(" • "));
}

// Stores the link, then mirrors it in m_treeLinks. A person without an id is ignored: nothing is
// written and done does not run. Otherwise done, if given, gets true or false once the write has
// ended.
void FamilyTreeLinkReviewState::link(const QString &name, const FamilyPerson &person, std::function<void(bool)> done)
{
    if (!person.id)
        return;
    const qint64 id = *person.id;
    async::run(
        this, [name, id] { catalog_edits::setPersonAlias(DatabaseHelper::instance(), name, id); },
        [this, name, id, done] {
            bool replaced = false;
            for (auto &entry : m_treeLinks) {
                if (entry.first == name) {
                    entry.second = id;
                    replaced = true;
                }
            }
            if (!replaced)
                m_treeLinks.append({name, id});
            // A linked name is no longer put off, so its skip mark goes too. changed comes before
            // done, so the callback finds the listeners already told.
            m_skippedNames.remove(name);
            emit changed();
            if (done)
                done(true);
        },
        [done](std::exception_ptr error) {
            // A failed write leaves the links in memory as they were and emits no changed, so the
            // page goes on showing the previous state.
            diagnostics::print(QStringLiteral("FAMILY TREE: "),
                               QStringLiteral("link failed: %1").arg(errorText(error)));
            if (done)
                done(false);
        });
}

void FamilyTreeLinkReviewState::unlink(const QString &name, std::function<void(bool)> done)
{
    async::run(
        this, [name] { catalog_edits::removePersonAlias(DatabaseHelper::instance(), name); },
        [this, name, done] {
            const QString key = norm(name);
            // Removes each spelling with the same normalized name, because linkedId() compares
            // that way and a leftover variant would keep the name linked.
            m_treeLinks.erase(std::remove_if(m_treeLinks.begin(), m_treeLinks.end(),
                                             [&](const auto &entry) { return norm(entry.first) == key; }),
                              m_treeLinks.end());
            emit changed();
            if (done)
                done(true);
        },
        [done](std::exception_ptr error) {
            diagnostics::print(QStringLiteral("FAMILY TREE: "),
                               QStringLiteral("unlink failed: %1").arg(errorText(error)));
            if (done)
                done(false);
        });
}

// Only marks the name in memory; nothing is written. The name stays in the needs-review view,
// since visibleNames() looks at links alone, and its unlinked row then says it was skipped.
void FamilyTreeLinkReviewState::skip(const QString &name)
{
    m_skippedNames.insert(name);
    emit changed();
}
