// The panels of the Sync & Storage page, each drawn from the page state as it stands.

#include "screens/common/photo_thumbnail_cache.h"
#include "screens/sync_storage/sync_storage_labels.h"
#include "screens/sync_storage/sync_storage_parts.h"
#include "screens/sync_storage/sync_storage_screen.h"
#include "services/sync_plan.h"
#include "theme/quenmoor_theme.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "theme/quenmoor_icons.h"

using namespace sync_storage_parts;

namespace {

const QString kBullet = QStringLiteral(" \u2022 ");

// The button comes back without a parent and without a click handler: the layout it is added to
// gives it its parent, and the caller connects it to the removal it stands for.
QToolButton *deleteButton(const QString &tooltip, const QString &objectName)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setIcon(quenmoorIcons::icon(QStringLiteral("close"), rose(), 20));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    return button;
}

// Compares the key exactly, as providerLabel does. Both "onedrive" and "icloud" use the cloud
// icon, and any key not listed here, the empty one included, gets the box icon.
QString providerIcon(const QString &key)
{
    if (key == QLatin1String("local_folder"))
        return QStringLiteral("folder");
    if (key == QLatin1String("onedrive"))
        return QStringLiteral("cloud");
    if (key == QLatin1String("google_drive"))
        return QStringLiteral("drive");
    if (key == QLatin1String("icloud"))
        return QStringLiteral("cloud");
    return QStringLiteral("inventory_box");
}

// The count cards: rows of three at 650 pixels and wider, else one below the other.
class StatusCards : public QWidget {
public:
    // Arranges the cards at once so that they sit in the grid, and belong to this widget, before
    // the first resize event brings a real width. The wide layout is only a starting guess, which
    // resizeEvent corrects.
    explicit StatusCards(QList<QWidget *> cards) : m_cards(std::move(cards))
    {
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setSpacing(8);
        arrange(true);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        arrange(width() >= 650);
    }

private:
    // Places the cards for one of the two layouts. Five cards in the wide one fill cells 0 to 2 of
    // the first row and 0 to 1 of the second; in the narrow one they take rows 0 to 4 of the first
    // column.
    void arrange(bool wide)
    {
        // Resize events come in numbers while a window is dragged, and moving cards can itself
        // cause another, so the grid is touched only when the 650 pixel limit is crossed.
        // m_arranged lets the constructor's first call through, because m_wide already starts as
        // true.
        if (m_arranged && wide == m_wide)
            return;
        m_arranged = true;
        m_wide = wide;
        // removeWidget takes a card out of the grid without deleting it; it stays a child of this
        // widget. All cards leave before any is placed again, so no cell of the old layout remains
        // in use.
        for (QWidget *card : m_cards)
            m_grid->removeWidget(card);
        for (int i = 0; i < m_cards.size(); ++i)
            m_grid->addWidget(m_cards[i], wide ? i / 3 : i, wide ? i % 3 : 0);
        // A grid keeps the stretch of a column even when the column is empty. Columns 1 and 2
        // therefore go back to 0 in the narrow layout, or they would still claim two thirds of the
        // width beside the single column of cards.
        for (int c = 0; c < 3; ++c)
            m_grid->setColumnStretch(c, wide ? 1 : (c == 0 ? 1 : 0));
    }

    // Keeps the order of the cards for each new arrangement. The widgets themselves belong to this
    // widget as their Qt parent, so the list deletes nothing.
    QList<QWidget *> m_cards;
    QGridLayout *m_grid;
    bool m_wide = true;
    bool m_arranged = false;
};

// Builds one count card and returns it without a parent, ready for StatusCards to take over. The
// figure is fixed when the card is built; a new count needs a new card.
QWidget *statusCard(const QString &iconName, const QString &label, qint64 count, const QString &objectName)
{
    QFrame *frame = nullptr;
    QHBoxLayout *row = box(&frame, objectName);
    row->addWidget(icon(iconName, 22, gold()));
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(text(label, 12, 600, dim(), false));
    QLabel *figure = text(QString::number(count), 24, 800, cream(), false);
    // The figure has the same object name in every card, so one particular count is found through
    // the name of its card, such as "devicesCard", and then this label inside it.
    figure->setObjectName(QStringLiteral("statusCount"));
    column->addWidget(figure);
    row->addLayout(column, 1);
    return frame;
}

} // namespace

