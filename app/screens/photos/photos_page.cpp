/*
 * Builds the photo library page and keeps its widgets in step with a PhotosScreenState. The
 * constructor fills in missing services, creates the state and the PhotoGallery over it, attaches
 * the dialogs, builds the widgets once with buildFrame() and then starts the load. From there
 * control runs in a circle: a click or key calls the gallery, its actions or the state, the state
 * reports changed regions, and refresh() passes them to the progress, chrome and gallery parts,
 * which read the state again. The choice of workspace, folder, filter and selection lives in the
 * state, so the widgets hold little of their own beyond the list of photos in view.
 */
#include "screens/photos/photos_page.h"
#include "screens/duplicates/photo_duplicates_workspace.h"
#include "screens/duplicates/photo_exact_review_dialog.h"
#include "screens/duplicates/photo_possible_review_dialog.h"
#include "screens/locations/photo_location_review_dialogs.h"
#include "screens/locations/photo_locations_workspace.h"
#include "screens/photos/person_reconciliation_dialog.h"
#include "screens/photos/photo_people_reconciliation.h"
#include "screens/trash/photo_trash_dialog.h"
#include "trash/photo_trash_moves.h"

#include "screens/common/page_messages.h"

#include "locations/photo_quick_edits.h"
#include "photo_library/photo_filtering.h"
#include "photo_library/photo_library_scanning.h"
#include "platform/recursive_folder_watcher.h"
#include "screens/common/image_cover.h"
#include "screens/common/page_style.h"
#include "screens/common/photo_thumbnail_cache.h"
#include "screens/faces/photo_analysis_settings_screen.h"
#include "screens/locations/photo_location_recovery_dialogs.h"
#include "screens/locations/photo_map_workspace.h"
#include "screens/locations/photo_metadata_write_dialogs.h"
#include "screens/locations/photo_quick_edit_dialogs.h"
#include "screens/people/known_people_screen.h"
#include "screens/photos/photo_album_dialogs.h"
#include "screens/photos/photo_albums_view.h"
#include "screens/photos/photo_analysis_presenters.h"
#include "screens/photos/photo_dashboard_view.h"
#include "screens/photos/photo_filter_controls.h"
#include "screens/photos/photo_folder_tree_view.h"
#include "screens/photos/photo_folders_landing.h"
#include "screens/photos/photo_grid_view.h"
#include "screens/photos/photo_handoff_routes.h"
#include "screens/photos/photo_recovery_dialog.h"
#include "screens/photos/photo_sources_rail_view.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

// Outside any namespace, as the resource's init function is declared there.
static void registerPhotosResources()
{
    // Has to run before the first ":/assets/photos_decor/" path is opened. The macro also pulls in
    // the resource data when it sits in a static library, where the linker could otherwise drop
    // its automatic registration.
    Q_INIT_RESOURCE(photos_assets);
}

namespace {

// Gives "1 photo" for one and the plural for the rest, zero included: "0 photos", "25 photos".
QString photoCount(qsizetype count)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("photo") : QStringLiteral("photos"));
}

// The style constants are packed colour values. fromRgba() keeps their alpha byte, which the plain
// QColor constructor for such a value would ignore.
const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGoldColour = QColor::fromRgba(page_style::kGold);

// A progress row's status line, whose count changes several times a second: its size does
// not follow its text, so a new count repaints the line without measuring it again for the
// page's layout.
class StatusLine final : public QLabel {
public:
    // Plain text is forced because the status comes from the running scan: a label left to guess
    // the format could take angle brackets in it for markup.
    explicit StatusLine(QWidget *parent) : QLabel(parent)
    {
        QFont font = this->font();
        font.setPixelSize(13);
        setFont(font);
        setTextFormat(Qt::PlainText);
        setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(quenmoor::css(kGrey)));
    }
    // Forty average characters wide and one line high, whatever the text: at 7 pixels a character
    // that is 280 pixels, both for "3 / 9" and for a long status.
    QSize sizeHint() const override { return {fontMetrics().averageCharWidth() * 40, fontMetrics().height()}; }
    // A minimum width of zero lets a narrow window squeeze the line, so that a long status is cut
    // off and does not force the page wider.
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }
};

// The compact sort menu of the folders landing, the open album and the favourites.
QWidget *compactSortControl(PhotosScreenState *state, QWidget *parent)
{
    return photo_filter_controls::buildPhotoSortControl(*state, parent);
}

// The picture is drawn in ivory once, here; a button that shows a state by its colour has to be
// given a new icon later. The size is the icon's edge in pixels, not the button's.
QToolButton *iconButton(PageIcon icon, const QString &tooltip, QWidget *parent, int size = 20)
{
    auto *button = new QToolButton(parent);
    button->setIcon(pageIcon(icon, kIvory));
    button->setIconSize(QSize(size, size));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    return button;
}

QPushButton *textButton(const QString &text, QWidget *parent, std::optional<PageIcon> icon = std::nullopt)
{
    auto *button = new QPushButton(text, parent);
    if (icon)
        button->setIcon(pageIcon(*icon, kIvory));
    return button;
}

// Carries no percentage of its own, as the StatusLine beside it gives the numbers.
QProgressBar *progressBar(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    return bar;
}

// A bar at value in 0..1, or indeterminate.
void setProgress(QProgressBar *bar, std::optional<double> value)
{
    // A range of 0 to 0 is how QProgressBar is told to show its moving busy bar.
    if (!value) {
        bar->setRange(0, 0);
        return;
    }
    // The range is set again each time because the bar may have been busy before, and would stay
    // so with 0 to 0. The fraction is held to 0..1 and counted in thousandths: 0.25 becomes 250,
    // and 1.2 becomes 1000.
    bar->setRange(0, 1000);
    bar->setValue(int(std::clamp(*value, 0.0, 1.0) * 1000));
}

// The "Photo Scan Diagnostic" dialog over the page.
class DiagnosticDialogPresenter final : public PhotoScanDiagnosticPresenter {
public:
    // Called after construction, since the page creates the presenter before the state that uses
    // it, and hands itself over once the state exists.
    void setPage(QWidget *page) { m_page = page; }

    // Calls closed exactly once per report: at once when there is no page to show it on, otherwise
    // when the dialog finishes.
    void showScanDiagnostic(const QString &report, std::function<void()> closed) override
    {
        // The page may be unset or already destroyed. Calling closed here lets a caller that waits
        // for the dialog's end go on.
        if (!m_page) {
            closed();
            return;
        }
        auto *dialog = new QDialog(m_page);
        dialog->setObjectName(QStringLiteral("photoScanDiagnostic"));
        dialog->setWindowTitle(QStringLiteral("Photo Scan Diagnostic"));
        // The dialog has no other owner that would remove it early; without this flag each report
        // would leave a hidden dialog behind as a child of the page.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(dialog);
        auto *title = page_style::label(QStringLiteral("Photo Scan Diagnostic"), 18, QFont::Bold, kIvory, false,
                                        dialog);
        auto *text = new QPlainTextEdit(report, dialog);
        text->setReadOnly(true);
        // Selecting by mouse and by keyboard stays possible in the read-only text, so that the
        // report can be copied.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setMinimumWidth(520);
        auto *buttons = new QDialogButtonBox(dialog);
        QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
        layout->addWidget(title);
        layout->addWidget(text, 1);
        layout->addWidget(buttons);
        // finished is emitted for OK, for Escape and for the window's close button alike, where
        // accepted would miss the last two. The callback moves into the connection and lives as
        // long as the dialog does.
        QObject::connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)](int) { closed(); });
        // open() returns at once and blocks just the page's window, so showScanDiagnostic() is
        // back with its caller long before closed is called.
        dialog->open();
    }

private:
    // Turns null by itself when the page is destroyed, which the check in showScanDiagnostic()
    // relies on, as the services may share ownership of this presenter beyond the page's life.
    QPointer<QWidget> m_page;
};

// Turns the wheel's up and down into left and right over a row that only scrolls sideways,
// so that a mouse without a side wheel reaches the row's far end.
class SidewaysWheel : public QObject {
public:
    // The bar is borrowed, not owned: the filter must not outlive the scroll area that holds the
    // bar. buildFrame() makes that area the filter's parent.
    SidewaysWheel(QScrollBar *bar, QObject *parent) : QObject(parent), m_bar(bar) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return QObject::eventFilter(watched, event);
        const QPoint delta = static_cast<QWheelEvent *>(event)->angleDelta();
        // Three cases keep the normal handling: a wheel or touchpad that already moves sideways,
        // an event without vertical movement, and a row that fits its width and so has nothing to
        // scroll.
        if (delta.x() != 0 || delta.y() == 0 || m_bar->maximum() == 0)
            return QObject::eventFilter(watched, event);
        // One wheel notch is 120 units and moves three single steps: with a step of 20, a notch up
        // gives 120 * 20 * 3 / 120 = 60 pixels to the left. Multiplying before dividing keeps the
        // small deltas of fine wheels: 15 units still move 7 pixels, where 15 / 120 would round to
        // zero. The scroll bar itself stops at its ends.
        m_bar->setValue(m_bar->value() - delta.y() * m_bar->singleStep() * 3 / 120);
        // The event is used up, so that the scroll area does not act on the same turn a second
        // time.
        return true;
    }

private:
    QScrollBar *m_bar;
};

} // namespace

