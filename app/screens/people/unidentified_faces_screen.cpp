/*
 * Builds the page with two tabs, one for faces waiting to be named and one for faces set aside as
 * never identifiable. Each tab body owns a state object that holds the data and does the work,
 * while the body draws it: user actions call the state, its changed signal is queued, and
 * refresh() then picks a page of the stack and rebuilds the cards. Naming a face and opening its
 * photo go out through the PeopleHandoffs callbacks, whose answers are guarded because a tab
 * change deletes the body. Both bodies add their stack pages in the order of the Page enum.
 */
#include "screens/people/unidentified_faces_screen.h"

#include "screens/common/clickable_frame.h"
#include "screens/common/flow_grid.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/faces/face_page_parts.h"
#include "screens/people/people_widgets.h"
#include "theme/quenmoor_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;
using namespace people_widgets;

namespace {

// Tile widths are in pixels and an aspect is width divided by height, so a face card is 230 by
// int(230 / 0.74) = 310 and an unknown card 250 by int(250 / 0.68) = 367.
constexpr int kFaceTile = 230;
constexpr double kFaceAspect = 0.74;
constexpr int kUnknownTile = 250;
constexpr double kUnknownAspect = 0.68;
constexpr int kSpacing = 12;
// Panel width from which the filter controls go into one row; see resizeEvent().
constexpr int kWidePanel = 1580;

// Used as indexes into the stacked widgets of both bodies, so the values must follow the order of
// their addWidget() calls: loading view, error label, empty page, main page.
enum Page { Loading, Error, Empty, Main };

// n tiles have n - 1 gaps, so one spacing is added to the width before dividing by tile plus
// spacing. With 230 wide tiles and a width of 1000 that is 1012 / 242 = 4 columns, which take 956
// pixels. The lower bound of 1 keeps a column when the grid is narrower than a tile.
FlowGrid *tileGrid(int tile)
{
    auto *grid = new FlowGrid(kSpacing,
                              [tile](int width) { return std::max(1, (width + kSpacing) / (tile + kSpacing)); });
    grid->setPackedAtStart(true);
    return grid;
}

// A grid of tiles, top-aligned in a scroll area that takes the rest of the column.
FlowGrid *addScrolledTileGrid(QVBoxLayout *column, int tile, int topMargin)
{
    auto *box = new QWidget;
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, topMargin, 0, 16);
    FlowGrid *grid = tileGrid(tile);
    boxLayout->addWidget(grid);
    // Takes up the spare height when there are few tiles, so the grid is not spread over the
    // scroll area.
    boxLayout->addStretch();
    column->addWidget(scrollArea(box), 1);
    return grid;
}

// The face's thumbnail decoded small, cropped to cover.
QLabel *thumbnail(const QString &path, QSize size)
{
    auto *image = new QLabel;
    image->setFixedSize(size);
    image->setAlignment(Qt::AlignCenter);
    // Asking for the size before reading lets the scaled size be set in time for the decode. For
    // formats that support it this spares decoding the full picture.
    QImageReader reader(path);
    const QSize original = reader.size();
    // Files of up to 320 pixels in width, or of unknown size, are decoded as they are. A wider one
    // is brought to 320 with its proportions kept: 1280 by 960 becomes 320 by 240.
    if (original.isValid() && original.width() > 320)
        reader.setScaledSize(QSize(320, 320 * original.height() / original.width()));
    // An empty path gives a null image without a read, so callers can pass one to get the person
    // icon. An unreadable file ends at the same icon.
    const QImage decoded = path.isEmpty() ? QImage() : reader.read();
    if (decoded.isNull()) {
        image->setPixmap(pageIconPixmap(PageIcon::Person, 72, QColor(kIvory)));
        image->setObjectName(QStringLiteral("fallbackImage"));
        return image;
    }
    // Expanding makes the image at least as large as the target in both directions, and the middle
    // is then cut out. For a 228 by 160 target, 320 by 240 becomes 228 by 171, and the copy starts
    // at y = (171 - 160) / 2 = 5.
    const QImage scaled = decoded.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
    image->setPixmap(
        QPixmap::fromImage(scaled.copy((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2,
                                       size.width(), size.height())));
    return image;
}

// Each entry is a shown text and the value stored with it. The name doubles as object name and
// first tooltip, which the callers below replace.
QComboBox *selector(const QString &name, const QList<std::pair<QString, QVariant>> &entries, const QVariant &current,
                    int width)
{
    auto *box = new QComboBox;
    box->setObjectName(name);
    box->setToolTip(page_style::plainToolTip(name));
    for (const auto &[text, value] : entries)
        box->addItem(text, value);
    // findData() gives -1 for a value that is not among the entries, and the lower bound turns
    // that into the first entry.
    box->setCurrentIndex(std::max(0, box->findData(current)));
    box->setFixedWidth(width);
    return box;
}

} // namespace

