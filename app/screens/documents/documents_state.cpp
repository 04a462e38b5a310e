/*
 * Keeps the loaded documents with the search text, type filter, review filter and selected ids,
 * and derives from them the shown list, the tallies, the gauges and the page's labels. A load ends
 * in setDocuments, and the setters change their input and then emit changed, on which a listener
 * reads the getters again. The filtered list, type tallies and field counts are cached: invalidate
 * drops them and the next getter rebuilds what it needs. A change to the documents or a filter
 * must therefore invalidate before it emits, while a change to the selection alone need not, since
 * no cache depends on it.
 */
#include "screens/documents/documents_state.h"

#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/document_store.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace documents {

// Built on the first call and shared after that, so the reference stays valid. Both results of
// guessDocumentType are entries here.
const QStringList &documentTypes()
{
    static const QStringList types = {QStringLiteral("Letter"),       QStringLiteral("Certificate"),
                                      QStringLiteral("Record"),       QStringLiteral("Newspaper"),
                                      QStringLiteral("Legal"),        QStringLiteral("Military"),
                                      QStringLiteral("School"),       QStringLiteral("Church"),
                                      QStringLiteral("Photo / Scan"), QStringLiteral("Other")};
    return types;
}

QString fileName(const QString &path)
{
    // Taking the later of the two separators handles mixed paths on every platform:
    // "C:\scans/a.pdf" gives "a.pdf". With no separator cut is -1, so mid(0) returns the whole
    // text.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// Returns the last extension with its dot, in lower case: "Scan.TAR.GZ" gives ".gz". Searching the
// file name and not the path keeps a dot in a folder name from counting.
QString fileExtension(const QString &path)
{
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

// Cuts at the same last dot as fileExtension, so "a.tar.gz" gives "a.tar" and ".profile" gives an
// empty stem.
QString fileStem(const QString &path)
{
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString guessDocumentType(const QString &path)
{
    // These carry the leading dot and lower case that fileExtension returns, unlike the entries of
    // pickableExtensions.
    static const QStringList pictures = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                         QStringLiteral(".tif"), QStringLiteral(".tiff"), QStringLiteral(".heic")};
    return pictures.contains(fileExtension(path)) ? QStringLiteral("Photo / Scan") : QStringLiteral("Other");
}

QStringList pickableExtensions()
{
    return {QStringLiteral("pdf"), QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("txt"),
            QStringLiteral("rtf"), QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
            QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("heic")};
}

QString batchUpdatedMessage(int count)
{
    return count == 1 ? QStringLiteral("Updated 1 document.") : QStringLiteral("Updated %1 documents.").arg(count);
}

QString batchDialogTitle(int count)
{
    return QStringLiteral("Edit %1 Selected Document%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

// Rounds halves up for counts: 1 of 8 is 12.5 and gives 13. An empty catalog gives 0 instead of
// dividing by zero.
int percent(int count, int total)
{
    if (total <= 0)
        return 0;
    return int(std::round(double(count) / double(total) * 100.0));
}

QRgb gaugeColor(int value)
{
    if (value >= 75)
        return 0xFF8FCB78;
    if (value >= 45)
        return 0xFFE6C766;
    return 0xFFE28A7A;
}

// Text of nothing but white space counts as missing, for the review filters and the field counts
// alike.
static bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

DocumentsState::DocumentsState(QObject *parent) : QObject(parent) {}

void DocumentsState::load()
{
    async::run(
        this, [] { return DatabaseHelper::instance().documents().getDocuments(); },
        [this](QList<DocumentRecord> documents) {
            m_loading = false;
            setDocuments(std::move(documents));
        },
        [this](std::exception_ptr error) {
            // The previous documents stay in place after a failure, so the caches still match them
            // and need no invalidate. Listeners get changed first, with loading already off, and
            // then the error text.
            m_loading = false;
            emit changed();
            emit loadFailed(QStringLiteral("Could not load documents: ") + errorText(error));
        });
}

// The selected ids outlive a reload. An id whose document is gone has no effect on
// selectedDocuments, which walks the new list.
void DocumentsState::setDocuments(QList<DocumentRecord> documents)
{
    m_documents = std::move(documents);
    invalidate();
    m_loading = false;
    emit changed();
}

void DocumentsState::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    invalidate();
    emit changed();
}

void DocumentsState::setTypeFilter(const QString &type)
{
    m_typeFilter = type;
    invalidate();
    emit changed();
}

// Choosing the active filter again turns it off. The selection is dropped too, unlike on a change
// of search text or type.
void DocumentsState::toggleReviewFilter(ReviewFilter filter)
{
    m_reviewFilter = m_reviewFilter == filter ? ReviewFilter::None : filter;
    invalidate();
    m_selectedIds.clear();
    emit changed();
}

void DocumentsState::clearReviewFilter()
{
    m_reviewFilter = ReviewFilter::None;
    invalidate();
    m_selectedIds.clear();
    emit changed();
}

void DocumentsState::clearSearch()
{
    m_searchQuery.clear();
    invalidate();
    emit changed();
}

void DocumentsState::showAll()
{
    // Dropping the caches ahead of the resets is fine because no getter runs before the emit. The
    // four resets share a single signal.
    invalidate();
    m_typeFilter = QStringLiteral("All");
    m_reviewFilter = ReviewFilter::None;
    m_searchQuery.clear();
    m_selectedIds.clear();
    emit changed();
}

// The type, review and search conditions must all hold, but the search needs a hit in just one of
// its five fields. A review filter lets through the documents whose field is blank. The caller
// passes q already trimmed, so a query of spaces shows everything.
bool DocumentsState::passes(const DocumentRecord &d, const QString &q) const
{
    if (m_typeFilter != QLatin1String("All") && d.documentType != m_typeFilter)
        return false;
    switch (m_reviewFilter) {
    case ReviewFilter::NoPeople:
        if (!blank(d.people))
            return false;
        break;
    case ReviewFilter::NoDate:
        if (!blank(d.documentDate))
            return false;
        break;
    case ReviewFilter::NoSource:
        if (!blank(d.source))
            return false;
        break;
    case ReviewFilter::NoDescription:
        if (!blank(d.description))
            return false;
        break;
    case ReviewFilter::None:
        break;
    }
    if (q.isEmpty())
        return true;
    for (const QString *field : {&d.title, &d.people, &d.description, &d.source, &d.filePath})
        if (field->contains(q, Qt::CaseInsensitive))
            return true;
    return false;
}

void DocumentsState::invalidate()
{
    m_filtered.reset();
    m_typeCounts.reset();
    m_counts.reset();
}

QList<DocumentRecord> DocumentsState::filteredDocuments() const
{
    // Filled on demand even though the method is const. The list is returned by value, so a
    // caller's copy survives a later invalidate.
    if (!m_filtered) {
        const QString q = m_searchQuery.trimmed().toLower();
        QList<DocumentRecord> shown;
        for (const DocumentRecord &d : m_documents)
            if (passes(d, q))
                shown.append(d);
        m_filtered = std::move(shown);
    }
    return *m_filtered;
}

QMap<QString, int> DocumentsState::typeCounts() const
{
    if (!m_typeCounts) {
        QMap<QString, int> counts;
        for (const DocumentRecord &d : m_documents) {
            const QString key = d.documentType.trimmed();
            // Documents with a blank type are tallied under "Other", together with those that
            // carry that type.
            ++counts[key.isEmpty() ? QStringLiteral("Other") : key];
        }
        m_typeCounts = std::move(counts);
    }
    return *m_typeCounts;
}

// The slots are people, date, source and description, in that order, and the four accessors below
// rely on it. The reference points into the cache, so don't hold it across a call that
// invalidates.
const std::array<int, 4> &DocumentsState::counts() const
{
    if (!m_counts) {
        std::array<int, 4> c{0, 0, 0, 0};
        for (const DocumentRecord &d : m_documents) {
            c[0] += blank(d.people) ? 0 : 1;
            c[1] += blank(d.documentDate) ? 0 : 1;
            c[2] += blank(d.source) ? 0 : 1;
            c[3] += blank(d.description) ? 0 : 1;
        }
        m_counts = c;
    }
    return *m_counts;
}

QStringList DocumentsState::typePanelKeys() const
{
    QStringList keys = typeCounts().keys();
    // QMap keys come out in case-sensitive order, with "Record" before "church"; this puts
    // "church" first. Being stable, the sort keeps the map's order for keys that differ in case
    // alone.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return keys;
}

QStringList DocumentsState::typeDropDownEntries() const
{
    return QStringList{QStringLiteral("All")} + typeCounts().keys();
}

QString DocumentsState::typeDropDownCurrent() const
{
    return typeDropDownEntries().contains(m_typeFilter) ? m_typeFilter : QStringLiteral("All");
}

int DocumentsState::peopleCount() const
{
    return counts()[0];
}
int DocumentsState::datedCount() const
{
    return counts()[1];
}
int DocumentsState::sourceCount() const
{
    return counts()[2];
}
int DocumentsState::descriptionCount() const
{
    return counts()[3];
}

// Complements the filled count: with 10 documents, 7 of them with people, NoPeople gives 3.
int DocumentsState::missingCount(ReviewFilter filter) const
{
    const int total = int(m_documents.size());
    switch (filter) {
    case ReviewFilter::NoPeople:
        return total - peopleCount();
    case ReviewFilter::NoDate:
        return total - datedCount();
    case ReviewFilter::NoSource:
        return total - sourceCount();
    case ReviewFilter::NoDescription:
        return total - descriptionCount();
    case ReviewFilter::None:
        break;
    }
    return 0;
}

Gauges DocumentsState::gauges() const
{
    const int total = int(m_documents.size());
    Gauges g;
    g.people = percent(peopleCount(), total);
    g.dates = percent(datedCount(), total);
    g.sources = percent(sourceCount(), total);
    g.descriptions = percent(descriptionCount(), total);
    // Averages the four rounded percentages, not the raw counts. Dividing by 4.0 keeps the
    // fraction: 33, 33, 33 and 67 sum to 166, giving 41.5 and so 42, where integer division would
    // give 41.
    g.overall = total == 0 ? 0 : int(std::round((g.people + g.dates + g.sources + g.descriptions) / 4.0));
    return g;
}

void DocumentsState::setSelected(qint64 id, bool selected)
{
    if (selected)
        m_selectedIds.insert(id);
    else
        m_selectedIds.remove(id);
    emit changed();
}

bool DocumentsState::allShownSelected() const
{
    // Stays false when nothing is shown or no shown document has an id, so an empty list doesn't
    // count as fully selected.
    bool anyId = false;
    for (const DocumentRecord &d : filteredDocuments()) {
        if (!d.id)
            continue;
        anyId = true;
        if (!m_selectedIds.contains(*d.id))
            return false;
    }
    return anyId;
}

// Adds to the selection, so documents selected earlier but now filtered out stay selected. Those
// without an id can't be selected.
void DocumentsState::selectAllShown()
{
    for (const DocumentRecord &d : filteredDocuments())
        if (d.id)
            m_selectedIds.insert(*d.id);
    emit changed();
}

// Leaves selected documents that the filters hide; clearSelection drops those as well.
void DocumentsState::deselectAllShown()
{
    for (const DocumentRecord &d : filteredDocuments())
        if (d.id)
            m_selectedIds.remove(*d.id);
    emit changed();
}

void DocumentsState::clearSelection()
{
    m_selectedIds.clear();
    emit changed();
}

QList<DocumentRecord> DocumentsState::selectedDocuments() const
{
    QList<DocumentRecord> selected;
    // Walks all documents, not the filtered ones, so a batch also includes selected documents that
    // are currently hidden, in list order.
    for (const DocumentRecord &d : m_documents)
        if (d.id && m_selectedIds.contains(*d.id))
            selected.append(d);
    return selected;
}

// An active review filter takes the heading over the type, though both narrow the list.
QString DocumentsState::libraryHeading() const
{
    switch (m_reviewFilter) {
    case ReviewFilter::NoPeople:
        return QStringLiteral("NEEDS PEOPLE");
    case ReviewFilter::NoDate:
        return QStringLiteral("NEEDS DATE");
    case ReviewFilter::NoSource:
        return QStringLiteral("NEEDS SOURCE");
    case ReviewFilter::NoDescription:
        return QStringLiteral("NEEDS DESCRIPTION");
    case ReviewFilter::None:
        break;
    }
    return m_typeFilter == QLatin1String("All") ? QStringLiteral("DOCUMENTS") : m_typeFilter.toUpper();
}

QString DocumentsState::shownCountText() const
{
    return QStringLiteral("%1 documents").arg(filteredDocuments().size());
}

// Blank fields are skipped before joining, so no stray bullet appears: type "Letter" with no date
// and people "Ann" gives "Letter  •  Ann".
QString DocumentsState::cardDetailLine(const DocumentRecord &d)
{
    QStringList parts;
    for (const QString *field : {&d.documentType, &d.documentDate, &d.people})
        if (!blank(*field))
            parts.append(field->trimmed());
    return parts.join(QStringLiteral("  •  "));
}

// A file name may hold line breaks, which would split the card's single line. Each break becomes
// one visible return mark, so "a", CR, LF, "b" comes out as three characters.
QString DocumentsState::cardFileName(const QString &filePath)
{
    const QString name = QFileInfo(filePath).fileName();
    QString line;
    line.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool lineBreak = c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85)
                               || c == QChar(0x2028) || c == QChar(0x2029);
        if (!lineBreak) {
            line.append(c);
            continue;
        }
        if (c == u'\r' && i + 1 < name.size() && name.at(i + 1) == u'\n')
            ++i; // CR LF is one break
        line.append(QChar(0x21B5));
    }
    return line;
}

} // namespace documents