// The dashboard's reference hero (the banner picture at full width) or, in the other
// workspaces, the compact banner with the workspace title.
class PhotoBanner : public QWidget {
public:
    explicit PhotoBanner(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("photosBanner"));
        registerPhotosResources();
        // Read once and kept at its full size, to be scaled at each paint. A failed load leaves a
        // null image, for which paintEvent() has a text in its place.
        m_image.load(QStringLiteral(":/assets/photos_decor/photos_banner.png"));
    }
    // Called on each chrome refresh, most of which change nothing here, hence the early return.
    void setHero(bool hero, const QString &title)
    {
        // The height is compared too, so that a banner whose hero flag and title are unchanged is
        // still corrected when its height does not match its width.
        if (hero == m_hero && title == m_title && height() == heightFor(width()))
            return; // nothing to lay out or paint again
        m_hero = hero;
        m_title = title;
        updateGeometry();
        setFixedHeight(heightFor(width()));
        update();
    }
    bool isHero() const { return m_hero; }
    QString title() const { return m_title; }
    // The hero is 210 high from a width of 850 on and 150 below that; the compact banner is 58
    // high at any width.
    int heightFor(int width) const { return m_hero ? (width >= 850 ? 210 : 150) : 58; }

protected:
    // The height follows the width: narrowing a hero from 900 to 800 takes it from 210 to 150. The
    // change of height causes one more resize event, which ends there because the width, and so
    // the computed height, is the same.
    void resizeEvent(QResizeEvent *) override { setFixedHeight(heightFor(width())); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the one-pixel lines on pixel centres; on whole coordinates,
        // antialiasing would spread them over two rows of pixels at half strength.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_hero) {
            if (m_image.isNull()) {
                painter.fillRect(rect(), quenmoor::role(quenmoor::kPanel));
                painter.setPen(kGrey);
                painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Photos banner image not found"));
            } else {
                // The clip keeps the picture inside the frame. It is dropped again by restore()
                // before the frame is drawn, as it would cut off the outer half of the lines.
                painter.save();
                painter.setClipRect(area);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                drawImageCover(painter, area, m_image);
                painter.restore();
            }
            // Drawn after the picture or its replacement text, so that the frame lies on top of
            // either.
            painter.setPen(QPen(page_style::gold(0.55), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(area);
            return;
        }
        painter.fillRect(rect(), quenmoor::role(quenmoor::kCardFill));
        painter.setPen(QPen(page_style::gold(0.22), 1));
        painter.drawLine(area.bottomLeft(), area.bottomRight());
        // Centred by hand: at the compact height of 58 the 26-pixel icon starts 16 from the top.
        // The device pixel ratio lets the icon be drawn sharp on scaled screens.
        painter.drawPixmap(16, (height() - 26) / 2,
                           pageIconPixmap(PageIcon::PhotoLibrary, 26, kGoldColour, devicePixelRatioF()));
        QFont titleFont(QStringLiteral("Georgia"));
        titleFont.setPixelSize(21);
        titleFont.setBold(true);
        painter.setFont(titleFont);
        painter.setPen(quenmoor::role(quenmoor::kCream));
        // The text starts 12 pixels after the icon (16 + 26 + 12 = 54) and its box ends 206 pixels
        // before the right edge, which keeps that strip free for the mark drawn below.
        painter.drawText(QRect(54, 0, width() - 260, height()), Qt::AlignVCenter | Qt::AlignLeft, m_title);
        QFont mark = QApplication::font();
        mark.setPixelSize(10);
        mark.setBold(true);
        mark.setLetterSpacing(QFont::AbsoluteSpacing, 2.4);
        painter.setFont(mark);
        painter.setPen(page_style::gold(0.85));
        painter.drawText(QRect(0, 0, width() - 18, height()), Qt::AlignVCenter | Qt::AlignRight,
                         QStringLiteral("KELDMARK VEYRA"));
    }

private:
    QImage m_image;
    bool m_hero = false;
    QString m_title;
};

// The order of the steps matters: services are completed before the state takes them, prompts and
// routes are attached and the widgets built before anything can refresh, and the load comes last.
PhotosPage::PhotosPage(PhotosScreenServices services, std::shared_ptr<PhotoGalleryActions> actions, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PhotosPage"));
    setFocusPolicy(Qt::StrongFocus);
    // A typed pointer is kept beside the one in services, because setPage() belongs to the
    // concrete class and can be called once the state has been made.
    std::shared_ptr<DiagnosticDialogPresenter> presenter;
    // A presenter brought by the caller is left as it is and is not given the page.
    if (!services.diagnostics) {
        presenter = std::make_shared<DiagnosticDialogPresenter>();
        services.diagnostics = presenter;
    }
    std::shared_ptr<PhotoRecoveryDialogPresenter> recovery;
    if (!services.recoveryPrompt) {
        recovery = std::make_shared<PhotoRecoveryDialogPresenter>();
        services.recoveryPrompt = recovery;
    }
    if (!services.folderWatcher)
        services.folderWatcher = systemFolderWatcher();
    // services is moved from here and must not be read below this line. The state is a child of
    // the page, so the widget base class deletes it after the page's own members are gone.
    m_state = new PhotosScreenState(std::move(services), this);
    if (presenter)
        presenter->setPage(this);
    if (recovery)
        recovery->setPage(this);
    installPhotoAnalysisPresenters(this, *m_state);
    // The gallery works on a reference to the state and so has to be created after it. As a member
    // of the page it is also destroyed before it.
    m_gallery = std::make_unique<PhotoGallery>(*m_state, std::move(actions));
    // From here to the people reconciliation, the logic objects of the state and the gallery are
    // given their windows. They ask through these interfaces, and the page is passed to each as
    // the widget to work over, which leaves the logic free of widget code.
    m_gallery->albums().setDialogs(std::make_shared<PhotoAlbumDialogWidgets>(this));
    m_state->quickEdits().setPrompts(std::make_shared<PhotoQuickEditDialogs>(this));
    m_gallery->locationReview().setPrompts(std::make_shared<PhotoLocationReviewDialogs>(this));
    m_state->locationRecovery().setPrompts(std::make_shared<PhotoLocationRecoveryDialogs>(this));
    m_state->metadataWriteBack().setPrompts(std::make_shared<PhotoMetadataWriteDialogs>(this));
    m_gallery->handoffs().setRoutes(std::make_shared<PhotoHandoffRoutes>(this));
    m_state->trash().setPrompts(std::make_shared<PhotoTrashDialogPrompts>(this));
    m_state->duplicates().setReviews(std::make_shared<PhotoDuplicateReviewWindows>(this));
    m_gallery->peopleReconciliation().setPrompts(std::make_shared<PeopleReconciliationDialogs>(this));
    // About 120 decoded tiles: the grid in view five times over, so that scrolling back finds
    // its thumbnails, and a long browse through 100,000 photos holds no more.
    m_thumbnails = new PhotoThumbnailCache(48ll * 1024 * 1024, this);
    // Both kinds of message are connected before load(), so that one sent while loading is shown.
    // The timed kind brings its own duration in milliseconds.
    connect(m_state, &PhotosScreenState::message, this,
            [this](const QString &text) { QuenmoorMessageBar::show(this, text); });
    connect(m_state, &PhotosScreenState::timedMessage, this,
            [this](const QString &text, int milliseconds) { page_messages::show(this, text, milliseconds); });

    // Everything refresh() touches is created here, so this call has to stand before the
    // connection to regionsChanged and before the first refresh.
    buildFrame();
    // Installed on the application, so eventFilter() sees the events of all windows and has to
    // pick out those meant for this page.
    qApp->installEventFilter(this);
    connect(m_state, &PhotosScreenState::regionsChanged, this, &PhotosPage::refresh);
    // The page empties its list and has the grid release its photos before the state changes the
    // list in view. refreshPhotosWorkspace() fills both again, so a handler that reads
    // m_photosInView in between finds it empty.
    connect(m_state, &PhotosScreenState::viewListPatching, this, [this] {
        m_photosInView = {};
        m_grid->releasePhotos();
    });
    // Shows the state as it stands before the load, without waiting for a first signal.
    refresh(PhotoRegion::All);
    m_state->load();
}

PhotosPage::~PhotosPage()
{
    // Qt would remove the filter as well, but not before the base class destructor runs. By then
    // m_gallery is gone, and an event arriving in between would reach a half-destroyed page.
    qApp->removeEventFilter(this);
    // Ends the state's work while the page is still whole; the object itself is deleted later, as
    // a child.
    m_state->dispose();
}

QMenu *PhotosPage::toolsMenu() const
{
    return m_tools->menu();
}