// Builds the photo record from the file on disk, not from a catalog, and passes it to the
// openPhotoDetail callback. A missing file gives a message instead, and without a callback nothing
// opens.
void openFaceSourcePhotoDetails(QWidget *context, const DetectedFaceRecord &face, const PeopleHandoffs &handoffs)
{
    const QFileInfo info(face.photoFilePath);
    if (!info.exists()) {
        page_messages::show(context, QStringLiteral("Original source photo not found."), 4000);
        return;
    }
    CofraPhoto photo;
    photo.filePath = face.photoFilePath;
    photo.fileName = info.fileName();
    // The extension carries its dot and is lower case, so "IMG.JPG" gives ".jpg"; a name without a
    // suffix gives an empty string, not a lone dot.
    photo.extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix().toLower();
    photo.fileSize = info.size();
    photo.modifiedMilliseconds = info.lastModified().toMSecsSinceEpoch();
    if (handoffs.openPhotoDetail)
        handoffs.openPhotoDetail(context, photo, {});
}

// Builds the four stack pages once; refresh() later switches between them and fills in the parts
// that change. The filter panel and the grid start empty here because their contents are rebuilt
// from m_state.
UnidentifiedFacesBody::UnidentifiedFacesBody(PeopleHandoffs handoffs, QWidget *parent)
    : QWidget(parent), m_handoffs(std::move(handoffs))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_body = new QStackedWidget;
    // First of the four pages, matching Loading; the error label, the empty page and the main page
    // must follow in this order.
    m_body->addWidget(face_pages::loadingView());
    m_error = label(QString(), 15, 400, QColor(kCream));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_body->addWidget(m_error);
    auto *empty = new QWidget;
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    emptyLayout->addWidget(iconLabel(PageIcon::Check, 80, gold()), 0, Qt::AlignHCenter);
    emptyLayout->addWidget(label(QStringLiteral("All faces reviewed."), 22, 700, QColor(kCream), false), 0,
                           Qt::AlignHCenter);
    emptyLayout->addWidget(label(QStringLiteral("There are no faces waiting to be identified."), 14, 400,
                                 QColor(kIvory), false),
                           0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    m_body->addWidget(empty);

    auto *main = new QWidget;
    auto *mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(20, 12, 20, 0);
    mainLayout->setSpacing(10);
    m_computing = new QWidget;
    auto *computingLayout = new QVBoxLayout(m_computing);
    computingLayout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QProgressBar;
    // An empty range turns the bar into a moving busy indicator, as the progress is not measured.
    bar->setRange(0, 0);
    bar->setFixedHeight(3);
    bar->setTextVisible(false);
    computingLayout->addWidget(bar);
    computingLayout->addWidget(
        label(QStringLiteral("Calculating face suggestions in background…"), 13, 400, QColor(kIvory), false));
    mainLayout->addWidget(m_computing);
    m_panel = new QFrame;
    m_panel->setObjectName(QStringLiteral("facePanel"));
    // The #facePanel selector limits the style to the panel itself; without it the border and
    // background would also reach the controls inside.
    m_panel->setStyleSheet(QStringLiteral("#facePanel { background: %1; border: 1px solid %2; border-radius: 10px; }")
                               .arg(css(role(quenmoor::kCardFill)), css(gold(0.28))));
    m_panelLayout = new QGridLayout(m_panel);
    m_panelLayout->setContentsMargins(14, 10, 14, 10);
    mainLayout->addWidget(m_panel);

    m_batchBar = new QWidget;
    auto *batchLayout = new QHBoxLayout(m_batchBar);
    batchLayout->setContentsMargins(0, 0, 0, 0);
    m_batchCount = label(QString(), 13, 600, QColor(kCream), false);
    m_selectAll = new QPushButton;
    m_clear = new QPushButton(QStringLiteral("Clear"));
    m_cancelBatch = new QPushButton(QStringLiteral("Cancel"));
    m_confirmBatch = face_pages::primaryButton(QStringLiteral("Confirm Selected"));
    m_confirmBatch->setObjectName(QStringLiteral("confirmSelected"));
    batchLayout->addWidget(m_batchCount);
    batchLayout->addWidget(m_selectAll);
    batchLayout->addWidget(m_clear);
    batchLayout->addStretch();
    batchLayout->addWidget(m_cancelBatch);
    batchLayout->addWidget(m_confirmBatch);
    mainLayout->addWidget(m_batchBar);
    // The shown faces are asked for at the click, so the selection follows the filters in force
    // then and not those at construction.
    connect(m_selectAll, &QPushButton::clicked, this, [this] { m_state.selectAllEligible(m_state.shownFaces()); });
    connect(m_clear, &QPushButton::clicked, &m_state, &UnidentifiedFacesState::clearSelection);
    connect(m_cancelBatch, &QPushButton::clicked, &m_state, &UnidentifiedFacesState::exitBatchMode);
    // The state receives the shown faces and a function it can call with a count to put the
    // question to the user; the answer is returned to it as a bool. This keeps the dialog out of
    // the state object.
    connect(m_confirmBatch, &QPushButton::clicked, this, [this] {
        m_state.confirmBatch(m_state.shownFaces(), [this](int count) {
            return confirm(this, QStringLiteral("Confirm large face identification"),
                           QStringLiteral("You are about to identify %1 faces using recognition suggestions. This "
                                          "changes saved person identities for all of these faces. Review the "
                                          "selection before continuing.")
                               .arg(count),
                           QStringLiteral("Identify %1 faces").arg(count));
        });
    });

    m_status = label(QString(), 13, 400, QColor(kIvory));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mainLayout->addWidget(m_status);
    m_pagesRow = new QWidget;
    auto *pagesLayout = new QHBoxLayout(m_pagesRow);
    pagesLayout->setContentsMargins(0, 0, 0, 0);
    m_pagesLine = label(QString(), 13, 400, QColor(kIvory), false);
    m_loadMore = face_pages::secondaryButton(QStringLiteral("Load 250 more"));
    m_loadMore->setObjectName(QStringLiteral("loadMore"));
    m_loadMore->setIcon(pageIcon(PageIcon::ExpandMore, QColor(kCream)));
    connect(m_loadMore, &QPushButton::clicked, &m_state, &UnidentifiedFacesState::loadRemainingFacePages);
    pagesLayout->addWidget(m_pagesLine, 1);
    pagesLayout->addWidget(m_loadMore);
    mainLayout->addWidget(m_pagesRow);
    m_grid = addScrolledTileGrid(mainLayout, kFaceTile, 0);
    m_body->addWidget(main);
    layout->addWidget(m_body);

    // Redrawn after the signal's sender is done: a card's own button may have changed it.
    connect(&m_state, &UnidentifiedFacesState::changed, this, &UnidentifiedFacesBody::refresh, Qt::QueuedConnection);
    connect(&m_state, &UnidentifiedFacesState::message, this,
            [this](const QString &text, int ms) { page_messages::show(this, text, ms); });
    // Draws the state as it stands before loading starts. Later redraws come through the changed
    // signal, so it has to be connected before load() is called.
    refresh();
    m_state.load();
}

