#pragma once

#include "models/veyra_book_page.h"
#include "models/veyra_book_project.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <mutex>

// One book of the library with the counts its card shows: the people, photos and pages
// that getBookPersonIds, getBookPhotoPaths and getBookPages give for it.
struct VeyraBookLibraryEntry {
    VeyraBookProject project;
    qint64 peopleCount = 0;
    qint64 photoCount = 0;
    qint64 pageCount = 0;
};

class SqlDatabase;
class SqlExecutor;
struct SqlOpenOptions;

// The book database "veyra_books.db": the only code that opens the file and runs SQL on
// it. Its connection is opened by the first operation (in the SQL layer's databases
// folder) and shared, through the SQL layer, with every other repository of the process.
// Operations block: call them off the UI thread. Operations of several statements run in
// one transaction each and leave the file unchanged when one fails.
class VeyraBookRepository {
public:
    static constexpr int kSchemaVersion = 11;

    VeyraBookRepository() = default;

    // The open connection (opened on first use; a failed open is tried again next time).
    SqlDatabase &database();
    // How the file is opened: version 11, the create step and the upgrade ladder; a file of
    // a newer build keeps its version and its tables.
    static SqlOpenOptions openOptions();

    QList<VeyraBookProject> getBooks();
    // Every book, newest first as getBooks gives them, with its counts, in one read.
    QList<VeyraBookLibraryEntry> getBookLibrary();
    VeyraBookProject createBook(const VeyraBookProject &project);
    void deleteBook(qint64 bookId);

    QList<qint64> getBookPersonIds(qint64 bookId);
    void replaceBookPeople(qint64 bookId, const QList<qint64> &personIds);

    QList<VeyraBookMaterialRef> getBookMaterials(qint64 bookId);
    QStringList getBookMaterialKeys(qint64 bookId, const QString &itemType);
    QStringList getBookPhotoPaths(qint64 bookId);
    QStringList getOrderedBookPhotoPaths(qint64 bookId);
    void replaceBookMaterials(qint64 bookId, const QStringList &itemKeys, const QString &itemType);
    void replaceBookPhotos(qint64 bookId, const QStringList &photoPaths);

    QList<VeyraBookPage> getBookPages(qint64 bookId);
    qint64 getNextBookPageSortOrder(qint64 bookId);
    VeyraBookPage insertBookPage(const VeyraBookPage &page);
    QList<VeyraBookPage> insertBookPages(const QList<VeyraBookPage> &pages);
    void updateBookPage(const VeyraBookPage &page);
    void reorderBookPages(qint64 bookId, const QList<qint64> &pageIds);
    void deleteBookPage(qint64 pageId);

private:
    std::mutex m_mutex;
    std::shared_ptr<SqlDatabase> m_database;
};
