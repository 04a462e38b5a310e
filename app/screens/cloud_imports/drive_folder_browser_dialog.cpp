/*
 * Shows a Google Drive listing as a browsable list and lets the user tick folders, import their
 * photos or save the ticks. Each click or edit is passed to the browser state, which answers with
 * its changed signal; refresh() then copies the whole state back into the widgets, so no widget is
 * the source of truth. The list keeps no rows of its own: model, delegate and view read through to
 * the same state object, which must outlive them. Import results and failures come back as signals
 * of the state and end in message boxes. Size and position are settled when the dialog is shown,
 * since they depend on the window it opens over.
 */
#include "screens/cloud_imports/drive_folder_browser_dialog.h"

#include "screens/common/elided_text.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace page_style;

namespace {

constexpr int kRowHeight = 52;
constexpr int kCheckSize = 18;
// The content block is always this wide; its height is the upper bound that fitInsideWindow() may
// lower, down to the least height below.
constexpr int kContentWidth = 830;
constexpr int kContentHeight = 570;
// The least content height that still shows the controls and a few rows of the list.
constexpr int kLeastContentHeight = 300;
// The space kept between the dialog and the edges of the window it opens over.
constexpr int kWindowMargin = 24;

bool isFolderItem(const GoogleDriveItem &item)
{
    return item.mimeType == QLatin1String(GoogleDriveBrowserService::kFolderMimeType);
}

// The rect of a folder row's check box, at the row's right.
QRect checkRect(const QRect &row)
{
    // Both the painting and the click test use this rect, so they must pass the same row rect. For
    // a row of 800 by 48 at (0, 2), right() is 799 and center().y() is 25, which puts the box at x
    // 765 and y 16.
    return QRect(row.right() - 16 - kCheckSize, row.center().y() - kCheckSize / 2, kCheckSize, kCheckSize);
}

} // namespace

// The visible rows of the state: rows are made only for what is in view.
class DriveFolderRowsModel final : public QAbstractListModel {
public:
    // The state is borrowed, and its visible rows are read afresh on each call. A change of those
    // rows therefore reaches the view only after reset() tells it to drop what it knows.
    explicit DriveFolderRowsModel(DriveFolderBrowserState *state, QObject *parent)
        : QAbstractListModel(parent), m_state(state)
    {}
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A valid parent would ask for children of a row; a flat list has none.
        return parent.isValid() ? 0 : int(m_state->visibleRows().size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The bounds check covers an index made before the rows shrank. The delegate does not use
        // this role; it takes the whole item from item().
        if (role == Qt::DisplayRole && index.isValid() && index.row() < rowCount())
            return m_state->visibleRows().at(index.row())->name;
        return {};
    }
    // Gives null for a row outside the list, including the -1 of an invalid index, so callers can
    // pass index.row() unchecked but must test the result. The pointer leads into the state's
    // listing and is not owned here.
    const GoogleDriveItem *item(int row) const
    {
        return row >= 0 && row < rowCount() ? m_state->visibleRows().at(row) : nullptr;
    }
    // The rows have already changed in the state by the time this runs, so nothing happens between
    // begin and end; the pair only makes attached views ask for the count and the rows again.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    DriveFolderBrowserState *state() const { return m_state; }

private:
    DriveFolderBrowserState *m_state;
};

