#include "screens/settings/settings_screen.h"

#include "features/settings/synced_cloud_folders.h"
#include "platform/file_selection.h"
#include "platform/plugin_registry.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/settings/settings_screen_state.h"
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

SettingsScreen::SetupWizardFactory &setupWizardFactory()
{
    static SettingsScreen::SetupWizardFactory factory;
    return factory;
}

QColor secondary()
{
    return QColor::fromRgba(quenmoor::kSecondaryText);
}

QLabel *iconBadge(const QString &icon, bool round, QWidget *parent = nullptr)
{
    auto *badge = new QLabel(parent);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(quenmoorIcons::icon(icon, QColor::fromRgba(kGold), 22).pixmap(22, 22));
    badge->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
                             .arg(css(QColor::fromRgba(quenmoor::kPanel)), css(gold(0.35)))
                             .arg(round ? 20 : 8));
    return badge;
}

QWidget *chevron()
{
    auto *label = new QLabel;
    label->setPixmap(pageIconPixmap(PageIcon::ChevronRight, 20, secondary()));
    label->setFixedSize(22, 22);
    return label;
}

QPushButton *textButton(const QString &text, const QString &name)
{
    auto *button = new QPushButton(buttonText(text));
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    // A press gives no focus: a button that hides (busy, connected) would hand its focus on
    // and scroll the page to the next one.
    button->setFocusPolicy(Qt::TabFocus);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; padding: 6px 12px; border: none; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(css(QColor::fromRgba(kGold)), css(secondary())));
    return button;
}

QPushButton *actionButton(const QString &text, const QString &name, const QString &icon = {})
{
    auto *button = new QPushButton(buttonText(text));
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    if (!icon.isEmpty())
        button->setIcon(quenmoorIcons::icon(icon, QColor::fromRgba(quenmoor::kOnGold), 18));
    button->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: %2; font-weight: 700; border-radius: 6px; padding: 7px 14px; }"
            "QPushButton:hover { background: %3; }"
            "QPushButton:disabled { background: %4; color: %5; }")
            .arg(css(QColor::fromRgba(kGold)), css(QColor::fromRgba(quenmoor::kOnGold)),
                 css(QColor::fromRgba(quenmoor::kGoldHover)), css(QColor::fromRgba(quenmoor::kButtonFill)),
                 css(secondary())));
    return button;
}

CircularProgressIndicator *smallSpinner(const QString &name)
{
    auto *spinner = new CircularProgressIndicator;
    spinner->setObjectName(name);
    spinner->setFixedSize(22, 22);
    return spinner;
}

