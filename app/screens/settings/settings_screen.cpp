/*
 * Builds the settings page and serves as the user-facing half of SettingsScreenState. The build
 * functions make the cards and keep pointers to the labels and controls that change. Presses on
 * the setup, folder, backup and package controls call the state; its changed signal leads to
 * refresh(), which rewrites those widgets from it. When the state needs something from the user it
 * comes back through ask(), chooseFolder(), chooseZipFile() or openSetupWizard(), each taking a
 * callback. The cards must be built before the first refresh(), while loading waits until the page
 * is first shown.
 */
#include "screens/settings/settings_screen.h"

#include "platform/file_selection.h"
#include "platform/plugin_registry.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/settings/settings_page_parts.h"
#include "screens/settings/settings_screen_state.h"
#include "services/synced_cloud_folders.h"
#include "theme/quenmoor_backdrop.h"
#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;
using synced_cloud_folders::CloudConnection;

namespace {

// One factory shared by all settings pages, empty until setSetupWizardFactory() fills it. As a
// local static it is constructed on first use, so it does not depend on the order in which other
// statics are set up.
SettingsScreen::SetupWizardFactory &setupWizardFactory()
{
    static SettingsScreen::SetupWizardFactory factory;
    return factory;
}

} // namespace

using namespace settings_page;

// ---------------------------------------------------------------- the page

void SettingsScreen::setSetupWizardFactory(SetupWizardFactory factory)
{
    // openSetupWizard() reads the factory anew each time, so this also takes effect for pages that
    // already exist.
    setupWizardFactory() = std::move(factory);
}

SettingsScreen::SettingsScreen(QWidget *parent) : QWidget(parent), m_state(new SettingsScreenState(this, this))
{
    setObjectName(QStringLiteral("SettingsScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QuenmoorAppBar(QStringLiteral("Settings"));
    auto *chip = new QLabel(QString::fromLatin1(SettingsScreenState::kVersion));
    chip->setObjectName(QStringLiteral("versionChip"));
    chip->setFixedHeight(26);
    chip->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 12px; padding: 3px 10px;")
            .arg(css(QColor::fromRgba(kCream)), css(QColor::fromRgba(quenmoor::kPanel)), css(gold(0.4))));
    auto *chipBox = new QWidget;
    auto *chipRow = new QHBoxLayout(chipBox);
    chipRow->setContentsMargins(0, 0, 12, 0);
    chipRow->setSpacing(4);
    chipRow->setAlignment(Qt::AlignVCenter);
    auto *flask = new QLabel;
    flask->setPixmap(quenmoorIcons::icon(QStringLiteral("sparkle"), QColor::fromRgba(kGold), 16).pixmap(16, 16));
    chipRow->addWidget(flask);
    chipRow->addWidget(chip);
    bar->addAction(chipBox);
    outer->addWidget(bar);

    QVBoxLayout *column = centredScrollColumn(outer, 980, 16);
    column->setContentsMargins(24, 20, 24, 28);
    column->addWidget(buildHeader());
    column->addWidget(buildGettingStarted());
    column->addWidget(buildCloud());
    column->addWidget(buildBackup());
    column->addWidget(buildDownloads());
    column->addWidget(buildTesting());
    column->addWidget(buildAbout());
    column->addStretch(1);

    // Connected only after the cards are built, since refresh() dereferences their widgets. The
    // direct call that follows fills the lines that were created empty, before load() has run.
    connect(m_state, &SettingsScreenState::changed, this, &SettingsScreen::refresh);
    refresh();
}

SettingsScreen::~SettingsScreen()
{
    // The records are created with new in providerTile() and owned by this list. The labels and
    // buttons they point to belong to the widget tree and are deleted by Qt.
    qDeleteAll(m_providers);
}

void SettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the page appears again, but load() is to run once. The flag
    // is set before the call, so a show event arriving during load() cannot start it a second
    // time.
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_state->load();
    }
}

QWidget *SettingsScreen::buildHeader()
{
    return headerCard();
}

