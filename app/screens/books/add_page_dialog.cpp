/*
 * Builds a modal chooser of book page templates and remembers the page type picked. The
 * constructor turns each entry of book_add_page::templateChoices() into a tile in a scrolling
 * two-column grid. Available tiles send their click to tap(), which stores the type and accepts
 * the dialog; the others are dimmed and not connected. The dialog only reports a choice through
 * chosen() and adds no page itself.
 */
#include "screens/books/add_page_dialog.h"

#include "screens/books/book_add_page.h"
#include "screens/books/book_structure_dialogs.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_style.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;

namespace {

// The keys must match the page types in book_add_page::templateChoices(). A type without a case
// here, such as "keldmark_spotlight", gets the diamond, so a new template still shows an icon.
PageIcon iconOf(const QString &pageType)
{
    if (pageType == QLatin1String("design_page"))
        return PageIcon::Layers;
    if (pageType == QLatin1String("cover_page"))
        return PageIcon::OpenBook;
    if (pageType == QLatin1String("person_profile"))
        return PageIcon::Person;
    if (pageType == QLatin1String("family_group_sheet"))
        return PageIcon::Groups;
    if (pageType == QLatin1String("ancestry_fan_chart"))
        return PageIcon::AccountTree;
    if (pageType == QLatin1String("collage"))
        return PageIcon::PhotoLibrary;
    if (pageType == QLatin1String("document_page"))
        return PageIcon::Document;
    if (pageType == QLatin1String("photo_story"))
        return PageIcon::CameraRoll;
    if (pageType == QLatin1String("timeline"))
        return PageIcon::EditNote;
    return PageIcon::Diamond;
}

// Text cut to at most three lines of label's width, with an ellipsis.
QString threeLines(const QString &text, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    // Word wrap leaves line ends unused, so four average characters are held back. With a width of
    // 260 and an average character of 7 pixels, the text may take 780 - 28 = 752 pixels before it
    // is cut.
    const int limit = width * 3 - metrics.averageCharWidth() * 4; // room for word wrap
    // The floor of 40 keeps the limit positive for a very small width.
    return metrics.elidedText(text, Qt::ElideRight, std::max(40, limit));
}

} // namespace

AddPageTypeDialog::AddPageTypeDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("addPageTypeDialog"));
    setWindowTitle(QStringLiteral("Add a Book Page"));
    setModal(true);
    setMaximumSize(820, 720);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(16);

    layout->addLayout(bookDialogHead(this, PageIcon::OpenBook, 28,
                                     QStringLiteral("Choose a page template. Every page stays editable after you "
                                                    "add it."),
                                     QStringLiteral("addPageClose")));

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("addPageGrid"));
    grid->setStyleSheet(QStringLiteral("QWidget#addPageGrid { background: transparent; }"));
    auto *tiles = new QGridLayout(grid);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(12);
    // Two tiles and the 12 pixel gap need 752 pixels. The dialog's 820 less its side margins of 48
    // leaves 772, so both columns fit with 20 to spare.
    constexpr int kTileWidth = 370;
    int index = 0;
    for (const book_add_page::TemplateChoice &choice : book_add_page::templateChoices()) {
        auto *tile = new ClickableFrame;
        // Set before the style sheet below, which uses this name as its selector. A plain QFrame
        // rule would also draw the border around the labels inside, because QLabel is a QFrame.
        tile->setObjectName(QStringLiteral("pageTemplate_") + choice.pageType);
        tile->setFixedHeight(132);
        tile->setMinimumWidth(kTileWidth);
        tile->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                                .arg(tile->objectName(), css(role(quenmoor::kPanel)), css(gold(0.25))));
        tile->setCursor(choice.available ? Qt::PointingHandCursor : Qt::ArrowCursor);
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(14);
        auto *badge = new QLabel;
        badge->setFixedSize(48, 48);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 24px; }").arg(css(gold(0.18))));
        // Drawn for the screen's pixel ratio so that the icon stays sharp on high-density
        // displays.
        badge->setPixmap(pageIconPixmap(iconOf(choice.pageType), 24, QColor(quenmoor::kGold), devicePixelRatioF()));
        row->addWidget(badge, 0, Qt::AlignTop);
        auto *column = new QVBoxLayout;
        column->setSpacing(6);
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(8);
        titleRow->addWidget(label(choice.title, 15, QFont::Bold, role(quenmoor::kTitleText), false));
        if (!choice.available) {
            QLabel *later = label(QStringLiteral("Coming later"), 11, QFont::DemiBold, role(quenmoor::kOnGold), false);
            later->setObjectName(QStringLiteral("comingLater"));
            later->setStyleSheet(
                QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 8px; }")
                    .arg(css(role(quenmoor::kOnGold)), css(QColor(quenmoor::kGold))));
            titleRow->addWidget(later);
        }
        titleRow->addStretch(1);
        column->addLayout(titleRow);
        QLabel *description = label(choice.description, 12, QFont::Normal, role(quenmoor::kSecondaryText));
        // Side margins of 32, the badge of 48 and the gap of 14 take 94 pixels of the tile. Taking
        // off 110 leaves a little slack, so the text is measured for a width of 260. Change this
        // number together with the row's margins, spacing or badge size.
        description->setText(threeLines(choice.description, description->font(), kTileWidth - 110));
        // A second guard: if the text still wraps to a fourth line, the label's height stops it
        // from pushing into the rest of the tile.
        description->setMaximumHeight(description->fontMetrics().lineSpacing() * 3 + 2);
        description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        column->addWidget(description);
        column->addStretch(1);
        row->addLayout(column, 1);
        if (choice.available) {
            // The handler keeps its own copy of the page type, so it does not depend on the loop
            // variable.
            connect(tile, &ClickableFrame::clicked, this, [this, type = choice.pageType] { tap(type); });
        } else {
            // The effect covers the whole tile with its badge and labels, and the tile owns it.
            auto *dim = new QGraphicsOpacityEffect(tile);
            dim->setOpacity(0.5);
            tile->setGraphicsEffect(dim);
        }
        // Fills the grid row by row: index 3 lands in row 1, column 1.
        tiles->addWidget(tile, index / 2, index % 2);
        ++index;
    }
    // The scroll area takes ownership of the grid, which had no parent until now.
    scroll->setWidget(grid);
    layout->addWidget(scroll, 1);
    // Opens at the maximum size set above, so the user can shrink the dialog but not enlarge it.
    resize(820, 720);
}

// Looks the type up again instead of relying on the tile, because callers can reach this directly.
// An unknown or unavailable type changes nothing and leaves the dialog open.
void AddPageTypeDialog::tap(const QString &pageType)
{
    for (const book_add_page::TemplateChoice &choice : book_add_page::templateChoices()) {
        if (choice.pageType == pageType && choice.available) {
            // Stored before accept(), so that code reacting to the dialog's closing already finds
            // the choice.
            m_chosen = pageType;
            accept();
            return;
        }
    }
}
