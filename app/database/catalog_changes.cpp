#include "database/catalog_changes.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

bool touches(const CatalogChanges &changes, CatalogEntity entity)
{
    return std::any_of(changes.begin(), changes.end(),
                       [entity](const CatalogChange &change) { return change.entity == entity; });
}

void recordCatalogChange(SqlExecutor &db, CatalogEntity entity, CatalogChange::Kind kind, QList<qint64> ids)
{
    CatalogChange change;
    change.entity = entity;
    change.kind = kind;
    change.ids = std::move(ids);
    db.noteChange(QVariant::fromValue(change));
}

CatalogChangeNotifier::CatalogChangeNotifier()
{
    qRegisterMetaType<CatalogChanges>("CatalogChanges");
    // The helper may be first reached from a worker: the notices belong to the UI thread.
    if (QCoreApplication *app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
}

void CatalogChangeNotifier::committed(const QVariantList &notes)
{
    CatalogChanges merged;
    for (const QVariant &note : notes) {
        if (!note.canConvert<CatalogChange>())
            continue;
        const CatalogChange change = note.value<CatalogChange>();
        auto same = std::find_if(merged.begin(), merged.end(), [&](const CatalogChange &known) {
            return known.entity == change.entity && known.kind == change.kind;
        });
        if (same == merged.end()) {
            merged.append(change);
            continue;
        }
        // An empty id list already stands for "some of them".
        if (same->ids.isEmpty() || change.ids.isEmpty()) {
            same->ids.clear();
            continue;
        }
        for (qint64 id : change.ids) {
            if (!same->ids.contains(id))
                same->ids.append(id);
        }
    }
    if (merged.isEmpty())
        return;
    QMetaObject::invokeMethod(
        this, [this, merged] { emit changed(merged); }, Qt::QueuedConnection);
}