QWidget *SettingsScreen::buildGettingStarted()
{
    QWidget *card = nullptr;
    QVBoxLayout *tiles = section(&card, QStringLiteral("Getting Started"),
                                 QStringLiteral("Review or change how Keldmark Veyra helps you."),
                                 QStringLiteral("gettingStartedCard"));
    tiles->addWidget(new SettingTile(QStringLiteral("auto_mode"), QStringLiteral("Run Setup Again"),
                                     lineLabel(QStringLiteral(
                                         "Revisit the onboarding wizard without deleting any collection data.")),
                                     chevron(), [this] { m_state->runSetupAgain(); }));
    // Created empty: the text comes from refresh(), which is why the pointer is kept.
    m_experience = lineLabel(QString());
    tiles->addWidget(infoTile(QStringLiteral("tune"), QStringLiteral("Current experience"), m_experience));
    m_policy = lineLabel(QString());
    tiles->addWidget(infoTile(QStringLiteral("shield"), QStringLiteral("Original-file policy"), m_policy));
    return card;
}

// Makes the tile's frame, which goes out through widget for the caller to place, and the record
// through which refresh() updates it. key ties both to the state: refresh() looks the connection
// up by it, Manage passes it on and the object names contain it, so each provider needs its own.
// The record stays owned by m_providers; the caller may still fill it in before the first
// refresh().
SettingsScreen::ProviderTile *SettingsScreen::providerTile(QWidget **widget, const QString &kind, const QString &title,
                                                           const QString &key, const QString &icon,
                                                           const QString &actionLabel, std::function<void()> action,
                                                           bool forceSetup)
{
    auto *tile = new ProviderTile;
    tile->key = key;
    tile->forceSetup = forceSetup;
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("providerTile_") + key);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(14);
    row->addWidget(iconBadge(icon, true), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(heading(kind));
    texts->addWidget(label(title, 15, 700, QColor::fromRgba(kCream)));
    tile->lineLabel = lineLabel(QString());
    tile->lineLabel->setObjectName(QStringLiteral("providerLine_") + key);
    texts->addWidget(tile->lineLabel);
    row->addLayout(texts, 1);
    tile->action = actionButton(actionLabel, QStringLiteral("providerAction_") + key);
    connect(tile->action, &QPushButton::clicked, this, std::move(action));
    row->addWidget(tile->action, 0, Qt::AlignVCenter);
    tile->manage = textButton(QStringLiteral("Manage"), QStringLiteral("providerManage_") + key);
    // key and title are captured by value, because the references end with this call while the
    // button lives on.
    connect(tile->manage, &QPushButton::clicked, this, [this, key, title] { m_state->manageCloudFolder(key, title); });
    row->addWidget(tile->manage, 0, Qt::AlignVCenter);
    *widget = frame;
    m_providers.append(tile);
    return tile;
}

