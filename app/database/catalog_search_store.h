#pragma once

#include "core/sql/sql_executor.h"
#include "database/catalog_declarations.h"

// The text reads of the global search over the declared search categories: every word
// must occur (ASCII case ignored) in at least one searched column of a row. Holds only the
// executor it runs on; thread-safe as that executor is.
class CatalogSearchStore {
public:
    explicit CatalogSearchStore(SqlExecutor &db) : m_db(db) {}

    struct Statement {
        QString sql;
        SqlArgs args;
    };
    // The statement of one category over the given columns (all present in the table),
    // at most limit rows.
    static Statement categoryStatement(const QString &table, const QStringList &columns, const QStringList &words,
                                       int limit);

    // The rows (every column) of one category that hold every word, at most limit rows,
    // searched over those of its columns the table has; no rows when it has none of them.
    // A missing table or failed statement raises.
    SqlRows categoryRows(const catalog::SearchCategory &category, const QStringList &words, int limit);

private:
    SqlExecutor &m_db;
};
