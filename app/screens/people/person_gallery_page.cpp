/*
 * Shows one person's photos as a page with a header, a filter panel and a grid of cards. The
 * controls do not touch the grid themselves: they change the PersonGalleryState member, whose
 * changed signal leads through a queued connection to refresh(), which redraws what differs. Cards
 * carry their position and path as properties, and one event filter turns mouse presses on them
 * into selection changes. Work that goes beyond the page, such as editing metadata, reviewing
 * matches or opening a photo, is handed to the KnownPeopleScreen, which is held weakly and tested
 * before use.
 */
#include "screens/people/person_gallery_page.h"

#include "screens/common/clickable_frame.h"
#include "screens/common/flow_grid.h"
#include "screens/common/page_style.h"
#include "screens/faces/face_page_parts.h"
#include "screens/people/known_people_screen.h"
#include "screens/people/people_widgets.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"
#include "vision/image_decoding.h"
#include "vision/refused_photo.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;
using namespace people_widgets;

namespace {

constexpr int kCardWidth = 260;
constexpr int kCardSpacing = 12;
// Width divided by height, so a card is int(260 / 0.73) = 356 pixels high.
constexpr double kCardAspect = 0.73;

// Accepts a four-digit year, then optionally a month and a day of one or two digits, then
// optionally a space or T with anything after it. "1954", "1954/7" and "1954:07:03 12:30:00"
// match; "about 1954" does not.
const QRegularExpression &cardDatePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})(?:[-./:](\\d{1,2})(?:[-./:](\\d{1,2}))?)?(?:[ T].*)?$"));
    return pattern;
}

// The short date of a photo card.
QString cardDisplayDate(const QString &date)
{
    const QString text = date.trimmed();
    if (text.isEmpty())
        return QStringLiteral("Add date");
    // Text that is not a plain date, such as "about 1954", is shown as it was entered instead of
    // being dropped.
    const QRegularExpressionMatch match = cardDatePattern().match(text);
    if (!match.hasMatch())
        return text;
    const QString year = match.captured(1);
    if (match.captured(2).isEmpty())
        return year;
    static const QStringList months{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The range test also guards the list lookup below, which would otherwise be indexed out of
    // bounds by "1954-13". Such text is returned unchanged.
    const int month = match.captured(2).toInt();
    if (month < 1 || month > 12)
        return text;
    if (match.captured(3).isEmpty())
        return months[month - 1] + QLatin1Char(' ') + year;
    const int day = match.captured(3).toInt();
    // Catches days the month does not have: "1954-02-30" stays as written, while "1954-07-03"
    // becomes "Jul 3, 1954".
    if (!QDate(year.toInt(), month, day).isValid())
        return text;
    return QStringLiteral("%1 %2, %3").arg(months[month - 1]).arg(day).arg(year);
}

// Builds one filter drop-down. The title serves as object name, tooltip and the start of the "All"
// entry, and onChange receives the stored value of the chosen entry, not its visible text.
QComboBox *dialogFilter(const QString &title, const QStringList &options, const QString &current,
                        const std::function<void(const QString &)> &onChange)
{
    auto *box = new QComboBox;
    box->setObjectName(title);
    box->setToolTip(title);
    box->setFixedWidth(190);
    box->addItem(title + QStringLiteral(": All"), PersonGalleryState::kAll);
    // Shows just the part after the last slash but stores the whole value, so
    // "Albums/1950s/Summer" reads "Summer" and still filters by the full folder.
    for (const QString &option : options)
        box->addItem(option.section(u'/', -1), option);
    // findData gives -1 for a value that is not among the entries; max turns that into entry 0,
    // "All".
    box->setCurrentIndex(std::max(0, box->findData(current)));
    // activated is sent for a choice by the user, not for setCurrentIndex, so setting up the box
    // does not report a filter change.
    QObject::connect(box, &QComboBox::activated, box, [box, onChange](int index) {
        if (index >= 0)
            onChange(box->itemData(index).toString());
    });
    return box;
}

} // namespace