// The header card: the heading on the left, the backdrop's atmosphere image on the right
// 42 %, faint and faded towards the text.
class HeaderCard : public QFrame {
public:
    HeaderCard()
    {
        setObjectName(QStringLiteral("settingsHeaderCard"));
        m_image = QImage(QuenmoorBackdrop::defaultAtmosphereImage());
        setMinimumHeight(112);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(22, 20, 22, 20);
        row->setSpacing(16);
        row->addWidget(iconBadge(QStringLiteral("gear"), false), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(6);
        auto *heading = label(QStringLiteral("Settings & Safekeeping"), 26, 800, QColor::fromRgba(kCream), false);
        heading->setObjectName(QStringLiteral("settingsHeading"));
        texts->addWidget(heading);
        texts->addWidget(
            label(QStringLiteral("Protect your archive. Keep control of your collection."), 15, 400, secondary()));
        row->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 6, 6);
        painter.fillPath(shape, QColor::fromRgba(quenmoor::kCardFill));
        if (!m_image.isNull()) {
            painter.save();
            painter.setClipPath(shape);
            const QRectF area(box.right() - box.width() * 0.42, box.top(), box.width() * 0.42, box.height());
            QImage faded(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
            faded.fill(Qt::transparent);
            {
                QPainter inner(&faded);
                const QSizeF scaled = QSizeF(m_image.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
                const QRectF target((area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2,
                                    scaled.width(), scaled.height());
                inner.drawImage(target, m_image);
                inner.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                QLinearGradient fade(0, 0, area.width(), 0);
                fade.setColorAt(0, QColor(0, 0, 0, 0));
                fade.setColorAt(0.6, QColor(0, 0, 0, 255));
                inner.fillRect(faded.rect(), fade);
            }
            painter.setOpacity(0.28);
            painter.drawImage(area.topLeft(), faded);
            painter.restore();
        }
        painter.setPen(QPen(gold(0.28), 0.8));
        painter.drawPath(shape);
    }

private:
    QImage m_image;
};

} // namespace

namespace settings_page {

// A row of a card: icon, title, a line under it, a trailing control, and an optional
// action on a press of the row; without an action the row is inert.
class SettingTile : public QFrame {
public:
    SettingTile(const QString &icon, const QString &title, QLabel *line, QWidget *trailing,
                std::function<void()> action)
        : m_action(std::move(action))
    {
        setObjectName(QStringLiteral("settingTile"));
        setProperty("tileTitle", title);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(14);
        row->addWidget(iconBadge(icon, false), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        m_title = label(title, 15, 700, QColor::fromRgba(kCream));
        texts->addWidget(m_title);
        if (line)
            texts->addWidget(line);
        row->addLayout(texts, 1);
        m_trailing = new QHBoxLayout;
        m_trailing->setSpacing(8);
        if (trailing)
            m_trailing->addWidget(trailing);
        row->addLayout(m_trailing);
        // Only a tile with an action answers the pointer.
        if (m_action) {
            setCursor(Qt::PointingHandCursor);
            setStyleSheet(QStringLiteral("#settingTile { border-radius: 6px; } #settingTile:hover { background: %1; }")
                              .arg(css(QColor::fromRgba(quenmoor::kPanel))));
        }
    }
    QHBoxLayout *trailing() const { return m_trailing; }
    QString title() const { return m_title->text(); }
    void trigger()
    {
        if (m_action && isEnabled())
            m_action();
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            trigger();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_action;
    QLabel *m_title;
    QHBoxLayout *m_trailing;
};

} // namespace settings_page

using settings_page::SettingTile;

namespace {

QLabel *lineLabel(const QString &text, bool selectable = false)
{
    QLabel *line = label(text, 13, 400, secondary());
    line->setTextFormat(Qt::PlainText);
    if (selectable)
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return line;
}

// A card: title, subtitle, a divider, then its tiles (the returned layout).
QVBoxLayout *section(QWidget **card, const QString &title, const QString &subtitle, const QString &name)
{
    QFrame *frame = page_style::card(nullptr, 6);
    frame->setObjectName(name);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(4);
    column->addWidget(label(title, 19, 800, QColor::fromRgba(kCream)));
    column->addWidget(label(subtitle, 13, 400, secondary()));
    column->addSpacing(8);
    column->addWidget(new QuenmoorDivider);
    column->addSpacing(4);
    *card = frame;
    return column;
}

SettingTile *infoTile(const QString &icon, const QString &title, QLabel *value)
{
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return new SettingTile(icon, title, value, nullptr, {});
}

} // namespace

// ---------------------------------------------------------------- the page

void SettingsScreen::setSetupWizardFactory(SetupWizardFactory factory)
{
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

    connect(m_state, &SettingsScreenState::changed, this, &SettingsScreen::refresh);
    refresh();
}

SettingsScreen::~SettingsScreen()
{
    qDeleteAll(m_providers);
}

void SettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_state->load();
    }
}

QWidget *SettingsScreen::buildHeader()
{
    return new HeaderCard;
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
    m_experience = lineLabel(QString());
    tiles->addWidget(infoTile(QStringLiteral("tune"), QStringLiteral("Current experience"), m_experience));
    m_policy = lineLabel(QString());
    tiles->addWidget(infoTile(QStringLiteral("shield"), QStringLiteral("Original-file policy"), m_policy));
    return card;
}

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
    m_backupLocationTile = new SettingTile(QStringLiteral("folder"), QStringLiteral("Backup Location"),
                                           m_backupLocation, chevron(), [this] { m_state->chooseBackupLocation(); });
    m_backupLocationTile->setObjectName(QStringLiteral("backupLocationTile"));
    tiles->addWidget(m_backupLocationTile);
    m_backupStatus = lineLabel(QString());
    m_backupStatus->setObjectName(QStringLiteral("backupStatusLine"));
    tiles->addWidget(infoTile(QStringLiteral("history"), QStringLiteral("Backup status"), m_backupStatus));
    m_backUpNowLine = lineLabel(QString());
    m_backUpNowLine->setObjectName(QStringLiteral("backUpNowLine"));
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
    const auto info = [&](const QString &icon, const QString &title, const QString &value) {
        tiles->addWidget(infoTile(icon, title, lineLabel(value)));
    };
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

void SettingsScreen::refresh()
{
    const SettingsScreenState &state = *m_state;
    m_experience->setText(state.experienceLabel());
    m_policy->setText(state.changePolicyLabel());
    m_dataPath->setText(state.applicationDataPath().value_or(QStringLiteral("Loading…")));
    m_backupLocation->setText(state.backupLocationLine());
    m_backupStatus->setText(state.backupStatusText());
    m_backUpNowLine->setText(state.backUpNowLine());
    const bool backupBusy = state.backupBusy();
    m_backupLocationTile->setEnabled(!backupBusy);
    m_backUpNowTile->setEnabled(!backupBusy);
    m_restoreTile->setEnabled(!backupBusy);
    m_backupSpinner->setVisible(backupBusy);
    m_backUpNowChevron->setVisible(!backupBusy);

    const bool coinBusy = state.coinPackBusy();
    m_coinLine->setText(state.coinPackLine());
    m_coinSpinner->setVisible(coinBusy);
    m_coinRemove->setVisible(!coinBusy && state.coinPackInstalled());
    m_coinDownload->setVisible(!coinBusy && !state.coinPackInstalled());
    m_coinInstall->setVisible(!coinBusy && !state.coinPackInstalled());

    for (ProviderTile *tile : std::as_const(m_providers)) {
        const std::optional<CloudConnection> connection = state.connectedCloud(tile->key);
        QString line = tile->line.isEmpty() ? state.detectedLine(tile->key) : tile->line;
        if (connection)
            line = SettingsScreenState::connectionLine(*connection);
        tile->lineLabel->setText(line);
        const bool showAction = !connection || tile->forceSetup;
        tile->action->setVisible(showAction);
        tile->manage->setVisible(!showAction);
        tile->action->setEnabled(!state.cloudBusy());
        tile->manage->setEnabled(!state.cloudBusy());
    }
}

// ---------------------------------------------------------------- questions to the user

void SettingsScreen::ask(const SettingsDialogSpec &spec, std::function<void(const QString &)> answer)
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(spec.objectName);
    dialog->setWindowTitle(spec.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(spec.width);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(css(QColor::fromRgba(quenmoor::kCanvas))));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);
    auto *title = label(spec.title, 20, 800, QColor::fromRgba(kCream));
    title->setTextFormat(Qt::PlainText);
    column->addWidget(title);
    auto chosen = std::make_shared<QString>();
    for (const SettingsDialogLine &line : spec.lines) {
        QLabel *text = nullptr;
        switch (line.style) {
        case SettingsDialogLine::Style::Plain:
            text = label(line.text, 14, 400, QColor::fromRgba(kIvory));
            break;
        case SettingsDialogLine::Style::Bold:
            text = label(line.text, 14, 700, QColor::fromRgba(kCream));
            break;
        case SettingsDialogLine::Style::Selectable:
            text = label(line.text, 13, 500, QColor::fromRgba(kGold));
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            text->setStyleSheet(text->styleSheet()
                                + QStringLiteral("background: %1; border-radius: 6px; padding: 8px;")
                                      .arg(css(QColor::fromRgba(quenmoor::kInputFill))));
            break;
        case SettingsDialogLine::Style::Heading:
            text = heading(line.text);
            break;
        case SettingsDialogLine::Style::Shield: {
            auto *note = new QWidget;
            auto *row = new QHBoxLayout(note);
            row->setContentsMargins(0, 4, 0, 4);
            row->addWidget(iconBadge(QStringLiteral("shield"), true), 0, Qt::AlignTop);
            QLabel *words = label(line.text, 13, 400, secondary());
            words->setTextFormat(Qt::PlainText);
            row->addWidget(words, 1);
            column->addWidget(note);
            continue;
        }
        }
        text->setTextFormat(Qt::PlainText);
        column->addWidget(text);
    }
    for (const SettingsDialogChoice &choice : spec.choices) {
        auto *entry = new QPushButton;
        entry->setObjectName(QStringLiteral("dialogChoice"));
        entry->setCursor(Qt::PointingHandCursor);
        entry->setText(choice.title + QLatin1Char('\n') + choice.detail);
        entry->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; color: %1; background: %2; border: 1px solid %3;"
                           " border-radius: 6px; padding: 10px 14px; } QPushButton:hover { background: %4; }")
                .arg(css(QColor::fromRgba(kCream)), css(QColor::fromRgba(quenmoor::kPanel)), css(gold(0.3)),
                     css(QColor::fromRgba(quenmoor::kPanelHover))));
        connect(entry, &QPushButton::clicked, dialog, [dialog, chosen, title = choice.title] {
            *chosen = title;
            dialog->accept();
        });
        column->addWidget(entry);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (int i = 0; i < spec.buttons.size(); ++i) {
        const QString text = spec.buttons.at(i);
        const bool primary = i == spec.buttons.size() - 1 && spec.buttons.size() > 1;
        QPushButton *button = primary ? actionButton(text, QStringLiteral("dialogPrimary"))
                                      : textButton(text, QStringLiteral("dialogButton"));
        connect(button, &QPushButton::clicked, dialog, [dialog, chosen, text] {
            *chosen = text;
            dialog->accept();
        });
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    connect(dialog, &QDialog::finished, this, [chosen, answer = std::move(answer)](int) { answer(*chosen); });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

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
    answer(folder);
}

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
    const QPointer<QWidget> holder(page);
    const auto closePage = [holder] {
        if (holder)
            if (RouteStack *stack = RouteStack::of(holder))
                stack->close(holder);
    };
    connect(back, &QToolButton::clicked, page, closePage);
    column->addWidget(setupWizardFactory()(closePage), 1);
    QPointer<SettingsScreen> self(this);
    routes->push(page, [self, closed = std::move(closed)](const QVariant &) {
        if (self && closed)
            closed();
    });
}

void SettingsScreen::showMessage(const QString &text, int milliseconds)
{
    page_messages::show(this, text, milliseconds);
}
