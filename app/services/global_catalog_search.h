#pragma once

#include "core/sql/sql_value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ClipVisualSearchService;
class SqlExecutor;

// One hit of the global search. "Photos" covers photo-index rows, photo-metadata rows and
// visual matches; personId is set for "Family Tree" hits only.
struct VeyraSearchHit {
    QString category;
    QString title;
    QString detail;
    std::optional<QString> filePath; // none for categories without a file column
    std::optional<qint64> personId;

    bool isPhotoHit() const;
    // The de-duplication key: category, "|", then the person id, else a non-empty file
    // path, else the title.
    QString key() const;

    bool operator==(const VeyraSearchHit &other) const = default;
};

// The search of the "Search All" page across twelve categories of catalog tables, plus the
// photos the visual search finds for the same text.
//
// Stateless: every search is independent, so one instance may serve many searches, also
// at once. search blocks (SQL on the shared catalog connection, then the visual search):
// call it off the UI thread.
class VeyraGlobalSearchService {
public:
    static constexpr int kMaxWords = 6;
    static constexpr int kRowsPerCategory = 35;
    static constexpr double kVisualMinScore = 0.24;
    static constexpr int kVisualLimit = 300;

    using VisualServiceFactory = std::function<std::unique_ptr<ClipVisualSearchService>()>;

    // The visual service is made anew for each search; the default makes the plain
    // ClipVisualSearchService.
    explicit VeyraGlobalSearchService(VisualServiceFactory visualFactory = {});

    // The hits for a query: text hits in category order, then visual matches, repeated
    // keys dropped. A failing category or visual search is skipped silently; a failure to
    // open the catalog reaches the caller.
    QList<VeyraSearchHit> search(const QString &query) const;

    // The searched words: the trimmed query split at white space, the first six parts.
    static QStringList searchWords(const QString &query);

    // Keeps the first hit of every key, in order.
    static QList<VeyraSearchHit> withoutRepeats(const QList<VeyraSearchHit> &hits);

    // The text hits of the declared categories (catalog::searchCategories()), in order,
    // before de-duplication; the reads go through CatalogSearchStore.
    static QList<VeyraSearchHit> textHits(SqlExecutor &db, const QStringList &words);

private:
    QList<VeyraSearchHit> visualHits(const QString &query) const;

    VisualServiceFactory m_visualFactory;
};
