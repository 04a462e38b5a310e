#pragma once

#include "core/sql/sql_executor.h"

#include <QList>
#include <QString>
#include <QStringList>

// The catalog rows a book gathers for its people, read by id: stories, postcards, sports
// cards, items of the user's collections, antiques and valuables. Each read selects only
// the ids it is given (bound, many to a statement); ids without a row are left out. Texts
// read as "" when null, except a story's title, which keeps its null (the caller names an
// untitled story). Holds only the executor.
class BookGatherStore {
public:
    explicit BookGatherStore(SqlExecutor &db) : m_db(db) {}

    struct StoryRow {
        qint64 id = 0;
        std::optional<QString> title;
        QString storyText;
        QString dateText;
        QString place;
    };
    struct PostcardRow {
        qint64 id = 0;
        QString title;
        QString year;
        QString frontImagePath;
    };
    struct SportsCardRow {
        qint64 id = 0;
        QString player;
        QString year;
        QString brand;
        QString cardNumber;
        QString team;
        QString imagePath; // of the collection row; "" without one
    };
    struct CollectionItemRow {
        qint64 id = 0;
        QString valuesJson;
        QString photoPathsJson;
        std::optional<QString> collectionName; // none without a collection row
    };
    // An antique or a valuable, with the first of its images (by sort order, then id).
    struct KeepsakeRow {
        qint64 id = 0;
        QString title;
        QString year;
        QString imagePath;
    };

    // A catalogued document by its file path, with its title and description as stored.
    struct DocumentRow {
        QString filePath;
        QString title;
        QString description;
    };

    // No stories when the story tables were never made.
    QList<StoryRow> storiesByIds(const QList<qint64> &ids);
    QList<PostcardRow> postcardsByIds(const QList<qint64> &ids);
    QList<SportsCardRow> sportsCardsByIds(const QList<qint64> &ids);
    QList<CollectionItemRow> collectionItemsByIds(const QList<qint64> &ids);
    QList<KeepsakeRow> antiquesByIds(const QList<qint64> &ids);
    QList<KeepsakeRow> valuablesByIds(const QList<qint64> &ids);
    // The catalogued documents at the paths (exact text); paths without a row are left out,
    // and a path catalogued twice gives the newest row first.
    QList<DocumentRow> documentsAtPaths(const QStringList &paths);

private:
    // Runs sql (holding one "%1" for the placeholders) over the ids, 500 to a statement.
    void readByIds(const QString &sql, const QList<qint64> &ids, const SqlRowReader &reader);

    SqlExecutor &m_db;
};
