#include "screens/books/book_workspace_parts.h"

#include "core/work_runner.h"
#include "screens/books/book_tree_picker_dialog.h"
#include "screens/books/family_people_picker_dialog.h"
#include "screens/books/book_page_list_panel.h"
#include "screens/books/book_page_operations_state.h"
#include "screens/books/book_workspace_screen.h"

#include <QPointer>

#include <memory>

namespace books {

namespace {

void installPageList(BookWorkspaceScreen &screen)
{
    BookWorkspaceState &state = screen.state();
    auto *panel = new BookPageListPanel;
    panel->setObjectName(QStringLiteral("bookPageListPanel"));
    auto *operations = new BookPageOperationsState(state.book().id, state.repository(),
                                                   std::make_shared<ThreadedWorkRunner>(), panel);
    const auto show = [panel, &state] {
        panel->setLoading(state.pages().loadingPages());
        panel->setPages(state.pages().pages());
        panel->setPeople(state.people().selectedPeople());
    };
    QObject::connect(&state, &BookWorkspaceState::changed, panel, show);
    QObject::connect(operations, &BookPageOperationsState::pagesShown, panel,
                     [&state](const QList<VeyraBookPage> &pages) { state.pages().showPages(pages); });
    QObject::connect(operations, &BookPageOperationsState::messageRaised, &state, &BookWorkspaceState::message);
    QObject::connect(panel, &BookPageListPanel::reorderRequested, operations,
                     [operations, &state](qsizetype from, qsizetype to) {
                         operations->reorderByDrag(state.pages().pages(), from, to);
                     });
    QObject::connect(panel, &BookPageListPanel::duplicateRequested, operations, &BookPageOperationsState::duplicatePage);
    QObject::connect(panel, &BookPageListPanel::removeRequested, operations, &BookPageOperationsState::removePage);
    QObject::connect(panel, &BookPageListPanel::addRequested, &screen, [&screen] {
        if (screen.actions().addPage)
            screen.actions().addPage();
    });
    show();
    screen.setPageListPanel(panel);
}

// The three ways of choosing the book's people. Each replaces the whole set and reads the
// people anew. A later choice overtakes an earlier one still being worked out: only the
// newest choice's walk is stored.
void installPeopleChoices(BookWorkspaceScreen &screen)
{
    QPointer<BookWorkspaceScreen> guard(&screen);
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
            if (dialog.exec() != QDialog::Accepted || !dialog.result() || !guard)
                return;
            state.people().replacePeople(*dialog.result());
        });
    };

    const auto treeChoice = [guard, choice, &state](BookTreePickerDialog::Kind kind) {
        const int mine = ++*choice;
        state.people().readTree([guard, choice, mine, kind, &state](QList<FamilyPerson> tree) {
            if (!guard || mine != *choice)
                return;
            const bool generations = kind == BookTreePickerDialog::Kind::Generations;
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
            const int walk = ++*choice;
            state.people().markLoading();
            const auto store = [guard, choice, walk, generations, picked, &state](QList<qint64> ids) {
                if (!guard || walk != *choice)
                    return;
                const int count = int(ids.size());
                state.people().replacePeople(std::move(ids), [guard, count, generations, picked, &state] {
                    if (guard)
                        emit state.message(generations
                                               ? bookGenerationsAddedMessage(count, picked.generations)
                                               : bookBranchAddedMessage(count));
                });
            };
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

} // namespace

void installBookWorkspaceParts(BookWorkspaceScreen &screen)
{
    installPageList(screen);
    installPeopleChoices(screen);
}

} // namespace books
