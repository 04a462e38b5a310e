/*
 * Lets the user tick family tree people to link to a photo. m_selectedIds holds the answer apart
 * from the list, which shows only m_visiblePeople, so rebuilding the rows during a search loses no
 * ticks. Typing goes to searchFamilyTree(), which replaces m_visiblePeople and calls refresh();
 * ticking a row goes to setTicked(), which updates the ids and the count. Cancelling does not undo
 * the ticks, so selectedIds() counts as an answer only after accept().
 */
#include "screens/photo_detail/family_tree_people_picker.h"

#include "core/async.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace photo_detail {

using quenmoor::css;
using quenmoor::gold;
using quenmoor::role;

namespace {

// Leaves out empty parts, so a person with only a birth place gets no bullet. With neither part
// the result is empty and refresh() shows the name alone.
QString subtitle(const FamilyPerson &person)
{
    QStringList parts;
    if (!person.lifeSpan().isEmpty())
        parts.append(person.lifeSpan());
    if (!person.birthPlace.isEmpty())
        parts.append(person.birthPlace);
    return parts.join(QStringLiteral(" • "));
}

} // namespace

FamilyTreePeoplePickerDialog::FamilyTreePeoplePickerDialog(const QList<FamilyPerson> &people,
                                                           const QList<qint64> &initiallySelected, QWidget *parent,
                                                           Search search)
    : QDialog(parent), m_people(people), m_selectedIds(initiallySelected), m_visiblePeople(people),
      m_searchPeople(std::move(search)), m_search(new QLineEdit(this)), m_count(new QLabel(this)),
      m_empty(new QLabel(QStringLiteral("No matching people found."), this)), m_list(new QListWidget(this))
{
    // An empty search means the catalog's own. It is filled in before the first use, so
    // searchFamilyTree() can call m_searchPeople without a test.
    if (!m_searchPeople)
        m_searchPeople = [](const QString &text) {
            return DatabaseHelper::instance().familyTree().getFamilyPeople(text);
        };
    setObjectName(QStringLiteral("familyTreePeoplePicker"));
    setWindowTitle(QStringLiteral("Link Family Tree People"));
    setModal(true);
    setStyleSheet(
        QStringLiteral("QDialog#familyTreePeoplePicker { background: %1; }").arg(css(role(quenmoor::kPanel))));
    resize(700 + 48, 600 + 120);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Link Family Tree People"), this);
    title->setStyleSheet(
        QStringLiteral("color: %1; font-size: 20px; font-weight: 700;").arg(css(role(quenmoor::kTitleText))));
    layout->addWidget(title);

    m_search->setPlaceholderText(QStringLiteral("Search Family Tree"));
    m_search->addAction(pageIcon(PageIcon::Search, role(quenmoor::kSecondaryText)), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 6px;"
                                           " padding: 9px; color: %3; font-size: 14px; }")
                                .arg(css(role(quenmoor::kInputFill)), css(gold(0.4)), css(role(quenmoor::kBodyText))));
    layout->addWidget(m_search);
    m_count->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px; font-weight: 700;").arg(css(role(quenmoor::kTitleText))));
    layout->addWidget(m_count);

    m_list->setUniformItemSizes(true);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; color: %1;"
                                         " font-size: 14px; } QListWidget::item { padding: 6px; }")
                              .arg(css(role(quenmoor::kBodyText))));
    // The list and the "no matches" label have the same stretch and refresh() shows one of them at
    // a time, so they take each other's place without moving the rest.
    layout->addWidget(m_list, 1);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(css(role(quenmoor::kSecondaryText))));
    layout->addWidget(m_empty, 1);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *save = new QPushButton(QStringLiteral("Save Links"), this);
    save->setObjectName(QStringLiteral("saveLinks"));
    layout->addLayout(page_style::dialogButtons(cancel, save));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_search, &QLineEdit::textChanged, this, &FamilyTreePeoplePickerDialog::searchFamilyTree);
    // Each row carries its person's id under Qt::UserRole, which is how a changed box finds its
    // way back to m_selectedIds.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        setTicked(item->data(Qt::UserRole).toLongLong(), item->checkState() == Qt::Checked);
    });
    m_search->setFocus();
    refresh();
}

// Counts all ticked ids, also those whose rows a search hides. Only 1 is singular: 0 gives "0
// people selected".
QString FamilyTreePeoplePickerDialog::countLine() const
{
    const int n = int(m_selectedIds.size());
    return QString::number(n) + (n == 1 ? QStringLiteral(" person") : QStringLiteral(" people"))
           + QStringLiteral(" selected");
}

QString FamilyTreePeoplePickerDialog::linkedMessage(int count)
{
    if (count == 0)
        return QStringLiteral("Family Tree links cleared.");
    return QString::number(count) + (count == 1 ? QStringLiteral(" person") : QStringLiteral(" people"))
           + QStringLiteral(" linked to this photo.");
}

void FamilyTreePeoplePickerDialog::searchFamilyTree(const QString &typed)
{
    const QString text = typed.trimmed();
    // Raised for empty text too, so that a search still running cannot replace the full list once
    // the field is cleared.
    const int counter = ++m_searchCounter;
    if (text.isEmpty()) {
        m_visiblePeople = m_people;
        refresh();
        return;
    }
    // Copied so that the work uses no member of the dialog.
    const Search search = m_searchPeople;
    QPointer<FamilyTreePeoplePickerDialog> self(this);
    async::run(
        this, [search, text] { return search(text); },
        [self, counter](QList<FamilyPerson> found) {
            // Drops answers that a later edit has overtaken. If "ma" is search 1 and "mar" is
            // search 2, m_searchCounter is 2, and a late answer to search 1 is ignored.
            if (self->m_searchCounter != counter)
                return;
            self->m_visiblePeople = std::move(found);
            self->refresh();
        },
        [](const std::exception_ptr &) {});
}

// Keeps each id from being added twice; new ids go to the end, in the order of ticking. It changes
// the answer and the count line, but not the box in the list, which refresh() draws from
// m_selectedIds.
void FamilyTreePeoplePickerDialog::setTicked(qint64 id, bool ticked)
{
    if (ticked && !m_selectedIds.contains(id))
        m_selectedIds.append(id);
    if (!ticked)
        m_selectedIds.removeAll(id);
    m_count->setText(countLine());
}

void FamilyTreePeoplePickerDialog::refresh()
{
    // Keeps itemChanged quiet during the rebuild, so that setTicked() hears only of changes made
    // to finished rows.
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const FamilyPerson &person : m_visiblePeople) {
        // Ticks are kept by id, so a person without one cannot be offered, and the id is
        // dereferenced below.
        if (!person.id)
            continue;
        const QString sub = subtitle(person);
        auto *item = new QListWidgetItem(sub.isEmpty() ? person.displayName() : person.displayName() + '\n' + sub);
        // Rows can be ticked but not selected, as the flags leave out Qt::ItemIsSelectable.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(m_selectedIds.contains(*person.id) ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, *person.id);
        m_list->addItem(item);
    }
    m_list->setVisible(!m_visiblePeople.isEmpty());
    m_empty->setVisible(m_visiblePeople.isEmpty());
    m_count->setText(countLine());
}

} // namespace photo_detail
