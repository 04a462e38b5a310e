/*
 * Shows the library of family books: a banner, the counts, a search field and a stacked panel with
 * either the cards or a page that says why there are none. The books live in m_state, and its
 * signals drive the display: loaded marks the next filling of the grid as a new load, and changed
 * runs rebuild(), which picks the stacked page by index. User actions go the other way, into
 * m_state directly or after a dialog. A book opens through m_opener, and the library is loaded
 * again when the workspace closes.
 */
#include "screens/books/book_library_screen.h"

#include "vision/cover_fit.h"

#include "screens/books/book_card_grid.h"
#include "screens/books/book_card_widget.h"
#include "screens/books/book_library_dialogs.h"
#include "screens/books/book_workspace_screen.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// Outside any namespace, as the resource's init function is declared there.
static void registerVeyraBookResources()
{
    // When resources are linked in from a static library, the linker may drop their initialiser
    // because nothing refers to it. This call is such a reference and registers them.
    Q_INIT_RESOURCE(veyra_book_assets);
}

namespace books {

namespace {

// Both the column's maximum width and the limit in resizeEvent(), which have to agree for the
// choice of row direction to fit the real layout.
constexpr int kMaxContentWidth = 1280;

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(quenmoor::textColorSheet(color));
    return label;
}

QLabel *iconLabel(PageIcon icon, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Drawn for the parent's pixel ratio at the time of construction, while the fixed size below
    // stays in layout pixels. Without a parent the ratio is 1.
    label->setPixmap(pageIconPixmap(icon, size, color, parent ? parent->devicePixelRatioF() : 1.0));
    label->setFixedSize(size, size);
    return label;
}

QuenmoorCard *panel(QWidget *parent)
{
    auto *card = new QuenmoorCard(parent);
    card->setFillColor(QColor::fromRgba(quenmoor::kCardFill));
    card->setBorder(1, quenmoor::gold(0.22));
    card->setCornerRadius(10);
    return card;
}

// A badge only names a template; it is a card with an icon and a text, and nothing is connected to
// it.
QWidget *templateBadge(PageIcon icon, const QString &text, QWidget *parent)
{
    auto *badge = new QuenmoorCard(parent);
    badge->setFillColor(QColor::fromRgba(quenmoor::kPanel));
    badge->setBorder(1, quenmoor::gold(0.3));
    badge->setCornerRadius(14);
    auto *row = new QHBoxLayout(badge);
    row->setContentsMargins(10, 4, 12, 4);
    row->setSpacing(6);
    row->addWidget(iconLabel(icon, 16, quenmoor::gold(), badge));
    row->addWidget(label(text, QuenmoorTheme::dark().font(QuenmoorTextRole::LabelMedium),
                         quenmoor::role(quenmoor::kBodyText), badge));
    return badge;
}

} // namespace

// ---------------------------------------------------------------- BookLibraryBanner