// Runs once. The refresh methods afterwards fill, show, hide and restyle what is built here; the
// People screen is the exception, as refreshGallery() creates it on entry.
void PhotosPage::buildFrame()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pageStack = new QStackedWidget(this);
    outer->addWidget(m_pageStack);

    // While the library loads: a progress circle and nothing else.
    auto *loading = new QWidget(m_pageStack);
    auto *loadingLayout = new QVBoxLayout(loading);
    auto *spinner = new CircularProgressIndicator(loading);
    spinner->setObjectName(QStringLiteral("photosLoading"));
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    // The order of the two pages is fixed: refreshChrome() picks index 0 while loading and index
    // 1, the frame, after that.
    m_pageStack->addWidget(loading);

    auto *frame = new QWidget(m_pageStack);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pageStack->addWidget(frame);

    // The top bar: no title, the tools menu and the rescan button at the right.
    auto *bar = new QFrame(frame);
    bar->setObjectName(QStringLiteral("photosTopBar"));
    bar->setFixedHeight(40);
    bar->setStyleSheet(QStringLiteral("#photosTopBar { background: rgba(4, 14, 24, 0.72); }"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 0, 12, 0);
    barLayout->addStretch(1);
    m_tools = iconButton(PageIcon::Inventory, QStringLiteral("Photo & People Tools"), bar);
    m_tools->setObjectName(QStringLiteral("photosTools"));
    m_tools->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_tools);
    menu->setObjectName(QStringLiteral("photosToolsMenu"));
    // A heading is a disabled action in bold, so it can be read in the menu but not chosen.
    const auto heading = [menu](const QString &text) {
        QAction *action = menu->addAction(text);
        QFont font = action->font();
        font.setBold(true);
        action->setFont(font);
        action->setEnabled(false);
    };
    // Takes the label, a key and the action to run as a member pointer. The key is stored as the
    // action's data and also decides which entries try a dialog or screen of their own before
    // falling back to the gallery's actions.
    const auto entry = [this, menu](const QString &text, const QString &key, void (PhotoGalleryActions::*run)()) {
        QAction *action = menu->addAction(text);
        action->setData(key);
        connect(action, &QAction::triggered, this, [this, run, key] {
            // A choice made while the state is not open is dropped here, for all entries at once.
            if (!m_state->isOpen())
                return;
            // The status function returns whether it has dealt with the request. On false, control
            // falls through to the call at the end; the visual search entry works the same way.
            if (key == u"face_status" && showFaceRecognitionHealth(*m_state))
                return;
            if (key == u"visual_search" && showVisualSearchStatus(*m_state))
                return;
            if (key == u"analysis_settings") {
                // The settings screen can be pushed when the page sits inside a RouteStack.
                // Without one the choice goes to openPhotoAnalysisSettings() like the other
                // entries.
                if (RouteStack *routes = RouteStack::of(this)) {
                    routes->push(new PhotoAnalysisSettingsScreen);
                    return;
                }
            }
            (m_gallery->actions().*run)();
        });
    };
    heading(QStringLiteral("PEOPLE"));
    entry(QStringLiteral("Face Recognition Status"), QStringLiteral("face_status"),
          &PhotoGalleryActions::showFaceRecognitionHealth);
    entry(QStringLiteral("Scan Library for Faces"), QStringLiteral("face_scan"),
          &PhotoGalleryActions::openWholeLibraryFaceScan);
    entry(QStringLiteral("People Cleanup"), QStringLiteral("people_cleanup"),
          &PhotoGalleryActions::reconcilePeopleIdentities);
    menu->addSeparator();
    heading(QStringLiteral("PHOTO TOOLS"));
    entry(QStringLiteral("Visual Search Status"), QStringLiteral("visual_search"),
          &PhotoGalleryActions::showVisualSearchTest);
    entry(QStringLiteral("Photo Analysis Settings"), QStringLiteral("analysis_settings"),
          &PhotoGalleryActions::openPhotoAnalysisSettings);
    menu->addSeparator();
    heading(QStringLiteral("ADVANCED MAINTENANCE"));
    entry(QStringLiteral("Recover Locations"), QStringLiteral("recover_locations"),
          &PhotoGalleryActions::recoverLocationAssignments);
    m_tools->setMenu(menu);
    m_rescan = iconButton(PageIcon::Reset, QStringLiteral("Rescan Photo Library"), bar);
    m_rescan->setObjectName(QStringLiteral("photosRescan"));
    connect(m_rescan, &QToolButton::clicked, this, [this] { m_state->scanning().scanLibrary(); });
    barLayout->addWidget(m_tools);
    barLayout->addWidget(m_rescan);
    column->addWidget(bar);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 10, 20, 12);
    body->setSpacing(8);
    column->addLayout(body, 1);

    // The scan row.
    m_scanRow = new QWidget(frame);
    auto *scanLayout = new QHBoxLayout(m_scanRow);
    scanLayout->setContentsMargins(0, 0, 0, 0);
    m_scanProgress = progressBar(m_scanRow);
    m_scanProgress->setObjectName(QStringLiteral("photosScanProgress"));
    m_scanStatus = new StatusLine(m_scanRow);
    m_scanStatus->setObjectName(QStringLiteral("photosScanStatus"));
    m_cancelScan = textButton(QStringLiteral("Cancel scan"), m_scanRow, PageIcon::Clear);
    m_cancelScan->setObjectName(QStringLiteral("photosCancelScan"));
    // The flag makes refreshProgress() show the "Stopping" text and disable this button while the
    // scan finishes its current file. It is set before the rebuild, so that the press is answered
    // at once.
    connect(m_cancelScan, &QPushButton::clicked, this, [this] {
        m_state->scan.scanCancelRequested = true;
        m_state->scanning().requestCancel();
        m_state->rebuild();
    });
    scanLayout->addWidget(m_scanProgress, 1);
    scanLayout->addWidget(m_scanStatus, 2);
    scanLayout->addWidget(m_cancelScan);
    body->addWidget(m_scanRow);

    // The face-detection row.
    m_faceRow = new QWidget(frame);
    auto *faceLayout = new QHBoxLayout(m_faceRow);
    faceLayout->setContentsMargins(0, 0, 0, 0);
    m_faceStatus = new StatusLine(m_faceRow);
    m_faceStatus->setObjectName(QStringLiteral("photosFaceStatus"));
    m_faceProgress = progressBar(m_faceRow);
    m_facePause = textButton(QStringLiteral("Pause"), m_faceRow);
    m_facePause->setObjectName(QStringLiteral("photosFacePause"));
    // One button with three outcomes. A backlog that is not paused becomes paused. A paused one
    // whose pass has ended is released and started again. A paused one that is still running
    // ignores the press, so that no second pass starts beside the one that is winding down.
    connect(m_facePause, &QPushButton::clicked, this, [this] {
        PhotoBacklogFields &backlog = m_state->backlog;
        if (!backlog.faceBacklogPaused) {
            backlog.faceBacklogPaused = true;
            m_state->rebuild();
        } else if (!backlog.faceBacklogRunning) {
            // The pause has to be lifted before the backlog is started below, since both work on
            // the same flag in the state.
            backlog.faceBacklogPaused = false;
            m_state->rebuild();
            // The intake service is optional; without it the flag changes but no pass is started
            // from here.
            if (m_state->services().intake)
                m_state->services().intake->runAutomaticFaceBacklog();
        }
    });
    faceLayout->addWidget(m_faceStatus, 2);
    faceLayout->addWidget(m_faceProgress, 1);
    faceLayout->addWidget(m_facePause);
    body->addWidget(m_faceRow);

    // The duplicate-scan row.
    m_duplicateRow = new QWidget(frame);
    auto *duplicateLayout = new QHBoxLayout(m_duplicateRow);
    duplicateLayout->setContentsMargins(0, 0, 0, 0);
    m_duplicateProgress = progressBar(m_duplicateRow);
    m_duplicateStatus = new StatusLine(m_duplicateRow);
    m_duplicateStatus->setObjectName(QStringLiteral("photosDuplicateStatus"));
    m_duplicateCancel = textButton(QStringLiteral("Cancel"), m_duplicateRow, PageIcon::Clear);
    m_duplicateCancel->setObjectName(QStringLiteral("photosDuplicateCancel"));
    // Cancels the search for possible duplicates. The check for exact ones shares this row but has
    // no cancel, and refreshProgress() hides the button for it.
    connect(m_duplicateCancel, &QPushButton::clicked, this,
            [this] { m_gallery->actions().cancelPossibleDuplicateScan(); });
    duplicateLayout->addWidget(m_duplicateProgress, 1);
    duplicateLayout->addWidget(m_duplicateStatus, 2);
    duplicateLayout->addWidget(m_duplicateCancel);
    body->addWidget(m_duplicateRow);

    // Wraps over several lines if needed. refreshChrome() shows it when the state holds a library
    // error and hides it otherwise, so it takes no space in normal use.
    m_error = page_style::label(QString(), 13, QFont::Normal, QColor(0xF2, 0x8B, 0x82), true, frame);
    m_error->setObjectName(QStringLiteral("photosLibraryError"));
    body->addWidget(m_error);

    m_banner = new PhotoBanner(frame);
    body->addWidget(m_banner);

    // The workspace navigation: one scrolling row of nine buttons.
    auto *navRow = new QWidget(frame);
    auto *navLayout = new QHBoxLayout(navRow);
    navLayout->setContentsMargins(0, 0, 0, 0);
    navLayout->setSpacing(4);
    // Looked up by the keys of PhotoGallery::workspaceNavigation(). A key missing here would get
    // the enumerator with the value 0 as its icon, so a new workspace needs its entry in this map
    // too.
    const QMap<QString, PageIcon> icons = {
        {QStringLiteral("dashboard"), PageIcon::Layers}, {QStringLiteral("photos"), PageIcon::PhotoLibrary},
        {QStringLiteral("people"), PageIcon::Groups},    {QStringLiteral("locations"), PageIcon::Flag},
        {QStringLiteral("map"), PageIcon::Compass},      {QStringLiteral("albums"), PageIcon::OpenBook},
        {QStringLiteral("favorites"), PageIcon::Heart},  {QStringLiteral("duplicates"), PageIcon::Review},
        {QStringLiteral("trash"), PageIcon::Delete},
    };
    for (const PhotoWorkspaceNavItem &item : PhotoGallery::workspaceNavigation()) {
        auto *button = new QToolButton(navRow);
        button->setObjectName(QStringLiteral("photosNav_") + item.key);
        button->setText(item.label);
        // The key and the icon are left on the button as properties, the icon as a plain number.
        // refreshChrome() reads them back to colour the buttons, which is why no icon is set here.
        button->setProperty("navKey", item.key);
        button->setProperty("navIcon", int(icons.value(item.key)));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(18, 18));
        button->setCursor(Qt::PointingHandCursor);
        // The key is copied into the handler, because item refers to a list entry that need not
        // exist after the loop.
        connect(button, &QToolButton::clicked, this, [this, key = item.key] { m_gallery->pressWorkspaceButton(key); });
        navLayout->addWidget(button);
        m_navButtons.append(button);
    }
    navLayout->addStretch(1);
    auto *navScroll = new QScrollArea(frame);
    navScroll->setWidget(navRow);
    // Lets the row widen to the full width when there is room, with the stretch at its end taking
    // the rest; below the buttons' own width the row scrolls.
    navScroll->setWidgetResizable(true);
    navScroll->setFrameShape(QFrame::NoFrame);
    navScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    navScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    navScroll->setFixedHeight(46);
    // The viewport is the widget that receives the wheel events, so the filter goes there and not
    // on the scroll area, which owns it.
    navScroll->viewport()->installEventFilter(new SidewaysWheel(navScroll->horizontalScrollBar(), navScroll));
    // The selector names three levels, the area, its viewport and the row inside it, since each
    // would otherwise paint its own background over the page.
    navScroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_navigation = navScroll;
    m_navigation->setObjectName(QStringLiteral("photosNavigation"));
    body->addWidget(m_navigation);

    // The builders below create their pages as children of this stack, so it has to exist before
    // they are called. The order of the pages in it carries no meaning: refreshGallery() selects
    // by widget and not by index.
    m_content = new QStackedWidget(frame);
    m_emptyState = buildEmptyState();
    m_folderContent = buildFolderContent();
    m_photosWorkspace = buildPhotosWorkspace();
    m_landing = buildLanding();
    // Stands in for a workspace key that refreshGallery() has no branch for.
    m_otherWorkspace = page_style::label(QString(), 15, QFont::Normal, kGrey, true, m_content);
    m_otherWorkspace->setObjectName(QStringLiteral("photosOtherWorkspace"));
    m_otherWorkspace->setAlignment(Qt::AlignCenter);
    // Captures the state and not the page, as the state is all the control needs. Both workspaces
    // below build their own copy of the sort control through it.
    const auto sortControl = [state = m_state](QWidget *parent) { return compactSortControl(state, parent); };
    m_albumsWorkspace = new PhotoAlbumsWorkspace(*m_state, *m_gallery, *m_thumbnails, sortControl, m_content);
    m_favoritesWorkspace = new PhotoFavoritesWorkspace(*m_state, *m_gallery, *m_thumbnails, sortControl, m_content);
    m_content->addWidget(m_albumsWorkspace);
    m_content->addWidget(m_favoritesWorkspace);
    m_duplicatesWorkspace = new PhotoDuplicatesWorkspace(*m_state, *m_gallery, m_content);
    m_content->addWidget(m_duplicatesWorkspace);
    m_locationsWorkspace = new PhotoLocationsWorkspace(*m_state, *m_gallery, *m_thumbnails, m_content);
    m_content->addWidget(m_locationsWorkspace);
    m_content->addWidget(m_emptyState);
    m_content->addWidget(m_folderContent);
    m_content->addWidget(m_photosWorkspace);
    m_content->addWidget(m_landing);
    m_content->addWidget(m_otherWorkspace);
    // The stretch gives the content all the height that the rows above leave; a row that is hidden
    // hands its space over to it.
    body->addWidget(m_content, 1);
}

