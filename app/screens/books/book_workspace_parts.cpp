/*
 * Gives a book workspace its working parts: it builds the page list and fills the screen's action
 * callbacks with the flows for people, material, new pages, chapters and starter suggestions. A
 * flow checks its preconditions, asks through dialogs, and then changes the shared workspace state
 * or hands new rows to the one object that performs page operations. A guarded pointer to the
 * screen is tested where a flow resumes later, since the state is held only by reference. The page
 * list has to be installed first, because it creates the object for page operations.
 */
#include "screens/books/book_workspace_parts.h"

#include "books/book_starter.h"
#include "books/book_structure.h"
#include "core/async.h"
#include "core/work_runner.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "screens/books/add_page_dialog.h"
#include "screens/books/book_add_page.h"
#include "screens/books/book_material_chooser.h"
#include "screens/books/book_page_list_panel.h"
#include "screens/books/book_page_operations_state.h"
#include "screens/books/book_person_page_dialogs.h"
#include "screens/books/book_photo_group_dialog.h"
#include "screens/books/book_starter_dialog.h"
#include "screens/books/book_structure_dialogs.h"
#include "screens/books/book_tree_picker_dialog.h"
#include "screens/books/book_workspace_reading.h"
#include "screens/books/book_workspace_screen.h"
#include "screens/books/collage_editor_dialog.h"
#include "screens/books/family_people_picker_dialog.h"
#include "screens/books/material_page_dialogs.h"
#include "screens/common/page_style.h"

#include <QFileInfo>
#include <QPointer>

#include <memory>

