/*
 * Opens, edits and re-reads the pages of a book workspace, with one worker object per screen that
 * installBookReading creates and wires to the screen's actions and page list panel. An edit either
 * fills a changed row through a dialog or hook and writes it in the background, or goes to the
 * page designer, which has its own load and save. Reading prepares the pages in the background and
 * shows them in a modal reader; choosing a page there runs the edit and then reopens the reader on
 * it. The steps are chained by done callbacks and share the screen's state, so each callback first
 * tests that the screen still exists.
 */
#include "screens/books/book_workspace_reading.h"

#include "book_pages/book_preview_assembly.h"
#include "catalog_edits/book_page_editor_edits.h"
#include "core/async.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "models/veyra_book_page_content.h"
#include "screens/books/book_add_page.h"
#include "screens/books/book_design_save.h"
#include "screens/books/book_page_editing.h"
#include "screens/books/book_page_list_panel.h"
#include "screens/books/book_page_operations_state.h"
#include "screens/books/book_person_page_dialogs.h"
#include "screens/books/book_workspace_screen.h"
#include "screens/books/material_page_dialogs.h"
#include "screens/books/whole_book_reader_dialog.h"
#include "screens/common/page_kit.h"
#include "theme/quenmoor_widgets.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace books {

// One set of hooks for the whole process, created on the first call and returned by reference so
// that callers can fill it in. The code below looks a hook up each time it needs it, so one set
// after the workspace was installed still takes effect, and an unset one ends that step without
// opening anything.
BookEditingHooks &bookEditingHooks()
{
    static BookEditingHooks hooks;
    return hooks;
}

void openTemplateStudioRoute(QWidget *from, const std::function<QWidget *(QWidget *parent)> &body)
{
    if (!from || !body)
        return;
    // The page is built without a parent and handed to openRoute at the end. The body factory gets
    // this page as the parent for its widget, and stretch 1 gives that widget the height left
    // under the app bar.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("templateStudioPage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(page_kit::appBar(page, QStringLiteral("Template Studio — Design Workshop")));
    layout->addWidget(body(page), 1);
    page_kit::openRoute(from, page);
}

namespace {

// A directory or an empty path counts as missing. It filters the photos offered to the designer
// and is also the test handed over for a collage's stored paths.
bool fileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// The editing and reading of one workspace's pages; a child of its screen.
class BookReading : public QObject {
public:
    // The screen is the QObject parent and so destroys this object with itself. That is why
    // callbacks that may run late carry their own guard and test it before touching any member.
    explicit BookReading(BookWorkspaceScreen &screen) : QObject(&screen), m_screen(&screen) {}

    // Dereferences m_screen without a test, so call it only after m_screen or a guard copied from
    // it was found set.
    BookWorkspaceState &state() { return m_screen->state(); }

    void editPage(const VeyraBookPage &page, std::function<void()> done);
    void openPageDesigner(const VeyraBookPage &page, std::function<void()> done);
    void previewBook(bool reading, std::optional<qint64> startPageId, int startIndex = 0);

private:
    void rewrite(const VeyraBookPage &row, std::function<void()> done);
    // Offers the photos selected in the workspace's groups, for the cover, collage and profile
    // editors. The page designer does not use this list: it takes the book photo order and drops
    // missing files.
    QStringList bookPhotos() const
    {
        return book_add_page::offeredPhotos(m_screen->state().photos().groups().selectedPhotos());
    }