// The screen must not be null here, because its state is taken before the body runs. The widgets
// that refresh() writes to have to exist before the call at the end.
PersonGalleryPage::PersonGalleryPage(KnownPeopleScreen *screen, const QString &name,
                                     const QList<DetectedFaceRecord> &faces, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_state(&screen->state(), name, faces)
{
    setObjectName(QStringLiteral("personGallery"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(face_pages::appBar(this, m_screen->state().displayNameForPerson(name), [this] { close(); }));
    auto *headerBox = new QWidget;
    m_header = new QVBoxLayout(headerBox);
    m_header->setContentsMargins(20, 14, 20, 8);
    page->addWidget(headerBox);

    auto *filters = new QWidget;
    auto *filterLayout = new QVBoxLayout(filters);
    filterLayout->setContentsMargins(20, 4, 20, 8);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(label(QStringLiteral("Photo Gallery"), 17, 700, QColor(kCream), false));
    titleRow->addStretch();
    m_shown = label(QString(), 13, 500, QColor(kIvory), false);
    titleRow->addWidget(m_shown);
    filterLayout->addLayout(titleRow);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("gallerySearch"));
    m_search->setPlaceholderText(QStringLiteral("Search this person\u2019s photos..."));
    m_search->addAction(pageIcon(PageIcon::Search, QColor(kIvory)), QLineEdit::LeadingPosition);
    // Each edit goes straight to the state, which filters by text at once and delays the visual
    // search itself.
    connect(m_search, &QLineEdit::textChanged, &m_state, &PersonGalleryState::setQuery);
    filterLayout->addWidget(m_search);
    m_progress = new QProgressBar;
    // An empty range makes the bar a moving busy indicator, since a search reports no progress.
    // refresh() shows it only while a search is running.
    m_progress->setRange(0, 0);
    m_progress->setFixedHeight(3);
    m_progress->setTextVisible(false);
    filterLayout->addWidget(m_progress);
    auto *dropDowns = new QHBoxLayout;
    dropDowns->addWidget(dialogFilter(QStringLiteral("Decade"), m_state.decadeOptions(), m_state.decade(),
                                      [this](const QString &v) { m_state.setDecade(v); }));
    dropDowns->addWidget(dialogFilter(QStringLiteral("Folder"), m_state.folderOptions(), m_state.folder(),
                                      [this](const QString &v) { m_state.setFolder(v); }));
    dropDowns->addWidget(dialogFilter(QStringLiteral("Location"), m_state.locationOptions(), m_state.location(),
                                      [this](const QString &v) { m_state.setLocation(v); }));
    dropDowns->addWidget(dialogFilter(QStringLiteral("Tag"), m_state.tagOptions(), m_state.tag(),
                                      [this](const QString &v) { m_state.setTag(v); }));
    dropDowns->addStretch();
    filterLayout->addLayout(dropDowns);
    page->addWidget(filters);

    m_body = new QStackedWidget;
    m_gridHost = new QWidget;
    // The grid host can take keyboard focus and its key presses are filtered by this page. That
    // lets Delete or Ctrl+A act on the photos instead of on the text in the search field.
    m_gridHost->setFocusPolicy(Qt::StrongFocus);
    m_gridHost->installEventFilter(this);
    auto *gridLayout = new QVBoxLayout(m_gridHost);
    gridLayout->setContentsMargins(20, 8, 20, 16);
    // Counts how many cards fit. The spacing is added once to the width because the last card in a
    // row needs none after it: 1100 pixels give 1112 / 272 = 4 columns, which take 1076. A very
    // narrow page still gets one column.
    m_grid = new FlowGrid(kCardSpacing,
                          [](int width) { return std::max(1, (width + kCardSpacing) / (kCardWidth + kCardSpacing)); });
    m_grid->setPackedAtStart(true);
    gridLayout->addWidget(m_grid);
    gridLayout->addStretch();
    // The order of these two pages matters: refresh() picks index 0 for the grid and index 1 for
    // the "no photos" text.
    m_body->addWidget(scrollArea(m_gridHost));
    QLabel *none = label(QStringLiteral("No photos match these filters."), 15, 400, QColor(kIvory));
    none->setAlignment(Qt::AlignCenter);
    m_body->addWidget(none);
    page->addWidget(m_body, 1);

    // Redrawn after the signal's sender is done: a card's own control may have changed it.
    connect(&m_state, &PersonGalleryState::changed, this, &PersonGalleryPage::refresh, Qt::QueuedConnection);
    // Changes in the shared people state can alter the link and the match counts, so the header is
    // rebuilt for them; the grid is left alone.
    connect(&screen->state(), &KnownPeopleState::changed, this, &PersonGalleryPage::rebuildHeader,
            Qt::QueuedConnection);
    refresh();
}

PersonGalleryPage::~PersonGalleryPage()
{
    // Invalidates a pending visual search, so a late result is dropped.
    m_state.close();
}

// Brings the widgets in line with the state. The header is rebuilt on each call, but the cards are
// rebuilt only when the list of shown photos differs, because that decodes the image files again.
void PersonGalleryPage::refresh()
{
    m_progress->setVisible(m_state.searchRunning());
    const QList<CofraPhoto> shown = m_state.shownPhotos();
    m_shown->setText(QStringLiteral("%1 shown").arg(shown.size()));
    rebuildHeader();
    if (shown != m_shownPhotos) {
        m_shownPhotos = shown;
        // New cards are styled from the current selection as they are made, so this branch needs
        // no separate restyling.
        rebuildGrid();
    } else if (m_state.selection() != m_drawnSelection) {
        for (QFrame *card : m_cards)
            styleCard(card, m_state.selection().contains(card->property("path").toString()));
    }
    m_drawnSelection = m_state.selection();
    m_body->setCurrentIndex(shown.isEmpty() ? 1 : 0);
}

// Throws the header away and builds it anew from the current state. It can be triggered by a
// button inside the header, which works because clearLayout defers the deletion of widgets.
void PersonGalleryPage::rebuildHeader()
{
    if (!m_screen)
        return;
    clearLayout(m_header);
    KnownPeopleState &people = m_screen->state();
    const QString name = m_state.name();
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    const QList<DetectedFaceRecord> faces = m_state.currentFaces();
    // The first face supplies the portrait. With no faces, or when the thumbnail file is gone, an
    // empty path makes faceImage draw its icon.
    const QString avatar = faces.isEmpty() ? QString() : faces.first().thumbnailPath;
    row->addWidget(faceImage(QFileInfo::exists(avatar) ? avatar : QString(), QSize(68, 68), true));
    auto *middle = new QVBoxLayout;
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(label(name, 24, 800, QColor(kCream), false));
    if (const std::optional<FamilyPerson> linked = people.linkedPerson(name)) {
        QLabel *tree = iconLabel(PageIcon::AccountTree, 20, gold());
        tree->setToolTip(QStringLiteral("Linked to ") + KnownPeopleState::familyPersonDisplayName(*linked));
        nameRow->addWidget(tree);
    }
    nameRow->addStretch();
    middle->addLayout(nameRow);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(8);
    const QColor primary = gold();
    pills->addWidget(statPill(PageIcon::PhotoLibrary, m_state.photoCountText(), primary));
    pills->addWidget(statPill(PageIcon::Person, m_state.faceCountText(), primary));
    pills->addWidget(statPill(PageIcon::Review, m_state.datedText(), primary));
    pills->addWidget(statPill(PageIcon::Compass, m_state.locationsText(), primary));
    // The callbacks below can run after the page has been closed, for instance when a dialog
    // finishes late, so they hold a weak pointer and test it first.
    QPointer<PersonGalleryPage> self(this);
    // A missing count is treated as zero and gives no pill. The dereference below is reached only
    // when the count exists and is above zero. The true passed on click asks for the likely
    // matches, and false further down for the possible ones.
    if (people.likelyMatchCount(name).value_or(0) > 0)
        pills->addWidget(statPill(PageIcon::Check, QStringLiteral("%1 likely").arg(*people.likelyMatchCount(name)),
                                  kLikelyGreen, [self] {
                                      if (self && self->m_screen)
                                          self->m_screen->showPersonRecommendationQueue(true, self->m_state.name(),
                                                                                        self->m_state.currentFaces());
                                  }));
    if (people.possibleMatchCount(name).value_or(0) > 0)
        pills->addWidget(statPill(PageIcon::SearchList,
                                  QStringLiteral("%1 possible").arg(*people.possibleMatchCount(name)), kPossibleAmber,
                                  [self] {
                                      if (self && self->m_screen)
                                          self->m_screen->showPersonRecommendationQueue(false, self->m_state.name(),
                                                                                        self->m_state.currentFaces());
                                  }));
    pills->addStretch();
    middle->addLayout(pills);
    row->addLayout(middle, 1);
    auto *buttons = new QVBoxLayout;
    QPushButton *link = face_pages::secondaryButton(people.linkedPerson(name) ? QStringLiteral("Family Tree")
                                                                              : QStringLiteral("Link Family Tree"));
    connect(link, &QPushButton::clicked, this, [self] {
        if (self && self->m_screen)
            self->m_screen->manageFamilyTreeLink(self->m_state.name(), [self] {
                if (self)
                    self->rebuildHeader();
            });
    });
    QPushButton *review = face_pages::secondaryButton(QStringLiteral("Review Matches"));
    connect(review, &QPushButton::clicked, this, [self] {
        if (self && self->m_screen)
            self->m_screen->showPossibleMatches(self->m_state.name(), self->m_state.currentFaces(), [self] {
                if (self)
                    self->m_state.recomputePhotos();
            });
    });
    buttons->addWidget(link);
    buttons->addWidget(review);
    row->addLayout(buttons);
    m_header->addLayout(row);

    auto *selectionRow = new QHBoxLayout;
    // Counts the whole selection, including selected photos that the current filters hide.
    const qsizetype selected = m_state.selection().size();
    if (selected > 0) {
        selectionRow->addWidget(label(QStringLiteral("%1 selected").arg(selected), 13, 600, QColor(kCream), false));
        auto *clear = new QPushButton(QStringLiteral("Clear selection"));
        clear->setFlat(true);
        connect(clear, &QPushButton::clicked, &m_state, &PersonGalleryState::clearSelection);
        selectionRow->addWidget(clear);
    }
    selectionRow->addStretch();
    QPushButton *trash = face_pages::secondaryButton(QStringLiteral("Move to Trash (%1)").arg(selected));
    trash->setObjectName(QStringLiteral("moveToTrash"));
    trash->setEnabled(selected > 0);
    connect(trash, &QPushButton::clicked, this, &PersonGalleryPage::moveToTrash);
    selectionRow->addWidget(trash);
    QToolButton *close = iconButton(PageIcon::Clear, QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, this, [this] {
        // Inside a route stack the page asks the stack to close it. Without one, or when the stack
        // returns false, it closes as an ordinary widget. The call is qualified because the local
        // button named close hides the method.
        if (auto *stack = RouteStack::of(this); !stack || !stack->close(this))
            QWidget::close();
    });
    selectionRow->addWidget(close);
    m_header->addLayout(selectionRow);
}

// The unselected style keeps a transparent border of the same 3 pixels, so the card's content does
// not shift when the selection changes.
void PersonGalleryPage::styleCard(QFrame *card, bool selected)
{
    card->setProperty("selected", selected);
    card->setStyleSheet(
        selected ? QStringLiteral("#photoCard { background: %1; border: 3px solid %2; border-radius: 10px; }")
                       .arg(css(kSelectedFill), css(kSelectedBorder))
                 : QStringLiteral("#photoCard { background: %1; border: 3px solid transparent; border-radius: 10px; }")
                       .arg(css(role(quenmoor::kCardFill))));
}

void PersonGalleryPage::rebuildGrid()
{
    // The pointers are dropped before the grid clears its cards, so m_cards does not keep cards
    // that are gone.
    m_cards.clear();
    m_grid->clear();
    // The index given to a card is its position in the shown list; clickCard and openFullPhoto
    // interpret it against shownPhotos(), which has the same order.
    for (int i = 0; i < m_shownPhotos.size(); ++i)
        m_grid->addWidget(photoCard(m_shownPhotos[i], i));
}

// Makes one card and registers it in m_cards, so that refresh() can restyle it later. The image is
// decoded here, during the call.
QWidget *PersonGalleryPage::photoCard(const CofraPhoto &photo, int index)
{
    const bool selected = m_state.selection().contains(photo.filePath);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("photoCard"));
    card->setProperty("index", index);
    card->setProperty("path", photo.filePath);
    card->setFixedSize(kCardWidth, int(kCardWidth / kCardAspect));
    styleCard(card, selected);
    m_cards.append(card);
    card->installEventFilter(this);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    auto *image = new QLabel;
    image->setAlignment(Qt::AlignCenter);
    // Leaves 100 of the card's 356 pixels for the margins, the gaps and the two pills, and 256 for
    // the image.
    image->setFixedHeight(int(kCardWidth / kCardAspect) - 100);
    image->setToolTip(page_style::plainToolTip(photo.fileName));
    // Presses on the picture pass through to the card, which is the object the event filter
    // recognises.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A file that is missing and a file that cannot be decoded get different icons, so the user
    // can tell the two apart.
    if (!QFileInfo::exists(photo.filePath)) {
        image->setPixmap(pageIconPixmap(PageIcon::ImageNotSupported, 48, QColor(kIvory)));
    } else {
        const QImage decoded = refused_photo::decode(photo.filePath, vision::widthBound(600));
        if (decoded.isNull())
            image->setPixmap(pageIconPixmap(PageIcon::BrokenImage, 48, QColor(kIvory)));
        else
            image->setPixmap(QPixmap::fromImage(
                decoded.scaled(kCardWidth - 16, image->height(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    layout->addWidget(image, 1);
    const std::optional<PhotoCatalogMetadata> record = m_screen ? m_screen->state().catalogRecord(photo.filePath)
                                                                : std::nullopt;
    const QString date = record ? record->approximateDate.text() : QString();
    const QString location = record ? record->location.trimmed() : QString();
    QPointer<PersonGalleryPage> self(this);
    // Editing a date or place can leave the list of photos equal to the drawn one. Emptying
    // m_shownPhotos makes refresh() see a difference and rebuild the cards with the new values.
    const auto redraw = [self] {
        if (self) {
            self->m_shownPhotos.clear();
            self->refresh();
        }
    };
    // The flag passed to the edit and clear calls selects the field: true for the date here, false
    // for the location in the pill below.
    layout->addWidget(metadataPill(
        PageIcon::Review, cardDisplayDate(date), !date.trimmed().isEmpty(),
        record && record->dateStatus.trimmed().toLower() == QLatin1String("confirmed"),
        [self, photo, redraw] {
            if (self && self->m_screen)
                self->m_screen->editPersonPhotoField(photo, true, redraw);
        },
        [self, photo, redraw] {
            if (self && self->m_screen)
                self->m_screen->clearPersonPhotoField(photo, true, redraw);
        }));
    layout->addWidget(metadataPill(
        PageIcon::Compass, location.isEmpty() ? QStringLiteral("Add location") : location, !location.isEmpty(),
        m_screen && m_screen->state().confirmedLocationPaths().contains(photo.filePath),
        [self, photo, redraw] {
            if (self && self->m_screen)
                self->m_screen->editPersonPhotoField(photo, false, redraw);
        },
        [self, photo, redraw] {
            if (self && self->m_screen)
                self->m_screen->clearPersonPhotoField(photo, false, redraw);
        }));
    return card;
}

// Handles presses and double clicks on cards, and key presses on the grid host. Other events go on
// to the base class.
bool PersonGalleryPage::eventFilter(QObject *watched, QEvent *event)
{
    auto *card = qobject_cast<QFrame *>(watched);
    if (card && card->objectName() == QLatin1String("photoCard")) {
        const int index = card->property("index").toInt();
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Takes the focus away from the search field, so that the next key press is meant for
            // the photos.
            m_gridHost->setFocus();
            // Ctrl and Meta both count as the toggle key, since Qt reports the Command key on
            // macOS as Control and the Control key as Meta.
            m_state.clickCard(index, mouse->modifiers() & Qt::ShiftModifier,
                              mouse->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
            return true;
        }
        // Qt delivers a normal press before the double click, so the card has already been through
        // clickCard when the photo opens.
        if (event->type() == QEvent::MouseButtonDblClick) {
            if (m_screen)
                m_screen->openFullPhoto(this, m_state.name(), m_state.shownPhotos(), index);
            return true;
        }
    }
    if (watched == m_gridHost && event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent *>(event));
        // keyPressEvent accepts the keys it uses, and those stop here. An ignored key returns
        // false and continues to the grid host.
        return event->isAccepted();
    }
    return QWidget::eventFilter(watched, event);
}

void PersonGalleryPage::keyPressEvent(QKeyEvent *event)
{
    switch (m_state.keyAction(event->key(), event->modifiers())) {
    case PersonGalleryState::KeyAction::SelectAll:
        m_state.selectAllShown();
        break;
    case PersonGalleryState::KeyAction::Trash:
        moveToTrash();
        break;
    case PersonGalleryState::KeyAction::ClearSelection:
        m_state.clearSelection();
        break;
    case PersonGalleryState::KeyAction::None:
        // Ignoring the event lets Qt offer the key to the parent widget, so Escape with nothing
        // selected remains available there.
        event->ignore();
        return;
    }
    event->accept();
}

// The move itself is an operation supplied by the screen. The state does nothing when that
// operation is empty or no photo is selected.
void PersonGalleryPage::moveToTrash()
{
    if (m_screen)
        m_state.moveSelectedPhotosToTrash(m_screen->operations().onMovePhotosToTrash);
}