QWidget *SettingsScreen::buildCloud()
{
    QWidget *card = nullptr;
    QVBoxLayout *tiles = section(
        &card, QStringLiteral("Cloud & Storage"),
        QStringLiteral(
            "Use folders already available on this computer, or connect directly to supported cloud services."),
        QStringLiteral("cloudCard"));
    const auto groupHeader = [&](const QString &title, const QString &line) {
        tiles->addSpacing(6);
        tiles->addWidget(label(title, 15, 700, QColor::fromRgba(kGold)));
        tiles->addWidget(label(line, 13, 400, secondary()));
    };
    groupHeader(QStringLiteral("Folders on this computer"),
                QStringLiteral("Keldmark Veyra can use folders that Windows already syncs with a cloud service."));
    const QString oneDrive = QString::fromLatin1(synced_cloud_folders::kOneDriveKey);
    const QString googleDrive = QString::fromLatin1(synced_cloud_folders::kGoogleDriveKey);
    // Reused for the providers in turn: a providerTile() call overwrites it, so the frame has to
    // go into the card before the next call.
    QWidget *tile = nullptr;
    providerTile(&tile, QStringLiteral("WINDOWS-SYNCED FOLDER"), QStringLiteral("Microsoft OneDrive"), oneDrive,
                 QStringLiteral("cloud"), QStringLiteral("Use This Folder"),
                 [this, oneDrive] { m_state->connectCloudFolder(oneDrive, QStringLiteral("Microsoft OneDrive")); });
    tiles->addWidget(tile);
    providerTile(&tile, QStringLiteral("WINDOWS-SYNCED FOLDER"), QStringLiteral("Google Drive"), googleDrive,
                 QStringLiteral("drive"), QStringLiteral("Use This Folder"),
                 [this, googleDrive] { m_state->connectCloudFolder(googleDrive, QStringLiteral("Google Drive")); });
    tiles->addWidget(tile);
    tiles->addWidget(new QuenmoorDivider);
    auto *direct = new SettingTile(
        QStringLiteral("link"), QStringLiteral("Google Drive • Direct Connection"),
        lineLabel(QStringLiteral("Sign in and browse cloud files without Windows sync. Read-only first stage.")),
        chevron(), [this] {
            // With no receiver connected the signal would vanish unnoticed, so the user gets a
            // message instead. Connecting a slot is enough to switch the tile over.
            if (isSignalConnected(QMetaMethod::fromSignal(&SettingsScreen::googleDriveDirectRequested)))
                emit googleDriveDirectRequested();
            else
                showMessage(QStringLiteral("The direct Google Drive connection is not available yet."), 4000);
        });
    direct->setObjectName(QStringLiteral("googleDriveDirectTile"));
    tiles->addWidget(direct);
    groupHeader(QStringLiteral("Direct cloud connections"),
                QStringLiteral(
                    "Connect directly to an online service. No Windows folder or mapped drive is required."));
    // The final true is forceSetup: the select button stays even if the state reports a connection
    // for this key, so photos can be chosen again and Manage does not show.
    ProviderTile *photos = providerTile(
        &tile, QStringLiteral("ONLINE CLOUD LIBRARY"), QStringLiteral("Google Photos"), QStringLiteral("googlephotos"),
        QStringLiteral("photo_library"), QStringLiteral("Select Google Photos"),
        [this] {
            if (isSignalConnected(QMetaMethod::fromSignal(&SettingsScreen::googlePhotosRequested)))
                emit googlePhotosRequested();
            else
                showMessage(QStringLiteral("The Google Photos import is not available yet."), 4000);
        },
        true);
    // Set after the tile is made but before the constructor's first refresh(), which then shows it
    // in place of detectedLine(). A connection's line would still take precedence.
    photos->line = QStringLiteral("Choose photos securely in your browser • Imported files stay on this computer.");
    tiles->addWidget(tile);
    tiles->addWidget(new QuenmoorDivider);
    tiles->addWidget(
        new SettingTile(QStringLiteral("health_shield"), QStringLiteral("Who can access my photos?"),
                        lineLabel(QStringLiteral(
                            "Your photos remain in storage you control. Using a Windows-synced folder does not give "
                            "Keldmark Veyra access to your cloud account. Direct cloud connections only access "
                            "the content you explicitly authorize. Your collection is yours. Not ours.")),
                        nullptr, {}));
    return card;
}

QWidget *SettingsScreen::buildBackup()
{
    QWidget *card = nullptr;
    QVBoxLayout *tiles = section(&card, QStringLiteral("Data Backup & Safekeeping"),
                                 QStringLiteral(
                                     "Protect your Keldmark Veyra catalog separately from your original files."),
                                 QStringLiteral("backupCard"));
    m_dataPath = lineLabel(QString());
    m_dataPath->setObjectName(QStringLiteral("applicationDataPath"));
    tiles->addWidget(infoTile(QStringLiteral("computer"), QStringLiteral("Application data location"), m_dataPath));
    m_backupLocation = lineLabel(QString());
    m_backupLocation->setObjectName(QStringLiteral("backupLocationLine"));
    // Kept as a member, like the two action tiles below, because refresh() disables the three
    // together while a backup operation is under way.
    m_backupLocationTile = new SettingTile(QStringLiteral("folder"), QStringLiteral("Backup Location"),
                                           m_backupLocation, chevron(), [this] { m_state->chooseBackupLocation(); });
    m_backupLocationTile->setObjectName(QStringLiteral("backupLocationTile"));
    tiles->addWidget(m_backupLocationTile);
    m_backupStatus = lineLabel(QString());
    m_backupStatus->setObjectName(QStringLiteral("backupStatusLine"));
    tiles->addWidget(infoTile(QStringLiteral("history"), QStringLiteral("Backup status"), m_backupStatus));
    m_backUpNowLine = lineLabel(QString());
    m_backUpNowLine->setObjectName(QStringLiteral("backUpNowLine"));
    // Spinner and chevron share the trailing slot; refresh() shows one and hides the other.
    auto *trailing = new QWidget;
    auto *trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    m_backupSpinner = smallSpinner(QStringLiteral("backupSpinner"));
    m_backUpNowChevron = chevron();
    trailingRow->addWidget(m_backupSpinner);
    trailingRow->addWidget(m_backUpNowChevron);
    m_backUpNowTile = new SettingTile(QStringLiteral("file_upload"), QStringLiteral("Back Up Now"), m_backUpNowLine,
                                      trailing, [this] { m_state->createBackup(); });
    m_backUpNowTile->setObjectName(QStringLiteral("backUpNowTile"));
    tiles->addWidget(m_backUpNowTile);
    m_restoreTile = new SettingTile(
        QStringLiteral("file_download"), QStringLiteral("Restore Backup"),
        lineLabel(QStringLiteral("Restore a Keldmark Veyra backup safely on the next app start. Current databases "
                                 "receive safety copies first.")),
        chevron(), [this] { m_state->restoreBackup(); });
    m_restoreTile->setObjectName(QStringLiteral("restoreBackupTile"));
    tiles->addWidget(m_restoreTile);
    tiles->addWidget(new SettingTile(
        QStringLiteral("photo"), QStringLiteral("Original files stay separate"),
        lineLabel(QStringLiteral("This backup protects Keldmark Veyra organization data. It does not duplicate your "
                                 "original photo, document, or other source libraries.")),
        nullptr, {}));
    return card;
}