// Switches the filter panel between its one-row and its stacked layout. The panel is rebuilt just
// when the threshold is crossed, since a rebuild replaces the selectors and would close an open
// list on each resize step.
void UnidentifiedFacesBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The 40 is the main page's left and right margin of 20 each, so a body of 1620 pixels counts
    // as wide. The second test gives a usable answer while the panel has not been laid out yet,
    // for example when another stack page is showing.
    const bool wide = m_panel->width() >= kWidePanel || width() - 40 >= kWidePanel;
    if (wide != m_wide) {
        m_wide = wide;
        rebuildPanel();
    }
}

// Throws the filter controls away and makes them anew from m_state, which is the one place the
// choices are kept. The member pointers to the controls are replaced here, so nothing may hold on
// to an old one across a call.
void UnidentifiedFacesBody::rebuildPanel()
{
    clearLayout(m_panelLayout);
    using View = UnidentifiedFacesState::View;
    using Confidence = UnidentifiedFacesState::Confidence;
    const bool saving = m_state.confirmingBatch();
    m_view = selector(QStringLiteral("viewFilter"),
                      {{QStringLiteral("All faces"), int(View::All)},
                       {QStringLiteral("Suggested matches"), int(View::Suggested)},
                       {QStringLiteral("No suggestions"), int(View::Review)}},
                      int(m_state.viewFilter()), 210);
    m_view->setToolTip(QString());
    // The object name includes the number of the current view filter, so it changes with the view.
    m_confidence = selector(QStringLiteral("suggestion-confidence-%1").arg(int(m_state.viewFilter())),
                            {{QStringLiteral("Likely + Possible"), int(Confidence::All)},
                             {QStringLiteral("Likely only"), int(Confidence::Likely)},
                             {QStringLiteral("Possible only"), int(Confidence::Possible)}},
                            int(m_state.confidenceFilter()), 205);
    m_confidence->setToolTip(QStringLiteral("Show suggestions"));
    // The confidence choice grades suggestions, so it is switched off in the view of faces that
    // have none.
    m_confidence->setEnabled(m_state.viewFilter() != View::Review);
    // An invalid QVariant stands for no person filter; the handler below turns it back into
    // nullopt.
    QList<std::pair<QString, QVariant>> people{{QStringLiteral("All recommended people"), QVariant()}};
    bool personListed = false;
    for (const auto &[name, count] : m_state.personCounts()) {
        people.append({QStringLiteral("%1 (%2)").arg(name).arg(count), name});
        // Notes whether the filtered person is still among the counted people. If not, an invalid
        // value goes to selector() and the box shows its first entry.
        personListed = personListed || (m_state.personFilter() && *m_state.personFilter() == name);
    }
    m_person = selector(QStringLiteral("recommendedPerson"), people,
                        personListed ? QVariant(*m_state.personFilter()) : QVariant(), 260);
    m_person->setToolTip(QStringLiteral("Recommended person"));
    m_person->setEnabled(!saving);
    // The stored bool says whether possible matches may be selected along with likely ones. The
    // box is locked during a batch save, like the person filter and the batch button.
    m_safety = selector(QStringLiteral("batchSafety"),
                        {{QStringLiteral("Likely only"), false}, {QStringLiteral("Likely + Possible"), true}},
                        m_state.batchIncludesPossible(), m_wide ? 190 : 225);
    m_safety->setToolTip(QStringLiteral("Batch selection safety"));
    m_safety->setEnabled(!saving);
    m_batchButton = face_pages::secondaryButton(m_state.batchMode() ? QStringLiteral("Exit Batch")
                                                                    : QStringLiteral("Batch Confirm"));
    m_batchButton->setObjectName(QStringLiteral("batchButton"));
    m_batchButton->setEnabled(!saving);
    // activated is emitted for a choice by the user and not for setCurrentIndex(). Filling a new
    // box therefore does not write back to the state, which would set off another redraw.
    connect(m_view, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_state.setViewFilter(UnidentifiedFacesState::View(m_view->itemData(index).toInt()));
    });
    connect(m_confidence, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_state.setConfidenceFilter(UnidentifiedFacesState::Confidence(m_confidence->itemData(index).toInt()));
    });
    connect(m_person, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_person->itemData(index);
        // The first entry has no stored value and so clears the filter. The other entries store
        // the bare name, not the shown text with its count.
        m_state.setPersonFilter(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
    });
    connect(m_safety, &QComboBox::activated, this,
            [this](int index) { m_state.setBatchIncludesPossible(m_safety->itemData(index).toBool()); });
    // One button both starts and leaves batch mode. The mode is read at the click, and starting
    // hands over the faces shown at that moment.
    connect(m_batchButton, &QPushButton::clicked, this, [this] {
        if (m_state.batchMode())
            m_state.exitBatchMode();
        else
            m_state.startBatchMode(m_state.shownFaces());
    });
    // Puts a small caption above a field. Adding the result to the panel layout makes the panel
    // its owner, so clearing the panel later covers the field as well.
    const auto labelled = [](const QString &text, QWidget *field) {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        layout->addWidget(label(text, 11, 600, QColor(kIvory), false));
        layout->addWidget(field);
        return box;
    };
    // The wide form uses a single row: the title takes the spare width in column 0, followed by
    // four selectors and the button, which is aligned to the bottom so that it sits level with the
    // boxes under their captions.
    if (m_wide) {
        auto *title = new QWidget;
        auto *titleLayout = new QVBoxLayout(title);
        titleLayout->setContentsMargins(0, 0, 0, 0);
        auto *titleRow = new QHBoxLayout;
        titleRow->addWidget(iconLabel(PageIcon::Person, 22, gold()));
        titleRow->addWidget(label(QStringLiteral("Identify a face"), 17, 700, QColor(kCream), false), 1);
        titleLayout->addLayout(titleRow);
        titleLayout->addWidget(
            label(QStringLiteral("Choose who this is. Keldmark Veyra will then look for other photos "
                                 "that may show the same person."),
                  12, 400, QColor(kIvory)));
        m_panelLayout->addWidget(title, 0, 0);
        m_panelLayout->setColumnStretch(0, 1);
        m_panelLayout->addWidget(labelled(QString(), m_view), 0, 1);
        m_panelLayout->addWidget(labelled(QStringLiteral("Show suggestions"), m_confidence), 0, 2);
        m_panelLayout->addWidget(labelled(QStringLiteral("Recommended person"), m_person), 0, 3);
        m_panelLayout->addWidget(labelled(QStringLiteral("Batch selection safety"), m_safety), 0, 4);
        m_panelLayout->addWidget(m_batchButton, 0, 5, Qt::AlignBottom);
    } else {
        // The grid layout is kept between rebuilds, and emptying it does not reset a column's
        // stretch. Without this, the stretch set by the wide form would still act on the first
        // column here.
        m_panelLayout->setColumnStretch(0, 0);
        m_panelLayout->addWidget(m_view, 0, 0, 1, 2, Qt::AlignLeft);
        auto *second = new QHBoxLayout;
        second->addWidget(labelled(QStringLiteral("Show suggestions"), m_confidence));
        second->addWidget(labelled(QStringLiteral("Recommended person"), m_person));
        second->addStretch();
        m_panelLayout->addLayout(second, 1, 0, 1, 2);
        m_panelLayout->addWidget(labelled(QStringLiteral("Batch selection safety"), m_safety), 2, 0, Qt::AlignLeft);
        m_panelLayout->addWidget(m_batchButton, 2, 1, Qt::AlignRight | Qt::AlignBottom);
    }
}