QWidget *PhotosPage::buildEmptyState()
{
    auto *page = new QWidget(m_content);
    page->setObjectName(QStringLiteral("photosEmptyState"));
    auto *outer = new QVBoxLayout(page);
    auto *column = new QWidget(page);
    column->setMaximumWidth(620);
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(14);
    layout->addWidget(page_style::iconLabel(PageIcon::CameraRoll, 64, kGoldColour, column), 0, Qt::AlignHCenter);
    auto *title = page_style::label(QStringLiteral("Add a photo source"), 24, QFont::Bold, kIvory, false, column);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *text = page_style::label(
        QStringLiteral(
            "Start with a folder of photos on this computer, or connect Google Drive or iCloud. Keldmark Veyra "
            "indexes photos in place, so the originals stay where they are. New or changed photos can then flow "
            "through your existing photo-analysis and face-review workflow."),
        14, QFont::Normal, kGrey, true, column);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto *add = textButton(QStringLiteral("Add Photo Source"), column, PageIcon::ArrowForward);
    add->setObjectName(QStringLiteral("photosAddSource"));
    add->setProperty("filled", true);
    // m_landing does not exist yet when this page is built, as buildFrame() creates it later. The
    // handler reads the member at the click, when it is set.
    connect(add, &QPushButton::clicked, this, [this] { m_landing->railView()->showAddPhotoSourceDialog(); });
    layout->addWidget(add, 0, Qt::AlignHCenter);
    // Centred at most 620 wide; without an alignment the layout gives the wrapping text
    // the height it needs at that width.
    auto *row = new QHBoxLayout;
    // With stretches of 1, 100 and 1 the column takes nearly the whole width of a narrow window.
    // In one 1000 wide it stops at its maximum of 620, and the two sides share the rest.
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    return page;
}

