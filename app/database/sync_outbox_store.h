#pragma once

#include "core/sql/sql_executor.h"

#include <QStringList>

#include <optional>

// An antique as the sync folder's outbox packs it: every column of its row and the paths
// of its images in their order.
struct SyncPackageAntique {
    SqlRow row;
    QStringList imagePaths; // by sort_order, then id; null and empty paths dropped
};

// The reads of the sync folder's outbox. Holds only the executor it runs on; thread-safe as
// that executor is.
class SyncOutboxStore {
public:
    explicit SyncOutboxStore(SqlExecutor &db) : m_db(db) {}

    // The antique with this id, or nullopt when there is none.
    std::optional<SyncPackageAntique> antiqueById(qint64 id);

private:
    SqlExecutor &m_db;
};