namespace {

// Draws one row: the icon, the name and below it the photo count or the MIME type, and a
// check box for folders.
class RowDelegate final : public QStyledItemDelegate {
public:
    // The icons are rendered once here, because paint() runs for each visible row on every
    // repaint. They keep the colours of this moment, while the other colours are looked up during
    // painting.
    RowDelegate(DriveFolderRowsModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model)
    {
        const QColor gold = role(quenmoor::kGold);
        m_folder = pageIconPixmap(PageIcon::Folder, 24, gold);
        m_image = pageIconPixmap(PageIcon::Image, 24, role(quenmoor::kGreyBlue));
        m_file = pageIconPixmap(PageIcon::Document, 24, role(quenmoor::kGreyBlue));
        m_check = pageIconPixmap(PageIcon::Check, 14, role(quenmoor::kOnGold));
    }
    // Only the height matters in practice: the list stretches its rows to the width of the
    // viewport when that is wider than 200.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, kRowHeight}; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // An index without an item is left unpainted.
        const GoogleDriveItem *item = m_model->item(index.row());
        if (!item)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Two pixels are taken off each side, which leaves gaps of four between neighbouring rows
        // and a 48 pixel high panel from the 52 of the hint. RowsView repeats this adjustment for
        // its click test, so change both together.
        const QRect row = option.rect.adjusted(2, 2, -2, -2);
        const bool hover = option.state & QStyle::State_MouseOver;
        painter->setPen(Qt::NoPen);
        painter->setBrush(hover ? role(quenmoor::kPanelHover) : role(quenmoor::kPanel));
        painter->drawRoundedRect(row, 4, 4);
        const bool folder = isFolderItem(*item);
        const QPixmap &icon = folder ? m_folder : (GoogleDriveBrowserService::isPhoto(*item) ? m_image : m_file);
        painter->drawPixmap(row.left() + 14, row.center().y() - 12, icon);
        const int textLeft = row.left() + 52;
        // A folder's text ends 12 pixels before its check box; other rows have no box and use the
        // space up to 16 pixels from the edge.
        const int textRight = folder ? checkRect(row).left() - 12 : row.right() - 16;
        QFont nameFont = option.font;
        nameFont.setPixelSize(14);
        nameFont.setWeight(QFont::DemiBold);
        painter->setFont(nameFont);
        painter->setPen(role(quenmoor::kCream));
        const QFontMetrics nameMetrics(nameFont);
        const QString name = item->name.isEmpty() ? QStringLiteral("(unnamed)") : item->name;
        // The two text lines meet without overlap: the name takes 20 pixels from offset 7 to 27,
        // the subtitle 18 from 27 to 45, inside a panel of 48.
        painter->drawText(QRect(textLeft, row.top() + 7, textRight - textLeft, 20), Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(name, Qt::ElideRight, textRight - textLeft));
        QFont subFont = option.font;
        subFont.setPixelSize(12);
        painter->setFont(subFont);
        painter->setPen(role(quenmoor::kGreyBlue));
        // For a folder this may walk its whole subtree to count photos. As only rows in view are
        // painted, the cost arises as the user scrolls, and the state keeps each count once found.
        const QString subtitle = DriveFolderBrowserState::rowSubtitle(*m_model->state(), *item);
        painter->drawText(QRect(textLeft, row.top() + 27, textRight - textLeft, 18), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(subFont).elidedText(subtitle, Qt::ElideRight, textRight - textLeft));
        if (folder) {
            const QRect box = checkRect(row);
            // The tick is read from the state by folder id, not from the view's selection, so it
            // survives leaving the folder and coming back.
            const bool ticked = m_model->state()->isSelected(item->id);
            painter->setPen(QPen(role(quenmoor::kGold), 1.4));
            painter->setBrush(ticked ? role(quenmoor::kGold) : QColor(Qt::transparent));
            // The half pixel inset keeps the thin antialiased outline inside the box rect.
            painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            if (ticked)
                painter->drawPixmap(box.center().x() - 7, box.center().y() - 7, m_check);
        }
        painter->restore();
    }

private:
    DriveFolderRowsModel *m_model;
    QPixmap m_folder;
    QPixmap m_image;
    QPixmap m_file;
    QPixmap m_check;
};

