/*
 * Classifies pending journal changes by what an outbound sync could do with them. build reads the
 * changes and sources, and plan does the rest: it prepares the source roots in a RootIndex, finds
 * the first source holding each photo's path, and derives the readiness, the reason and the
 * summary counts from that source. Matching keeps two tables, one by Windows path rules and one by
 * the platform's own, and the lower source position wins when both match.
 */
#include "services/sync_plan.h"

#include "core/json.h"
#include "core/paths.h"
#include "core/sql/sql_executor.h"
#include "core/win_path.h"
#include "services/sync_service.h"

#include <algorithm>
#include <limits>

namespace sync_plan {

namespace {

// Means no match. Being the largest int, it loses to a real position in std::min without a special
// case.
constexpr int kNone = std::numeric_limits<int>::max();

const QString kPhoto = QStringLiteral("photo");

// Whether this platform tells letter case apart in its own paths (Linux does).
bool platformPathsKeepCase()
{
    // Asks pathKey itself, so the answer cannot drift from the keys the index compares; the static
    // keeps it to one evaluation.
    static const bool keepCase = paths::pathKey(QStringLiteral("/A")) != paths::pathKey(QStringLiteral("/a"));
    return keepCase;
}

// A root in this platform's own form, compared by pathKey rather than by the Windows rules.
bool isPlatformRoot(const QString &trimmedRoot)
{
    // Where the platform folds case this is false even for a leading slash, and such roots go
    // through win_path::canonical like the rest.
    return platformPathsKeepCase() && trimmedRoot.startsWith(QLatin1Char('/'));
}

bool allowsUpload(const QString &capabilitiesJson)
{
    // Searches the text instead of parsing it, so only a colon followed directly or after one
    // space by true counts as permission. A missing key or empty text means no upload.
    const QString text = capabilitiesJson.isEmpty() ? QStringLiteral("{}") : capabilitiesJson;
    return text.contains(QLatin1String("\"upload\":true")) || text.contains(QLatin1String("\"upload\": true"));
}

struct Readiness {
    SyncPlanReadiness readiness;
    const char *reason;
};

Readiness readinessOf(const QString &entityType, const SqlRow *source)
{
    // plan looks up sources for photos alone, so a null source means either a photo without a
    // match or a type that is not matched at all.
    if (!source) {
        if (entityType == kPhoto)
            return {SyncPlanReadiness::needsSourceMapping, "The photo is pending, but its source has not been mapped."};
        return {SyncPlanReadiness::unsupported, "This entity type does not yet have an outbound provider."};
    }
    const QString provider = source->text(u"provider_type");
    if (provider == QLatin1String("onedrive") && source->text(u"connection_status") != QLatin1String("connected"))
        return {SyncPlanReadiness::needsProviderConnection,
                "The OneDrive folder is mapped locally, but cloud authorization is not active."};
    if (provider == QLatin1String("local_folder")) {
        if (allowsUpload(source->text(u"capabilities_json")))
            return {SyncPlanReadiness::readyForProvider,
                    "The local sync folder is connected and available for a future provider pass."};
        return {SyncPlanReadiness::blockedBySafety,
                "This source is indexed read-only; Keldmark Veyra will not write to the originals."};
    }
    return {SyncPlanReadiness::needsProviderConnection, "The source is known but its provider is not connected."};
}

QStringList rootPaths(const SqlRows &sources)
{
    // Blank roots are kept, because a position in this list must equal the position of its row in
    // sources; plan uses it to pick the row.
    QStringList roots;
    roots.reserve(sources.size());
    for (const SqlRow &source : sources)
        roots.append(source.text(u"root_path"));
    return roots;
}

} // namespace

QString comparisonForm(const QString &root)
{
    const QString trimmed = root.trimmed();
    return isPlatformRoot(trimmed) ? paths::pathKey(trimmed) : win_path::canonical(trimmed);
}

RootIndex::RootIndex(const QStringList &roots)
{
    m_windows.whole.reserve(roots.size());
    m_windows.parent.reserve(roots.size());
    for (int index = 0; index < roots.size(); ++index) {
        const QString root = roots.at(index).trimmed();
        // The index still advances past a blank root, so later roots keep their positions in the
        // caller's list.
        if (root.isEmpty())
            continue;
        if (isPlatformRoot(root))
            add(m_platform, paths::pathKey(root), QLatin1Char('/'), index);
        else
            add(m_windows, win_path::canonical(root), QLatin1Char('\\'), index);
    }
}

int RootIndex::firstHolding(const QString &path) const
{
    // The path is tried in both forms, since roots of either kind may hold it, and is converted
    // only for a form that has roots.
    int best = kNone;
    if (!m_windows.whole.isEmpty())
        best = std::min(best, lookUp(m_windows, win_path::canonical(path), QLatin1Char('\\')));
    if (!m_platform.whole.isEmpty() && !path.trimmed().isEmpty())
        best = std::min(best, lookUp(m_platform, paths::pathKey(path.trimmed()), QLatin1Char('/')));
    return best == kNone ? -1 : best;
}

// Roots are added in order, so the first source of a root keeps its place.
void RootIndex::add(Form &form, const QString &root, QChar separator, int index)
{
    if (!form.whole.contains(root))
        form.whole.insert(root, index);
    // A root that already ends in its separator, such as "/", is stored as it is; a second
    // separator would make a prefix that matches no normal path.
    const QString parent = root.endsWith(separator) ? root : root + separator;
    if (!form.parent.contains(parent))
        form.parent.insert(parent, index);
}

// Root r holds path p when p is r, or when p begins with r followed by a separator: the
// second is a look-up of each of p's prefixes that ends at a separator.
int RootIndex::lookUp(const Form &form, const QString &path, QChar separator)
{
    if (path.isEmpty())
        return kNone;
    // The whole look-up covers a path equal to a root, the loop the roots above it:
    // /home/ann/a.jpg tries "/", "/home/" and "/home/ann/". The loop does not stop at the first
    // hit, because a deeper root may have come earlier in the list.
    int best = form.whole.value(path, kNone);
    for (qsizetype at = path.indexOf(separator); at >= 0; at = path.indexOf(separator, at + 1))
        best = std::min(best, form.parent.value(path.left(at + 1), kNone));
    return best;
}

QStringList changedFields(const SqlValue &detailsJson)
{
    QStringList names;
    const QString text = detailsJson.toText().trimmed();
    // Depth is measured on the raw text before parsing, so overly nested details are dropped
    // without the parser having to descend into them.
    if (text.isEmpty() || json::nestsDeeperThan(text.toStdString(), json::kMaxOutsideNesting))
        return names;
    const std::optional<OrderedJson> details = json::parseOrdered(text);
    if (!details || !details->is_object())
        return names;
    const auto fields = details->find("changed_fields");
    if (fields == details->end() || !fields->is_array())
        return names;
    for (const OrderedJson &field : *fields) {
        const QString name = json::asText(field).trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

SyncPlanAction actionOf(const SqlValue &operation)
{
    // A null operation gets the default here; blank text matches neither test below and reaches
    // the same result through the last return.
    const QString text = operation.isNull() ? QStringLiteral("update") : operation.toText().trimmed().toLower();
    if (text == QLatin1String("insert") || text == QLatin1String("create"))
        return SyncPlanAction::create;
    if (text == QLatin1String("delete"))
        return SyncPlanAction::remove;
    return SyncPlanAction::update;
}

bool rootContains(const QString &root, const QString &path)
{
    // Uses a one-root index so that a single check follows the same rules as the plan; 0 is the
    // only position a match can have.
    return RootIndex({root}).firstHolding(path) == 0;
}

OutboundSyncPlan plan(const SqlRows &pendingChanges, const SqlRows &connectedSources)
{
    const RootIndex roots(rootPaths(connectedSources));
    OutboundSyncPlan result;
    // Capped here as well, because a caller may pass more rows than build reads.
    const qsizetype count = std::min<qsizetype>(pendingChanges.size(), kPlannedChanges);
    result.items.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const SqlRow &change = pendingChanges.at(i);
        const QString entityType = change.text(u"entity_type");
        const QString localKey = change.text(u"local_key");
        // Points into connectedSources rather than copying the row, so that list must stay
        // unchanged during the loop.
        const SqlRow *source = nullptr;
        if (entityType == kPhoto && !localKey.isEmpty()) {
            const int index = roots.firstHolding(localKey);
            if (index >= 0)
                source = &connectedSources.at(index);
        }
        const Readiness readiness = readinessOf(entityType, source);
        result.items.append(SyncPlanItem{
            .entityType = entityType,
            .localKey = localKey,
            .action = actionOf(change.value(u"operation")),
            .readiness = readiness.readiness,
            .providerType = source ? source->text(u"provider_type") : QString(),
            .sourceDisplayName = source ? source->text(u"display_name") : QString(),
            .changedFields = changedFields(change.value(u"details_json")),
            .reason = QString::fromUtf8(readiness.reason),
        });
        SyncPlanSummary &summary = result.summary;
        ++summary.total;
        // There is no default label, so a compiler can warn when a new readiness value has not
        // been given a place in the summary.
        switch (readiness.readiness) {
        case SyncPlanReadiness::readyForProvider:
            ++summary.readyCount;
            break;
        case SyncPlanReadiness::needsProviderConnection:
            ++summary.needsConnectionCount;
            break;
        case SyncPlanReadiness::needsSourceMapping:
            ++summary.needsMappingCount;
            break;
        case SyncPlanReadiness::blockedBySafety:
            ++summary.blockedCount;
            break;
        case SyncPlanReadiness::unsupported:
            break;
        }
    }
    return result;
}

OutboundSyncPlan build(SqlExecutor &db)
{
    SyncService sync(db);
    const SqlRows pending = sync.pendingChanges(kPlannedChanges);
    return plan(pending, sync.connectedSources());
}

} // namespace sync_plan