    QPointer<BookWorkspaceScreen> m_screen;
};

// Writes one changed row, reloads the pages, then reports and calls done. A failed write goes only
// to diagnostics: the list is not reloaded and done is not called, so an edit begun from the
// reader does not reopen it.
void BookReading::rewrite(const VeyraBookPage &row, std::function<void()> done)
{
    // The worker holds its own share of the repository and a copy of the row, so the write does
    // not need the screen to stay open.
    const std::shared_ptr<VeyraBookRepository> books = state().repository();
    QPointer<BookWorkspaceScreen> guard = m_screen;
    async::runCatalogWrite(
        this, [books, row] { catalog_edits::rewriteBookPage(*books, row); },
        [this, guard, done] {
            if (!guard)
                return;
            // The reload has to finish before done runs, because done may reopen the preview,
            // which copies its pages from this state and would otherwise show the row as it was
            // before the edit.
            state().pages().loadBookPages([this, guard, done] {
                if (!guard)
                    return;
                emit state().message(QString::fromUtf8(book_page_editing::kPageChangesSaved));
                if (done)
                    done();
            });
        },
        [](std::exception_ptr error) {
            diagnostics::print(QStringLiteral("VEYRA BOOK"),
                               QStringLiteral("Could not save page changes: ") + errorText(error));
        });
}

// Picks the editor by page type. Design pages leave for the designer before the refusal check, and
// a type that no branch names ends up in the person profile dialog.
void BookReading::editPage(const VeyraBookPage &page, std::function<void()> done)
{
    // done runs when the edit has ended (also when it was cancelled or refused), unless a
    // write failed.
    if (!m_screen || !page.id) {
        if (done)
            done();
        return;
    }
    const QString &type = page.pageType;
    if (type == QLatin1String(VeyraBookPage::kDesignPage)) {
        openPageDesigner(page, std::move(done));
        return;
    }
    const QList<FamilyPerson> &people = state().people().selectedPeople();
    if (const std::optional<QString> refused = book_page_editing::refusal(page, int(people.size()))) {
        emit state().message(*refused);
        if (done)
            done();
        return;
    }
    QWidget *parent = m_screen;
    // Stays empty unless a dialog was accepted with a result or the collage hook returned a row.
    // An empty row means nothing is written and done follows at once, while a filled one passes
    // done on to rewrite, which calls it after the reload.
    std::optional<VeyraBookPage> row;
    if (veyra_book_content::isMaterialPage(type)) {
        // A material page keeps its body, design key and paper key in the collage layout JSON, and
        // its title and subtitle in the collage fields, so these columns mean different things
        // depending on the page type.
        const book_page_editing::MaterialEditValues values = book_page_editing::materialEditValues(
            page.collagePhotoLayoutJson);
        MaterialPageEditDialog dialog(page.collageTitle, page.collageSubtitle, values.body, values.designKey,
                                      values.paperKey, parent);
        if (dialog.exec() == QDialog::Accepted && dialog.result()) {
            const MaterialPageEditResult &result = *dialog.result();
            row = book_page_editing::materialEdited(page, result.title, result.subtitle, result.body, result.designKey,
                                                    result.paperKey);
        }
    } else if (type == QLatin1String(VeyraBookPage::kCoverPage)) {
        CoverPageDialog dialog(book_page_editing::coverInitialTitle(page, state().book().title), page.collageSubtitle,
                               page.heroPhotoPath, bookPhotos(), parent);
        if (dialog.exec() == QDialog::Accepted && dialog.result())
            row = book_page_editing::coverEdited(page, dialog.result()->title, dialog.result()->subtitle,
                                                 dialog.result()->photoPath);
    } else if (type == QLatin1String(VeyraBookPage::kCollage)) {
        const QStringList photos = bookPhotos();
        // A collage cannot be edited without a photo to offer, so this ends like a refusal, with a
        // message and done, before the hook is asked.
        if (photos.isEmpty()) {
            emit state().message(QString::fromUtf8(book_page_editing::kSavePhotoFirst));
            if (done)
                done();
            return;
        }
        if (const auto &editor = bookEditingHooks().collageEditor) {
            BookEditingHooks::CollageEdit edit{page, photos,
                                               book_page_editing::existingPhotoPaths(page.collagePhotoPathsJson,
                                                                                     fileExists),
                                               state().bookOrientation()};
            row = editor(parent, edit);
        }
    } else if (type == QLatin1String(VeyraBookPage::kAncestryFanChart)) {
        FanChartSetupDialog dialog(people, page.personId, int(page.generationCount), true, {}, parent);
        if (dialog.exec() == QDialog::Accepted && dialog.result())
            row = dialog.result()->appliedTo(page);
    } else if (type == QLatin1String(VeyraBookPage::kFamilyGroupSheet)) {
        FamilyGroupSheetSetupDialog dialog(people, page.personId, page.relatedPersonId, true, {}, parent);
        if (dialog.exec() == QDialog::Accepted && dialog.result())
            row = dialog.result()->appliedTo(page);
    } else {
        // The row stores "no photo" as an empty path, while the dialog expects an empty optional,
        // so the path is converted here.
        const std::optional<QString> photo = page.heroPhotoPath.isEmpty() ? std::nullopt
                                                                          : std::optional<QString>(page.heroPhotoPath);
        PersonProfilePageDialog dialog(people, bookPhotos(), page.personId, photo, true, parent);
        if (dialog.exec() == QDialog::Accepted && dialog.result())
            row = dialog.result()->appliedTo(page);
    }
    if (row && m_screen)
        rewrite(*row, std::move(done));
    else if (done && m_screen)
        done();
}

// Works in three stages: a background read of the stored design and the faces, the modal designer
// on the screen's thread, then a background save. It needs a loaded page list and ids for both
// page and book, since the design is read by those two ids.
void BookReading::openPageDesigner(const VeyraBookPage &page, std::function<void()> done)
{
    // done runs when the hand-off has ended, saved or not.
    if (!m_screen || state().pages().pages().isEmpty() || !page.id || !state().book().id) {
        if (done && m_screen)
            done();
        return;
    }
    const qint64 bookId = *state().book().id;
    const qint64 pageId = *page.id;
    QPointer<BookWorkspaceScreen> guard = m_screen;
    // Shared by both outcomes of the background read below, so the designer also opens when
    // preparation failed, then without face positions.
    const auto open = [this, guard, page, bookId, pageId, done](const QStringList &photos,
                                                                const QHash<QString, QPointF> &faceFocus) {
        if (!guard)
            return;
        const auto &designer = bookEditingHooks().pageDesigner;
        if (!designer) {
            if (done)
                done();
            return;
        }
        // Taken from the state, not from the read's result, because the read stores a fresh design
        // there first. A page with no design yet starts from an empty object.
        const OrderedJson design = state().designs().pageDesigns().value(pageId, OrderedJson::object());
        // The designer is modal; the workspace may close meanwhile (and this with it), so what
        // the save needs is taken now and the screen is asked for afterwards only while it is there.
        const std::shared_ptr<VeyraBookRepository> books = state().repository();
        const std::optional<OrderedJson> returned = designer(m_screen, design, photos, faceFocus,
                                                             page.pageType
                                                                 == QLatin1String(VeyraBookPage::kDesignPage));
        if (!returned) {
            if (guard && done)
                done();
            return;
        }
        // Stored even when the workspace has closed; only the message and the kept designs need it.
        async::runCatalogWrite(
            qApp,
            [books, bookId, page, returned = *returned] {
                return book_design_save::saveReturnedDesign(DatabaseHelper::instance(), *books, bookId, page, returned);
            },
            [this, guard, pageId, done](book_design_save::SaveOutcome outcome) {
                if (!guard)
                    return;
                // The state takes the design that the save handed back, not the one the designer
                // returned, so later previews and edits start from the save's result.
                state().designs().setPageDesign(pageId, outcome.saved);
                // Pages and designs are matched by position, and each continuation page must carry
                // an id. If the save gave two pages but one design, the second page would get a
                // default design, as value(k) does not fail on a missing entry.
                for (qsizetype k = 0; k < outcome.continuationPages.size(); ++k)
                    state().designs().setPageDesign(*outcome.continuationPages.at(k).id,
                                                    outcome.continuationDesigns.value(k));
                emit state().message(book_design_save::savedMessage(outcome.regions));
                if (!outcome.continuationPages.isEmpty())
                    state().pages().loadBookPages();
                if (done)
                    done();
            },
            [this, guard, done](std::exception_ptr error) {
                // Unlike a failed row write, a failed design save is shown to the user and still
                // calls done, so a reader that started the edit comes back. The designs kept in
                // the state stay as they were.
                if (!guard)
                    return;
                emit state().message(QString::fromUtf8(book_design_save::kFailurePrefix)
                                     + book_design_save::failureText(error));
                if (done)
                    done();
            });
    };
    QStringList photos;
    for (const QString &path : state().photos().bookPhotoOrder())
        if (fileExists(path))
            photos.append(path);
    // Carries both results of the worker back together. Either may be missing without the other:
    // an unset design or an empty set of face positions.
    struct Prepared {
        std::optional<OrderedJson> design;
        QHash<QString, QPointF> faceFocus;
    };
    async::run(
        this,
        [bookId, pageId, photos]() {
            Prepared prepared;
            // The two reads have separate try blocks so that a failed design read does not cost
            // the face positions, or the reverse. An exception not derived from std::exception
            // goes to the error callback instead, which opens the designer without positions.
            try {
                prepared.design = book_design_save::readStoredDesign(DatabaseHelper::instance(), bookId, pageId);
            } catch (const std::exception &error) {
                diagnostics::print(QStringLiteral("VEYRA BOOK"), QStringLiteral("Could not refresh saved Veyra Book "
                                                                                "design %1: %2")
                                                                     .arg(pageId)
                                                                     .arg(errorText(error)));
            }
            // Where the faces of the book photos are, so the designer crops them around the faces.
            try {
                const photo_faces::FaceBoxes faces = photo_faces::read(DatabaseHelper::instance(), photos);
                // A photo without a focus point gets no entry, so the designer must treat a
                // missing key as "no known face".
                for (const QString &path : photos)
                    if (const std::optional<QPointF> focus = photo_faces::focus(faces, path))
                        prepared.faceFocus.insert(path, *focus);
            } catch (const std::exception &error) {
                diagnostics::print(QStringLiteral("VEYRA BOOK"),
                                   QStringLiteral("Could not read the faces of the book photos: ") + errorText(error));
            }
            return prepared;
        },
        [this, guard, pageId, open, photos](Prepared prepared) {
            if (!guard)
                return;
            // Must come before open, which looks the design up in the state. When the read gave
            // none, for instance because it threw, the design already kept there is used.
            if (prepared.design)
                state().designs().setPageDesign(pageId, std::move(*prepared.design));
            open(photos, prepared.faceFocus);
        },
        [open, photos](std::exception_ptr) { open(photos, {}); });
}

// Reads the page data in the background, shows the reader and, if a page was chosen for editing,
// edits it and starts again. Closing the reader without choosing a page ends the cycle.
void BookReading::previewBook(bool reading, std::optional<qint64> startPageId, int startIndex)
{
    if (!m_screen)
        return;
    // A copy, as is the set of designs captured below, so the worker reads neither from the live
    // state while the user goes on working.
    const QList<VeyraBookPage> pages = state().pages().pages();
    if (pages.isEmpty()) {
        emit state().message(QStringLiteral("Add at least one page before previewing the book."));
        return;
    }
    QPointer<BookWorkspaceScreen> guard = m_screen;
    async::run(
        this,
        [pages, designs = state().designs().pageDesigns()] {
            return book_preview::read(DatabaseHelper::instance(), pages, book_preview::fileExists, designs);
        },
        [this, guard, reading, startPageId, startIndex](QList<BookPreviewPageData> entries) {
            if (!guard || entries.isEmpty())
                return;
            WholeBookReaderState reader(state().book().title, entries,
                                        book_preview::startIndex(entries, startPageId, startIndex), reading,
                                        state().bookOrientation(), state().designs().pageDesigns());
            WholeBookReaderDialog dialog(std::move(reader), m_screen);
            dialog.exec();
            if (!guard || !dialog.editIndex())
                return;
            // The index counts in entries, the list the reader was given, not in the state's
            // current pages. The page is copied because the callback below can run after entries
            // is gone.
            const VeyraBookPage page = entries.at(*dialog.editIndex()).page;
            // Reopens by page id, not by position, so a reloaded list still leads to the same
            // page. For example, choosing page id 12 in a reader opened with reading true leads to
            // previewBook(false, 12), also when the edit was cancelled.
            editPage(page, [this, guard, page] {
                if (guard)
                    previewBook(false, page.id);
            });
        },
        [](std::exception_ptr error) {
            diagnostics::print(QStringLiteral("VEYRA BOOK"),
                               QStringLiteral("Could not prepare the book preview: ") + errorText(error));
        });
}

} // namespace