// Clicks on a row: the check box ticks the folder, anywhere else opens it.
class RowsView final : public QListView {
public:
    // The view needs the concrete model type, because item() and state() are not part of the
    // QAbstractItemModel interface.
    RowsView(DriveFolderRowsModel *model, QWidget *parent) : QListView(parent), m_model(model) {}

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Over empty space indexAt() gives an invalid index with row -1, for which item() returns
        // null, and the event goes on to the base class.
        const QModelIndex index = indexAt(event->position().toPoint());
        const GoogleDriveItem *item = m_model->item(index.row());
        if (event->button() == Qt::LeftButton && item && isFolderItem(*item)) {
            // This is the panel rect that the delegate painted, so that checkRect() yields the box
            // the user sees.
            const QRect row = visualRect(index).adjusted(2, 2, -2, -2);
            DriveFolderBrowserState *state = m_model->state();
            const QString id = item->id;
            // The target is widened by 8 pixels on each side, so an 18 pixel box takes clicks in a
            // square of 34. A near miss then ticks the folder instead of opening it.
            if (checkRect(row).adjusted(-8, -8, 8, 8).contains(event->position().toPoint()))
                state->setSelected(id, !state->isSelected(id));
            else
                state->openFolder(id);
            // The base handler is skipped for folders, so the list's own clicked signal is not
            // sent for them.
            event->accept();
            return;
        }
        QListView::mouseReleaseEvent(event);
    }

private:
    DriveFolderRowsModel *m_model;
};

// Makes one of the two view switches. A checkable button flips itself on a click, but refresh()
// sets the final checked state of both from the state object, which makes them act as an exclusive
// pair. The button has no parent until a layout takes it in.
QPushButton *chip(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid rgba(201,166,90,0.55); border-radius: 15px;"
                                         " padding: 5px 14px; color: #F4EFE5; background: transparent; }"
                                         "QPushButton:checked { background: #C9A65A; color: #10283B; }"));
    return button;
}

} // namespace