QWidget *SettingsScreen::buildDownloads()
{
    QWidget *card = nullptr;
    QVBoxLayout *tiles = section(
        &card, QStringLiteral("Downloads & Packages"),
        QStringLiteral("Add optional reference resources without making the main Keldmark Veyra installation "
                       "larger."),
        QStringLiteral("downloadsCard"));
    m_coinLine = lineLabel(QString());
    m_coinLine->setObjectName(QStringLiteral("coinPackLine"));
    // The controls are all created up front and refresh() decides which of them show. The tile
    // gets an empty action, so a press beside the buttons does nothing.
    auto *trailing = new QWidget;
    auto *row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_coinSpinner = smallSpinner(QStringLiteral("coinPackSpinner"));
    m_coinRemove = textButton(QStringLiteral("Remove"), QStringLiteral("coinPackRemove"));
    m_coinDownload = actionButton(QStringLiteral("Download & Install"), QStringLiteral("coinPackDownload"),
                                  QStringLiteral("file_download"));
    m_coinInstall = textButton(QStringLiteral("Install from Package"), QStringLiteral("coinPackInstall"));
    connect(m_coinRemove, &QPushButton::clicked, this, [this] { m_state->removeCoinImagePack(); });
    connect(m_coinDownload, &QPushButton::clicked, this, [this] { m_state->downloadCoinImagePack(); });
    connect(m_coinInstall, &QPushButton::clicked, this, [this] { m_state->installCoinImagePack(); });
    // A braced list in a range-for needs elements of one type, and the spinner's pointer type
    // differs from that of the buttons, hence the casts.
    for (QWidget *control : {static_cast<QWidget *>(m_coinSpinner), static_cast<QWidget *>(m_coinRemove),
                             static_cast<QWidget *>(m_coinDownload), static_cast<QWidget *>(m_coinInstall)})
        row->addWidget(control);
    tiles->addWidget(new SettingTile(QStringLiteral("coin_currency"), QStringLiteral("Coin Reference Images"),
                                     m_coinLine, trailing, {}));
    tiles->addWidget(new SettingTile(
        QStringLiteral("inventory_box"), QStringLiteral("Reference resources only"),
        lineLabel(QStringLiteral(
            "Removing an optional package never removes your personal collection records or source files.")),
        nullptr, {}));
    return card;
}

QWidget *SettingsScreen::buildTesting()
{
    QWidget *card = nullptr;
    QVBoxLayout *tiles = section(&card, QStringLiteral("Testing Tools"),
                                 QStringLiteral("Tools useful while testing Keldmark Veyra."),
                                 QStringLiteral("testingCard"));
    auto *reset = new SettingTile(
        QStringLiteral("history"), QStringLiteral("Reset onboarding only"),
        lineLabel(QStringLiteral("Show the first-run wizard on the next launch. Your collection data is not reset.")),
        chevron(), [this] { m_state->resetOnboarding(); });
    reset->setObjectName(QStringLiteral("resetOnboardingTile"));
    tiles->addWidget(reset);
    return card;
}

