/*
 * Runs a modal dialog in which people found by a search are ticked and their ids handed back. Each
 * change of the search text goes through load(), which starts a read, and showPeople(), which
 * fills the list model and picks the page to show. A click on a row goes through toggle(), which
 * updates the selection, the marks in the list and the texts that show the count. The set and the
 * list of selected ids must hold the same ids: the set answers lookups and the list keeps the
 * order of ticking.
 */
#include "screens/books/family_people_picker_dialog.h"

#include "books/book_family_walks.h"
#include "core/async.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "screens/books/book_tree_picker_dialog.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_style.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace page_style;

FamilyPeoplePickerDialog::FamilyPeoplePickerDialog(QList<qint64> initialSelectedIds, QWidget *parent, Search search)
    : QDialog(parent), m_searchPeople(std::move(search))
{
    // An empty function falls back to the family tree, so load() can call the search without
    // checking it.
    if (!m_searchPeople)
        m_searchPeople = [](const QString &text) {
            return DatabaseHelper::instance().familyTree().getFamilyPeople(text);
        };
    // Repeated ids are dropped while the order is kept: 4, 7, 4 becomes 4, 7. Without this,
    // removeOne() in toggle() would leave a second copy in the list.
    for (const qint64 id : initialSelectedIds)
        if (!m_selectedSet.contains(id)) {
            m_selectedSet.insert(id);
            m_selectedIds.append(id);
        }

    setObjectName(QStringLiteral("familyPeoplePicker"));
    setWindowTitle(QStringLiteral("Choose People"));
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog#familyPeoplePicker { background: %1; }").arg(css(role(quenmoor::kCanvas))));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 20);
    outer->setSpacing(12);
    outer->addWidget(label(windowTitle(), 20, QFont::DemiBold, role(quenmoor::kTitleText)));

    auto *content = new QWidget;
    content->setFixedSize(720, 620);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(label(QStringLiteral("Search family tree"), 13, QFont::DemiBold, role(quenmoor::kBodyText)));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("peoplePickerSearch"));
    m_search->setPlaceholderText(QStringLiteral("Name, birth name, or place"));
    m_search->addAction(pageIcon(PageIcon::Search, role(quenmoor::kSecondaryText)), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(page_kit::inputSheet());
    layout->addWidget(m_search);
    m_count = label({}, 13, QFont::Normal, QColor(kGold), false);
    m_count->setObjectName(QStringLiteral("peoplePickerCount"));
    layout->addWidget(m_count);

    m_stack = new QStackedWidget;
    auto *progress = new QProgressBar;
    // A range of 0 to 0 turns the bar into a busy indicator, as the length of the read is not
    // known.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedHeight(4);
    auto *progressPage = new QWidget;
    auto *progressLayout = new QVBoxLayout(progressPage);
    progressLayout->addWidget(progress);
    progressLayout->addStretch(1);
    // The order in which pages are added matters: 0 is progress, 1 the empty text and 2 the list.
    // load(), showPeople() and showsEmptyText() use these numbers.
    m_stack->addWidget(progressPage);
    m_empty = label(QStringLiteral("No matching people found."), 14, QFont::Normal, role(quenmoor::kSecondaryText));
    m_empty->setObjectName(QStringLiteral("peoplePickerEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_empty);
    m_model = new BookPersonListModel(this);
    m_faces = new BookFaceFocus(this);
    m_model->setFaces(m_faces);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("peoplePickerList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new BookPersonRowDelegate(true, m_list));
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.row() < 0 || index.row() >= m_model->people().size())
            return;
        const FamilyPerson &person = m_model->people().at(index.row());
        // Asks for the opposite of the current state. A person without an id counts as not ticked
        // here, and toggle() then ignores the click.
        toggle(person, !(person.id && m_selectedSet.contains(*person.id)));
    });
    m_stack->addWidget(m_list);
    layout->addWidget(m_stack, 1);
    outer->addWidget(content, 1);

    auto *cancel = page_kit::outlinedButton({}, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("peoplePickerCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_save = page_kit::filledButton(pageIcon(PageIcon::Check, role(quenmoor::kOnGold)), QString());
    m_save->setObjectName(QStringLiteral("peoplePickerSave"));
    connect(m_save, &QPushButton::clicked, this, [this] {
        // The result is set only here, so Cancel leaves it without a value, while saving with
        // nothing ticked gives an empty list.
        m_result = m_selectedIds;
        accept();
    });
    outer->addLayout(dialogButtons(cancel, m_save));

    connect(m_search, &QLineEdit::textChanged, this, [this] { load(); });
    // The count line and the save button were created without text and get their first one here.
    refreshSelection();
    load();
    m_search->setFocus();
}

void FamilyPeoplePickerDialog::load()
{
    m_loading = true;
    m_stack->setCurrentIndex(0);
    // Numbers each read so that its answer can be matched to the latest one. The constructor's
    // read is 1; typing "a" and then "an" starts 2 and 3, and an answer to 2 that arrives after 3
    // was started is dropped.
    const int generation = ++m_generation;
    const QString text = m_search->text();
    async::run(
        this, [search = m_searchPeople, text] { return search(text); },
        [this, generation](QList<FamilyPerson> people) {
            if (generation == m_generation)
                showPeople(std::move(people));
        },
        [this, generation](const std::exception_ptr &error) {
            // A failure of an outdated read is dropped too, or it would clear the list of a newer
            // one.
            if (generation != m_generation)
                return;
            diagnostics::print(QStringLiteral("VEYRA BOOK"),
                               QStringLiteral("The family tree could not be searched: ") + errorText(error));
            // A failed read ends on the same empty page as a search without matches; only the log
            // tells them apart.
            showPeople({});
        });
}

void FamilyPeoplePickerDialog::showPeople(QList<FamilyPerson> people)
{
    m_loading = false;
    // The avatars keep each shown person's confirmed face once it is read.
    QStringList photos;
    for (const FamilyPerson &person : people)
        photos.append(person.profilePhotoPath);
    photos.removeAll(QString());
    photos.removeDuplicates();
    // The faces are requested before the list of people is moved into the model, since it must not
    // be used after that.
    m_faces->read(photos, people);
    m_model->setPeople(std::move(people));
    // Passes the marks on again for the new rows, so a person ticked in an earlier search shows as
    // ticked when found again.
    m_model->setMarked(m_selectedSet);
    m_stack->setCurrentIndex(m_model->rowCount() == 0 ? 1 : 2);
}

void FamilyPeoplePickerDialog::toggle(const FamilyPerson &person, bool selected)
{
    if (!person.id)
        return;
    const qint64 id = *person.id;
    // The set and the list change together, and only on a real change: ticking a ticked person or
    // clearing an unticked one leaves both as they are.
    if (selected && !m_selectedSet.contains(id)) {
        m_selectedSet.insert(id);
        m_selectedIds.append(id);
    } else if (!selected && m_selectedSet.remove(id)) {
        m_selectedIds.removeOne(id);
    }
    m_model->setMarked(m_selectedSet);
    refreshSelection();
}

void FamilyPeoplePickerDialog::refreshSelection()
{
    const int n = int(m_selectedIds.size());
    m_count->setText(bookPeopleSelectedLine(n));
    m_save->setText(bookPeopleSaveButtonText(n));
}

bool FamilyPeoplePickerDialog::showsEmptyText() const
{
    // Also true after a failed read, but false while a read is running, because load() switches to
    // page 0.
    return m_stack->currentIndex() == 1;
}