// The listing is moved into the state, which is a child of the dialog and goes with it. The
// widgets are built first, then connected, and only then filled by refresh(), which touches nearly
// all of them and so must not run earlier.
DriveFolderBrowserDialog::DriveFolderBrowserDialog(GoogleDriveBrowseResult listing, QWidget *parent)
    : QDialog(parent), m_state(new DriveFolderBrowserState(std::move(listing), this))
{
    setObjectName(QStringLiteral("googleDriveFolderBrowser"));
    setWindowTitle(QStringLiteral("Google Drive • Folder Browser"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    column->addWidget(label(QStringLiteral("Google Drive • Folder Browser"), 20, 700, role(quenmoor::kCream)));

    // Everything that may shrink on a short window sits in this block. The title above and the
    // buttons below stay outside it and keep their height.
    auto *content = new QWidget;
    content->setFixedSize(kContentWidth, kContentHeight);
    m_content = content;
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(10);

    auto *views = new QHBoxLayout;
    m_myDrive = chip(QStringLiteral("My Drive"));
    m_myDrive->setObjectName(QStringLiteral("myDriveChip"));
    m_computers = chip(QStringLiteral("Computers / Backups"));
    m_computers->setObjectName(QStringLiteral("computersChip"));
    m_cloudItems = label(QString(), 12, 400, role(quenmoor::kGreyBlue), false);
    views->addWidget(m_myDrive);
    views->addWidget(m_computers);
    views->addStretch(1);
    views->addWidget(m_cloudItems);
    inner->addLayout(views);

    auto *crumbs = new QHBoxLayout;
    m_back = new QToolButton;
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setIcon(pageIcon(PageIcon::ArrowBack, role(quenmoor::kCream)));
    m_back->setToolTip(QStringLiteral("Back one folder"));
    m_back->setAutoRaise(true);
    m_location = label(QString(), 14, 600, role(quenmoor::kCream), false);
    m_location->setObjectName(QStringLiteral("locationText"));
    // With an ignored width hint a long path cannot widen the row; the label takes what the
    // stretch leaves, and refresh() shortens the text to fit.
    m_location->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_visibleItems = label(QString(), 12, 400, role(quenmoor::kGreyBlue), false);
    crumbs->addWidget(m_back);
    crumbs->addWidget(m_location, 1);
    crumbs->addWidget(m_visibleItems);
    inner->addLayout(crumbs);

    m_filter = new QLineEdit;
    m_filter->setObjectName(QStringLiteral("filterField"));
    m_filter->setPlaceholderText(QStringLiteral("Filter items in this folder"));
    m_filter->addAction(pageIcon(PageIcon::Search, role(quenmoor::kGreyBlue)), QLineEdit::LeadingPosition);
    m_filter->setStyleSheet(page_kit::inputSheet());
    inner->addWidget(m_filter);

    m_listStack = new QStackedWidget;
    auto *loading = new QProgressBar;
    // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
    loading->setRange(0, 0);
    loading->setTextVisible(false);
    loading->setFixedHeight(4);
    auto *loadingPage = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loadingPage);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(loading);
    loadingColumn->addStretch(1);
    auto *empty = label(QStringLiteral("No items in this location."), 14, 400, role(quenmoor::kGreyBlue));
    empty->setObjectName(QStringLiteral("emptyText"));
    empty->setAlignment(Qt::AlignCenter);
    // The model belongs to the dialog and the delegate to the view; setModel() and
    // setItemDelegate() do not take ownership, so the parents given here are what frees them.
    m_model = new DriveFolderRowsModel(m_state, this);
    m_rows = new RowsView(m_model, nullptr);
    m_rows->setObjectName(QStringLiteral("folderRows"));
    m_rows->setModel(m_model);
    m_rows->setItemDelegate(new RowDelegate(m_model, m_rows));
    // All rows share one size hint, so the list can measure a single row instead of the whole
    // folder.
    m_rows->setUniformItemSizes(true);
    // The hover colour drawn by the delegate has to follow the pointer while no button is held.
    m_rows->setMouseTracking(true);
    // Ticks live in the state, and the list's own selection would be a second, conflicting notion
    // of what is selected.
    m_rows->setSelectionMode(QAbstractItemView::NoSelection);
    m_rows->setFrameShape(QFrame::NoFrame);
    m_rows->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_rows->viewport()->setAutoFillBackground(false);
    m_rows->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The order of these pages matters: refresh() picks them by number, 0 for loading, 1 for empty
    // and 2 for the rows.
    m_listStack->addWidget(loadingPage);
    m_listStack->addWidget(empty);
    m_listStack->addWidget(m_rows);
    inner->addWidget(m_listStack, 1);

    // This row takes space only during an import; refresh() shows and hides it.
    m_importRow = new QWidget;
    auto *importColumn = new QVBoxLayout(m_importRow);
    importColumn->setContentsMargins(0, 0, 0, 0);
    auto *importBar = new QProgressBar;
    importBar->setRange(0, 0);
    importBar->setTextVisible(false);
    importBar->setFixedHeight(4);
    m_importStatus = label(QString(), 12, 400, role(quenmoor::kIvory));
    m_importStatus->setObjectName(QStringLiteral("importStatus"));
    // A running import stops between photos, or in the middle of one (whose temporary file
    // goes); what was finished stays, with its index entries.
    auto *stop = page_kit::outlinedButton(QIcon(), QStringLiteral("Stop import"));
    stop->setObjectName(QStringLiteral("stopImportButton"));
    // The click only asks for the stop. The row stays visible until the importer returns and the
    // state reports the end of the import.
    connect(stop, &QPushButton::clicked, this, [this] { m_state->cancelImport(); });
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(m_importStatus, 1);
    statusRow->addWidget(stop);
    importColumn->addWidget(importBar);
    importColumn->addLayout(statusRow);
    inner->addWidget(m_importRow);

    m_selection = label(QString(), 12, 400, role(quenmoor::kGreyBlue));
    m_selection->setObjectName(QStringLiteral("selectionText"));
    inner->addWidget(m_selection);
    column->addWidget(content);

    m_cancel = page_kit::outlinedButton(QIcon(), QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_import = page_kit::filledButton(quenmoorIcons::icon(QStringLiteral("file_download"), role(quenmoor::kOnGold), 18),
                                      QStringLiteral("Import Selected Photos"));
    m_import->setObjectName(QStringLiteral("importButton"));
    m_save = page_kit::outlinedButton(quenmoorIcons::icon(QStringLiteral("save"), role(quenmoor::kCream), 18),
                                      QStringLiteral("Save Folder Selection"));
    m_save->setObjectName(QStringLiteral("saveButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_import);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // clicked comes from the user and not from setChecked(), so refresh() can set the chips
    // without calling back into the state.
    connect(m_myDrive, &QPushButton::clicked, this, [this] { m_state->setComputersView(false); });
    connect(m_computers, &QPushButton::clicked, this, [this] { m_state->setComputersView(true); });
    connect(m_back, &QToolButton::clicked, this, [this] { m_state->back(); });
    // textEdited is sent for typing but not for setText(). With textChanged, the text that
    // refresh() writes would come back as a new filter.
    connect(m_filter, &QLineEdit::textEdited, this, [this](const QString &text) { m_state->setFilter(text); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_import, &QPushButton::clicked, this, [this] { m_state->startImport(); });
    connect(m_save, &QPushButton::clicked, this, &DriveFolderBrowserDialog::saveSelection);
    // This one connection drives all updates: any change in the state leads to a full refresh, so
    // a new widget only needs its line in refresh().
    connect(m_state, &DriveFolderBrowserState::changed, this, &DriveFolderBrowserDialog::refresh);
    connect(m_state, &DriveFolderBrowserState::importFinished, this, &DriveFolderBrowserDialog::showImportResult);
    connect(m_state, &DriveFolderBrowserState::importFailed, this, &DriveFolderBrowserDialog::showImportFailure);
    // The saved ticks arrive later, through changed. The refresh() below is still needed, because
    // the signal that the state sent while being constructed had no receiver yet.
    m_state->loadSelection();
    refresh();
}

DriveFolderBrowserDialog::~DriveFolderBrowserDialog() = default;

// Fitting on each show, rather than in the constructor, measures the owner window as it stands at
// that moment.
void DriveFolderBrowserDialog::showEvent(QShowEvent *event)
{
    // The default placement, centred on the window and lifted by a guessed title bar,
    // puts a dialog nearly as tall as the window past the window's top edge.
    QDialog::showEvent(event);
    fitInsideWindow();
}

// Shrinks the content to the room inside the owner window, then centres the dialog there. With an
// owner 700 pixels high and fully on screen, the margins leave 652; with a title bar of 30 and,
// say, 120 for title and buttons, the content gets 502. More room than needed is capped at 570,
// and less than 300 is never used.
void DriveFolderBrowserDialog::fitInsideWindow()
{
    // The parent may be a page inside a window, so its top-level window is what counts. Without a
    // parent the default size and place are kept.
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner)
        return;
    QRect area(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    // Parts of the window that lie off the screen or under a task bar do not count as room.
    if (const QScreen *screen = owner->screen())
        area &= screen->availableGeometry();
    area.adjust(kWindowMargin, kWindowMargin, -kWindowMargin, -kWindowMargin);
    // Where the window system draws title bars, the dialog's is as tall as the window's.
    const int titleBar = std::max(0, owner->geometry().top() - owner->frameGeometry().top());
    // This is the height of all that surrounds the content: margins, spacing, title and buttons.
    // It is measured before the content changes, as the difference is only valid while both
    // heights belong together.
    const int around = height() - m_content->height();
    m_content->setFixedHeight(std::clamp(area.height() - titleBar - around, kLeastContentHeight, kContentHeight));
    // The layout must take in the new fixed height first, or adjustSize() would work from the old
    // size hint.
    layout()->activate();
    adjustSize();
    // move() places the frame and not the client area, so the title bar counts towards the height
    // being centred.
    QPoint corner(area.center().x() - width() / 2, area.center().y() - (height() + titleBar) / 2);
    // If even the least height does not fit, the dialog runs over at the bottom, and its title
    // stays within reach.
    corner.setY(std::max(corner.y(), area.top()));
    move(corner);
}

// Brings every widget in line with the state. It runs on each change, even for a progress text
// during an import, so it must not call anything that changes the state.
void DriveFolderBrowserDialog::refresh()
{
    // A change of location resets the model; a tick only repaints what is in view.
    const int rows = int(m_state->visibleRows().size());
    // The view's dynamic properties remember the location and filter of the last reset. Opening a
    // folder or typing a letter differs from them and resets the model; ticking a box or a new
    // import status matches and only repaints. On the first call the properties are unset, which
    // also leads to a reset.
    if (rows != m_model->rowCount() || m_rows->property("location").toString() != m_state->locationText()
        || m_rows->property("filter").toString() != m_state->filter()) {
        m_model->reset();
        m_rows->setProperty("location", m_state->locationText());
        m_rows->setProperty("filter", m_state->filter());
    } else {
        m_rows->viewport()->update();
    }
    m_myDrive->setChecked(!m_state->computersView());
    m_computers->setChecked(m_state->computersView());
    m_cloudItems->setText(m_state->cloudItemsText());
    m_back->setEnabled(!m_state->path().isEmpty());
    // The floor of 200 pixels covers calls made before the layout has given the label a useful
    // width. The tooltip carries the full path.
    m_location->setText(m_location->fontMetrics().elidedText(m_state->locationText(), Qt::ElideRight,
                                                             std::max(200, m_location->width())));
    m_location->setToolTip(plainToolTip(m_state->locationText()));
    m_visibleItems->setText(m_state->visibleItemsText());
    // Writing the same text again would throw the cursor to the end while the user types in the
    // middle. The texts differ when the state cleared the filter on a change of folder, and then
    // the field has to follow.
    if (m_filter->text() != m_state->filter())
        m_filter->setText(m_state->filter());
    // Loading wins over the row count, so the list appears only once the saved ticks are known.
    m_listStack->setCurrentIndex(m_state->loading() ? 0 : (rows == 0 ? 1 : 2));
    m_importRow->setVisible(m_state->importing());
    m_importStatus->setText(m_state->importStatus());
    m_selection->setText(m_state->selectionText());
    // While an import runs, Stop import takes the place of Cancel.
    m_cancel->setEnabled(!m_state->importing());
    m_import->setEnabled(m_state->canImport());
    m_save->setEnabled(m_state->canSave());
}

void DriveFolderBrowserDialog::saveSelection()
{
    m_state->saveSelection();
    // The owner is fetched for the message because accept() closes this dialog; the note then
    // appears over the window that remains. Without a parent the dialog itself has to serve.
    QWidget *owner = parentWidget();
    accept();
    page_messages::show(owner ? owner : this,
                        QStringLiteral("Google Drive folder selections saved. Cloud photo import is the next stage."),
                        4000);
}

void DriveFolderBrowserDialog::showImportResult(const DriveImportResult &result)
{
    // The import may end after the dialog was closed, and a box over a hidden dialog would come
    // from nowhere. The import source is recorded by then in any case, as the state does that
    // before it sends the signal.
    if (!isVisible())
        return;
    // The folder is filled in last on purpose: arg() replaces the lowest marker left in the text,
    // so a path containing something like %2 would be altered by any later call.
    page_kit::showInfo(this, QStringLiteral("driveImportResult"), QStringLiteral("Google Drive photo import"),
                       QStringLiteral("Imported: %1\nAlready imported: %2\nFailed: %3\n\nSaved to: %4\n\nOpen Photos "
                                      "and use Scan / Refresh Source to index these files.")
                           .arg(result.imported)
                           .arg(result.alreadyImported)
                           .arg(result.failed)
                           .arg(QDir::toNativeSeparators(result.folder)));
}

void DriveFolderBrowserDialog::showImportFailure(const QString &message)
{
    // As for a result, a failure that arrives after closing is not shown.
    if (!isVisible())
        return;
    page_kit::showInfo(this, QStringLiteral("driveImportFailed"), QStringLiteral("Import failed"), message,
                       QStringLiteral("OK"));
    // Makes the error text selectable, so that it can be copied. The label is looked up by name
    // among the dialog's descendants, and the step is skipped if there is none.
    if (auto *text = findChild<QLabel *>(QStringLiteral("infoText")))
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
}