QWidget *SettingsScreen::buildAbout()
{
    QWidget *card = nullptr;
    QVBoxLayout *tiles = section(&card, QStringLiteral("About"), QStringLiteral("Keldmark Veyra build information."),
                                 QStringLiteral("aboutCard"));
    // These values are fixed for the life of the page, so the labels are not kept and refresh()
    // leaves them alone.
    const auto info = [&](const QString &icon, const QString &title, const QString &value) {
        tiles->addWidget(infoTile(icon, title, lineLabel(value)));
    };
    // The same constant feeds the chip in the app bar, so the two cannot differ.
    info(QStringLiteral("museum"), QStringLiteral("Keldmark Veyra"),
         QString::fromLatin1(SettingsScreenState::kVersion));
    info(QStringLiteral("computer"), QStringLiteral("Platform"), QStringLiteral("Windows"));
    info(QStringLiteral("photo"), QStringLiteral("Original files"),
         QStringLiteral("Keldmark Veyra does not move or delete your originals unless you explicitly choose an action "
                        "that does so."));
    info(QStringLiteral("shield"), QStringLiteral("Data & backups"),
         QStringLiteral("Your Keldmark Veyra catalog is stored on your computer. You choose where backups are saved."));
    info(QStringLiteral("health_shield"), QStringLiteral("Collection ownership & portability"),
         QStringLiteral(
             "Your collection is yours. Not ours. Your family history should never be locked into one app."));
    return card;
}

// Rewrites the variable parts from the state without tracking what changed, so a repeated call
// with the same state gives the same picture. A new control that depends on the state belongs here
// too, and has to be created by a build function before the constructor's first call.
void SettingsScreen::refresh()
{
    const SettingsScreenState &state = *m_state;
    m_experience->setText(state.experienceLabel());
    m_policy->setText(state.changePolicyLabel());
    // The path is an optional; until the state has it, the line reads Loading….
    m_dataPath->setText(state.applicationDataPath().value_or(QStringLiteral("Loading…")));
    m_backupLocation->setText(state.backupLocationLine());
    m_backupStatus->setText(state.backupStatusText());
    m_backUpNowLine->setText(state.backUpNowLine());
    const bool backupBusy = state.backupBusy();
    // A disabled tile gets no mouse events and trigger() refuses as well, so no second backup,
    // restore or change of location can be started from these rows in the meantime.
    m_backupLocationTile->setEnabled(!backupBusy);
    m_backUpNowTile->setEnabled(!backupBusy);
    m_restoreTile->setEnabled(!backupBusy);
    m_backupSpinner->setVisible(backupBusy);
    m_backUpNowChevron->setVisible(!backupBusy);

    // While busy only the spinner is visible. When idle, an installed pack leaves Remove alone,
    // and without one Download & Install and Install from Package appear together.
    const bool coinBusy = state.coinPackBusy();
    m_coinLine->setText(state.coinPackLine());
    m_coinSpinner->setVisible(coinBusy);
    m_coinRemove->setVisible(!coinBusy && state.coinPackInstalled());
    m_coinDownload->setVisible(!coinBusy && !state.coinPackInstalled());
    m_coinInstall->setVisible(!coinBusy && !state.coinPackInstalled());

    for (ProviderTile *tile : std::as_const(m_providers)) {
        const std::optional<CloudConnection> connection = state.connectedCloud(tile->key);
        // Order of precedence: the connection's line, then the record's own fixed line, then what
        // was detected. OneDrive has no fixed line, so it shows detectedLine() until it is
        // connected; Google Photos shows its fixed line.
        QString line = tile->line.isEmpty() ? state.detectedLine(tile->key) : tile->line;
        if (connection)
            line = SettingsScreenState::connectionLine(*connection);
        tile->lineLabel->setText(line);
        // One of the two buttons shows, not both. Unconnected, OneDrive gives true and offers Use
        // This Folder; connected, it gives false || false and offers Manage. Google Photos gets
        // true either way through forceSetup.
        const bool showAction = !connection || tile->forceSetup;
        tile->action->setVisible(showAction);
        tile->manage->setVisible(!showAction);
        // cloudBusy() is one flag for the card: it locks the buttons of all providers, not just
        // those of the one at work.
        tile->action->setEnabled(!state.cloudBusy());
        tile->manage->setEnabled(!state.cloudBusy());
    }
}