QWidget *SyncStorageScreen::buildFilesIntroPanel()
{
    QFrame *frame = nullptr;
    QVBoxLayout *column = panel(&frame, QStringLiteral("filesIntroPanel"));
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(icon(QStringLiteral("shield"), 28, gold()), 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(6);
    QLabel *heading = text(QStringLiteral("YOUR FILES STAY WHERE THEY ARE"), 14, 900, cream());
    // A label's font cannot be changed in place, so the spacing is set on a copy that is then
    // handed back. With AbsoluteSpacing the 1.6 is extra pixels between letters, not a percentage.
    QFont font = heading->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    heading->setFont(font);
    lines->addWidget(heading);
    lines->addWidget(text(QStringLiteral("Keldmark Veyra catalogs your existing files without moving the originals. "
                                         "You choose where they live."),
                          13, 400, cream()));
    lines->addWidget(text(QStringLiteral("Your collection is yours. Not ours."), 13, 700, gold()));
    row->addLayout(lines, 1);
    column->addLayout(row);
    return frame;
}

// Draws one row per file location, or a single box saying there are none, followed by the add
// button in both cases. Names, paths and availability are read while the panel is built; nothing
// in it refreshes them later, so a change shows once the panel is built again.
QWidget *SyncStorageScreen::buildSimpleSourcesPanel()
{
    QFrame *frame = nullptr;
    QVBoxLayout *column = panel(&frame, QStringLiteral("fileLocationsPanel"));
    column->addWidget(
        sectionTitle(QStringLiteral("folder"), QStringLiteral("YOUR FILES"),
                     QStringLiteral("These are the folders Keldmark Veyra catalogs. Changes to these "
                                    "folders are watched automatically while Keldmark Veyra is running.")));
    const SqlRows locations = m_state->fileLocations();
    if (locations.isEmpty()) {
        QFrame *empty = nullptr;
        QHBoxLayout *row = box(&empty, QStringLiteral("noFileLocations"));
        row->addWidget(text(QStringLiteral("No file locations have been added yet."), 13, 400, dim()));
        column->addWidget(empty);
    }
    // Numbers the rows from 0 in drawing order, giving the object names "fileLocationRow_0",
    // "fileLocationRow_1" and so on. The number is a position and not an id: it moves when an
    // earlier location is removed.
    int index = 0;
    for (const SqlRow &source : locations) {
        // The key, name and root are trimmed once here, so that a value of blanks counts as empty
        // in the fallbacks below and the same root is both shown and checked on disk.
        const QString key = source.text(u"provider_type").trimmed();
        const QString name = source.text(u"display_name").trimmed();
        const QString root = source.text(u"root_path").trimmed();
        QFrame *rowFrame = nullptr;
        QHBoxLayout *row = box(&rowFrame, QStringLiteral("fileLocationRow_%1").arg(index++));
        row->addWidget(icon(providerIcon(key), 22, gold()));
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        QLabel *title = text(name.isEmpty() ? sync_storage::providerLabel(key) : name, 14, 700, cream(), false);
        title->setObjectName(QStringLiteral("fileLocationName"));
        lines->addWidget(title);
        // The root follows the type, as in "Cloud storage • D:\OneDrive"; without a root the type
        // stands alone, with no bullet left hanging.
        QString typeLine = sync_storage::simpleSourceTypeLabel(key, root);
        if (!root.isEmpty())
            typeLine += kBullet + root;
        QLabel *type = text(typeLine, 12, 400, dim(), false);
        type->setObjectName(QStringLiteral("fileLocationType"));
        // A long path would otherwise set the minimum width of the whole panel. The Ignored policy
        // drops the label's size hint, so it takes the room that is left and may shrink to 40
        // pixels.
        type->setMinimumWidth(40);
        type->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The text is measured with the label's own font, which is why the label is made first and
        // its text replaced. The cut is made once, at 520 pixels, and does not follow later
        // resizing; the tooltip keeps the full line.
        type->setText(type->fontMetrics().elidedText(typeLine, Qt::ElideRight, 520));
        type->setToolTip(typeLine);
        lines->addWidget(type);
        row->addLayout(lines, 1);
        // Looks at the disk once for each row on every build, so a drive that answers slowly holds
        // up the drawing of the page. The one result picks the icon, the colour and the badge
        // text, which keeps the three in agreement.
        const bool available = sync_storage::isSourceAvailable(key, root);
        row->addWidget(icon(available ? QStringLiteral("check_circle") : QStringLiteral("error_circle"), 16,
                            available ? gold() : rose()));
        QLabel *badgeText = text(available ? QStringLiteral("WATCHING FOR CHANGES")
                                           : QStringLiteral("SOURCE UNAVAILABLE"),
                                 11, 800, available ? gold() : rose(), false);
        badgeText->setObjectName(QStringLiteral("availabilityBadge"));
        row->addWidget(badgeText);
        QToolButton *remove = deleteButton(QStringLiteral("Remove this file location"),
                                           QStringLiteral("removeFileLocationButton"));
        // The row is captured by value: the click comes long after this method has returned, when
        // the loop's reference and the local list are gone. Naming the screen as receiver ends the
        // connection when the screen is destroyed.
        connect(remove, &QToolButton::clicked, this, [this, source] { m_state->removeConnectedSource(source); });
        row->addWidget(remove);
        column->addWidget(rowFrame);
    }
    auto *buttons = new QHBoxLayout;
    QPushButton *add = filledButton(QStringLiteral("add_box"), QStringLiteral("ADD FILE LOCATION"),
                                    QStringLiteral("addFileLocationButton"));
    connect(add, &QPushButton::clicked, this, [this] { m_state->addFileLocation(); });
    buttons->addWidget(add);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addWidget(text(QStringLiteral("OneDrive, iCloud, Google Drive, local folders, external drives, and other "
                                          "folders available on this computer can be added here. Google Photos cloud "
                                          "selection is planned for a future beta."),
                           11, 400, dim()));
    return frame;
}

// Offers the catalog backup. The button's text and state reflect backingUp() and loading() at the
// moment of building, so the panel has to be built again when a backup starts or ends for the
// button to follow.
QWidget *SyncStorageScreen::buildBackupPanel()
{
    QFrame *frame = nullptr;
    QVBoxLayout *column = panel(&frame, QStringLiteral("backupPanel"));
    column->addWidget(sectionTitle(
        QStringLiteral("history"), QStringLiteral("PROTECT YOUR KELDMARK VEYRA CATALOG"),
        QStringLiteral("Create a safety copy of the information Keldmark Veyra stores about your collection.")));
    QFrame *inner = nullptr;
    QHBoxLayout *row = box(&inner, QStringLiteral("backupBox"));
    row->addWidget(icon(QStringLiteral("shield"), 26, gold()), 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addWidget(text(QStringLiteral("Back up your catalog database"), 14, 700, cream()));
    lines->addWidget(text(QStringLiteral("This saves a copy of the Keldmark Veyra database \u2014 the catalog "
                                         "information used for your photos, people, collections, organization, "
                                         "metadata, and app records. It does not copy or duplicate your original "
                                         "photos, videos, documents, or other source files."),
                          12, 400, cream()));
    lines->addWidget(text(QStringLiteral("Useful before large imports, duplicate cleanup, bulk edits, or other major "
                                         "changes."),
                          11, 400, dim()));
    row->addLayout(lines, 1);
    const bool busy = m_state->backingUp();
    // While the work runs, the icon name is left empty and the text changes. The object name stays
    // the same in both states, so the button can be found by it at any time.
    QPushButton *backup = filledButton(busy ? QString() : QStringLiteral("history"),
                                       busy ? QStringLiteral("BACKING UP...") : QStringLiteral("BACK UP NOW"),
                                       QStringLiteral("backUpNowButton"));
    // Disabled during loading as well as during a backup, so no backup can be started from here
    // while the page is still loading its rows or while another backup is running.
    backup->setEnabled(!m_state->loading() && !busy);
    connect(backup, &QPushButton::clicked, this, [this] { m_state->backupNow(); });
    // What goes into the row is the widget returned by busyButton, not the button itself. The
    // click handler and the enabled state are already set on the button by then.
    row->addWidget(busyButton(backup, busy), 0, Qt::AlignVCenter);
    column->addWidget(inner);
    return frame;
}

// Shows the export button only when there is a sync folder to export to; without one, just the
// heading and the hint about the Advanced section remain. The export always goes to the first sync
// folder, while buildSyncFolderPanel offers one button per folder.
QWidget *SyncStorageScreen::buildOtherDevicesPanel()
{
    QFrame *frame = nullptr;
    QVBoxLayout *column = panel(&frame, QStringLiteral("otherDevicesPanel"));
    column->addWidget(
        sectionTitle(QStringLiteral("usb"), QStringLiteral("OTHER DEVICES"),
                     QStringLiteral("Mobile transfer and multi-device synchronization are being tested.")));
    if (const std::optional<SqlRow> folder = m_state->firstSyncFolder()) {
        const bool busy = m_state->exportingMobileCaptures();
        QPushButton *exportButton = outlinedButton(busy ? QString() : QStringLiteral("usb"),
                                                   busy ? QStringLiteral("EXPORTING...")
                                                        : QStringLiteral("EXPORT MOBILE CAPTURES"),
                                                   QStringLiteral("otherDevicesExportButton"));
        exportButton->setEnabled(!busy);
        // The optional lives only as long as the if block, so the handler takes its own copy of
        // the row in it.
        connect(exportButton, &QPushButton::clicked, this,
                [this, row = *folder] { m_state->exportPendingMobileCaptures(row); });
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(exportButton);
        buttons->addStretch(1);
        column->addLayout(buttons);
    }
    column->addWidget(text(QStringLiteral("Setup and diagnostic controls for sync folders, pairing, and the local "
                                          "receiver are available under Advanced."),
                           11, 400, dim()));
    return frame;
}

// The whole bar is one flat button with its own layout inside, so that a click on the icon, either
// text or the arrow toggles the section. The arrow shows the state at building time: "expand_less"
// while the section is open, "expand_more" while it is closed.
QWidget *SyncStorageScreen::buildAdvancedToggle()
{
    QFrame *frame = nullptr;
    QVBoxLayout *column = panel(&frame, QStringLiteral("advancedToggle"));
    auto *tap = new QPushButton;
    tap->setObjectName(QStringLiteral("advancedToggleButton"));
    tap->setCursor(Qt::PointingHandCursor);
    tap->setFlat(true);
    tap->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; text-align: left; }"));
    auto *row = new QHBoxLayout(tap);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(icon(QStringLiteral("tune"), 21, gold()));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    QLabel *title = text(QStringLiteral("ADVANCED"), 14, 900, cream(), false);
    QFont font = title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    title->setFont(font);
    lines->addWidget(title);
    lines->addWidget(
        text(QStringLiteral("Sync folders, device setup, provider mapping, and diagnostics."), 12, 400, dim(), false));
    row->addLayout(lines, 1);
    row->addWidget(
        icon(m_state->showAdvanced() ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 22, gold()));
    // Labels lying on the button would receive the mouse in its place, so they are made to let it
    // through. This has to come after the layout is filled, since the labels become children of
    // the button only when they, or the column holding them, are added to its layout.
    for (QLabel *label : tap->findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button works out its size hint from its own text and icon, not from a layout placed
    // inside it. This one has neither, so without a minimum height the two lines of text would be
    // squeezed.
    tap->setMinimumHeight(44);
    connect(tap, &QPushButton::clicked, this, [this] { m_state->toggleAdvanced(); });
    column->addWidget(tap);
    return frame;
}

// Draws one row per sync folder, each with its own export and remove buttons, and then the button
// for choosing a folder. With no folder the loop adds nothing and only the heading and that button
// are left.
QWidget *SyncStorageScreen::buildSyncFolderPanel()
{
    QFrame *frame = nullptr;
    QVBoxLayout *column = panel(&frame, QStringLiteral("syncFolderPanel"));
    column->addWidget(sectionTitle(QStringLiteral("folder"), QStringLiteral("SYNC FOLDER"),
                                   QStringLiteral("Choose the folder Keldmark Veyra will use for local sync data. "
                                                  "Selecting or removing a folder here never moves or deletes your "
                                                  "originals.")));
    for (const SqlRow &source : m_state->syncFolderRows()) {
        const QString root = source.text(u"root_path").trimmed();
        QFrame *rowFrame = nullptr;
        QHBoxLayout *row = box(&rowFrame, QStringLiteral("syncFolderRow"));
        row->addWidget(icon(QStringLiteral("folder"), 22, gold()));
        QLabel *path = text(root.isEmpty() ? QStringLiteral("Sync folder") : root, 13, 600, cream());
        path->setObjectName(QStringLiteral("syncFolderPath"));
        // Caps the label at two lines of its own font plus 2 pixels of slack, so a very long path
        // cannot stretch the row any further; what does not fit is cut off.
        path->setMaximumHeight(path->fontMetrics().lineSpacing() * 2 + 2);
        row->addWidget(path, 1);
        row->addWidget(badge(QStringLiteral("CONNECTED"), gold()));
        // There is one export flag for the page and not one per folder, so during an export the
        // buttons in all rows change to "EXPORTING..." together.
        const bool busy = m_state->exportingMobileCaptures();
        QPushButton *exportButton = outlinedButton(QString(),
                                                   busy ? QStringLiteral("EXPORTING...")
                                                        : QStringLiteral("EXPORT MOBILE CAPTURES"),
                                                   QStringLiteral("syncFolderExportButton"));
        // Each handler holds a copy of its own row, so the export goes to the folder of the row
        // that was clicked, even though the loop has long moved on.
        connect(exportButton, &QPushButton::clicked, this,
                [this, source] { m_state->exportPendingMobileCaptures(source); });
        row->addWidget(busyButton(exportButton, busy));
        QToolButton *remove = deleteButton(QStringLiteral("Remove sync folder"),
                                           QStringLiteral("removeSyncFolderButton"));
        connect(remove, &QToolButton::clicked, this, [this, source] { m_state->removeSyncFolder(source); });
        row->addWidget(remove);
        column->addWidget(rowFrame);
    }
    // Set while a folder choice is in progress, and used for the icon, the text and busyButton
    // alike, so that the three agree.
    const bool choosing = m_state->choosingSyncFolder();
    QPushButton *choose = filledButton(choosing ? QString() : QStringLiteral("add_box"),
                                       choosing ? QStringLiteral("CHOOSING...") : QStringLiteral("CHOOSE SYNC FOLDER"),
                                       QStringLiteral("chooseSyncFolderButton"));
    connect(choose, &QPushButton::clicked, this, [this] { m_state->chooseSyncFolder(); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(busyButton(choose, choosing));
    buttons->addStretch(1);
    column->addLayout(buttons);
    return frame;
}

// Shows the receiver in one of three states: starting, running or stopped. The box with port and
// token depends only on receiverStatus(), while the button looks at startingReceiver() first, so a
// start in progress decides the button even if a status is already present.
QWidget *SyncStorageScreen::buildLocalReceiverPanel()
{
    QFrame *frame = nullptr;
    QVBoxLayout *column = panel(&frame, QStringLiteral("localReceiverPanel"));
    column->addWidget(sectionTitle(QStringLiteral("hub"), QStringLiteral("MOBILE LOCAL SYNC"),
                                   QStringLiteral("A secured local receiver for transfers from the Keldmark Veyra "
                                                  "mobile companion on your local network. A pairing token is "
                                                  "required.")));
    if (const auto &status = m_state->receiverStatus()) {
        QFrame *running = nullptr;
        // The box lays its content out from left to right, so the running state gets a column of
        // its own inside it to stack the heading, the details and the hint.
        auto *runningColumn = new QVBoxLayout;
        QHBoxLayout *row = box(&running, QStringLiteral("receiverRunningBox"));
        row->addLayout(runningColumn, 1);
        runningColumn->setSpacing(6);
        runningColumn->addWidget(text(QStringLiteral("RECEIVER RUNNING"), 11, 800, gold(), false));
        // The first arg fills %1 with the port and the second fills %2 with the token. Both are
        // shown in full because they have to be entered on the mobile device.
        QLabel *details = text(
            QStringLiteral("Port: %1\nPairing token: %2").arg(status->port).arg(status->pairingToken), 14, 600,
            cream());
        details->setObjectName(QStringLiteral("receiverDetails"));
        // Lets the port and token be marked with the mouse and copied, which a label does not
        // allow by default.
        details->setTextInteractionFlags(Qt::TextSelectableByMouse);
        runningColumn->addWidget(details);
        // Inside the Android emulator the loopback address means the emulator itself, and a
        // special alias leads to the computer that hosts it. Only the port varies, so it is the
        // one part filled in.
        QLabel *hint = text(
            QStringLiteral("For the Android emulator, Windows is reachable at 10.0.2.2:%1.").arg(status->port), 12, 400,
            dim());
        hint->setObjectName(QStringLiteral("emulatorHint"));
        runningColumn->addWidget(hint);
        column->addWidget(running);
    }
    // Each branch below sets this, so it is never null when added to the layout. The three buttons
    // share the object name "receiverButton", since only one of them exists in a given panel.
    QWidget *buttonWidget = nullptr;
    if (m_state->startingReceiver()) {
        QPushButton *starting = filledButton(QString(), QStringLiteral("STARTING..."),
                                             QStringLiteral("receiverButton"));
        // Gets no click handler, so pressing it during the start cannot ask for a second one.
        buttonWidget = busyButton(starting, true);
    } else if (m_state->receiverStatus()) {
        QPushButton *stop = filledButton(QStringLiteral("stop"), QStringLiteral("STOP RECEIVER"),
                                         QStringLiteral("receiverButton"));
        connect(stop, &QPushButton::clicked, this, [this] { m_state->stopLocalReceiver(); });
        buttonWidget = stop;
    } else {
        QPushButton *start = filledButton(QStringLiteral("play"), QStringLiteral("START LOCAL RECEIVER"),
                                          QStringLiteral("receiverButton"));
        connect(start, &QPushButton::clicked, this, [this] { m_state->startLocalReceiver(); });
        buttonWidget = start;
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(buttonWidget);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addWidget(text(QStringLiteral("The receiver accepts only authenticated Keldmark Veyra requests. This first "
                                          "test only starts the secured listener; it does not send or import a capture "
                                          "yet."),
                           11, 400, dim()));
    return frame;
}

QWidget *SyncStorageScreen::buildDevicePanel()
{
    QFrame *frame = nullptr;
    QVBoxLayout *column = panel(&frame, QStringLiteral("devicePanel"));
    column->addWidget(sectionTitle(
        QStringLiteral("computer"), QStringLiteral("THIS DEVICE"),
        QStringLiteral("Keldmark Veyra now has a stable local device identity for future multi-device sync.")));
    // An empty row stands in when no device was loaded, so the label helpers can be called without
    // a test. deviceName then falls back to "This Computer", and the badge beside it is drawn
    // either way.
    const SqlRow device = m_state->device().value_or(SqlRow());
    QFrame *inner = nullptr;
    QHBoxLayout *row = box(&inner, QStringLiteral("deviceBox"));
    row->addWidget(icon(QStringLiteral("computer"), 24, gold()));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    QLabel *name = text(sync_storage::deviceName(device), 14, 700, cream(), false);
    name->setObjectName(QStringLiteral("deviceName"));
    lines->addWidget(name);
    const QString detail = sync_storage::deviceDetail(device);
    QLabel *detailLabel = text(detail, 11, 400, dim());
    detailLabel->setObjectName(QStringLiteral("deviceDetail"));
    // Keeps platform and device id to two lines of the label's font, with 2 pixels to spare, so a
    // long id cannot make the box grow.
    detailLabel->setMaximumHeight(detailLabel->fontMetrics().lineSpacing() * 2 + 2);
    lines->addWidget(detailLabel);
    row->addLayout(lines, 1);
    row->addWidget(badge(QStringLiteral("CURRENT"), gold()));
    column->addWidget(inner);
    return frame;
}

// Has two forms: with a session it shows the account, its drive and the matching controls; without
// one it shows what sign-in needs and the connect button. The message line and the closing note
// stand outside both forms and so can appear with either.
QWidget *SyncStorageScreen::buildMicrosoftAuthorizationPanel()
{
    QFrame *frame = nullptr;
    QVBoxLayout *column = panel(&frame, QStringLiteral("microsoftAccountPanel"));
    column->addWidget(sectionTitle(QStringLiteral("link"), QStringLiteral("MICROSOFT ACCOUNT"),
                                   QStringLiteral("Read-only authorization for OneDrive identification and remote-item "
                                                  "matching. No upload, rename, move, delete, or metadata write "
                                                  "permission is requested.")));
    const bool configured = m_state->microsoftConfigured();
    if (const auto &account = m_state->microsoftAccount()) {
        QFrame *inner = nullptr;
        QHBoxLayout *row = box(&inner, QStringLiteral("microsoftAccountBox"));
        row->addWidget(icon(QStringLiteral("shield"), 24, gold()), 0, Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(3);
        // The heading of the box needs some text, so an account without a display name gets a
        // general one. The email and drive id lines are simply left out when their values are
        // empty.
        QLabel *name = text(account->displayName.isEmpty() ? QStringLiteral("Microsoft account connected")
                                                           : account->displayName,
                            14, 700, cream());
        name->setObjectName(QStringLiteral("microsoftDisplayName"));
        lines->addWidget(name);
        if (!account->email.isEmpty())
            lines->addWidget(text(account->email, 12, 400, cream()));
        QLabel *drive = text(sync_storage::oneDriveLine(*account), 12, 400, cream());
        drive->setObjectName(QStringLiteral("microsoftDriveLine"));
        lines->addWidget(drive);
        // Tells only that a drive id is known; the id itself is not shown.
        if (!account->driveId.isEmpty())
            lines->addWidget(text(QStringLiteral("Remote drive ID resolved"), 12, 400, dim()));
        const bool matching = m_state->matchingOneDrive();
        QPushButton *match = filledButton(matching ? QString() : QStringLiteral("link"),
                                          matching ? QStringLiteral("MATCHING...")
                                                   : QStringLiteral("MATCH PENDING ONEDRIVE ITEMS"),
                                          QStringLiteral("matchOneDriveButton"));
        connect(match, &QPushButton::clicked, this, [this] { m_state->matchPendingOneDriveItems(); });
        auto *matchRow = new QHBoxLayout;
        matchRow->addWidget(busyButton(match, matching));
        matchRow->addWidget(
            text(QStringLiteral("Read-only diagnostic \u2022 first pending photo only"), 11, 400, dim(), false));
        matchRow->addStretch(1);
        lines->addLayout(matchRow);
        // The result line appears once a matching run has left a result, and sits below the match
        // button so that a repeated run replaces it in the same place. A message in the result
        // gets a second line, in the warning colour.
        if (const auto &result = m_state->remoteMatch()) {
            QLabel *resultLine = text(sync_storage::remoteMatchLine(*result), 12, 400, cream());
            resultLine->setObjectName(QStringLiteral("remoteMatchLine"));
            lines->addWidget(resultLine);
            if (!result->message.isEmpty())
                lines->addWidget(text(result->message, 12, 400, rose()));
        }
        row->addLayout(lines, 1);
        QPushButton *disconnect = outlinedButton(QString(), QStringLiteral("DISCONNECT"),
                                                 QStringLiteral("disconnectMicrosoftButton"));
        connect(disconnect, &QPushButton::clicked, this, [this] { m_state->disconnectMicrosoftSession(); });
        row->addWidget(disconnect, 0, Qt::AlignTop);
        column->addWidget(inner);
    } else {
        // Whether the app registration is configured changes this sentence and adds the name of
        // the missing setting at the end. The connect button is drawn in both cases.
        column->addWidget(text(configured ? QStringLiteral("Keldmark Veyra is ready to request read-only Microsoft "
                                                           "authorization.")
                                          : QStringLiteral("Microsoft app registration is required before sign-in "
                                                           "can begin."),
                               13, 400, cream()));
        const bool connecting = m_state->connectingMicrosoft();
        // While connecting() style state is on, the text says that the page waits for Microsoft,
        // because the sign-in is finished outside this panel.
        QPushButton *connectButton = filledButton(connecting ? QString() : QStringLiteral("link"),
                                                  connecting ? QStringLiteral("WAITING FOR MICROSOFT...")
                                                             : QStringLiteral("CONNECT MICROSOFT ACCOUNT"),
                                                  QStringLiteral("connectMicrosoftButton"));
        connect(connectButton, &QPushButton::clicked, this, [this] { m_state->connectMicrosoftAccount(); });
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(busyButton(connectButton, connecting));
        buttons->addStretch(1);
        column->addLayout(buttons);
        if (!configured)
            column->addWidget(text(QStringLiteral("Configuration key: KELDMARK_VEYRA_MS_CLIENT_ID"), 11, 400, dim()));
    }
    // Kept out of the branches above, so that a message left by a sign-in or a disconnect is seen
    // whether or not an account is connected now.
    if (const auto &message = m_state->microsoftMessage()) {
        QLabel *line = text(*message, 12, 500, rose());
        line->setObjectName(QStringLiteral("microsoftMessage"));
        column->addWidget(line);
    }
    column->addWidget(text(QStringLiteral("This first authorization is session-only. Tokens are not persisted to disk "
                                          "yet."),
                           11, 400, dim()));
    return frame;
}

// Returns null until a mapping result exists, so the caller has to test the pointer before adding
// it to a layout. A result that found no OneDrive still gets a panel, which says so.
QWidget *SyncStorageScreen::buildOneDriveMappingPanel()
{
    const auto &mapping = m_state->oneDriveMapping();
    if (!mapping)
        return nullptr;
    QFrame *frame = nullptr;
    QVBoxLayout *column = panel(&frame, QStringLiteral("oneDriveMappingPanel"));
    column->addWidget(sectionTitle(QStringLiteral("cloud"), QStringLiteral("ONEDRIVE MAPPING"),
                                   QStringLiteral("Keldmark Veyra can identify which indexed folders belong to the "
                                                  "OneDrive tree on this computer. This does not authorize cloud "
                                                  "writes.")));
    QFrame *inner = nullptr;
    QHBoxLayout *row = box(&inner, QStringLiteral("oneDriveMappingBox"));
    // One flag picks the icon, the heading and the badge, and oneDriveMappingLine tests the same
    // field, so all four tell the same story.
    const bool detected = mapping->oneDriveDetected;
    row->addWidget(icon(detected ? QStringLiteral("check_circle") : QStringLiteral("help_circle"), 22, gold()), 0,
                   Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(3);
    lines->addWidget(text(detected ? QStringLiteral("OneDrive detected on this computer")
                                   : QStringLiteral("OneDrive folder not detected"),
                          14, 700, cream()));
    lines->addWidget(text(sync_storage::oneDriveMappingLine(*mapping), 12, 400, cream()));
    for (const QString &root : mapping->oneDriveRoots) {
        QLabel *line = text(root, 12, 400, dim(), false);
        // The label is made with the full path first so that its font can measure it; the text is
        // then cut with an ellipsis at 520 pixels.
        line->setText(line->fontMetrics().elidedText(root, Qt::ElideRight, 520));
        lines->addWidget(line);
    }
    row->addLayout(lines, 1);
    row->addWidget(badge(detected ? QStringLiteral("LOCAL MAP READY") : QStringLiteral("NOT DETECTED"), gold()), 0,
                   Qt::AlignTop);
    column->addWidget(inner);
    column->addWidget(text(QStringLiteral("Safety: mapping is read-only. No file is uploaded, moved, renamed, deleted, "
                                          "or marked synced."),
                           11, 400, dim()));
    return frame;
}

// Shows the five totals of the loaded summary, each looked up by its text key. The keys have to
// match those the summary was filled with, as a misspelled one is not noticed by the compiler.
QWidget *SyncStorageScreen::buildFoundationPanel()
{
    QFrame *frame = nullptr;
    QVBoxLayout *column = panel(&frame, QStringLiteral("foundationPanel"));
    column->addWidget(sectionTitle(QStringLiteral("grid"), QStringLiteral("SYNC FOUNDATION"),
                                   QStringLiteral("The local database now tracks sources, records, changes, devices, "
                                                  "and conflicts independently of any one cloud provider.")));
    const auto &summary = m_state->summary();
    // The cards are created without a parent and become children of StatusCards in its
    // constructor. In the wide layout the five of them fill one row of three and one of two.
    column->addWidget(new StatusCards({
        statusCard(QStringLiteral("computer"), QStringLiteral("Devices"), summary.value(QStringLiteral("devices")),
                   QStringLiteral("devicesCard")),
        statusCard(QStringLiteral("folder"), QStringLiteral("Sources"),
                   summary.value(QStringLiteral("connected_sources")), QStringLiteral("sourcesCard")),
        statusCard(QStringLiteral("checklist"), QStringLiteral("Sync Records"),
                   summary.value(QStringLiteral("sync_records")), QStringLiteral("syncRecordsCard")),
        statusCard(QStringLiteral("history"), QStringLiteral("Pending Changes"),
                   summary.value(QStringLiteral("pending_changes")), QStringLiteral("pendingChangesCard")),
        statusCard(QStringLiteral("error_circle"), QStringLiteral("Open Conflicts"),
                   summary.value(QStringLiteral("open_conflicts")), QStringLiteral("openConflictsCard")),
    }));
    return frame;
}

// Tells apart two cases that look alike: with no plan computed it returns null and there is no
// panel, while a plan without items gives a panel saying that nothing is pending. Otherwise come
// the totals, up to 12 rows and a line for the rest.
QWidget *SyncStorageScreen::buildSyncPlanPanel()
{
    const auto &plan = m_state->syncPlan();
    if (!plan)
        return nullptr;
    QFrame *frame = nullptr;
    QVBoxLayout *column = panel(&frame, QStringLiteral("syncPlanPanel"));
    const bool any = !plan->items.isEmpty();
    column->addWidget(
        sectionTitle(QStringLiteral("explore"), QStringLiteral("SYNC PLAN"),
                     any ? QStringLiteral("Preview only. Keldmark Veyra has classified what would need to "
                                          "happen next; nothing is sent from this plan.")
                         : QStringLiteral("No outbound work is currently planned.")));
    if (!any) {
        column->addWidget(text(QStringLiteral("There are no pending changes to plan."), 13, 400, dim()));
        return frame;
    }
    const SyncPlanSummary &s = plan->summary;
    // The figures are taken from the plan's own summary and not counted from the rows below, which
    // stop at kPlanRows. For a plan of 40 items the first card can thus show 40 above 12 rows.
    column->addWidget(new StatusCards({
        statusCard(QStringLiteral("checklist"), QStringLiteral("Planned"), s.total, QStringLiteral("plannedCard")),
        statusCard(QStringLiteral("check_circle"), QStringLiteral("Provider Ready"), s.readyCount,
                   QStringLiteral("readyCard")),
        statusCard(QStringLiteral("cloud"), QStringLiteral("Needs Connection"), s.needsConnectionCount,
                   QStringLiteral("needsConnectionCard")),
        statusCard(QStringLiteral("link"), QStringLiteral("Needs Mapping"), s.needsMappingCount,
                   QStringLiteral("needsMappingCard")),
        statusCard(QStringLiteral("shield"), QStringLiteral("Safety Blocked"), s.blockedCount,
                   QStringLiteral("blockedCard")),
    }));
    // The template argument is given because both sides must have one type, and the list's size is
    // wider than int. With 5 items the loop runs 5 times, with 40 it stops after 12.
    for (int i = 0; i < std::min<int>(int(plan->items.size()), sync_storage::kPlanRows); ++i) {
        const SyncPlanItem &item = plan->items.at(i);
        QString iconName;
        // Has no default case, so a compiler can warn when a new readiness value has no icon. The
        // icons match those of the count cards above, which lets a row be tied to its total at a
        // glance.
        switch (item.readiness) {
        case SyncPlanReadiness::readyForProvider:
            iconName = QStringLiteral("check_circle");
            break;
        case SyncPlanReadiness::needsSourceMapping:
            iconName = QStringLiteral("link");
            break;
        case SyncPlanReadiness::needsProviderConnection:
            iconName = QStringLiteral("cloud");
            break;
        case SyncPlanReadiness::blockedBySafety:
            iconName = QStringLiteral("shield");
            break;
        case SyncPlanReadiness::unsupported:
            iconName = QStringLiteral("help_circle");
            break;
        }
        QFrame *rowFrame = nullptr;
        QHBoxLayout *row = box(&rowFrame, QStringLiteral("planItemRow"));
        row->addWidget(icon(iconName, 20, gold()), 0, Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        lines->addWidget(text(sync_storage::entryName(item.entityType, item.localKey), 13, 700, cream(), false));
        // Gives, for example, "Update • Family • OneDrive": the action, the source's name and its
        // provider.
        lines->addWidget(
            text(sync_storage::actionLabel(item.action) + kBullet + sync_storage::syncPlanProviderLabel(item), 12, 400,
                 cream(), false));
        if (!item.changedFields.isEmpty())
            lines->addWidget(
                text(QStringLiteral("Fields: ") + item.changedFields.join(QStringLiteral(", ")), 12, 400, dim()));
        lines->addWidget(text(item.reason, 11, 400, dim()));
        row->addLayout(lines, 1);
        // The label is written in mixed case and raised here, so "Needs mapping" becomes the badge
        // "NEEDS MAPPING" without a second set of texts.
        row->addWidget(badge(sync_storage::readinessLabel(item.readiness).toUpper(), gold()), 0, Qt::AlignTop);
        column->addWidget(rowFrame);
    }
    // Takes the full number of items and not the number drawn. Of 15 items, 12 are drawn and the
    // line speaks of 3 more; up to 12 the text is empty and no label is made.
    const QString more = sync_storage::morePlannedLine(int(plan->items.size()));
    if (!more.isEmpty()) {
        QLabel *line = text(more, 12, 400, dim());
        line->setObjectName(QStringLiteral("morePlannedLine"));
        column->addWidget(line);
    }
    return frame;
}

// Returns a 58 pixel tile that always starts with a placeholder icon, so the row has its final
// size at once. A photo whose file exists is also entered in m_thumbnailLabels and its thumbnail
// requested; other entries, and photos missing on disk, keep the placeholder.
QWidget *SyncStorageScreen::pendingThumbnail(const SqlRow &change)
{
    const QString type = change.text(u"entity_type");
    const QString key = change.text(u"local_key").trimmed();
    auto *tile = new QLabel;
    tile->setObjectName(QStringLiteral("pendingThumbnail"));
    tile->setFixedSize(58, 58);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 14); border-radius: 6px;"));
    const bool photo = type == QLatin1String("photo");
    tile->setPixmap(
        quenmoorIcons::icon(photo ? QStringLiteral("photo") : QStringLiteral("document"), dim(), 26).pixmap(26, 26));
    if (photo && !key.isEmpty() && QFileInfo::exists(key)) {
        // The tile is entered under its key before the thumbnail is requested, because
        // thumbnailReady is given only the key and no label.
        m_thumbnailLabels.insert(key, tile);
        // An image that is there already is delivered through the event loop, not by a direct
        // call, so it arrives after this method has returned its tile to the caller. The key is
        // captured by value for that reason, and the call is dropped if the screen is destroyed
        // first. A null image leaves the placeholder for now.
        if (!m_thumbnails->thumbnail(key).isNull())
            QMetaObject::invokeMethod(
                this, [this, key] { thumbnailReady(key); }, Qt::QueuedConnection);
    }
    return tile;
}

// Always returns a panel, unlike the conflict panel: with an empty queue it says that everything
// is caught up. The heading's subtitle and the body test the same list, so they cannot disagree.
QWidget *SyncStorageScreen::buildPendingChangesPanel()
{
    QFrame *frame = nullptr;
    QVBoxLayout *column = panel(&frame, QStringLiteral("pendingChangesPanel"));
    const SqlRows &pending = m_state->pendingChanges();
    column->addWidget(sectionTitle(QStringLiteral("history"), QStringLiteral("PENDING CHANGES"),
                                   pending.isEmpty() ? QStringLiteral("No local edits are waiting in the sync queue.")
                                                     : QStringLiteral("Local edits waiting to sync. Repeated edits to "
                                                                      "the same item are combined here.")));
    if (pending.isEmpty()) {
        column->addWidget(text(QStringLiteral("Everything currently tracked is caught up locally."), 13, 400, dim()));
        return frame;
    }
    // Draws at most the first 25 changes in the order they were loaded, which also limits how many
    // thumbnails one build can request.
    for (int i = 0; i < std::min<int>(int(pending.size()), sync_storage::kPendingRows); ++i) {
        const SqlRow &change = pending.at(i);
        QFrame *rowFrame = nullptr;
        QHBoxLayout *row = box(&rowFrame, QStringLiteral("pendingChangeRow"));
        row->addWidget(pendingThumbnail(change));
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        lines->addWidget(text(sync_storage::entryName(change.text(u"entity_type"), change.text(u"local_key")), 13, 700,
                              cream(), false));
        // The changed fields are read from the row's stored details. Two fields such as title and
        // year give "Changed: title, year"; when none are found the line falls back to "Local
        // change", so it is never blank.
        const QStringList fields = sync_plan::changedFields(change.value(u"details_json"));
        lines->addWidget(text(fields.isEmpty() ? QStringLiteral("Local change")
                                               : QStringLiteral("Changed: ") + fields.join(QStringLiteral(", ")),
                              12, 400, cream()));
        auto *waiting = new QHBoxLayout;
        waiting->addWidget(icon(QStringLiteral("history"), 14, dim()));
        waiting->addWidget(text(QStringLiteral("Waiting to sync"), 11, 400, dim(), false));
        waiting->addStretch(1);
        lines->addLayout(waiting);
        row->addLayout(lines, 1);
        column->addWidget(rowFrame);
    }
    return frame;
}

// Returns null when there are no open conflicts, so that the page shows no empty warning; the
// caller has to test for it. Up to 10 conflicts are listed, for reading only: the rows have no
// buttons.
QWidget *SyncStorageScreen::buildConflictPanel()
{
    const SqlRows &conflicts = m_state->openConflicts();
    if (conflicts.isEmpty())
        return nullptr;
    QFrame *frame = nullptr;
    QVBoxLayout *column = panel(&frame, QStringLiteral("conflictPanel"));
    column->addWidget(sectionTitle(
        QStringLiteral("error_circle"), QStringLiteral("OPEN CONFLICTS"),
        QStringLiteral("Conflicts are held for review instead of silently overwriting one copy with another.")));
    for (int i = 0; i < std::min<int>(int(conflicts.size()), sync_storage::kConflictRows); ++i) {
        const SqlRow &conflict = conflicts.at(i);
        auto *row = new QHBoxLayout;
        row->addWidget(icon(QStringLiteral("folder"), 18, gold()), 0, Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(1);
        const QString type = conflict.text(u"entity_type").trimmed();
        lines->addWidget(text(type.isEmpty() ? QStringLiteral("Record") : type, 13, 700, cream(), false));
        lines->addWidget(text(conflict.text(u"local_key"), 11, 400, dim(), false));
        row->addLayout(lines, 1);
        // These rows use a plain widget instead of the framed box of the other panels. Setting the
        // layout on it makes it the parent of the icon and labels, and gives the row an object
        // name to be found by.
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("conflictRow"));
        holder->setLayout(row);
        column->addWidget(holder);
    }
    return frame;
}