BookLibraryBanner::BookLibraryBanner(const QString &asset, QWidget *parent) : QWidget(parent)
{
    // A local static is initialised once, so only the first banner registers the resources. It has
    // to come before the image is loaded, or an asset path into them would not be found. The comma
    // expression gives the void call a value to store.
    static const bool registered = (registerVeyraBookResources(), true);
    Q_UNUSED(registered);
    // A path that cannot be loaded gives a null image and no error here; paintEvent() then draws
    // the message in its place.
    m_image = QImage(asset);
    setObjectName(QStringLiteral("bookLibraryBanner"));
    // The height stays 210 whatever the shape of the image, and the width follows the page, so the
    // part of the picture that is cropped away changes with the window's width.
    setFixedHeight(210);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString BookLibraryBanner::missingText()
{
    return QStringLiteral("Veyra Book banner image not found");
}

void BookLibraryBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // The clip holds for all the drawing below, the fill as well as the picture, so whatever lies
    // behind the banner shows at its rounded corners.
    painter.setClipPath(frame);
    painter.fillRect(rect(), QColor::fromRgba(quenmoor::kPanel));
    if (m_image.isNull()) {
        painter.setPen(quenmoor::role(quenmoor::kSecondaryText));
        painter.setFont(QuenmoorTheme::dark().font(QuenmoorTextRole::BodyLarge));
        painter.drawText(rect(), Qt::AlignCenter, missingText());
        return;
    }
    // Cropped to fill: scaled to cover the box, centred; scaled once per size.
    const qreal ratio = devicePixelRatioF();
    // Device pixels, so the picture stays sharp on a scaled screen: a banner of 1000 by 210 at a
    // ratio of 1.5 needs 1500 by 315.
    const QSize device = (QSizeF(size()) * ratio).toSize();
    // Smooth scaling is too slow to repeat on each paint. The device size is the key, so a move to
    // a screen with another ratio renews the pixmap as a resize does.
    if (m_scaled.isNull() || m_scaledFor != device) {
        // For an image of 2000 by 1000 and a box of 1000 by 210 the scale is 0.5, so the part
        // shown is 2000 by 420, from y 290 to 710. toAlignedRect() rounds outwards and may reach
        // past the image by a pixel, and copy() would fill that with transparent pixels; the
        // intersection cuts it off. The part already has the box's proportions up to rounding, so
        // ignoring the aspect ratio fills the box without visible distortion.
        const QRect shown = cover_fit::shownPart(QSizeF(device), QSizeF(m_image.size())).toAlignedRect();
        m_scaled = QPixmap::fromImage(m_image.copy(shown.intersected(m_image.rect()))
                                          .scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // Without the ratio, the pixmap of 1500 by 315 would be drawn at that size in layout
        // pixels and run out of a banner of 1000 by 210.
        m_scaled.setDevicePixelRatio(ratio);
        m_scaledFor = device;
    }
    painter.drawPixmap(0, 0, m_scaled);
}

// ---------------------------------------------------------------- BookLibraryScreen

BookLibraryScreen::BookLibraryScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bookLibraryScreen"));
    const QuenmoorTheme theme = QuenmoorTheme::dark();
    // openBook() goes through this function instead of naming the workspace itself. The value the
    // route returns is ignored: closed runs whatever the workspace hands back.
    m_opener = [](QWidget *from, const VeyraBookProject &book, std::function<void()> closed) {
        page_kit::openRoute(from, new BookWorkspaceScreen(book),
                            [closed = std::move(closed)](const QVariant &) { closed(); });
    };

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *page = new QWidget;
    QScrollArea *scroll = page_style::scrollArea(page, this);
    scroll->setObjectName(QStringLiteral("bookLibraryScroll"));
    outer->addWidget(scroll);
    auto *centring = new QHBoxLayout(page);
    centring->setContentsMargins(24, 20, 24, 32);
    auto *column = new QWidget(page);
    column->setMaximumWidth(kMaxContentWidth);
    // The column has the only stretch and takes the width up to its maximum; what is left over
    // goes to the two spacers in equal parts and centres it. With 1480 inside the margins, 100
    // stays free on each side.
    centring->addStretch(0);
    centring->addWidget(column, 1);
    centring->addStretch(0);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    // 1. The banner.
    layout->addWidget(new BookLibraryBanner(QString::fromLatin1(BookLibraryBanner::kAsset), column));

    // 2. The action bar.
    auto *actionBar = panel(column);
    actionBar->setObjectName(QStringLiteral("bookLibraryActionBar"));
    auto *actions = new QHBoxLayout(actionBar);
    actions->setContentsMargins(20, 12, 16, 12);
    actions->setSpacing(10);
    const QFont countFont = theme.font(QuenmoorTextRole::HeadlineSmall, QFont::Bold);
    const QFont wordFont = theme.font(QuenmoorTextRole::LabelLarge, QFont::Bold);
    actions->addWidget(iconLabel(PageIcon::OpenBook, 22, quenmoor::gold(), actionBar));
    // The counts and their words are placeholders until rebuild() writes the values of m_state.
    m_bookCount = label(QStringLiteral("0"), countFont, quenmoor::role(quenmoor::kTitleText), actionBar);
    m_bookCount->setObjectName(QStringLiteral("bookLibraryBookCount"));
    m_bookWord = label(QStringLiteral("BOOKS"), wordFont, quenmoor::role(quenmoor::kSecondaryText), actionBar);
    m_bookWord->setObjectName(QStringLiteral("bookLibraryBookWord"));
    actions->addWidget(m_bookCount);
    actions->addWidget(m_bookWord);
    auto *divider = new QuenmoorDivider(Qt::Vertical, actionBar);
    divider->setFixedHeight(28);
    actions->addSpacing(8);
    actions->addWidget(divider);
    actions->addSpacing(8);
    actions->addWidget(iconLabel(PageIcon::Document, 22, quenmoor::gold(), actionBar));
    m_pageCount = label(QStringLiteral("0"), countFont, quenmoor::role(quenmoor::kTitleText), actionBar);
    m_pageCount->setObjectName(QStringLiteral("bookLibraryPageCount"));
    m_pageWord = label(QStringLiteral("PAGES"), wordFont, quenmoor::role(quenmoor::kSecondaryText), actionBar);
    m_pageWord->setObjectName(QStringLiteral("bookLibraryPageWord"));
    actions->addWidget(m_pageCount);
    actions->addWidget(m_pageWord);
    actions->addStretch(1);
    QPushButton *create = page_kit::filledButton(pageIcon(PageIcon::Add, quenmoor::role(quenmoor::kOnGold)),
                                                 QStringLiteral("Create New Book"));
    create->setObjectName(QStringLiteral("bookLibraryCreate"));
    connect(create, &QPushButton::clicked, this, &BookLibraryScreen::startCreateBook);
    actions->addWidget(create);
    layout->addWidget(actionBar);

    // 3. The search and the template strip, five parts to seven.
    auto *searchRow = new QBoxLayout(QBoxLayout::LeftToRight);
    searchRow->setSpacing(16);
    // Kept because resizeEvent() turns this row into a column, and back, when the width changes.
    m_searchRow = searchRow;
    auto *searchBox = panel(column);
    auto *searchLayout = new QHBoxLayout(searchBox);
    searchLayout->setContentsMargins(14, 6, 8, 6);
    searchLayout->addWidget(iconLabel(PageIcon::Search, 20, quenmoor::role(quenmoor::kSecondaryText), searchBox));
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("bookLibrarySearch"));
    m_search->setPlaceholderText(QStringLiteral("Search your Veyra Books..."));
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                                .arg(quenmoor::css(quenmoor::role(quenmoor::kBodyText))));
    searchLayout->addWidget(m_search, 1);
    m_clear = page_kit::iconButton(pageIcon(PageIcon::Clear, quenmoor::role(quenmoor::kSecondaryText)),
                                   QStringLiteral("Clear search"));
    m_clear->setObjectName(QStringLiteral("bookLibraryClearSearch"));
    m_clear->hide();
    searchLayout->addWidget(m_clear);
    // The one path for the search text. The clear button only empties the field; that emits
    // textChanged too, which hides the button and passes the empty search on.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        m_state.setSearch(text);
    });
    connect(m_clear, &QToolButton::clicked, m_search, &QLineEdit::clear);
    auto *strip = panel(column);
    strip->setObjectName(QStringLiteral("bookLibraryTemplates"));
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(16, 8, 16, 8);
    stripLayout->setSpacing(10);
    stripLayout->addWidget(page_kit::capitals(QStringLiteral("PAGE TEMPLATES"), quenmoor::gold()));
    stripLayout->addWidget(templateBadge(PageIcon::Person, QStringLiteral("Person Profile"), strip));
    stripLayout->addWidget(templateBadge(PageIcon::Groups, QStringLiteral("Family Group"), strip));
    stripLayout->addWidget(templateBadge(PageIcon::AccountTree, QStringLiteral("Fan Chart"), strip));
    stripLayout->addWidget(templateBadge(PageIcon::PhotoLibrary, QStringLiteral("Photo Collage"), strip));
    stripLayout->addStretch(1);
    searchRow->addWidget(searchBox, 5);
    searchRow->addWidget(strip, 7);
    m_searchBox = searchBox;
    m_templates = strip;
    layout->addLayout(searchRow);

    // 4. The heading.
    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(iconLabel(PageIcon::OpenBook, 24, quenmoor::gold(), column));
    heading->addWidget(label(QStringLiteral("Your Veyra Book Library"),
                             theme.font(QuenmoorTextRole::HeadlineSmall, QFont::Bold),
                             quenmoor::role(quenmoor::kTitleText), column));
    heading->addStretch(1);
    layout->addLayout(heading);

    // 5. The content panel: loading, the empty library, no results, or the cards.
    m_content = new QStackedWidget(column);
    m_content->setObjectName(QStringLiteral("bookLibraryContent"));
    auto *loading = new QWidget(m_content);
    loading->setObjectName(QStringLiteral("loading"));
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new CircularProgressIndicator(loading), 0, Qt::AlignHCenter | Qt::AlignTop);
    m_content->addWidget(loading);

    auto *empty = panel(m_content);
    empty->setObjectName(QStringLiteral("empty"));
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(40, 36, 40, 36);
    emptyLayout->setSpacing(14);
    emptyLayout->addWidget(iconLabel(PageIcon::OpenBook, 64, quenmoor::gold(), empty), 0, Qt::AlignHCenter);
    auto *emptyHeading = label(QStringLiteral("Your first family story starts here"),
                               theme.font(QuenmoorTextRole::HeadlineSmall, QFont::Bold),
                               quenmoor::role(quenmoor::kTitleText), empty);
    emptyHeading->setObjectName(QStringLiteral("bookLibraryEmptyHeading"));
    emptyLayout->addWidget(emptyHeading, 0, Qt::AlignHCenter);
    auto *emptyText = label(QStringLiteral("Create an Veyra Book and Keldmark Veyra will help you bring together the "
                                           "people, photos, documents, stories, and keepsakes that belong in it."),
                            theme.font(QuenmoorTextRole::BodyLarge), quenmoor::role(quenmoor::kSecondaryText), empty);
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyLayout->addWidget(emptyText);
    QPushButton *first = page_kit::filledButton(pageIcon(PageIcon::Add, quenmoor::role(quenmoor::kOnGold)),
                                                QStringLiteral("Create Your First Book"));
    first->setObjectName(QStringLiteral("bookLibraryCreateFirst"));
    connect(first, &QPushButton::clicked, this, &BookLibraryScreen::startCreateBook);
    emptyLayout->addWidget(first, 0, Qt::AlignHCenter);
    // The stack is as tall as its tallest page asks for, and the stretch in this wrapper keeps the
    // panel at the top instead of letting it grow. The wrapper is the stacked page, so it needs
    // the object name "empty" for contentKind() as well.
    auto *emptyPage = new QWidget(m_content);
    auto *emptyPageLayout = new QVBoxLayout(emptyPage);
    emptyPageLayout->setContentsMargins(0, 0, 0, 0);
    emptyPageLayout->addWidget(empty);
    emptyPageLayout->addStretch(1);
    emptyPage->setObjectName(QStringLiteral("empty"));
    m_content->addWidget(emptyPage);

    auto *none = new QWidget(m_content);
    none->setObjectName(QStringLiteral("noResults"));
    auto *noneLayout = new QVBoxLayout(none);
    noneLayout->setContentsMargins(0, 30, 0, 30);
    noneLayout->addWidget(iconLabel(PageIcon::Search, 40, quenmoor::role(quenmoor::kSecondaryText), none), 0,
                          Qt::AlignHCenter);
    auto *noneText = label(QStringLiteral("No Veyra Books match this search."), theme.font(QuenmoorTextRole::BodyLarge),
                           quenmoor::role(quenmoor::kSecondaryText), none);
    noneText->setObjectName(QStringLiteral("bookLibraryNoResults"));
    noneLayout->addWidget(noneText, 0, Qt::AlignHCenter);
    noneLayout->addStretch(1);
    m_content->addWidget(none);

    m_grid = new BookCardGrid(m_content);
    m_grid->setObjectName(QStringLiteral("books"));
    connect(m_grid, &BookCardGrid::openRequested, this, &BookLibraryScreen::openBook);
    connect(m_grid, &BookCardGrid::deleteRequested, this, &BookLibraryScreen::startDeleteBook);
    m_content->addWidget(m_grid);
    layout->addWidget(m_content);
    layout->addStretch(1);

    // Connected before load() is called below, so that no signal sent from within that call is
    // missed.
    connect(&m_state, &BookLibraryState::loaded, this, &BookLibraryScreen::showCards);
    connect(&m_state, &BookLibraryState::changed, this, &BookLibraryScreen::rebuild);
    // A new book is opened at once, by the same path as one opened from its card.
    connect(&m_state, &BookLibraryState::bookCreated, this, &BookLibraryScreen::openBook);
    connect(&m_state, &BookLibraryState::bookDeleted, this, [this](const QString &title) {
        page_messages::show(this, QStringLiteral("“") + title + QStringLiteral("” deleted."));
    });
    m_state.load();
}