namespace books {

using page_style::askConfirmation;
using page_style::Confirmation;

namespace {

// Builds the panel, the operations object and the wiring between them, and returns the operations
// for the other installers. Data runs in a circle: a request from the panel goes to the
// operations, the pages they show go into the state, and the state's change signal refills the
// panel. The panel is not filled straight from an operation, so the state stays the one source of
// the list.
BookPageOperationsState *installPageList(BookWorkspaceScreen &screen)
{
    BookWorkspaceState &state = screen.state();
    auto *panel = new BookPageListPanel;
    panel->setObjectName(QStringLiteral("bookPageListPanel"));
    // The panel is the parent and deletes the operations with itself. Code that uses the returned
    // pointer later therefore has to know first that the screen with its page list still stands.
    auto *operations = new BookPageOperationsState(state.book().id, state.repository(),
                                                   std::make_shared<ThreadedWorkRunner>(), panel);
    const auto show = [panel, &state] {
        panel->setLoading(state.pages().loadingPages());
        panel->setPages(state.pages().pages());
        panel->setPeople(state.people().selectedPeople());
    };
    // The panel is the connection's context, so Qt drops the connection when the panel is
    // destroyed and the raw pointer inside show is not used after that.
    QObject::connect(&state, &BookWorkspaceState::changed, panel, show);
    QObject::connect(operations, &BookPageOperationsState::pagesShown, panel,
                     [&state](const QList<VeyraBookPage> &pages) { state.pages().showPages(pages); });
    QObject::connect(operations, &BookPageOperationsState::messageRaised, &state, &BookWorkspaceState::message);
    QObject::connect(panel, &BookPageListPanel::reorderRequested, operations,
                     [operations, &state](qsizetype from, qsizetype to) {
                         // The two positions refer to the list the panel was last given. They are
                         // sent with the state's pages because show fills the panel from that same
                         // list.
                         operations->reorderByDrag(state.pages().pages(), from, to);
                     });
    QObject::connect(panel, &BookPageListPanel::duplicateRequested, operations,
                     &BookPageOperationsState::duplicatePage);
    QObject::connect(panel, &BookPageListPanel::removeRequested, operations, &BookPageOperationsState::removePage);
    QObject::connect(panel, &BookPageListPanel::addRequested, &screen, [&screen] {
        // Looked up at the click and not now, since installAddPage sets this action only after
        // this function has returned. The test covers the time until then.
        if (screen.actions().addPage)
            screen.actions().addPage();
    });
    // The signal reports later changes only, so the panel is filled once by hand with what the
    // state already holds.
    show();
    screen.setPageListPanel(panel);
    return operations;
}

// The three ways of choosing the book's people. Each replaces the whole set and reads the
// people anew. A later choice overtakes an earlier one still being worked out: only the
// newest choice's walk is stored.
void installPeopleChoices(BookWorkspaceScreen &screen)
{
    QPointer<BookWorkspaceScreen> guard(&screen);
    // One counter shared by all three actions, which is why it lives behind a shared pointer. Each
    // start takes the next number and compares it when its data arrives. If choosing people takes
    // 1 and a click on generations then takes 2, the first callback finds 1 against 2 and stops
    // before it opens a dialog.
    auto choice = std::make_shared<int>(0);
    BookWorkspaceState &state = screen.state();
    if (!state.book().id)
        return; // a book without an id has no people to choose

    screen.actions().choosePeople = [guard, choice, &state] {
        const int mine = ++*choice;
        state.people().readStoredIds([guard, choice, mine, &state](QList<qint64> ids) {
            if (!guard || mine != *choice)
                return;
            FamilyPeoplePickerDialog dialog(ids, guard);
            // exec() runs its own event loop, in which the screen can be destroyed. The guard is
            // therefore tested again after it returns and before the state is used.
            if (dialog.exec() != QDialog::Accepted || !dialog.result() || !guard)
                return;
            // Gathering waits for this callback because it reads the selected people from the
            // state, and they are the new ones only once the replacement is done.
            state.people().replacePeople(*dialog.result(), [guard, &state] {
                if (guard)
                    state.materials().gatherConnectedMaterials(state.people().selectedPeople(), true);
            });
        });
    };

    // Common course of both tree pickers: read the tree, ask, walk from the chosen person, store
    // the ids, gather the material and report. Only the words and the walk depend on the kind.
    const auto treeChoice = [guard, choice, &state](BookTreePickerDialog::Kind kind) {
        const int mine = ++*choice;
        state.people().readTree([guard, choice, mine, kind, &state](QList<FamilyPerson> tree) {
            if (!guard || mine != *choice)
                return;
            const bool generations = kind == BookTreePickerDialog::Kind::Generations;
            // An empty tree offers no starting person, so the picker could not be confirmed; a
            // message is shown in its place.
            if (tree.isEmpty()) {
                emit state.message(generations ? QStringLiteral("Add people to the Family Tree before choosing "
                                                                "generations.")
                                               : QStringLiteral("Add people to the Family Tree before choosing a "
                                                                "branch."));
                return;
            }
            BookTreePickerDialog dialog(kind, std::move(tree), guard);
            if (dialog.exec() != QDialog::Accepted || !dialog.choice() || !guard)
                return;
            const BookTreePickerDialog::Choice picked = *dialog.choice();
            // A second number is taken once the dialog is accepted, as the walk is a new piece of
            // work. If the tree was read under 4, the walk runs under 5, and anything still
            // waiting with an older number gives up. Choosing again during the walk raises the
            // counter to 6, and store then drops the result for 5.
            const int walk = ++*choice;
            state.people().markLoading();
            const auto store = [guard, choice, walk, generations, picked, &state](QList<qint64> ids) {
                if (!guard || walk != *choice)
                    return;
                // Counted before the list is moved into the call; afterwards ids may be empty, and
                // the message would report the wrong number.
                const int count = int(ids.size());
                state.people().replacePeople(std::move(ids), [guard, count, generations, picked, &state] {
                    if (!guard)
                        return;
                    state.materials().gatherConnectedMaterials(state.people().selectedPeople(), true);
                    emit state.message(generations ? bookGenerationsAddedMessage(count, picked.generations)
                                                   : bookBranchAddedMessage(count));
                });
            };
            // The picker returns the direction as the index of the clicked row. The kind decides
            // which enum that number belongs to, so each cast has to stay in its own branch.
            if (generations)
                state.people().walkGenerations(BookGenerationDirection(picked.direction), picked.generations,
                                               picked.personId, store);
            else
                state.people().walkBranch(BookBranchDirection(picked.direction), picked.generations, picked.personId,
                                          store);
        });
    };
    screen.actions().chooseGenerations = [treeChoice] { treeChoice(BookTreePickerDialog::Kind::Generations); };
    screen.actions().chooseFamilyBranch = [treeChoice] { treeChoice(BookTreePickerDialog::Kind::Branch); };
}

// The chooser's view of the workspace as it stands.
BookMaterialInputs materialInputs(const BookWorkspaceState &state)
{
    // Builds a complete set of inputs by value each time and keeps no link to the state. A later
    // change shows in the chooser only after this has run again, which the change signal takes
    // care of.
    const BookMaterialsState &materials = state.materials();
    const BookPhotosState &photos = state.photos();
    const BookGatherResult &gathered = materials.gathered();
    BookMaterialInputs inputs;
    inputs.loading = materials.gatheringMaterials();
    inputs.connectedPhotoPaths = gathered.connectedPhotoPaths;
    inputs.stories = gathered.stories;
    inputs.documents = gathered.documents;
    inputs.collectibles = gathered.collectibles;
    inputs.selectedPhotos = photos.selectedBookPhotos();
    // The chooser gets the chosen keys as sets, so their order is lost and a key listed twice
    // counts once.
    const auto asSet = [](const QStringList &keys) { return QSet<QString>(keys.cbegin(), keys.cend()); };
    inputs.selectedStoryKeys = asSet(materials.selectedStoryKeys());
    inputs.selectedDocumentKeys = asSet(materials.selectedDocumentKeys());
    inputs.selectedCollectibleKeys = asSet(materials.selectedCollectibleKeys());
    // Favourite photos come from the materials state itself, whereas the favourites of the other
    // three kinds are part of the gathered result.
    inputs.favoritePhotoKeys = materials.favoritePhotoKeys();
    inputs.favoriteStoryKeys = gathered.favoriteStoryKeys;
    inputs.favoriteDocumentKeys = gathered.favoriteDocumentKeys;
    inputs.favoriteCollectibleKeys = gathered.favoriteCollectibleKeys;
    inputs.materialFilter = materials.materialFilter();
    // Two photo lists are passed on: all photos selected for the book above, and here the ordered
    // ones the group filter lets through.
    inputs.visibleSelectedPhotos = photos.groups().visibleOrderedPhotos();
    inputs.groupNames = photos.photoGroupNames();
    inputs.groupAssignments = photos.photoGroupAssignments();
    inputs.activeGroup = photos.activePhotoGroup();
    return inputs;
}

// "Gather Materials": gather first, then the chooser over the workspace's state; every
// change the chooser makes goes to the state and comes back as the chooser's new inputs.
void installMaterialChooser(BookWorkspaceScreen &screen)
{
    QPointer<BookWorkspaceScreen> guard(&screen);
    BookWorkspaceState &state = screen.state();
    screen.actions().openMaterialChooser = [guard, &state] {
        // Gathering starts from the selected people, so without any the action ends with a message
        // and opens nothing.
        if (state.people().selectedPeople().isEmpty()) {
            emit state.message(QStringLiteral("Choose people before gathering material."));
            return;
        }
        // The dialog is built only in the callback, so it opens on material that has just been
        // gathered. The screen may have closed in the meantime, hence the guard at its start.
        state.materials().gatherConnectedMaterials(state.people().selectedPeople(), false, [guard, &state] {
            if (!guard)
                return;
            BookMaterialActions actions;
            actions.kindFilterChanged = [&state](const QString &filter) {
                state.materials().setMaterialFilter(filter);
            };
            actions.selectionChanged = [&state](const QString &kind, const QString &key, bool selected) {
                // Stories, documents and collectibles are kept by the materials state, photos by
                // the photo state. Any other kind falls through to the photos, with the key taken
                // as the photo's key; a new kind of material therefore has to be added to this
                // test.
                if (kind == QLatin1String("story") || kind == QLatin1String("document")
                    || kind == QLatin1String("collectible"))
                    state.materials().setSelected(kind, key, selected);
                else
                    state.photos().setPhotoSelected(key, selected);
            };
            actions.favoriteChanged = [&state](const QString &kind, const QString &key, bool favorite) {
                state.materials().setFavorite(kind, key, favorite);
            };
            actions.save = [&state] { state.saveBookMaterials(); };
            actions.groupFilterChanged = [&state](const QString &entry) { state.photos().setActivePhotoGroup(entry); };
            actions.groupAssigned = [&state](const QString &path, const QString &entry) {
                state.photos().assignPhotoGroup(path, entry);
            };
            actions.reorder = [&state](int from, int to) { state.photos().reorderVisibleBookPhotos(from, to); };
            actions.moveToTop = [&state](const QString &path) { state.photos().moveBookPhotoToGroupTop(path); };
            // Allocated on the heap because open() returns at once, unlike exec(), and a local
            // dialog would be destroyed at the end of this callback. The delete-on-close attribute
            // frees it later.
            auto *dialog = new BookMaterialChooserDialog({}, guard);
            // Set apart from the other actions because it needs the dialog as the parent of its
            // question, so the dialog has to exist first. It must still come before the actions
            // are moved into the panel.
            actions.newGroup = [dialog, &state] {
                BookPhotoGroupDialog ask(dialog);
                if (ask.exec() == QDialog::Accepted)
                    state.photos().createPhotoGroup(ask.name());
            };
            dialog->panel()->setActions(std::move(actions));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            const auto redraw = [dialog, &state] { dialog->panel()->setInputs(materialInputs(state)); };
            // With the dialog as context the connection ends when the dialog is deleted, so redraw
            // does not run on a dead pointer. The direct call after it fills the panel before it
            // is first shown.
            QObject::connect(&state, &BookWorkspaceState::changed, dialog, redraw);
            redraw();
            dialog->open();
        });
    };
}

// "Add Page" and "Browse Page Designs": the template dialog, the kind's precondition,
// its setup dialog, then the row appended after every page and the list read anew.
void installAddPage(BookWorkspaceScreen &screen, BookPageOperationsState *operations)
{
    QPointer<BookWorkspaceScreen> guard(&screen);
    BookWorkspaceState &state = screen.state();
    // Turns a page type into a row and hands it to the operations. Every branch only fills row or
    // leaves it empty, and the single test at the end decides. A cancelled dialog and a type that
    // matches no branch therefore end the same way: nothing is added.
    const auto create = [guard, operations, &state](const QString &type) {
        if (!guard || !state.book().id)
            return;
        const qint64 bookId = *state.book().id;
        const QList<FamilyPerson> &people = state.people().selectedPeople();
        const QStringList photos = book_add_page::offeredPhotos(state.photos().groups().selectedPhotos());
        // Tested before any dialog opens, with the numbers of people and of photos on offer, so
        // the user does not fill in a setup for a page that cannot be made.
        if (const std::optional<QString> refused = book_add_page::refusal(type, int(people.size()),
                                                                          int(photos.size()))) {
            emit state.message(*refused);
            return;
        }
        const QString confirmation = book_add_page::confirmation(type);
        std::optional<VeyraBookPage> row;
        if (type == QLatin1String(VeyraBookPage::kCoverPage)) {
            CoverPageDialog dialog(state.book().title, state.book().subtitle, {}, photos, guard);
            // The setup dialogs yield only what the user decided. appliedTo lays that over a
            // prepared row that already carries the book's id, and the same pattern serves the
            // profile, group sheet and fan chart below.
            if (dialog.exec() == QDialog::Accepted && dialog.result())
                row = dialog.result()->appliedTo(book_add_page::coverRow(bookId));
        } else if (type == QLatin1String(VeyraBookPage::kPersonProfile)) {
            PersonProfilePageDialog dialog(people, photos, std::nullopt, std::nullopt, false, guard);
            if (dialog.exec() == QDialog::Accepted && dialog.result())
                row = dialog.result()->appliedTo(book_add_page::fillerRow(bookId, type));
        } else if (type == QLatin1String(VeyraBookPage::kFamilyGroupSheet)) {
            FamilyGroupSheetSetupDialog dialog(people, std::nullopt, std::nullopt, false, {}, guard);
            if (dialog.exec() == QDialog::Accepted && dialog.result())
                row = dialog.result()->appliedTo(book_add_page::fillerRow(bookId, type));
        } else if (type == QLatin1String(VeyraBookPage::kAncestryFanChart)) {
            FanChartSetupDialog dialog(people, std::nullopt, std::nullopt, false, {}, guard);
            if (dialog.exec() == QDialog::Accepted && dialog.result())
                row = dialog.result()->appliedTo(book_add_page::fillerRow(bookId, type));
        } else if (type == QLatin1String(VeyraBookPage::kDocumentPage)) {
            DocumentPageCreateDialog dialog(state.materials().gathered().documents, guard);
            if (dialog.exec() == QDialog::Accepted && dialog.draft() && guard) {
                const DocumentPageDraft &draft = *dialog.draft();
                row = book_add_page::documentRow(bookId, draft.path, draft.title, draft.subtitle, draft.body,
                                                 draft.withStory);
            }
        } else if (type == QLatin1String(VeyraBookPage::kDesignPage)) {
            // A design page has nothing to ask, so its row is ready at once and goes straight to
            // the test below.
            row = book_add_page::designRow(bookId);
        } else if (type == QLatin1String(VeyraBookPage::kCollage)) {
            CollageEditorDialog dialog(book_add_page::newCollageInputs(photos, state.bookOrientation()), guard);
            if (dialog.exec() == QDialog::Accepted && dialog.result())
                row = book_add_page::collageRow(bookId, *dialog.result());
        }
        // The guard protects operations, a raw pointer that is deleted together with the page
        // list. It is tested here because every dialog above ran an event loop.
        if (row && guard)
            operations->addPage(*row, confirmation);
    };
    screen.actions().addPage = [guard, create] {
        if (!guard)
            return;
        AddPageTypeDialog dialog(guard);
        if (dialog.exec() == QDialog::Accepted && dialog.chosen())
            create(*dialog.chosen());
    };
    // Skips the choice of a type but goes through the same function, so the test for the book's id
    // and the refusal apply here as well.
    screen.actions().createDesignPage = [create] { create(QString::fromLatin1(VeyraBookPage::kDesignPage)); };
}

// "Book & Chapters": a chapter of collages from a photo group, a chapter cover placed
// before its chapter, the back cover.
void installBookStructure(BookWorkspaceScreen &screen, BookPageOperationsState *operations)
{
    QPointer<BookWorkspaceScreen> guard(&screen);
    BookWorkspaceState &state = screen.state();
    // Gives the name of the chosen group, or nothing when the dialog is cancelled or the screen is
    // gone. The dialog answers with an index into the entries, which were added in the order of
    // the group names: with "Wedding" and "Travel", index 1 gives "Travel". value() returns an
    // empty string for an index past the end, where at() would be invalid.
    const auto askGroup = [guard, &state](const QString &title) -> std::optional<QString> {
        QList<BookChoiceDialog::Entry> entries;
        for (const QString &name : state.photos().photoGroupNames())
            entries.append({name, {}, QStringLiteral("groupChoice")});
        BookChoiceDialog dialog(title, entries, guard);
        if (dialog.exec() != QDialog::Accepted || !dialog.chosen() || !guard)
            return std::nullopt;
        return state.photos().photoGroupNames().value(*dialog.chosen());
    };
    // The group's photos, their files tested off the UI thread; then, while the page is
    // still there, then(photos) on the UI thread.
    const auto photosOf = [guard, &state](const QString &group, std::function<void(QStringList)> then) {
        // The photo order, the selected photos and the group assignments are all read here, at the
        // call, so the search works on the state as it was when the group was chosen.
        const QStringList &selected = state.photos().groups().selectedPhotos();
        book_structure::findGroupPhotos(guard.data(), state.photos().bookPhotoOrder(),
                                        QSet<QString>(selected.cbegin(), selected.cend()),
                                        state.photos().photoGroupAssignments(), group,
                                        [guard, then = std::move(then)](QStringList photos) {
                                            if (guard)
                                                then(std::move(photos));
                                        });
    };

    const auto chapter = [guard, operations, askGroup, photosOf, &state] {
        if (!state.book().id || state.photos().photoGroupNames().isEmpty()) {
            emit state.message(QStringLiteral("Create a photo group first."));
            return;
        }
        const std::optional<QString> group = askGroup(QStringLiteral("Create chapter from photo group"));
        if (!group)
            return;
        // The group's name is copied into the callback, since the local optional is gone by the
        // time the files have been tested.
        photosOf(*group, [guard, operations, group = *group, &state](const QStringList &photos) {
            // A group can have photos and still give none here, when they are not selected for the
            // book or their files are missing. Without this test the user would be asked to
            // confirm a chapter with no photos.
            if (photos.isEmpty()) {
                emit state.message(QStringLiteral("No available selected photos in \"%1\".").arg(group));
                return;
            }
            const int pages = book_structure::chapterPageCount(int(photos.size()));
            // An existing chapter of this group only changes the text of the question. It does not
            // stop the flow: after a yes the new pages are added just the same.
            const bool exists = book_structure::chapterExists(state.pages().pages(), group);
            Confirmation confirmation;
            confirmation.dialogName = QStringLiteral("chapterConfirmation");
            confirmation.title = book_structure::chapterConfirmTitle(group);
            confirmation.text = book_structure::chapterConfirmText(pages, int(photos.size()), exists);
            confirmation.actionText = QStringLiteral("Create pages");
            confirmation.actionName = QStringLiteral("chapterCreate");
            askConfirmation(guard, confirmation, [guard, operations, photos, pages, group, &state](bool yes) {
                // The answer arrives in a callback, so the screen and the book's id are tested
                // again. Photos, page count and group are captured by value, so the rows match the
                // numbers the user confirmed.
                if (!yes || !guard || !state.book().id)
                    return;
                operations->addPages(book_structure::chapterRows(*state.book().id, group, photos, 0),
                                     book_structure::chapterCreatedMessage(pages, group));
            });
        });
    };

    const auto chapterCover = [guard, operations, askGroup, photosOf, &state] {
        if (!state.book().id || state.photos().photoGroupNames().isEmpty()) {
            emit state.message(QStringLiteral("Create a photo group first."));
            return;
        }
        const std::optional<QString> group = askGroup(QStringLiteral("Choose a group for its chapter cover"));
        if (!group)
            return;
        photosOf(*group, [guard, operations, group = *group, &state](const QStringList &photos) {
            // The group's name is offered as the title. An empty photo list is not refused here,
            // in contrast to the chapter above; the dialog then simply has no photos to offer.
            CoverPageDialog dialog(group, {}, {}, photos, guard);
            if (dialog.exec() != QDialog::Accepted || !dialog.result() || !guard || !state.book().id)
                return;
            const CoverPageResult cover = *dialog.result();
            const VeyraBookPage row = book_structure::chapterCoverRow(*state.book().id, group, cover.title,
                                                                      cover.subtitle,
                                                                      cover.photoPath.value_or(QString()));
            // Done in two steps: the cover is first added like any other page, then the order is
            // saved with the cover before its chapter. The place can be worked out only from the
            // list after adding, because the new row has to be in it.
            operations->addPages({row}, QStringLiteral("Chapter cover for \"%1\" saved.").arg(group),
                                 [operations, cover, group](const QList<VeyraBookPage> &pages) {
                                     // The cover is searched for by title, subtitle and group, so
                                     // these have to be the same values that went into the row. If
                                     // no order comes back, nothing is saved and the pages stay as
                                     // they were added.
                                     if (const auto order = book_structure::coverBeforeChapter(pages, cover.title,
                                                                                               cover.subtitle, group))
                                         operations->saveOrder(*order);
                                 });
        });
    };

    const auto backCover = [guard, operations, &state] {
        if (!state.book().id)
            return;
        // Asked before the files are tested and the dialog opens, so a book that has a back cover
        // gets a message pointing to the existing page.
        if (book_structure::hasBackCover(state.pages().pages())) {
            emit state.message(QStringLiteral("This book already has a back cover. Edit it in Book Pages."));
            return;
        }
        // The offered photos' files are tested off the UI thread, then the dialog opens.
        async::run(
            guard.data(),
            [selected = state.photos().groups().selectedPhotos()] { return book_add_page::offeredPhotos(selected); },
            [guard, operations, &state](const QStringList &offered) {
                // Runs back on the UI side after the files were tested, so the conditions from the
                // start are checked once more. The list of photos was copied for the worker, which
                // therefore does not touch the state.
                if (!guard || !state.book().id)
                    return;
                CoverPageDialog dialog(state.book().title, QStringLiteral("A family story to pass forward"), {},
                                       offered, guard);
                if (dialog.exec() != QDialog::Accepted || !dialog.result() || !guard || !state.book().id)
                    return;
                const CoverPageResult cover = *dialog.result();
                operations->addPages({book_structure::backCoverRow(*state.book().id, cover.title, cover.subtitle,
                                                                   cover.photoPath.value_or(QString()))},
                                     QStringLiteral("Back cover added at the end of the book."));
            },
            [guard, &state](std::exception_ptr error) {
                // Covers failures of the file test. The error is turned into text and shown as a
                // message, provided the screen still stands.
                if (guard)
                    emit state.message(QStringLiteral("Back cover failed: ") + WorkRunner::errorText(error));
            });
    };

    screen.actions().openBookStructureMenu = [guard, chapter, chapterCover, backCover] {
        if (!guard)
            return;
        BookChoiceDialog menu(QStringLiteral("Book & chapter structure"), BookChoiceDialog::structureEntries(), guard);
        if (menu.exec() != QDialog::Accepted || !menu.chosen() || !guard)
            return;
        // The numbers are positions in structureEntries(): chapter, chapter cover, back cover. The
        // default case serves the third entry, so an entry appended to that list would also open
        // the back cover until it gets a case of its own.
        switch (*menu.chosen()) {
        case 0:
            chapter();
            break;
        case 1:
            chapterCover();
            break;
        default:
            backCover();
            break;
        }
    };
}

// "Build Starter Book": the proposals from the book's people and chosen material, the
// user's ticks, then one batch of rows after every page. The catalog reads and the file
// tests run off the UI thread; a progress note stands over the workspace meanwhile.
void installStarterBuilder(BookWorkspaceScreen &screen, BookPageOperationsState *operations)
{
    QPointer<BookWorkspaceScreen> guard(&screen);
    BookWorkspaceState &state = screen.state();
    // Runs in stages, each started by the callback of the one before: gather the material, read
    // the suggestions, let the user tick them, build the rows, add them. Each stage passes on
    // copies, and the progress note has to be finished on every way out while the screen stands.
    screen.actions().openSmartBookBuilder = [guard, operations, &state] {
        if (!guard || !state.book().id)
            return;
        if (state.people().selectedPeople().isEmpty()) {
            emit state.message(QStringLiteral("Choose people for this book before building suggestions."));
            return;
        }
        auto *progress = new BookStarterProgressDialog(QStringLiteral("Finding the best pages for your book..."),
                                                       guard);
        progress->setAttribute(Qt::WA_DeleteOnClose);
        progress->open();
        // The note deletes itself when closed, which can happen before the work is done. The
        // guarded pointer then turns null, and the later steps test it before each use.
        const QPointer<BookStarterProgressDialog> note(progress);
        // Shared by both background runs. It closes the note first and then reports, and tests the
        // note and the screen separately because either may be gone without the other.
        const auto fail = [guard, note, &state](const QString &error) {
            if (note)
                note->finish();
            if (guard)
                emit state.message(QStringLiteral("Smart Book Builder could not finish: ") + error);
        };
        // The selected material keys and the gathered items made current first.
        state.materials().gatherConnectedMaterials(
            state.people().selectedPeople(), true, [guard, operations, note, fail, &state] {
                if (!guard)
                    return;
                // All that the worker needs is copied here on the UI thread. The worker gets these
                // copies and the repository, whose shared pointer keeps it alive even if the
                // screen closes while the catalog is being read.
                book_starter::Inputs inputs;
                inputs.book = state.book();
                inputs.pages = state.pages().pages();
                inputs.people = state.people().selectedPeople();
                inputs.selectedStoryKeys = state.materials().selectedStoryKeys();
                inputs.selectedDocumentKeys = state.materials().selectedDocumentKeys();
                inputs.selectedCollectibleKeys = state.materials().selectedCollectibleKeys();
                inputs.stories = state.materials().gathered().stories;
                inputs.documents = state.materials().gathered().documents;
                inputs.collectibles = state.materials().gathered().collectibles;
                const QStringList selected = state.photos().groups().selectedPhotos();
                const std::shared_ptr<VeyraBookRepository> books = state.repository();
                async::run(
                    guard.data(),
                    [books, inputs, selected] {
                        return book_starter::readSuggestions(*books, DatabaseHelper::instance(), inputs, selected);
                    },
                    [guard, operations, note, fail, inputs, &state](QList<book_starter::Suggestion> suggestions) {
                        if (!guard)
                            return;
                        // Hidden and not finished, because the same note returns with a new
                        // message while the rows are built.
                        if (note)
                            note->hide();
                        BookStarterDialog dialog(suggestions, guard);
                        // Accepting with no suggestion ticked counts as a cancel. The note is
                        // still only hidden at this point, so it has to be finished here or it
                        // would stay behind unseen.
                        if (dialog.exec() != QDialog::Accepted || !dialog.chosen() || dialog.chosen()->isEmpty()
                            || !guard) {
                            if (note)
                                note->finish();
                            return;
                        }
                        // The ticks are only a set of keys to look up. Going through the
                        // suggestions themselves keeps their order: with A, B and C proposed and C
                        // and A ticked, the result is A, C.
                        QList<book_starter::Suggestion> chosen;
                        for (const book_starter::Suggestion &s : std::as_const(suggestions))
                            if (dialog.chosen()->contains(s.key))
                                chosen.append(s);
                        if (note) {
                            note->setMessage(book_starter::buildingMessage(int(chosen.size())));
                            note->show();
                        }
                        const QList<FamilyPerson> people = inputs.people;
                        async::run(
                            guard.data(),
                            [book = inputs.book, chosen, people] {
                                // A profile's photo: the person's own when its file is there, else the
                                // first connected photo of that person.
                                const auto profilePhoto = [&people](qint64 id) -> QString {
                                    // The id of a person is optional, and an empty one compares
                                    // unequal to any number, so persons without an id are passed
                                    // over. An unknown id leads to an empty path and not to an
                                    // error.
                                    const auto person = std::find_if(people.cbegin(), people.cend(),
                                                                     [id](const FamilyPerson &p) {
                                                                         return p.id == id;
                                                                     });
                                    if (person == people.cend())
                                        return {};
                                    if (!person->profilePhotoPath.isEmpty()
                                        && QFileInfo(person->profilePhotoPath).isFile())
                                        return person->profilePhotoPath;
                                    // value(0) gives the first path, or an empty string when the
                                    // person has no connected photos, so no separate test for an
                                    // empty list is needed.
                                    return bookConnectedPhotos(DatabaseHelper::instance(), {*person}).value(0);
                                };
                                // The finished function for the profile photo is passed along and
                                // called inside this worker, because it tests files and reads the
                                // database. The time is read once and handed over as a single
                                // value for the whole batch.
                                return book_starter::pageRows(book, chosen, 0, iso_time::now(), profilePhoto);
                            },
                            [guard, operations, note, fail](QList<VeyraBookPage> rows) {
                                if (!guard)
                                    return;
                                const int count = int(rows.size());
                                // The message argument stays empty because the callback sends its
                                // own text once the pages are in, after closing the note. The
                                // count is taken beforehand, so the text does not depend on the
                                // page list handed to the callback, which can hold more than the
                                // new rows.
                                operations->addPages(rows, {}, [guard, note, count](const QList<VeyraBookPage> &) {
                                    if (note)
                                        note->finish();
                                    if (guard)
                                        emit guard->state().message(book_starter::addedMessage(count));
                                });
                                // A failed batch reports through the page operations; the note goes then too.
                                QObject::connect(operations, &BookPageOperationsState::messageRaised, note.data(),
                                                 [note](const QString &) {
                                                     if (note && !note->isHidden())
                                                         note->finish();
                                                 });
                            },
                            [fail](std::exception_ptr error) { fail(WorkRunner::errorText(error)); });
                    },
                    [fail](std::exception_ptr error) { fail(WorkRunner::errorText(error)); });
            });
    };
}

} // namespace

// Called once for a screen to set it up. The first call must stay first: it creates the operations
// that four of the others take as an argument. The remaining installers set different actions and
// do not call one another, and only the page list uses an action set later, which it looks up at
// the click.
void installBookWorkspaceParts(BookWorkspaceScreen &screen)
{
    BookPageOperationsState *operations = installPageList(screen);
    installAddPage(screen, operations);
    installBookStructure(screen, operations);
    installStarterBuilder(screen, operations);
    installPeopleChoices(screen);
    installMaterialChooser(screen);
    installBookReading(screen, operations);
}

} // namespace books