// ---------------------------------------------------------------- questions to the user

void SettingsScreen::ask(const SettingsDialogSpec &spec, std::function<void(const QString &)> answer)
{
    // The page is the dialog's parent and so the context of its answer: if the page is destroyed
    // first, the callback is dropped.
    openDialog(this, spec, std::move(answer));
}

// The picker hands its result back as a return value, so answer runs before this function returns,
// unlike with ask(). A cancelled picker still answers, with nullopt. If the picker throws, a
// message is shown and answer is not called, so a caller must not set a busy flag that only the
// answer would clear.
void SettingsScreen::chooseFolder(const QString &title, const QString &startFolder,
                                  std::function<void(const std::optional<QString> &)> answer)
{
    std::optional<QString> folder;
    try {
        folder = nativePlugins::fileSelection()->chooseFolder(this, title, startFolder);
    } catch (const std::exception &error) {
        showMessage(QString::fromUtf8(error.what()), 4000);
        return;
    }
    // Called outside the try block, so that an exception thrown by the callback is not reported as
    // a failure of the picker.
    answer(folder);
}

// Behaves like chooseFolder(), including the absent answer when the picker throws.
// installCoinImagePack() fits this: it sets its busy flag only once it has a file.
void SettingsScreen::chooseZipFile(const QString &title, std::function<void(const std::optional<QString> &)> answer)
{
    FileSelectionOptions options;
    options.title = title;
    options.typeGroups = {{QStringLiteral("ZIP"), {QStringLiteral("zip")}}};
    std::optional<QString> file;
    try {
        file = nativePlugins::fileSelection()->openFile(this, options);
    } catch (const std::exception &error) {
        showMessage(QString::fromUtf8(error.what()), 4000);
        return;
    }
    answer(file);
}

void SettingsScreen::openSetupWizard(std::function<void()> closed)
{
    RouteStack *routes = RouteStack::of(this);
    // The wizard needs both a factory to make it and a route stack to show it on. If either is
    // absent the user gets a message and closed is not run.
    if (!setupWizardFactory() || !routes) {
        showMessage(QStringLiteral("The setup wizard cannot open here."), 4000);
        return;
    }
    // The wizard as a full page with a way back; finishing it closes the page too.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("setupWizardPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(8, 8, 8, 0);
    column->setSpacing(0);
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("setupWizardBack"));
    back->setIcon(quenmoorIcons::icon(QStringLiteral("arrow_back"), QColor::fromRgba(0xFFD6DEE4), 22));
    back->setIconSize(QSize(22, 22));
    back->setToolTip(QStringLiteral("Back"));
    column->addWidget(back, 0, Qt::AlignLeft);
    // The wizard receives a copy of closePage and may call it late. If the page has been deleted
    // by then, the QPointer is null and the call does nothing.
    const QPointer<QWidget> holder(page);
    // Finds the stack from the wizard page at the time of the call, so closing does not rely on
    // the settings page or on the routes pointer above.
    const auto closePage = [holder] {
        if (holder)
            if (RouteStack *stack = RouteStack::of(holder))
                stack->close(holder);
    };
    // Back and the wizard itself run the same closePage, so both ways out go through the route
    // stack.
    connect(back, &QToolButton::clicked, page, closePage);
    column->addWidget(setupWizardFactory()(closePage), 1);
    QPointer<SettingsScreen> self(this);
    // closed is tied to the route and not to closePage, so it does not matter which control closes
    // the page. It is skipped when the settings page has been destroyed in the meantime, or when
    // the caller passed an empty function.
    routes->push(page, [self, closed = std::move(closed)](const QVariant &) {
        if (self && closed)
            closed();
    });
}

void SettingsScreen::showMessage(const QString &text, int milliseconds)
{
    // Serves the state's messages as well as the picker and wizard failures reported above.
    page_messages::show(this, text, milliseconds);
}