// Picks the page in a fixed order: loading comes before an error, an error before the empty page,
// and the main page is filled in when none of these applies. The early returns leave the main
// page's widgets as they were, which does no harm while they are hidden.
void UnidentifiedFacesBody::refresh()
{
    if (m_state.loading()) {
        m_body->setCurrentIndex(Loading);
        return;
    }
    if (m_state.error()) {
        m_error->setText(QStringLiteral("Could not load unidentified faces.\n\n") + *m_state.error());
        m_body->setCurrentIndex(Error);
        return;
    }
    // Tests the loaded faces, not the shown ones. A filter that matches nothing therefore stays on
    // the main page, where the user can change it, and does not claim that the review is finished.
    if (m_state.faces().isEmpty()) {
        m_body->setCurrentIndex(Empty);
        return;
    }
    m_body->setCurrentIndex(Main);
    m_computing->setVisible(m_state.computingSuggestions());
    // Needed on each refresh because the list of people with their counts, the batch button's text
    // and the enabled controls come from the state.
    rebuildPanel();
    const QList<DetectedFaceRecord> shown = m_state.shownFaces();
    m_batchBar->setVisible(m_state.batchMode());
    const bool saving = m_state.confirmingBatch();
    m_batchCount->setText(QStringLiteral("%1 selected").arg(m_state.selectedFaceIds().size()));
    m_selectAll->setText(m_state.batchIncludesPossible() ? QStringLiteral("Select All Shown")
                                                         : QStringLiteral("Select All Likely"));
    m_selectAll->setEnabled(!saving);
    m_clear->setEnabled(!saving);
    m_cancelBatch->setEnabled(!saving);
    m_confirmBatch->setText(saving ? QStringLiteral("Confirming…") : QStringLiteral("Confirm Selected"));
    // Confirming needs at least one selected face and no save in progress.
    m_confirmBatch->setEnabled(!saving && !m_state.selectedFaceIds().isEmpty());
    // The status line explains an empty grid. It stays hidden in the view of all faces and while
    // suggestions are being computed, when more faces may still turn up and the busy bar is
    // showing.
    m_status->setVisible(shown.isEmpty() && m_state.viewFilter() != UnidentifiedFacesState::View::All
                         && !m_state.computingSuggestions());
    m_status->setText(m_state.recognitionStatusLine());
    m_pagesRow->setVisible(m_state.hasMorePages());
    m_pagesLine->setText(m_state.pagesLine());
    // The button is locked while pages are being loaded, so a second click cannot ask for them
    // again.
    m_loadMore->setEnabled(!m_state.loadingMorePages());
    rebuildGrid();
}

