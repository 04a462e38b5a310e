/*
 * Turns search words into one parameterised SELECT per category. categoryRows narrows the declared
 * columns to those in the table, and categoryStatement builds the text and its arguments from
 * them.
 */
#include "database/catalog_search_store.h"

#include "database/database_helper.h"

CatalogSearchStore DatabaseHelper::catalogSearch()
{
    return CatalogSearchStore(*this);
}

// For two columns and the words a and b, the text holds two groups of two tests joined by AND, and
// the arguments are %a%, %a%, %b%, %b%.
CatalogSearchStore::Statement CatalogSearchStore::categoryStatement(const QString &table, const QStringList &columns,
                                                                    const QStringList &words, int limit)
{
    QStringList tests;
    for (const QString &column : columns)
        tests.append(sqlIdentifier(column) + QStringLiteral(" LIKE ? COLLATE NOCASE"));
    const QString group = QLatin1Char('(') + tests.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    QStringList groups;
    Statement statement;
    for (const QString &word : words) {
        groups.append(group);
        const QString pattern = QLatin1Char('%') + word + QLatin1Char('%');
        // One argument per column keeps the arguments in step with the question marks of the group
        // just added.
        for (qsizetype i = 0; i < columns.size(); ++i)
            statement.args.append(pattern);
    }
    statement.sql = QStringLiteral("SELECT * FROM %1 WHERE %2 LIMIT %3")
                        .arg(sqlIdentifier(table), groups.join(QStringLiteral(" AND ")))
                        .arg(limit);
    return statement;
}

SqlRows CatalogSearchStore::categoryRows(const catalog::SearchCategory &category, const QStringList &words, int limit)
{
    const QString table = QString::fromUtf8(category.table);
    const QStringList present = m_db.tableColumns(table);
    QStringList kept;
    for (const char *column : category.searched) {
        if (present.contains(QString::fromUtf8(column)))
            kept.append(QString::fromUtf8(column));
    }
    // Without columns or words the WHERE clause would be incomplete SQL.
    if (kept.isEmpty() || words.isEmpty())
        return {};
    const Statement statement = categoryStatement(table, kept, words, limit);
    return m_db.rawQuery(statement.sql, statement.args);
}
