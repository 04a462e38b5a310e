#pragma once

#include "core/sql/sql_value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class SqlExecutor;

// Whether the source of a pending change could take it.
enum class SyncPlanReadiness {
    readyForProvider,        // in the connected sync folder, which allows uploads
    needsSourceMapping,      // a photo under no connected source
    needsProviderConnection, // the source is known, its provider is not connected
    blockedBySafety,         // a read-only local folder: its files are never written
    unsupported,             // an entity type without an outbound provider
};

// The journal's "delete" is remove here (delete is a C++ keyword).
enum class SyncPlanAction { create, update, remove };

// One classified pending change; set at construction and never changed.
struct SyncPlanItem {
    QString entityType; // as stored
    QString localKey;   // for photos the absolute path
    SyncPlanAction action = SyncPlanAction::update;
    SyncPlanReadiness readiness = SyncPlanReadiness::unsupported;
    QString providerType;      // of the matched source, "" when none matched
    QString sourceDisplayName; // of the matched source, "" when none matched
    QStringList changedFields;
    QString reason; // the sentence of the readiness rule that applied

    bool operator==(const SyncPlanItem &) const = default;
};

// Items per readiness; unsupported items count in total only.
struct SyncPlanSummary {
    int total = 0;
    int readyCount = 0;
    int needsConnectionCount = 0;
    int needsMappingCount = 0;
    int blockedCount = 0;

    bool operator==(const SyncPlanSummary &) const = default;
};

// A preview of what an outbound sync would have to do, oldest change first.
struct OutboundSyncPlan {
    QList<SyncPlanItem> items;
    SyncPlanSummary summary;
};

// The outbound plan: a preview built from the journal and the connected sources, which
// sends nothing and writes nothing.
//
// Each pending change of a photo belongs to the first connected source (in the order the
// sources are read: display name without case, then provider key) whose root path is the
// photo's path or contains it by whole segments. Stored Windows paths (a drive letter or a
// backslash) compare by the Windows rules of core/win_path: "/" and "\" alike, "." and ".."
// resolved, A to Z without case, so C:\Photos holds c:/photos/2020/a.jpg but not
// C:\Photos2\a.jpg. A root in this platform's own form ("/home/ann/Photos") compares by
// paths::pathKey, so where the platform tells letter case apart (Linux) /home/ann/Photos
// does not hold /home/ann/photos/a.jpg; on Windows and macOS both forms fold case.
namespace sync_plan {

inline constexpr int kPlannedChanges = 500;

// The changed field names of a journal entry's details: its "changed_fields" list as text,
// trimmed, blanks dropped, in stored order; malformed or missing details give none.
QStringList changedFields(const SqlValue &detailsJson);

// The action of a journal operation (trimmed, lower-cased; blank is "update"): "insert"
// and "create" give create, "delete" gives remove, anything else update.
SyncPlanAction actionOf(const SqlValue &operation);

// Whether a source root holds a path, by the rules above (a blank root holds nothing).
bool rootContains(const QString &root, const QString &path);

// The form a root is compared in: paths::pathKey for this platform's own paths where the
// platform keeps letter case, win_path::canonical for every other path.
QString comparisonForm(const QString &root);

// Roots (source roots, cloud folders) prepared once, answering which is the first that holds
// a path by the rules above with a look-up per segment of the path rather than a comparison
// per root. Blank roots hold nothing.
class RootIndex {
public:
    explicit RootIndex(const QStringList &roots);
    // The position in roots of the first root holding path, or -1.
    int firstHolding(const QString &path) const;

private:
    struct Form {
        QHash<QString, int> whole;  // root -> first position
        QHash<QString, int> parent; // root with its trailing separator -> first position
    };
    static void add(Form &form, const QString &root, QChar separator, int index);
    static int lookUp(const Form &form, const QString &path, QChar separator);

    Form m_windows;  // by win_path::canonical
    Form m_platform; // by paths::pathKey
};

// Classifies the pending changes (oldest first, at most kPlannedChanges of them are taken)
// against the connected sources in the order given.
OutboundSyncPlan plan(const SqlRows &pendingChanges, const SqlRows &connectedSources);

// Reads the 500 oldest pending changes and every connected source and plans them.
OutboundSyncPlan build(SqlExecutor &db);

} // namespace sync_plan