// Makes the cards anew in place of updating them, so what a card captured when it was built lasts
// until the next refresh. The index given to a card is its position among the shown faces.
void UnidentifiedFacesBody::rebuildGrid()
{
    m_grid->clear();
    const QList<DetectedFaceRecord> shown = m_state.shownFaces();
    for (int i = 0; i < shown.size(); ++i)
        m_grid->addWidget(faceCard(shown[i], i));
}

// Builds one card from the top down: thumbnail, suggestion or "Unknown person", the two decision
// buttons and the link to the photo. In batch mode a click on the thumbnail of an eligible face
// selects it, and single decisions are switched off.
QWidget *UnidentifiedFacesBody::faceCard(const DetectedFaceRecord &face, int index)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("faceCard"));
    card->setFixedSize(kFaceTile, int(kFaceTile / kFaceAspect));
    card->setStyleSheet(QStringLiteral("#faceCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(css(role(quenmoor::kCardFill)), css(gold(0.28))));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(4);
    auto *imageButton = new ClickableFrame;
    auto *imageLayout = new QVBoxLayout(imageButton);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    // Two pixels narrower than the card, to leave room for its border of one pixel on each side.
    imageLayout->addWidget(thumbnail(face.thumbnailPath, QSize(kFaceTile - 2, 160)));
    imageButton->setCursor(Qt::PointingHandCursor);
    layout->addWidget(imageButton);
    // Reported straight away because thumbnail() has finished decoding when it returns; a card
    // with the fallback icon is reported in the same way.
    m_state.noteThumbnailFrame(index, true);
    // The id is read below without a further test, so isEligible() must be false for a face that
    // has none.
    const bool selectable = m_state.batchMode() && m_state.isEligible(face);
    if (selectable) {
        // The box is no part of the layout but is placed by hand, at x = 230 - 30 = 200 near the
        // top right corner. It is created after the image button has joined the card, so it lies
        // above the picture and receives its own clicks.
        auto *check = new QCheckBox(card);
        // Set before the toggled signal is connected, so drawing a selected face does not call
        // setSelected().
        check->setChecked(m_state.selectedFaceIds().contains(*face.id));
        check->setEnabled(!m_state.confirmingBatch());
        check->move(kFaceTile - 30, 8);
        const qint64 id = *face.id;
        connect(check, &QCheckBox::toggled, this, [this, id](bool on) { m_state.setSelected(id, on); });
    }
    // The card keeps the value of selectable from when it was drawn, but whether the face is
    // selected is looked up at the click, so repeated clicks switch it on and off. A face that is
    // not eligible still opens its photo in batch mode.
    connect(imageButton, &ClickableFrame::clicked, this, [this, face, selectable] {
        if (selectable)
            m_state.setSelected(*face.id, !m_state.selectedFaceIds().contains(*face.id));
        else
            openFaceSourcePhotoDetails(this, face, m_handoffs);
    });
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(10, 2, 10, 0);
    texts->setSpacing(3);
    const std::optional<face_suggestions::Decision> suggestion = m_state.suggestionFor(face);
    if (!suggestion) {
        auto *row = new QHBoxLayout;
        row->addWidget(iconLabel(PageIcon::SearchList, 16, QColor(kIvory)));
        row->addWidget(label(QStringLiteral("Unknown person"), 13, 600, QColor(kIvory), false), 1);
        texts->addLayout(row);
    } else {
        // High suggestions are green with a check and the others amber with a diamond, so the two
        // grades also differ in shape and not by colour alone.
        const QColor color = suggestion->isHigh() ? kLikelyGreen.lighter(150) : kPossibleAmber;
        auto *row = new QHBoxLayout;
        row->addWidget(iconLabel(suggestion->isHigh() ? PageIcon::Check : PageIcon::Diamond, 16, color));
        QLabel *name = label(suggestion->label() + QStringLiteral(": ") + suggestion->personName, 13, 700, color,
                             false);
        name->setObjectName(QStringLiteral("suggestionLine"));
        // An explicit small minimum overrides the one a label takes from its text. A long name is
        // then cut off inside the card instead of demanding more width than the card has.
        name->setMinimumWidth(10);
        row->addWidget(name, 1);
        texts->addLayout(row);
        // Score and margin are shown with three fixed decimals: 0.7 reads 0.700 and 0.78149 reads
        // 0.781.
        texts->addWidget(label(QStringLiteral("SFace %1  •  margin %2")
                                   .arg(suggestion->score, 0, 'f', 3)
                                   .arg(suggestion->margin, 0, 'f', 3),
                               11, 400, QColor(kIvory), false));
    }
    auto *buttons = new QHBoxLayout;
    QPushButton *identify = face_pages::primaryButton(QStringLiteral("Identify"));
    // Single decisions wait while the state is busy, and also in batch mode, where faces are
    // confirmed through the selection.
    identify->setEnabled(!m_state.busy() && !m_state.batchMode());
    connect(identify, &QPushButton::clicked, this, [this, face] { identifyFace(face); });
    QToolButton *never = iconButton(PageIcon::Clear, QStringLiteral("I do not expect to identify this person"));
    never->setEnabled(!m_state.busy() && !m_state.batchMode());
    connect(never, &QToolButton::clicked, this, [this, face] { m_state.markUnknown(face); });
    buttons->addWidget(identify, 1);
    buttons->addWidget(never);
    texts->addLayout(buttons);
    auto *source = new QPushButton(pageIcon(PageIcon::PhotoLibrary, QColor(kIvory)),
                                   QStringLiteral("View Source Photo"));
    source->setFlat(true);
    connect(source, &QPushButton::clicked, this, [this, face] { openFaceSourcePhotoDetails(this, face, m_handoffs); });
    texts->addWidget(source);
    layout->addLayout(texts);
    layout->addStretch();
    return card;
}

// Asks for an identity and passes the answer to the state. Busy is tested again although the
// button is disabled then, because the queued redraw can lag behind the state and leave an old
// button clickable for a moment.
void UnidentifiedFacesBody::identifyFace(const DetectedFaceRecord &face)
{
    if (m_state.busy() || !m_handoffs.askIdentity)
        return;
    PeopleHandoffs::IdentityRequest request;
    request.knownNames = m_state.knownNames();
    request.face = face;
    // The suggestion is asked for again at the click, so the prompt does not depend on what the
    // card showed when it was drawn. Without a live decision the field is left untouched.
    if (const std::optional<face_suggestions::Decision> live = m_state.liveDecision(face))
        request.recognitionSuggestion = live->personName;
    // The answer may come after this body has been deleted, for example by a change of tab; it is
    // then dropped. An empty choice changes nothing either.
    QPointer<UnidentifiedFacesBody> self(this);
    m_handoffs.askIdentity(this, request, [self, face](std::optional<PersonIdentityChoice> choice) {
        if (self && choice)
            self->m_state.identifyFace(face, *choice);
    });
}

// m_state takes its callback from the member m_handoffs and not from the parameter, which has been
// moved from by then. This relies on m_handoffs being declared before m_state, because members are
// initialised in the order of their declaration.
UnknownFacesBody::UnknownFacesBody(PeopleHandoffs handoffs, QWidget *parent)
    : QWidget(parent), m_handoffs(std::move(handoffs)), m_state(m_handoffs.applyToFace)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_body = new QStackedWidget;
    // The pages go in as loading, error, empty and main, as the Page enum requires.
    m_body->addWidget(face_pages::loadingView());
    m_error = label(QString(), 15, 400, QColor(kCream));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_body->addWidget(m_error);
    auto *empty = new QWidget;
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    emptyLayout->addWidget(iconLabel(PageIcon::SearchList, 80, gold()), 0, Qt::AlignHCenter);
    emptyLayout->addWidget(label(QStringLiteral("No Never Identifiable faces."), 22, 700, QColor(kCream), false), 0,
                           Qt::AlignHCenter);
    emptyLayout->addWidget(label(QStringLiteral("People you deliberately mark Never Identifiable will appear here."),
                                 14, 400, QColor(kIvory), false),
                           0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    m_body->addWidget(empty);
    auto *main = new QWidget;
    auto *mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(20, 14, 20, 0);
    auto *headerRow = new QHBoxLayout;
    headerRow->addWidget(iconLabel(PageIcon::SearchList, 20, gold()));
    m_header = label(QString(), 14, 500, QColor(kIvory));
    headerRow->addWidget(m_header, 1);
    mainLayout->addLayout(headerRow);
    m_grid = addScrolledTileGrid(mainLayout, kUnknownTile, 8);
    m_body->addWidget(main);
    layout->addWidget(m_body);
    // Queued because refresh() clears the grid, and the signal may have been set off by a button
    // on one of its cards. A direct call could destroy that button inside its own click.
    connect(&m_state, &UnknownFacesState::changed, this, &UnknownFacesBody::refresh, Qt::QueuedConnection);
    connect(&m_state, &UnknownFacesState::message, this,
            [this](const QString &text, int ms) { page_messages::show(this, text, ms); });
    refresh();
    m_state.load();
}

// Follows the same page order as the body for unidentified faces. The main page has no filters, so
// the header and the cards are what has to be rebuilt.
void UnknownFacesBody::refresh()
{
    if (m_state.loading()) {
        m_body->setCurrentIndex(Loading);
        return;
    }
    if (m_state.error()) {
        m_error->setText(QStringLiteral("Could not load Never Identifiable faces.\n\n") + *m_state.error());
        m_body->setCurrentIndex(Error);
        return;
    }
    if (m_state.unknownFaces().isEmpty()) {
        m_body->setCurrentIndex(Empty);
        return;
    }
    m_body->setCurrentIndex(Main);
    m_header->setText(m_state.headerLine());
    m_grid->clear();
    for (const DetectedFaceRecord &face : m_state.unknownFaces()) {
        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("unknownCard"));
        card->setFixedSize(kUnknownTile, int(kUnknownTile / kUnknownAspect));
        card->setStyleSheet(
            QStringLiteral("#unknownCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                .arg(css(role(quenmoor::kCardFill)), css(gold(0.28))));
        auto *layout = new QVBoxLayout(card);
        layout->setContentsMargins(0, 0, 0, 8);
        auto *imageButton = new ClickableFrame;
        auto *imageLayout = new QVBoxLayout(imageButton);
        imageLayout->setContentsMargins(0, 0, 0, 0);
        // A thumbnail file that is gone is passed as an empty path, which makes thumbnail() show
        // the person icon.
        imageLayout->addWidget(thumbnail(QFileInfo::exists(face.thumbnailPath) ? face.thumbnailPath : QString(),
                                         QSize(kUnknownTile - 2, 200)));
        connect(imageButton, &ClickableFrame::clicked, this,
                [this, face] { openFaceSourcePhotoDetails(this, face, m_handoffs); });
        layout->addWidget(imageButton);
        auto *texts = new QVBoxLayout;
        texts->setContentsMargins(10, 4, 10, 0);
        texts->addWidget(label(QStringLiteral("Never Identifiable"), 14, 700, QColor(kCream), false));
        auto *buttons = new QHBoxLayout;
        QPushButton *identify = face_pages::primaryButton(QStringLiteral("Identify"));
        QPushButton *restore = face_pages::secondaryButton(QStringLiteral("Needs Identification"));
        restore->setIcon(pageIcon(PageIcon::Reset, QColor(kCream)));
        // Both decisions are locked while the state is busy; the picture and the photo link stay
        // usable.
        identify->setEnabled(!m_state.busy());
        restore->setEnabled(!m_state.busy());
        connect(identify, &QPushButton::clicked, this, [this, face] {
            // Tested at the click, since the card may have been drawn before the state became
            // busy. A face without an id is not put to the user at all.
            if (!face.id || m_state.busy() || !m_handoffs.askIdentity)
                return;
            // Unlike the other tab, this request is sent without a recognition suggestion.
            PeopleHandoffs::IdentityRequest request;
            request.knownNames = m_state.knownNames();
            request.face = face;
            // Guards against the body being deleted, for instance by a tab change, before the
            // answer arrives.
            QPointer<UnknownFacesBody> self(this);
            m_handoffs.askIdentity(this, request, [self, face](std::optional<PersonIdentityChoice> choice) {
                if (self && choice)
                    self->m_state.identify(face, *choice);
            });
        });
        connect(restore, &QPushButton::clicked, this, [this, face] { m_state.restore(face); });
        buttons->addWidget(identify);
        buttons->addWidget(restore);
        texts->addLayout(buttons);
        auto *source = new QPushButton(pageIcon(PageIcon::PhotoLibrary, QColor(kIvory)),
                                       QStringLiteral("View Source Photo"));
        source->setFlat(true);
        connect(source, &QPushButton::clicked, this,
                [this, face] { openFaceSourcePhotoDetails(this, face, m_handoffs); });
        texts->addWidget(source);
        layout->addLayout(texts);
        layout->addStretch();
        m_grid->addWidget(card);
    }
}

// Keeps its own copy of the callbacks, because a new tab body is built from it at each tab change.
UnidentifiedFacesScreen::UnidentifiedFacesScreen(PeopleHandoffs handoffs, QWidget *parent)
    : QWidget(parent), m_handoffs(std::move(handoffs))
{
    setObjectName(QStringLiteral("identifyFaces"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(face_pages::appBar(this, QStringLiteral("Identify Faces"), [this] { close(); }));
    m_tabs = new QTabBar;
    m_tabs->addTab(pageIcon(PageIcon::SearchList, QColor(kCream)), QStringLiteral("Faces to Identify"));
    m_tabs->addTab(pageIcon(PageIcon::Clear, QColor(kCream)), QStringLiteral("Never Identifiable"));
    m_tabs->setExpanding(true);
    page->addWidget(m_tabs);
    m_content = new QVBoxLayout;
    page->addLayout(m_content, 1);
    // Connected after the tabs are added because QTabBar already emits currentChanged for its
    // first tab, when m_content would not exist yet. The direct call below then builds the first
    // body.
    connect(m_tabs, &QTabBar::currentChanged, this, &UnidentifiedFacesScreen::showTab);
    showTab(0);
}

// Makes the given tab current and builds its body. For a tab that is not current it just moves the
// tab bar, whose signal calls this method again with the new index, so one body is built and not
// two. A call for the current tab replaces its body, which loads its faces afresh.
void UnidentifiedFacesScreen::showTab(int index)
{
    if (m_tabs->currentIndex() != index) {
        m_tabs->setCurrentIndex(index); // comes back here through currentChanged
        return;
    }
    // The old body goes first, together with its state and selection, so nothing is carried over
    // between tabs. Deleting the widget also takes it out of m_content.
    if (m_current)
        delete m_current;
    // The casts give both branches of the conditional the same type, as pointers to the two
    // unrelated body classes have none in common. Each body receives a copy of the callbacks,
    // which leaves m_handoffs intact for the next change.
    m_current = index == 0 ? static_cast<QWidget *>(new UnidentifiedFacesBody(m_handoffs))
                           : static_cast<QWidget *>(new UnknownFacesBody(m_handoffs));
    m_content->addWidget(m_current);
}

int UnidentifiedFacesScreen::currentTab() const
{
    return m_tabs->currentIndex();
}

// Null while the other tab is showing, as the cast fails for the other body class; callers have to
// test the result.
UnidentifiedFacesBody *UnidentifiedFacesScreen::facesBody() const
{
    return qobject_cast<UnidentifiedFacesBody *>(m_current.data());
}

// The counterpart for the second tab, null while the first one is showing. The pointer is good
// until the next showTab() call, which may delete the body.
UnknownFacesBody *UnidentifiedFacesScreen::unknownBody() const
{
    return qobject_cast<UnknownFacesBody *>(m_current.data());
}
