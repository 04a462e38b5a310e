#include "support/schema_reading.h"

#include "core/sql/sql_executor.h"

QString indexColumns(SqlExecutor &db, const QString &index)
{
    QStringList columns;
    for (const SqlRow &row : db.rawQuery(QStringLiteral("PRAGMA index_xinfo(%1)").arg(sqlIdentifier(index)))) {
        if (row.integer(u"key") == 0)
            continue;
        QString column = row.text(u"name");
        if (row.integer(u"desc"))
            column += QStringLiteral(" DESC");
        if (row.text(u"coll").compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0)
            column += QLatin1Char(' ') + row.text(u"coll").toUpper();
        columns.append(column);
    }
    return columns.join(QLatin1Char(','));
}
