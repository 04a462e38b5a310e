/*
 * Finds the local OneDrive folders and works out which connected sources lie inside them. The
 * roots, such as those from environmentRoots, go into map together with the source rows; it
 * returns the summary and the relabelled fields and writes nothing itself. A separate count
 * reports the pending photo changes as not found.
 */
#include "services/onedrive_source_mapping.h"

#include "core/sql/sql_executor.h"
#include "services/sync_plan.h"
#include "services/sync_service.h"

#include <QSet>

#include <algorithm>

namespace onedrive_mapping {

namespace {

QString orDefault(const QString &value, const QString &fallback)
{
    return value.isEmpty() ? fallback : value;
}

} // namespace

QStringList environmentRoots()
{
    QStringList roots;
    // Several variables may name the same folder; the repeats stay here and are dropped in map.
    for (const char *name : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"}) {
        const QString value = qEnvironmentVariable(name).trimmed();
        if (!value.isEmpty())
            roots.append(value);
    }
    return roots;
}

Mapping map(const QStringList &roots, const SqlRows &connectedSources)
{
    Mapping mapping;
    QSet<QString> seen;
    QStringList kept;
    for (const QString &root : roots) {
        const QString trimmed = root.trimmed();
        if (trimmed.isEmpty())
            continue;
        // Duplicates are judged by the comparison form, and the first spelling wins. The result
        // lists the forms, sorted, while the index gets the trimmed paths in their given order.
        const QString form = sync_plan::comparisonForm(trimmed);
        if (seen.contains(form))
            continue;
        seen.insert(form);
        kept.append(trimmed);
        mapping.result.oneDriveRoots.append(form);
    }
    std::sort(mapping.result.oneDriveRoots.begin(), mapping.result.oneDriveRoots.end());
    mapping.result.oneDriveDetected = !kept.isEmpty();
    if (kept.isEmpty())
        return mapping;

    const sync_plan::RootIndex index(kept);
    for (const SqlRow &source : connectedSources) {
        const QString sourceId = source.text(u"source_id").trimmed();
        const QString rootPath = source.text(u"root_path").trimmed();
        // A negative index means that no root holds the path; such a source is left out, not
        // reported.
        if (sourceId.isEmpty() || rootPath.isEmpty() || index.firstHolding(rootPath) < 0)
            continue;
        // Provider and status are overwritten, while the other fields keep their trimmed value and
        // most take a default when blank: a source without root_identifier uses its own source_id.
        mapping.relabelled.append(ConnectedSourceFields{
            .sourceId = sourceId,
            .providerType = QStringLiteral("onedrive"),
            .displayName = orDefault(source.text(u"display_name").trimmed(), QStringLiteral("OneDrive")),
            .connectionStatus = QStringLiteral("mapped_local"),
            .capabilitiesJson = orDefault(source.text(u"capabilities_json").trimmed(), QStringLiteral("{}")),
            .accountIdentifier = source.text(u"account_identifier").trimmed(),
            .rootIdentifier = orDefault(source.text(u"root_identifier").trimmed(), sourceId),
            .rootPath = rootPath,
        });
    }
    mapping.result.mappedSourceCount = int(mapping.relabelled.size());
    return mapping;
}

OneDriveRemoteMatchResult matchPendingPhotoItems(SqlExecutor &db)
{
    OneDriveRemoteMatchResult result;
    // No lookup happens: each pending photo counts as not found, and the message stays unset when
    // there is none.
    for (const SqlRow &change : SyncService(db).pendingChanges(1)) {
        if (change.text(u"entity_type") == QLatin1String("photo"))
            ++result.notFound;
    }
    if (result.notFound > 0)
        result.message = QStringLiteral("Remote matching is paused until the provider connection layer is enabled.");
    return result;
}

} // namespace onedrive_mapping
