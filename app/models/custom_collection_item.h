#pragma once

#include "core/sql/sql_value.h"

#include <QMap>

#include <optional>

// One item of a user-defined collection (table custom_collection_items): the text entered
// for each enabled field, and the paths of linked photo and document files, which stay
// where they are.
struct CustomCollectionItem {
    std::optional<qint64> id;
    qint64 collectionId = 0;
    QMap<QString, QString> values; // field key -> entered text
    QStringList photoPaths;
    QStringList documentPaths;
    qint64 createdAtMilliseconds = 0;
    qint64 updatedAtMilliseconds = 0;

    static CustomCollectionItem fromMap(const SqlRow &row);
    SqlRow toMap() const;

    // The trimmed "title" value, or "Untitled Item" when it is missing or blank.
    QString title() const;

    // A stored JSON list as texts (see CustomCollection::decodeFields). Never throws.
    static QStringList decodeList(const SqlValue &value);
    // A stored JSON object as a map of texts, a JSON null becoming the empty text; NULL,
    // malformed JSON or a value that is not an object gives the empty map. Never throws.
    static QMap<QString, QString> decodeValues(const SqlValue &value);

    bool operator==(const CustomCollectionItem &) const = default;
};
