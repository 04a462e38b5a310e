#pragma once

#include "models/document_record.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QRgb>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The headless logic of the Documents page: the catalogued documents as last loaded, the
// search, the type and review filters, the selection, the counts and the organisation
// gauges. Everything shown is computed from the loaded list; nothing is cached. Lives on
// the UI thread.
namespace documents {

// The ten document types the editor and the batch edit offer, in their order.
const QStringList &documentTypes();
// The extension of the file name (from its last dot, dot included), lower-cased; "" when none.
QString fileExtension(const QString &path);
// The file name of a path, and that name without its extension.
QString fileName(const QString &path);
QString fileStem(const QString &path);
// "Photo / Scan" for the picture extensions, "Other" for everything else.
QString guessDocumentType(const QString &path);
// The extensions the "Add Document" picker allows, in order.
QStringList pickableExtensions();

// "Updated 1 document." / "Updated <n> documents."
QString batchUpdatedMessage(int count);
// "Edit 1 Selected Document" / "Edit <n> Selected Documents"
QString batchDialogTitle(int count);

// A share in whole percent: 0 with no total, else count / total * 100 rounded half away from zero.
int percent(int count, int total);
// The band colour of a gauge: green from 75, yellow from 45, red below.
QRgb gaugeColor(int percent);

enum class ReviewFilter { None, NoPeople, NoDate, NoSource, NoDescription };

struct Gauges {
    int overall = 0;
    int people = 0;
    int dates = 0;
    int sources = 0;
    int descriptions = 0;
};

class DocumentsState : public QObject {
    Q_OBJECT

public:
    explicit DocumentsState(QObject *parent = nullptr);

    // Loads the catalog's documents off the UI thread; the load that finishes last sets the
    // list. A failure keeps the list and reports "Could not load documents: <error>".
    void load();
    bool loading() const { return m_loading; }
    void setDocuments(QList<DocumentRecord> documents);
    const QList<DocumentRecord> &documents() const { return m_documents; }

    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    const QString &typeFilter() const { return m_typeFilter; }
    void setTypeFilter(const QString &type);
    ReviewFilter reviewFilter() const { return m_reviewFilter; }
    // A tap on a review row: makes it active, or clears it when it already was; empties the selection.
    void toggleReviewFilter(ReviewFilter filter);
    void clearReviewFilter();
    void clearSearch();
    void showAll();

    QList<DocumentRecord> filteredDocuments() const;
    // Documents per trimmed type ("Other" for an empty one), keys in plain string order.
    QMap<QString, int> typeCounts() const;
    // The keys of typeCounts sorted without regard to case (the types panel).
    QStringList typePanelKeys() const;
    // "All" then the keys in plain order (the drop-down), and the entry it shows.
    QStringList typeDropDownEntries() const;
    QString typeDropDownCurrent() const;

    int peopleCount() const;
    int datedCount() const;
    int sourceCount() const;
    int descriptionCount() const;
    int missingCount(ReviewFilter filter) const;
    Gauges gauges() const;

    const QSet<qint64> &selectedIds() const { return m_selectedIds; }
    void setSelected(qint64 id, bool selected);
    // "Select All" / "Deselect All" over the shown documents.
    bool allShownSelected() const;
    void selectAllShown();
    void deselectAllShown();
    void clearSelection();
    // Every selected document, in the order of the loaded list (hidden ones included).
    QList<DocumentRecord> selectedDocuments() const;

    QString libraryHeading() const;
    QString shownCountText() const;
    // "Letter  •  1944  •  Anna" from the type, date and names that are not blank.
    static QString cardDetailLine(const DocumentRecord &document);
    // The file name the card shows on its one line: each line break the name holds (a
    // file system allows them) shows as "↵".
    static QString cardFileName(const QString &filePath);

signals:
    void changed();
    void loadFailed(const QString &message);

private:
    bool passes(const DocumentRecord &document, const QString &query) const;
    // Drops what was worked out from the list and the filters (after any change of either).
    void invalidate();

    mutable std::optional<QList<DocumentRecord>> m_filtered;
    mutable std::optional<QMap<QString, int>> m_typeCounts;
    mutable std::optional<std::array<int, 4>> m_counts; // people, dated, source, description
    const std::array<int, 4> &counts() const;

    QList<DocumentRecord> m_documents;
    bool m_loading = true;
    QString m_searchQuery;
    QString m_typeFilter = QStringLiteral("All");
    ReviewFilter m_reviewFilter = ReviewFilter::None;
    QSet<qint64> m_selectedIds;
};

} // namespace documents