// Call it after the screen's page list panel is in place: the panel is looked up once below, and
// without it the edit and preview requests stay unconnected, though the actions still work.
void installBookReading(BookWorkspaceScreen &screen, BookPageOperationsState *operations)
{
    auto *reading = new BookReading(screen);
    screen.actions().previewBook = [reading](bool read) { reading->previewBook(read, std::nullopt); };
    QPointer<BookWorkspaceScreen> guard(&screen);
    screen.actions().openTemplateStudio = [guard] {
        if (guard && bookEditingHooks().templateStudio)
            bookEditingHooks().templateStudio(guard);
    };
    // "Browse Page Designs": a new design page at the end of the book, then the designer
    // on it (starting from its template gallery, as the design is empty).
    screen.actions().createDesignPage = [guard, operations, reading] {
        if (!guard || !guard->state().book().id || !operations)
            return;
        operations->addPages({book_add_page::designRow(*guard->state().book().id)}, {},
                             [reading](const QList<VeyraBookPage> &pages) {
                                 // Takes the design page with the largest id as the one just
                                 // added, which relies on newer rows getting larger ids. Given
                                 // design pages with ids 4, 9 and 7, it opens 9; pages of other
                                 // types or without an id are passed over.
                                 const VeyraBookPage *added = nullptr;
                                 for (const VeyraBookPage &page : pages)
                                     if (page.pageType == QLatin1String(VeyraBookPage::kDesignPage) && page.id
                                         && (!added || *page.id > *added->id))
                                         added = &page;
                                 if (added)
                                     reading->openPageDesigner(*added, {});
                             });
    };
    if (auto *panel = qobject_cast<BookPageListPanel *>(screen.pageListPanel())) {
        // An edit started from the list passes an empty done, so nothing follows the save; that is
        // why done is tested before each call. Using reading as the context object ends the
        // connection when it is destroyed.
        QObject::connect(panel, &BookPageListPanel::editRequested, reading,
                         [reading](const VeyraBookPage &page) { reading->editPage(page, {}); });
        QObject::connect(panel, &BookPageListPanel::previewRequested, reading,
                         [reading](const VeyraBookPage &page) { reading->previewBook(false, page.id); });
    }
}

} // namespace books
