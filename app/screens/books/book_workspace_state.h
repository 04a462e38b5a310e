#pragma once

#include "database/veyra_book_repository.h"
#include "models/veyra_book_project.h"
#include "screens/books/book_designs_state.h"
#include "screens/books/book_materials_state.h"
#include "screens/books/book_pages_state.h"
#include "screens/books/book_people_state.h"
#include "screens/books/book_photos_state.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace books {

// The state of one book's workspace, composed of one headless class per concern: pages,
// people, photos and photo groups, other materials and page designs, each with its own
// loads and generations. It owns the book as it was when the workspace opened, the book
// orientation, and the start-up. Qt Core only; the workspace screen draws it.
//
// Every book database and catalog read and write runs off the UI thread; a result that
// arrives after the state is gone is dropped (the parts are children of this object).
class BookWorkspaceState : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kLandscape = "landscape";
    static constexpr const char *kPortrait = "portrait";

    explicit BookWorkspaceState(VeyraBookProject book, std::shared_ptr<VeyraBookRepository> repository = {},
                                QObject *parent = nullptr);

    // The eight start-up loads, started in this order without waiting for one another:
    // people, book photos, photo groups, photo favourites, other materials, pages,
    // orientation, page designs. Runs once; later calls do nothing.
    void start();

    const VeyraBookProject &book() const { return m_book; }
    std::shared_ptr<VeyraBookRepository> repository() const { return m_repository; }

    BookPagesState &pages() { return *m_pages; }
    BookPeopleState &people() { return *m_people; }
    BookPhotosState &photos() { return *m_photos; }
    BookMaterialsState &materials() { return *m_materials; }
    BookDesignsState &designs() { return *m_designs; }
    const BookPagesState &pages() const { return *m_pages; }
    const BookPeopleState &people() const { return *m_people; }
    const BookPhotosState &photos() const { return *m_photos; }
    const BookMaterialsState &materials() const { return *m_materials; }

    // ---- orientation

    // "veyra_book_orientation_v1_" and the book id; empty without an id.
    QString orientationSettingKey() const;
    // Exactly "portrait" reads as portrait; anything else (no value, "Portrait") as landscape.
    static QString orientationFromStored(const std::optional<QString> &stored);
    const QString &bookOrientation() const { return m_bookOrientation; }
    void loadBookOrientation(std::function<void()> landed = {});
    // Stores and shows a new orientation; values other than "landscape" and "portrait" are
    // ignored. Without a book id the value is shown but not stored. A failed store keeps the
    // old value and reports "Could not save book orientation: <error>" through message.
    void changeBookOrientation(const QString &orientation, std::function<void()> done = {});

    // ---- materials

    // Stores the chooser's selection: the book's photos in book order (selected photos the
    // order lacks at the end), the photo groups, and the story, document and collectible
    // keys; then "<n> selected item(s) saved to this book.".
    void saveBookMaterials();

    // ---- header and quick steps

    // "<people> people  •  <photos> photos  •  <pages> pages".
    QString headerCounts() const;
    // "<photos> photos, <stories> stories, <documents> documents".
    QString materialsStepDescription() const;
    QString designStepDescription() const;
    QString designStepButtonLabel() const;
    // Whether Preview Book and Read Book can run.
    bool canPreview() const { return !m_pages->pages().isEmpty(); }

signals:
    // Any part of the state changed.
    void changed();
    // A transient message for the message bar.
    void message(const QString &text);

private:
    VeyraBookProject m_book;
    std::shared_ptr<VeyraBookRepository> m_repository;
    BookPagesState *m_pages;
    BookPeopleState *m_people;
    BookPhotosState *m_photos;
    BookMaterialsState *m_materials;
    BookDesignsState *m_designs;
    bool m_started = false;
    int m_orientationGeneration = 0;
    QString m_bookOrientation = QString::fromLatin1(kLandscape);
};

} // namespace books
