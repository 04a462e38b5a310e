#include "support/schema_reading.h"

#include "core/sql/sql_executor.h"

QString indexColumns(SqlExecutor &db, const QString &index)
{
    QStringList columns;
    for (const SqlRow &row : db.rawQuery(QStringLiteral("PRAGMA index_xinfo(%1)").arg(sqlIdentifier(index)))) {
        // index_xinfo also lists columns stored in the index but not part of its key, such as the
        // rowid; these have key 0.
        if (row.integer(u"key") == 0)
            continue;
        QString column = row.text(u"name");
        if (row.integer(u"desc"))
            column += QStringLiteral(" DESC");
        // BINARY is SQLite's default collation and is left out, so a line reads "title" or "title
        // DESC NOCASE".
        if (row.text(u"coll").compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0)
            column += QLatin1Char(' ') + row.text(u"coll").toUpper();
        columns.append(column);
    }
    return columns.join(QLatin1Char(','));
}

QStringList schemaLines(SqlExecutor &db)
{
    QStringList lines;
    for (const SqlRow &table :
         db.rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))) {
        const QString name = table.text(u"name");
        lines.append(QStringLiteral("table %1").arg(name));
        for (const SqlRow &c : db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(sqlIdentifier(name)))) {
            lines.append(QStringLiteral("column %1.%2 %3 notnull=%4 default=%5 pk=%6")
                             .arg(name, c.text(u"name"), c.text(u"type"))
                             .arg(c.integer(u"notnull"))
                             .arg(c.value(u"dflt_value").isNull() ? QStringLiteral("none") : c.text(u"dflt_value"))
                             .arg(c.integer(u"pk")));
        }
        for (const SqlRow &index : db.rawQuery(QStringLiteral("PRAGMA index_list(%1)").arg(sqlIdentifier(name)))) {
            const QString origin = index.text(u"origin");
            // Origin "c" marks an index made by CREATE INDEX. The others back UNIQUE or PRIMARY
            // KEY constraints and have generated, numbered names, so "u" or "pk" stands in for the
            // name.
            const QString label = origin == QLatin1String("c") ? index.text(u"name") : origin;
            lines.append(QStringLiteral("index %1 on %2 unique=%3 (%4)")
                             .arg(label, name)
                             .arg(index.integer(u"unique"))
                             .arg(indexColumns(db, index.text(u"name"))));
        }
    }
    lines.sort();
    return lines;
}