// Lays out breadcrumbs, folder tree, header, selection bar and grid one below the other.
// refreshFolderContent() decides which of them show, so nothing here depends on the current
// folder.
QWidget *PhotosPage::buildFolderContent()
{
    auto *page = new QWidget(m_content);
    page->setObjectName(QStringLiteral("photosFolderContent"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 8, 0, 0);
    m_contentBreadcrumbs = new PhotoBreadcrumbBar(*m_state, *m_gallery, page);
    m_contentBreadcrumbs->setObjectName(QStringLiteral("photosContentBreadcrumbs"));
    layout->addWidget(m_contentBreadcrumbs);

    m_folderCards = new QWidget(page);
    auto *cardsLayout = new QVBoxLayout(m_folderCards);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    auto *foldersHeading = new QHBoxLayout;
    foldersHeading->addWidget(page_style::iconLabel(PageIcon::Folder, 18, kGoldColour, m_folderCards));
    foldersHeading->addWidget(
        page_style::label(QStringLiteral("Folders"), 17, QFont::Bold, kIvory, false, m_folderCards));
    foldersHeading->addStretch(1);
    cardsLayout->addLayout(foldersHeading);
    m_folderCardList = new QVBoxLayout;
    m_contentTree = new PhotoFolderTreeView(*m_state, *m_gallery, m_folderCards);
    m_contentTree->setObjectName(QStringLiteral("photosContentFolderTree"));
    m_folderCardList->addWidget(m_contentTree);
    cardsLayout->addLayout(m_folderCardList);
    cardsLayout->addStretch(1);
    layout->addWidget(m_folderCards);

    auto *header = new QHBoxLayout;
    m_folderTitle = page_style::label(QString(), 17, QFont::Bold, kIvory, false, page);
    m_folderTitle->setObjectName(QStringLiteral("photosFolderTitle"));
    header->addWidget(m_folderTitle);
    header->addStretch(1);
    m_folderFilter = new QToolButton(page);
    m_folderFilter->setObjectName(QStringLiteral("photosFolderFilter"));
    m_folderFilter->setToolTip(QStringLiteral("Filter this folder"));
    m_folderFilter->setPopupMode(QToolButton::InstantPopup);
    // Left empty here: the entries depend on the current filter and are filled in by
    // refreshFolderContent(). The same holds for the sort menu below.
    m_folderFilter->setMenu(new QMenu(m_folderFilter));
    m_folderSort = new QToolButton(page);
    m_folderSort->setObjectName(QStringLiteral("photosFolderSort"));
    m_folderSort->setToolTip(QStringLiteral("Sort this folder"));
    m_folderSort->setPopupMode(QToolButton::InstantPopup);
    m_folderSort->setMenu(new QMenu(m_folderSort));
    m_selectToggle = textButton(QStringLiteral("Select Photos"), page, PageIcon::Check);
    m_selectToggle->setObjectName(QStringLiteral("photosSelectToggle"));
    connect(m_selectToggle, &QPushButton::clicked, this, [this] { m_gallery->toggleSelectionMode(); });
    header->addWidget(m_folderFilter);
    header->addWidget(m_folderSort);
    header->addWidget(m_selectToggle);
    layout->addLayout(header);

    m_folderSelectionBar = new QWidget(page);
    auto *bar = new QHBoxLayout(m_folderSelectionBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_folderSelectionCount = page_style::label(QString(), 13, QFont::Bold, kGoldColour, false, m_folderSelectionBar);
    auto *selectAll = textButton(QStringLiteral("Select All"), m_folderSelectionBar);
    connect(selectAll, &QPushButton::clicked, this, [this] { m_gallery->selectAllVisiblePhotos(); });
    m_folderClearSelected = textButton(QStringLiteral("Clear Selected"), m_folderSelectionBar);
    connect(m_folderClearSelected, &QPushButton::clicked, this, [this] { m_gallery->clearPhotoSelection(); });
    QToolButton *confirm = bulkConfirmationMenu(m_folderSelectionBar);
    m_folderEditSelected = textButton(QStringLiteral("Edit Selected"), m_folderSelectionBar, PageIcon::Pencil);
    connect(m_folderEditSelected, &QPushButton::clicked, this, [this] { m_gallery->actions().openBatchEditor(); });
    m_folderTrash = iconButton(PageIcon::Delete, QStringLiteral("Move selected photos to Photo Trash"),
                               m_folderSelectionBar);
    // Passes the folder's filtered photos as they are at the click. m_photosInView is not used
    // here, as it is filled for the Photos workspace and not for this page.
    connect(m_folderTrash, &QToolButton::clicked, this, [this] {
        m_gallery->actions().moveSelectedSearchPhotosToTrash(m_gallery->filteredPhotosInCurrentFolder());
    });
    bar->addWidget(m_folderSelectionCount);
    bar->addWidget(selectAll);
    bar->addWidget(m_folderClearSelected);
    bar->addStretch(1);
    bar->addWidget(confirm);
    bar->addWidget(m_folderEditSelected);
    bar->addWidget(m_folderTrash);
    layout->addWidget(m_folderSelectionBar);

    m_folderGrid = new PhotoGridView(*m_state, *m_gallery, *m_thumbnails, PhotoGridView::Columns::MaxWidth, page);
    m_folderGrid->setObjectName(QStringLiteral("photosFolderGrid"));
    // The grids on this page, in the Photos workspace and on the landing all lead to the same menu
    // at the pointer.
    connect(m_folderGrid, &PhotoGridView::selectionMenuRequested, this, &PhotosPage::showSelectionMenu);
    layout->addWidget(m_folderGrid, 1);
    return page;
}

// Builds the page behind the "photos" workspace. The folder section and the grid are both created
// and take turns: refreshPhotosWorkspace() shows one and hides the other.
QWidget *PhotosPage::buildPhotosWorkspace()
{
    auto *page = new QWidget(m_content);
    page->setObjectName(QStringLiteral("photosWorkspace"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(8);

    // The toolbar: search, the folder/grid switch, the thumbnail filter and the sort.
    auto *toolbar = new QHBoxLayout;
    m_search = new QLineEdit(page);
    m_search->setObjectName(QStringLiteral("photosSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search photos, people, locations, tags…"));
    m_search->addAction(pageIcon(PageIcon::Search, kGrey), QLineEdit::LeadingPosition);
    QAction *clear = m_search->addAction(pageIcon(PageIcon::Clear, kGrey), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("photosSearchClear"));
    clear->setToolTip(QStringLiteral("Clear search"));
    // The field starts empty and has sent no textChanged yet, so the first state of the clear
    // button is set by hand.
    clear->setVisible(false);
    // The search is cleared in the state first. Emptying the field then fires textChanged, which
    // hides this button and reports the empty text as well.
    connect(clear, &QAction::triggered, this, [this] {
        m_state->filtering().clearPhotoSearch();
        m_search->clear();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this, clear](const QString &text) {
        // A field holding just spaces counts as empty here, though its text is still passed on
        // unchanged.
        clear->setVisible(!text.trimmed().isEmpty());
        // refreshPhotosWorkspace() writes the state's text into the field. Without this check that
        // would come back as if the user had typed it, in the middle of a refresh.
        if (!m_refreshing)
            m_state->filtering().onPhotoSearchChanged(text);
    });
    // Typing and Return take separate ways: a changed text goes to the filtering, while Return
    // hands the whole text to the gallery as a submitted search.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { m_gallery->submitSearch(m_search->text()); });
    m_folderGridSwitch = textButton(QString(), page);
    m_folderGridSwitch->setObjectName(QStringLiteral("photosFolderGridSwitch"));
    m_folderGridSwitch->setMinimumSize(138, 40);
    // The grid goes back to its top after the switch, so that it does not open at a position left
    // from before.
    connect(m_folderGridSwitch, &QPushButton::clicked, this, [this] {
        m_gallery->pressFolderGridSwitch();
        m_grid->scrollToTop();
    });
    m_thumbnailFilter = photo_filter_controls::buildThumbnailFilterControl(*m_state, page);
    m_sort = new QToolButton(page);
    m_sort->setObjectName(QStringLiteral("photosSort"));
    m_sort->setToolTip(QStringLiteral("Sort photos"));
    m_sort->setIcon(pageIcon(PageIcon::SearchList, kIvory));
    m_sort->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_sort->setPopupMode(QToolButton::InstantPopup);
    m_sort->setMenu(new QMenu(m_sort));
    toolbar->addWidget(m_search, 1);
    toolbar->addWidget(m_folderGridSwitch);
    toolbar->addWidget(m_thumbnailFilter);
    toolbar->addWidget(m_sort);
    layout->addLayout(toolbar);

    // The selection bar.
    m_selectionBar = new QWidget(page);
    m_selectionBar->setObjectName(QStringLiteral("photosSelectionBar"));
    auto *bar = new QHBoxLayout(m_selectionBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_selectionCount = page_style::label(QString(), 13, QFont::Bold, kGoldColour, false, m_selectionBar);
    m_selectionCount->setObjectName(QStringLiteral("photosSelectionCount"));
    auto *selectAll = textButton(QStringLiteral("Select All"), m_selectionBar, PageIcon::Check);
    connect(selectAll, &QPushButton::clicked, this, [this] { m_gallery->selectAllVisiblePhotos(); });
    auto *clearSelection = textButton(QStringLiteral("Clear Selection"), m_selectionBar);
    connect(clearSelection, &QPushButton::clicked, this, [this] { m_gallery->clearPhotoSelection(); });
    auto *addToAlbum = textButton(QStringLiteral("Add to Album"), m_selectionBar, PageIcon::OpenBook);
    connect(addToAlbum, &QPushButton::clicked, this, [this] { m_gallery->actions().addSelectedToAlbum(); });
    QToolButton *confirm = bulkConfirmationMenu(m_selectionBar);
    auto *edit = textButton(QStringLiteral("Edit Selected"), m_selectionBar, PageIcon::EditNote);
    connect(edit, &QPushButton::clicked, this, [this] { m_gallery->actions().openBatchEditor(); });
    auto *trash = textButton(QStringLiteral("Move to Trash"), m_selectionBar, PageIcon::Delete);
    trash->setObjectName(QStringLiteral("photosMoveToTrash"));
    // Reads m_photosInView at the click, so the action works from the list of the last refresh,
    // the same one that the grid shows.
    connect(trash, &QPushButton::clicked, this,
            [this] { m_gallery->actions().moveSelectedSearchPhotosToTrash(m_photosInView.toList()); });
    bar->addWidget(m_selectionCount);
    bar->addWidget(selectAll);
    bar->addWidget(clearSelection);
    bar->addStretch(1);
    bar->addWidget(addToAlbum);
    bar->addWidget(confirm);
    bar->addWidget(edit);
    bar->addWidget(trash);
    layout->addWidget(m_selectionBar);

    // The folder section (the top level without the grid).
    m_folderSection = new QWidget(page);
    m_folderSection->setObjectName(QStringLiteral("photosFolderSection"));
    auto *section = new QVBoxLayout(m_folderSection);
    section->setContentsMargins(0, 0, 0, 0);
    auto *sectionHeading = new QHBoxLayout;
    sectionHeading->addWidget(page_style::iconLabel(PageIcon::Folder, 18, kGoldColour, m_folderSection));
    sectionHeading->addWidget(
        page_style::label(QStringLiteral("Folders"), 17, QFont::Bold, kIvory, false, m_folderSection));
    sectionHeading->addStretch(1);
    auto *expand = textButton(QStringLiteral("Expand All"), m_folderSection, PageIcon::ExpandMore);
    auto *collapse = textButton(QStringLiteral("Collapse All"), m_folderSection, PageIcon::ExpandLess);
    connect(collapse, &QPushButton::clicked, this, [this] { m_gallery->folders().collapseAll(); });
    connect(expand, &QPushButton::clicked, this, [this] { m_gallery->folders().expandAll(); });
    sectionHeading->addWidget(expand);
    sectionHeading->addWidget(collapse);
    section->addLayout(sectionHeading);
    m_folderList = new QVBoxLayout;
    m_folderTree = new PhotoFolderTreeView(*m_state, *m_gallery, m_folderSection);
    // The tree gets a scroll area of its own, so that a long list of folders scrolls while the
    // heading with its two buttons stays in place.
    m_folderList->addWidget(page_style::scrollArea(m_folderTree, m_folderSection));
    m_folderTree->setObjectName(QStringLiteral("photosFolderTree"));
    section->addLayout(m_folderList, 1);
    // Has the same stretch as the grid at the end of this layout. As the two are never visible
    // together, whichever shows takes the free height.
    layout->addWidget(m_folderSection, 1);

    m_breadcrumbs = new PhotoBreadcrumbBar(*m_state, *m_gallery, page);
    m_breadcrumbs->setObjectName(QStringLiteral("photosBreadcrumbs"));
    layout->addWidget(m_breadcrumbs);

    // The grid header.
    m_gridHeader = new QWidget(page);
    auto *header = new QHBoxLayout(m_gridHeader);
    header->setContentsMargins(0, 0, 0, 0);
    m_gridTitle = page_style::label(QString(), 17, QFont::Bold, kIvory, false, m_gridHeader);
    m_gridTitle->setObjectName(QStringLiteral("photosGridTitle"));
    m_gridCount = page_style::label(QString(), 13, QFont::Normal, kGrey, false, m_gridHeader);
    m_gridCount->setObjectName(QStringLiteral("photosGridCount"));
    m_clearFilter = textButton(QStringLiteral("Clear Filter"), m_gridHeader, PageIcon::Clear);
    // Empties the filters and the photos found through them before the rebuild, so that the new
    // view is not put together from the old result.
    connect(m_clearFilter, &QPushButton::clicked, this, [this] {
        m_state->view.dashboardFilters.clear();
        m_state->clearFilteredPhotos();
        m_state->rebuild();
    });
    header->addWidget(m_gridTitle);
    header->addWidget(m_gridCount);
    header->addStretch(1);
    header->addWidget(m_clearFilter);
    layout->addWidget(m_gridHeader);

    // The actions on search results.
    m_searchActions = new QWidget(page);
    m_searchActions->setObjectName(QStringLiteral("photosSearchActions"));
    auto *actions = new QHBoxLayout(m_searchActions);
    actions->setContentsMargins(0, 0, 0, 0);
    m_searchActionsText = page_style::label(QString(), 13, QFont::DemiBold, kIvory, false, m_searchActions);
    m_selectAllResults = textButton(QString(), m_searchActions);
    m_selectAllResults->setObjectName(QStringLiteral("photosSelectAllResults"));
    // Works as a switch. With 40 results and all 40 selected it clears the selection; with 39
    // selected it selects the full list. refreshPhotosWorkspace() makes the same comparison for
    // the button's label, so the two tests have to be changed together.
    connect(m_selectAllResults, &QPushButton::clicked, this, [this] {
        const int k = m_gallery->selectedCount(m_photosInView);
        if (!m_photosInView.isEmpty() && k == m_photosInView.size())
            m_gallery->clearPhotoSelection();
        else
            m_gallery->selectAllSearchResults(m_photosInView);
    });
    m_batchEdit = textButton(QString(), m_searchActions);
    m_batchEdit->setObjectName(QStringLiteral("photosBatchEdit"));
    connect(m_batchEdit, &QPushButton::clicked, this, [this] { m_gallery->actions().openBatchEditor(); });
    m_searchClearSelection = iconButton(PageIcon::Clear, QStringLiteral("Clear selection"), m_searchActions, 16);
    connect(m_searchClearSelection, &QToolButton::clicked, this, [this] { m_gallery->clearPhotoSelection(); });
    actions->addWidget(m_searchActionsText);
    actions->addStretch(1);
    actions->addWidget(m_selectAllResults);
    actions->addWidget(m_batchEdit);
    actions->addWidget(m_searchClearSelection);
    layout->addWidget(m_searchActions);

    // Lays out its columns by another rule than the folder page's grid, but draws from the same
    // thumbnail cache, so a picture loaded for one view is there for the other.
    m_grid = new PhotoGridView(*m_state, *m_gallery, *m_thumbnails, PhotoGridView::Columns::ByWidth, page);
    connect(m_grid, &PhotoGridView::selectionMenuRequested, this, &PhotosPage::showSelectionMenu);
    layout->addWidget(m_grid, 1);
    return page;
}

// Builds a new button with its own menu for each caller, as a widget can sit in one layout at a
// time. The folder bar, the workspace bar and the landing each get one.
QToolButton *PhotosPage::bulkConfirmationMenu(QWidget *parent)
{
    auto *confirm = new QToolButton(parent);
    confirm->setToolTip(QStringLiteral("Confirm or unconfirm selected metadata"));
    confirm->setIcon(pageIcon(PageIcon::Check, kIvory));
    confirm->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(confirm);
    // The first pair fixes the type of the list's elements, and the plain braces after it are
    // converted to that type. The second strings are the values that applySelectionMenuChoice()
    // receives and have to match those in showSelectionMenu().
    for (const auto &[label, value] : {std::pair{"Confirm dates", "date_confirm"},
                                       {"Unconfirm dates", "date_unconfirm"},
                                       {"Confirm locations", "location_confirm"},
                                       {"Unconfirm locations", "location_unconfirm"}}) {
        QAction *action = menu->addAction(QString::fromUtf8(label));
        // The value becomes a QString held by the handler, which goes on working after the loop's
        // list is gone.
        connect(action, &QAction::triggered, this,
                [this, v = QString::fromLatin1(value)] { m_gallery->applySelectionMenuChoice(v); });
    }
    confirm->setMenu(menu);
    return confirm;
}

// Offers the four confirmation choices and "Edit Selected" for the current selection, at a
// position in screen coordinates.
void PhotosPage::showSelectionMenu(const QPoint &globalPos)
{
    // The entries all act on selected photos, so without a selection no menu opens.
    if (m_state->selection.selectedPhotoPaths.isEmpty())
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("photosSelectionMenu"));
    // The visible label and the value stored as the action's data are kept apart, so a label can
    // be reworded without touching what the gallery is told.
    const auto add = [&menu](const char *label, const char *value) {
        menu.addAction(QString::fromUtf8(label))->setData(QString::fromLatin1(value));
    };
    add("Confirm dates", "date_confirm");
    add("Unconfirm dates", "date_unconfirm");
    menu.addSeparator();
    add("Confirm locations", "location_confirm");
    add("Unconfirm locations", "location_unconfirm");
    menu.addSeparator();
    add("Edit Selected", "edit");
    QPointer<PhotosPage> self(this);
    QAction *chosen = menu.exec(globalPos);
    // chosen is null when the menu is dismissed without a choice. The page is checked as well,
    // because exec() runs an event loop of its own in which other code can act.
    if (self && chosen)
        m_gallery->applySelectionMenuChoice(chosen->data().toString());
}

// Tells the state, once in the page's life, that a first frame has been painted. Paints that
// happen before the state waits for one do not count.
void PhotosPage::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!m_firstFrameReported && m_state->awaitingFirstFrame()) {
        // Set before the timer is started and not in its handler, so that a second paint before
        // the timer fires does not report again.
        m_firstFrameReported = true;
        QPointer<PhotosScreenState> state(m_state);
        // A timer of zero runs when control is back in the event loop. Whatever frameShown()
        // starts is thereby kept out of the paint event and does not delay this frame.
        QTimer::singleShot(0, this, [state] {
            if (state)
                state->frameShown();
        });
    }
}

void PhotosPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The page takes the focus when it is shown, so that its keys work at once.
    QWidget *focus = QApplication::focusWidget();
    // Focus that is already on a widget inside the page, such as the search field, is left there.
    if (!focus || !isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
}

// Walks from the focused widget up through its parents, so that focus on an inner part of an
// editor, such as the line inside a combo box, counts as well. Returns false when nothing has the
// focus.
bool PhotosPage::textEditingFocused() const
{
    for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        // A read-only field takes no typing, so Delete and Backspace may still act on photos
        // there. The two text editors below follow the same rule.
        if (auto *line = qobject_cast<QLineEdit *>(widget); line && !line->isReadOnly())
            return true;
        if (auto *text = qobject_cast<QTextEdit *>(widget); text && !text->isReadOnly())
            return true;
        if (auto *plain = qobject_cast<QPlainTextEdit *>(widget); plain && !plain->isReadOnly())
            return true;
        if (qobject_cast<QAbstractSpinBox *>(widget))
            return true;
        // A combo box with a fixed list is chosen from, not typed into, and so does not count as
        // text editing.
        if (auto *combo = qobject_cast<QComboBox *>(widget); combo && combo->isEditable())
            return true;
    }
    return false;
}

// Does two separate jobs for the events of the whole application: it notes browsing, which lets
// the event go on, and it offers key presses to the gallery, which can use them up.
bool PhotosPage::eventFilter(QObject *watched, QEvent *event)
{
    // Scrolling, dragging and typing on the page are browsing, which the background passes
    // give way to for a moment.
    const QEvent::Type type = event->type();
    // A mouse move counts with a button held, as in a drag; merely passing the pointer over the
    // page does not.
    if (type == QEvent::Wheel || type == QEvent::KeyPress
        || (type == QEvent::MouseMove && static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton)) {
        // Events also arrive for objects that are no widgets, hence the cast. isAncestorOf() is
        // false across windows, so wheel turns and keys in a dialog opened from the page are not
        // taken for browsing.
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && (widget == this || isAncestorOf(widget)))
            m_state->noteBrowsing();
    }
    // The page's keys reach it before the focused widget: they are the page's whatever
    // has the focus inside it (Delete and Backspace only outside a text field).
    if (event->type() == QEvent::KeyPress && !m_state->library.loading) {
        auto *widget = qobject_cast<QWidget *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        // A key that the focused widget ignores is offered to its parents in turn, and each step
        // passes through this filter again. Accepting just the delivery to the focus widget makes
        // one press count once. Repeats from a held key are left out, so that holding it down does
        // not run an action over and over.
        if (widget && widget->isWindow() == false && (widget == this || isAncestorOf(widget)) && !key->isAutoRepeat()
            && widget == QApplication::focusWidget()) {
            // Returning true ends the event here, so that the focused widget does not see a key
            // the gallery has used. Otherwise the key goes on to the widget as usual.
            if (m_gallery->handleKey(key->key(), key->modifiers(), textEditingFocused()))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Redraws the named regions from the state. A tick of a scan can ask for Progress alone and leaves
// the gallery, the costly part, untouched.
void PhotosPage::refresh(PhotoRegions regions)
{
    // A call that arrives while a refresh is running is dropped, not queued. Code called from the
    // three parts must therefore not count on a change to the state being drawn by a nested call.
    if (m_refreshing)
        return;
    // Also read by the search field's handler, which tells a text set by the refresh from one
    // typed by the user.
    m_refreshing = true;
    if (regions.testFlag(PhotoRegion::Progress))
        refreshProgress();
    if (regions.testFlag(PhotoRegion::Chrome))
        refreshChrome();
    if (regions.testFlag(PhotoRegion::Gallery))
        refreshGallery();
    m_refreshing = false;
}

// Brings the scan, face and duplicate rows up to date. It runs often during a scan, so it sets
// values on existing widgets and builds nothing.
void PhotosPage::refreshProgress()
{
    const PhotosScreenState &s = *m_state;
    // No rescan can be started during a running scan or while photos are being selected.
    m_rescan->setEnabled(!s.scan.scanning && !s.view.selectionMode);
    m_scanRow->setVisible(s.scan.scanning);
    setProgress(m_scanProgress, s.scan.scanProgress);
    // Once a cancel is asked for, the fixed text replaces the scan's own status until the scan has
    // really stopped.
    m_scanStatus->setText(s.scan.scanCancelRequested ? QStringLiteral("Stopping after current file operation…")
                                                     : s.scan.scanStatus);
    // One press is enough; the button stays disabled for as long as the request stands.
    m_cancelScan->setEnabled(!s.scan.scanCancelRequested);

    const PhotoBacklogFields &backlog = s.backlog;
    // The row stays while the backlog is paused, as hiding it would take away the Resume button,
    // and also while the state marks the backlog as continuing without a pass running.
    m_faceRow->setVisible(backlog.faceBacklogRunning || backlog.faceBacklogPaused || backlog.faceBacklogContinuing);
    m_faceStatus->setText(QStringLiteral("%1 — %2 / %3")
                              .arg(backlog.faceBacklogPaused ? QStringLiteral("Face scan paused")
                                                             : QStringLiteral("Detecting faces automatically"))
                              .arg(backlog.faceBacklogSaved)
                              .arg(backlog.faceBacklogPending));
    // A pending count of zero gives the busy bar and avoids the division. The cast makes the
    // quotient a fraction: 30 of 120 is 0.25, where whole numbers would give 0.
    setProgress(m_faceProgress, backlog.faceBacklogPending == 0 ? std::nullopt
                                                                : std::optional<double>(double(backlog.faceBacklogSaved)
                                                                                        / backlog.faceBacklogPending));
    m_facePause->setText(backlog.faceBacklogPaused ? QStringLiteral("Resume") : QStringLiteral("Pause"));

    const PhotoCountFields &counts = s.counts;
    // One row serves both duplicate scans, which share the done and total counts. If both flags
    // are set, the text names the indexing for possible duplicates.
    m_duplicateRow->setVisible(counts.exactDuplicateScanRunning || counts.possibleDuplicateScanRunning);
    m_duplicateStatus->setText(QStringLiteral("%1 %2 / %3")
                                   .arg(counts.possibleDuplicateScanRunning
                                            ? QStringLiteral("Indexing new/changed photos...")
                                            : QStringLiteral("Checking for exact duplicate photos..."))
                                   .arg(counts.duplicateScanDone)
                                   .arg(counts.duplicateScanTotal));
    // As long as the total is not known the bar is busy; after that, 50 of 200 puts it at 250 of
    // 1000.
    setProgress(m_duplicateProgress,
                counts.duplicateScanTotal == 0
                    ? std::nullopt
                    : std::optional<double>(double(counts.duplicateScanDone) / counts.duplicateScanTotal));
    m_duplicateCancel->setVisible(counts.possibleDuplicateScanRunning);
}

// Updates what surrounds the content: the loading page, the error, the banner and the navigation
// buttons.
void PhotosPage::refreshChrome()
{
    const PhotosScreenState &s = *m_state;
    m_pageStack->setCurrentIndex(s.library.loading ? 0 : 1);
    m_error->setText(s.library.libraryError.value_or(QString()));
    m_error->setVisible(s.library.libraryError.has_value());

    const QString &workspace = s.view.workspace;
    // The banner needs a library folder, while the navigation below needs at least one photo
    // source, so either can show without the other.
    m_banner->setVisible(s.library.libraryRootPath.has_value());
    m_banner->setHero(workspace == QLatin1String("dashboard"), PhotoGallery::compactBannerTitle(workspace));

    m_navigation->setVisible(!s.library.photoSources.isEmpty());
    // The buttons are styled again only when the workspace changed: a new style sheet
    // polishes and repaints each of them.
    if (m_navWorkspace == workspace)
        return;
    // Everything from here on runs just after a change of workspace. An update that depends on
    // anything else in the state has to go above the early return, or it would be skipped most of
    // the time.
    m_navWorkspace = workspace;
    for (QToolButton *button : m_navButtons) {
        const bool active = button->property("navKey").toString() == workspace;
        const QColor colour = active ? kGoldColour : kIvory;
        // The style sheet colours the text but not the picture, so the icon is drawn again in the
        // matching colour.
        button->setIcon(pageIcon(PageIcon(button->property("navIcon").toInt()), colour));
        // The idle style has a transparent bottom border as thick as the gold one and the same
        // padding, so that the row keeps its height when the active button changes.
        button->setStyleSheet(
            active ? QStringLiteral("QToolButton { background: rgba(201, 166, 90, 0.14); color: #C9A65A; "
                                    "font-weight: 700; border: none; border-bottom: 2.5px solid #C9A65A; "
                                    "padding: 6px 12px; }")
                   : QStringLiteral("QToolButton { background: transparent; color: #F4EFE5; border: none; "
                                    "border-bottom: 2.5px solid transparent; padding: 6px 12px; }"));
    }
}

// Picks the page for the content stack. The folder, landing, photos, albums, favourites and
// duplicates pages are refreshed before they are made current, so that they do not appear for a
// moment with old content.
void PhotosPage::refreshGallery()
{
    const PhotosScreenState &s = *m_state;
    const QString &workspace = s.view.workspace;
    // The state counts the requests to scroll up, and the page remembers the last count it has
    // served. A request thus takes effect once, however many refreshes follow, and several
    // requests between two refreshes give a single jump.
    if (m_scrollToTopRequests != s.view.galleryScrollToTopRequests) {
        m_scrollToTopRequests = s.view.galleryScrollToTopRequests;
        m_grid->scrollToTop();
    }
    switch (m_gallery->contentView()) {
    case PhotoContentView::Content:
        // Without any source there are no folders to show, so the page invites the user to add
        // one.
        if (s.library.photoSources.isEmpty()) {
            m_content->setCurrentWidget(m_emptyState);
        } else {
            refreshFolderContent();
            m_content->setCurrentWidget(m_folderContent);
        }
        break;
    case PhotoContentView::Landing:
        refreshLanding();
        m_content->setCurrentWidget(m_landing);
        break;
    case PhotoContentView::Workspace:
        if (workspace == QLatin1String("photos")) {
            refreshPhotosWorkspace();
            m_content->setCurrentWidget(m_photosWorkspace);
        } else if (workspace == QLatin1String("albums")) {
            m_albumsWorkspace->refresh();
            m_content->setCurrentWidget(m_albumsWorkspace);
        } else if (workspace == QLatin1String("favorites")) {
            m_favoritesWorkspace->refresh();
            m_content->setCurrentWidget(m_favoritesWorkspace);
        } else if (workspace == QLatin1String("duplicates")) {
            m_duplicatesWorkspace->refresh();
            m_content->setCurrentWidget(m_duplicatesWorkspace);
        } else if (workspace == QLatin1String("people")) {
            // A fresh People screen each time the workspace is entered, so that it reads the
            // people again; while it stays open it keeps its own state.
            if (!m_peopleWorkspace || m_content->currentWidget() != m_peopleWorkspace) {
                if (m_peopleWorkspace)
                    m_peopleWorkspace->deleteLater();
                // deleteLater() above leaves the old screen in place until the event loop runs
                // again, as this refresh may have been set off from inside it. The member points
                // to the new screen from here on.
                m_peopleWorkspace = PhotoHandoffRoutes::peopleScreen(m_gallery->handoffs().peopleCallbacks(true),
                                                                     m_content);
                m_peopleWorkspace->setObjectName(QStringLiteral("photosPeopleWorkspace"));
                m_content->addWidget(m_peopleWorkspace);
            }
            m_content->setCurrentWidget(m_peopleWorkspace);
        } else if (workspace == QLatin1String("map")) {
            // The map, like the locations below, is handed the stack and puts itself into it, so
            // there is no call to setCurrentWidget() in these two branches.
            PhotoMapWorkspace::showIn(m_content, *m_state, *m_gallery);
        } else if (workspace == QLatin1String("locations")) {
            m_locationsWorkspace->refreshInto(m_content);
        } else {
            m_otherWorkspace->setText(
                QStringLiteral("%1 is not built yet.").arg(PhotoGallery::compactBannerTitle(workspace)));
            m_content->setCurrentWidget(m_otherWorkspace);
        }
        break;
    }
}

// Fills the Photos workspace from the state. One value, grid, decides between the folder section
// and the photo grid, and the photos in view are fetched once and used for the count, the
// selection and the grid.
void PhotosPage::refreshPhotosWorkspace()
{
    PhotosScreenState &s = *m_state;
    const bool grid = m_gallery->showDedicatedPhotoGrid();
    // Kept in a member because the trash and "Select All Results" handlers need the same list
    // after this refresh has ended.
    m_photosInView = s.filtering().photosInView(grid);
    // Written only when it differs, since setText() moves the cursor to the end and clears the
    // undo history, which would disturb someone who is typing.
    if (m_search->text() != s.selection.searchText)
        m_search->setText(s.selection.searchText);
    // The label names what a press leads to and not what is showing now.
    m_folderGridSwitch->setText(grid ? QStringLiteral("Show Folders") : QStringLiteral("View Photos"));
    m_folderGridSwitch->setIcon(pageIcon(grid ? PageIcon::Folder : PageIcon::PhotoLibrary, kIvory));
    m_sort->setText(s.filtering().photoSortLabel());
    photo_filter_controls::fillSortMenu(m_sort->menu(), s, true);
    photo_filter_controls::refreshThumbnailFilterControl(m_thumbnailFilter, s);

    // Counts the whole selection, including photos outside the current view. The k further down
    // counts just those in view, so the two numbers can differ.
    const qsizetype selected = s.selection.selectedPhotoPaths.size();
    m_selectionBar->setVisible(selected > 0);
    m_selectionCount->setText(QStringLiteral("%1 selected").arg(selected));

    m_folderSection->setVisible(!grid);
    // The folders are worked out for the visible section alone; a hidden tree keeps its old roots
    // until it is shown again.
    if (!grid)
        m_folderTree->setRoots(m_gallery->folders().dedicatedChildFolders());
    m_breadcrumbs->setVisible(!s.view.currentFolder.isEmpty());
    if (!s.view.currentFolder.isEmpty())
        m_breadcrumbs->refresh();

    m_gridHeader->setVisible(grid);
    // The first match decides the title: an open folder, then missing location, date, people and
    // description, then a search. With both "No Date" and "No People" set, the heading is "Photos
    // Needing Dates".
    QString title = QStringLiteral("All Photos");
    const QSet<QString> &filters = s.view.dashboardFilters;
    // Takes the last part of the path: "Trips/Summer/Rome" gives "Photos in Rome".
    if (!s.view.currentFolder.isEmpty())
        title = QStringLiteral("Photos in ") + s.view.currentFolder.section(QLatin1Char('/'), -1);
    else if (filters.contains(QStringLiteral("No Location")))
        title = QStringLiteral("Photos Needing Locations");
    else if (filters.contains(QStringLiteral("No Date")))
        title = QStringLiteral("Photos Needing Dates");
    else if (filters.contains(QStringLiteral("No People")))
        title = QStringLiteral("Photos Needing People");
    else if (filters.contains(QStringLiteral("No Description")))
        title = QStringLiteral("Photos Needing Descriptions");
    else if (!s.selection.searchQuery.isEmpty())
        title = QStringLiteral("Search Results");
    m_gridTitle->setText(title);
    m_gridCount->setText(photoCount(m_photosInView.size()));
    // Depends on the filters and not on the title, so a filter that is active inside an open
    // folder can still be cleared.
    m_clearFilter->setVisible(!filters.isEmpty());

    // Goes by searchQuery and not by searchText, the text of the field.
    m_searchActions->setVisible(grid && !s.selection.searchQuery.isEmpty());
    const int k = m_gallery->selectedCount(m_photosInView);
    // The check for an empty list matters: with no results 0 equals 0, and the button would offer
    // to clear a selection that is not there.
    const bool allSelected = !m_photosInView.isEmpty() && k == m_photosInView.size();
    m_searchActionsText->setText(k > 0 ? QStringLiteral("%1 selected").arg(k)
                                       : QStringLiteral("Search result actions"));
    m_selectAllResults->setText(allSelected ? QStringLiteral("Clear Selection") : QStringLiteral("Select All Results"));
    m_selectAllResults->setEnabled(!m_photosInView.isEmpty());
    m_batchEdit->setText(k > 0 ? QStringLiteral("Batch Edit (%1)").arg(k) : QStringLiteral("Batch Edit"));
    m_batchEdit->setEnabled(k > 0);
    m_searchClearSelection->setVisible(k > 0);

    m_grid->setVisible(grid);
    // A hidden grid is not given the list, which spares its layout while the folders are showing.
    if (grid)
        m_grid->setPhotos(m_photosInView, s.selection.searchSelectionMode);
}

// Fills the folder page, which has three faces: the folder tree at the top level without the grid,
// the photos with their header when the grid is on and has any, and the breadcrumbs inside a
// folder. The photos stay in a local list, as the buttons here ask the gallery for theirs.
void PhotosPage::refreshFolderContent()
{
    PhotosScreenState &s = *m_state;
    const bool grid = m_gallery->showDedicatedPhotoGrid();
    const PhotoList photos = s.filtering().photosInView(grid);
    const bool inFolder = !s.view.currentFolder.isEmpty();
    m_folderCards->setVisible(!grid && !inFolder);
    if (!grid && !inFolder)
        m_contentTree->setRoots(m_gallery->folders().dedicatedChildFolders());
    m_contentBreadcrumbs->setVisible(inFolder);
    if (inFolder)
        m_contentBreadcrumbs->refresh();
    // An empty list hides the title, the controls and the grid together, so that no heading stands
    // over nothing.
    const bool showPhotos = grid && !photos.isEmpty();
    m_folderTitle->setVisible(showPhotos);
    m_folderTitle->setText(inFolder ? QStringLiteral("Photos in ") + s.view.currentFolder.section(QLatin1Char('/'), -1)
                                    : QStringLiteral("Photos in Pictures"));
    // Filter, sort and "Select Photos" work on a single folder, so they are left out at the top
    // level even when photos are showing there.
    const bool controls = showPhotos && inFolder;
    m_folderFilter->setVisible(controls);
    m_folderSort->setVisible(controls);
    m_selectToggle->setVisible(controls);
    if (controls) {
        const QList<photo_filtering::MenuEntry> &filters = photo_filtering::folderFilterEntries();
        const QString &value = s.view.folderFilter;
        m_folderFilter->setText(photo_filtering::folderFilterLabel(value));
        QMenu *menu = m_folderFilter->menu();
        // The old entries belong to the menu and are deleted with their connections, so repeated
        // refreshes do not pile up handlers.
        menu->clear();
        for (int i = 0; i < filters.size(); ++i) {
            // Sets the first entry apart from the rest with a line.
            if (i == 1)
                menu->addSeparator();
            QAction *action = menu->addAction(filters[i].menuText);
            action->setCheckable(true);
            action->setChecked(value == filters[i].key);
            // The key is copied because filters is read again from scratch at the next refresh.
            // The state serves as the context object, so the connection ends if the state goes
            // first.
            connect(action, &QAction::triggered, m_state,
                    [state = m_state, key = filters[i].key] { state->filtering().chooseFolderFilter(key); });
        }
        m_folderSort->setText(s.filtering().photoSortLabel());
        photo_filter_controls::fillSortMenu(m_folderSort->menu(), s, true);
        m_selectToggle->setText(s.view.selectionMode ? QStringLiteral("Cancel") : QStringLiteral("Select Photos"));
        m_selectToggle->setIcon(pageIcon(s.view.selectionMode ? PageIcon::Clear : PageIcon::Check, kIvory));
    }
    // Needs all three: an open folder, selection mode and at least one photo showing. Leaving the
    // folder hides the bar even if the mode is still on.
    const bool selectionBar = inFolder && s.view.selectionMode && showPhotos;
    m_folderSelectionBar->setVisible(selectionBar);
    // With nothing selected, the three buttons that act on a selection are disabled, while "Select
    // All" stays available.
    const bool any = !s.selection.selectedPhotoPaths.isEmpty();
    m_folderSelectionCount->setText(QStringLiteral("%1 selected").arg(s.selection.selectedPhotoPaths.size()));
    m_folderClearSelected->setEnabled(any);
    m_folderEditSelected->setEnabled(any);
    m_folderTrash->setEnabled(any);
    m_folderGrid->setVisible(showPhotos);
    if (showPhotos)
        m_folderGrid->setPhotos(photos);
}

// Puts the folders panel into the dashboard view's slot. The panel takes the sort control and the
// confirmation menu as functions and so can create them under its own widgets.
PhotoDashboardView *PhotosPage::buildLanding()
{
    auto *landing = new PhotoDashboardView(*m_state, *m_gallery, m_content);
    // The Pictures folders landing: the top-level folders with their covers, or the photos
    // of a folder, of the search, of a filter or of a source.
    m_foldersLanding = new PhotoFoldersLanding(
        *m_state, *m_gallery, *m_thumbnails,
        {[state = m_state](QWidget *parent) { return compactSortControl(state, parent); },
         [this](QWidget *parent) -> QWidget * { return bulkConfirmationMenu(parent); }},
        landing);
    m_foldersLanding->setObjectName(QStringLiteral("photosLandingFoldersPanel"));
    // Connected from here because the menu belongs to the page; the panel just passes on its grid.
    connect(m_foldersLanding->grid(), &PhotoGridView::selectionMenuRequested, this, &PhotosPage::showSelectionMenu);
    landing->foldersSlot()->addWidget(m_foldersLanding);
    return landing;
}

void PhotosPage::refreshLanding()
{
    // The dashboard view does not refresh the panel that was put into its slot, so both are called
    // here, the surrounding view first.
    m_landing->refresh();
    m_foldersLanding->refresh();
}