// Draws nothing itself. It only sets the flag that rebuild() hands to the grid, so it has to run
// before the rebuild that is to show the new load.
void BookLibraryScreen::showCards()
{
    m_newLoad = true; // the cards of the last load go with the next rebuild
}

void BookLibraryScreen::rebuild()
{
    m_bookCount->setText(QString::number(m_state.bookCount()));
    m_bookWord->setText(library_text::countWord(m_state.bookCount(), QStringLiteral("BOOK"), QStringLiteral("BOOKS")));
    m_pageCount->setText(QString::number(m_state.totalPages()));
    m_pageWord->setText(library_text::countWord(m_state.totalPages(), QStringLiteral("PAGE"), QStringLiteral("PAGES")));
    // The order of the tests matters. Loading comes first, so a library not read yet is not called
    // empty. The test for no books comes before the one for no matches, because a library without
    // books has no visible ones either and would otherwise show the search message.
    if (m_state.loading()) {
        m_content->setCurrentIndex(0);
        return;
    }
    if (m_state.books().isEmpty()) {
        m_content->setCurrentIndex(1);
        return;
    }
    if (m_state.visibleBooks().isEmpty()) {
        m_content->setCurrentIndex(2);
        return;
    }
    // The grid gets a function to ask for a book's summary, so it needs to know nothing of the
    // state. The pointer is to a member and holds only as long as this screen does.
    const BookLibraryState *state = &m_state;
    m_grid->setBooks(
        m_state.visibleBooks(), [state](const VeyraBookProject &book) { return state->summaryOf(book); }, m_newLoad);
    // Cleared only where the grid has been filled. If a load ends on the empty or the no-results
    // page, the flag stays set until cards are shown again.
    m_newLoad = false;
    m_content->setCurrentIndex(3);
}

void BookLibraryScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The search above the template strip when the page is too narrow for both side by side.
    const int room = std::min(width() - 2 * 24 - style()->pixelMetric(QStyle::PM_ScrollBarExtent), kMaxContentWidth);
    const int sideBySide = m_searchBox->minimumSizeHint().width() + m_searchRow->spacing()
                           + m_templates->minimumSizeHint().width();
    m_searchRow->setDirection(room >= sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

QString BookLibraryScreen::contentKind() const
{
    // One of "loading", "empty", "noResults" and "books", the object names the constructor gives
    // the stacked pages.
    return m_content->currentWidget()->objectName();
}

QList<BookCardWidget *> BookLibraryScreen::visibleCards() const
{
    // rebuild() leaves the grid as it is when it switches to another page, so the grid may still
    // hold cards from before; they do not count as visible.
    if (m_content->currentIndex() != 3)
        return {};
    return m_grid->shownCards();
}

void BookLibraryScreen::startCreateBook()
{
    auto *dialog = new NewBookDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The handler reads the result from the dialog itself, which deletes itself on closing, so it
    // goes through a pointer that turns null with the dialog.
    QPointer<NewBookDialog> guard(dialog);
    connect(dialog, &QDialog::accepted, this, [this, guard] {
        if (guard && guard->result())
            m_state.createBook(*guard->result());
    });
    // Returns at once, without a nested event loop. The book is created later, in the accepted
    // handler; a cancelled dialog leaves the library as it was.
    dialog->open();
}

void BookLibraryScreen::openBook(const VeyraBookProject &book)
{
    // The workspace may close long after this call, when the screen may be gone; the pointer is
    // null then and nothing is loaded. Otherwise the new load brings in what was changed in the
    // book, such as its pages.
    QPointer<BookLibraryScreen> self(this);
    m_opener(this, book, [self] {
        if (self)
            self->m_state.load();
    });
}

void BookLibraryScreen::startDeleteBook(const VeyraBookProject &book)
{
    // Without an id the request ends here, before the user is asked anything.
    if (!book.id)
        return;
    auto *dialog = new DeleteBookDialog(book.title, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The book is captured by value, as the reference belongs to the sender of the signal and need
    // not outlive this call, while the user may take any time to answer.
    connect(dialog, &QDialog::accepted, this, [this, book] { m_state.deleteBook(book); });
    dialog->open();
}

} // namespace books
