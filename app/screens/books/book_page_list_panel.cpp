/*
 * Shows a book's pages as a list, or a loading or empty card in its place, and turns clicks and
 * drops on rows into signals. The setters store their input and call rebuild(), which derives the
 * visible rows from the pages and the collapsed chapters. The row view speaks in shown rows, so
 * m_shown translates these back to positions in m_pages. The panel does not edit the pages itself:
 * it emits a request, and a new order or content appears once setPages is called again.
 */
#include "screens/books/book_page_list_panel.h"

#include "books/book_page_list_rules.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_kit.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using book_page_rows::Part;

BookPageListPanel::BookPageListPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bookPageListPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *loading = new QuenmoorCard;
    loading->setObjectName(QStringLiteral("pagesLoading"));
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setContentsMargins(24, 32, 24, 32);
    loadingColumn->addWidget(new CircularProgressIndicator, 0, Qt::AlignCenter);
    m_loadingCard = loading;
    layout->addWidget(loading);

    auto *empty = new QuenmoorCard;
    empty->setObjectName(QStringLiteral("pagesEmpty"));
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(24, 28, 24, 28);
    emptyColumn->setSpacing(12);
    auto *icon = new QLabel;
    icon->setPixmap(pageIconPixmap(PageIcon::OpenBook, 40, quenmoor::gold(0.9), devicePixelRatioF()));
    emptyColumn->addWidget(icon, 0, Qt::AlignCenter);
    // The whole width of the card, centred within it: a wrapped text placed by the layout
    // at its own narrow hint would be cut to its first line.
    QLabel *emptyText = page_kit::text(QStringLiteral("No pages yet. Start with a Person Profile."), 14, 500,
                                       quenmoor::role(quenmoor::kSecondaryText));
    emptyText->setObjectName(QStringLiteral("pagesEmptyText"));
    emptyText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    emptyColumn->addWidget(emptyText);
    QPushButton *add = page_kit::filledButton(pageIcon(PageIcon::Add, quenmoor::role(quenmoor::kOnGold)),
                                              QStringLiteral("Add First Page"));
    add->setObjectName(QStringLiteral("addFirstPage"));
    connect(add, &QPushButton::clicked, this, &BookPageListPanel::addRequested);
    emptyColumn->addWidget(add, 0, Qt::AlignCenter);
    m_emptyCard = empty;
    layout->addWidget(empty);

    m_heading = page_kit::text(QString(), 16, 700, quenmoor::role(quenmoor::kTitleText));
    m_heading->setObjectName(QStringLiteral("pagesHeading"));
    layout->addWidget(m_heading);
    m_hint = page_kit::text(QStringLiteral(
                                "Drag a handle to reorder a page. Drag a chapter cover to move its entire chapter."),
                            12, 400, quenmoor::role(quenmoor::kSecondaryText));
    m_hint->setObjectName(QStringLiteral("pagesHint"));
    layout->addWidget(m_hint);

    m_view = new book_page_rows::View;
    layout->addWidget(m_view);
    layout->addStretch(1);
    connect(m_view, &book_page_rows::View::partActivated, this, &BookPageListPanel::onPart);
    connect(m_view, &book_page_rows::View::rowDropped, this, &BookPageListPanel::onDrop);
    // Run once here so that a new panel already shows the right one of its states; it needs all
    // the widgets above to exist.
    rebuild();
}

BookPageListPanel::~BookPageListPanel() = default;

void BookPageListPanel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    rebuild();
}

void BookPageListPanel::setPages(const QList<VeyraBookPage> &pages)
{
    m_pages = pages;
    rebuild();
}

void BookPageListPanel::setPeople(const QList<FamilyPerson> &people)
{
    m_people = people;
    rebuild();
}

void BookPageListPanel::toggleChapter(qint64 coverId)
{
    // remove() returns true if the id was there, so a collapsed chapter opens and an open one is
    // collapsed. The set is kept by cover id, not by position, so it still fits after pages have
    // been reordered.
    if (!m_collapsed.remove(coverId))
        m_collapsed.insert(coverId);
    rebuild();
}

QList<qsizetype> BookPageListPanel::shownPositions() const
{
    return m_shown;
}

void BookPageListPanel::rebuild()
{
    // Holds positions in m_pages, one for each shown row. With 0, 1, 4 here, shown row 2 stands
    // for page 4. It must be renewed whenever the pages or the collapsed set change, or clicks
    // would reach the wrong page.
    m_shown = book_page_list::visiblePageIndices(m_pages, m_collapsed);
    // Loading goes before both other states: while it lasts, neither the empty card nor the list
    // shows, whatever m_pages holds.
    const bool empty = !m_loading && m_pages.isEmpty();
    const bool listed = !m_loading && !m_pages.isEmpty();
    m_loadingCard->setVisible(m_loading);
    m_emptyCard->setVisible(empty);
    m_heading->setVisible(listed);
    m_hint->setVisible(listed);
    m_view->setVisible(listed);
    if (!listed) {
        // Clears the hidden view, so it keeps no rows of earlier pages.
        m_view->setRows({});
        return;
    }
    m_heading->setText(book_page_list::heading(m_pages.size()));
    QList<book_page_list::Row> rows = book_page_list::rows(m_pages, m_people, m_collapsed);
    for (book_page_list::Row &row : rows) {
        // Collapsed chapters are known by their cover's id: a cover without one has no toggle.
        if (!m_pages.at(row.position).id)
            row.chapterToggle = false;
    }
    m_view->setRows(std::move(rows));
}

void BookPageListPanel::onPart(int shownRow, Part part)
{
    // Guards the lookup in m_shown against a row number outside the current list.
    if (shownRow < 0 || shownRow >= m_shown.size())
        return;
    // Held by value, so the page stays intact if a receiver of the signals below calls setPages
    // while handling them.
    const VeyraBookPage page = pageOfRow(shownRow);
    switch (part) {
    case Part::Toggle:
        // The id is the key of the collapsed set, so a page without one cannot be toggled.
        if (page.id)
            toggleChapter(*page.id);
        break;
    case Part::Edit:
        emit editRequested(page);
        break;
    case Part::Duplicate:
        emit duplicateRequested(page);
        break;
    case Part::Remove:
        emit removeRequested(page);
        break;
    case Part::Body:
    case Part::Card:
    case Part::Number:
        emit previewRequested(page);
        break;
    case Part::None:
    case Part::Handle:
        break;
    }
}

void BookPageListPanel::onDrop(int shownRow, int dropRow)
{
    // Translates the dragged row and the drop row from shown rows to page positions, which differ
    // while a chapter is collapsed. An empty result means no move, and no signal is sent.
    const auto positions = book_page_list::dropPositions(m_shown, shownRow, dropRow, m_pages.size());
    if (positions)
        emit reorderRequested(positions->first, positions->second);
}
