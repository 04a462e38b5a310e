/*
 * Shows a page with a fixed header above a body that is thrown away and rebuilt whenever the state
 * reports a change. Control runs in a circle: buttons call the state, its changed signal leads to
 * refresh(), and buildBody() picks the loading ring, the error view or the panels from what the
 * state then says. Questions to the user go through callbacks: the dialogs opened here return at
 * once and answer when they close, while the folder picker answers before its call returns.
 * Thumbnails come separately, matched by path to labels of the current body.
 */
#include "screens/sync_storage/sync_storage_screen.h"

#include "core/errors.h"
#include "platform/file_selection.h"
#include "platform/plugin_registry.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/page_messages.h"
#include "screens/common/photo_thumbnail_cache.h"
#include "screens/sync_storage/sync_storage_labels.h"
#include "screens/sync_storage/sync_storage_parts.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace sync_storage_parts;

// The order matters. The header comes first because refresh() uses its button, and the body holder
// must exist before refresh() fills it. The signal is connected before load(), so that changes
// reported during loading reach the page, and the direct refresh() gives the page a body before
// that.
SyncStorageScreen::SyncStorageScreen(QWidget *parent)
    : QWidget(parent), m_state(new SyncStorageState(this, this)),
      m_thumbnails(new PhotoThumbnailCache(16ll * 1024 * 1024, this))
{
    setObjectName(QStringLiteral("SyncStorageScreen"));
    m_thumbnails->setDecodeWidth(sync_storage::kThumbnailDecodeWidth);
    connect(m_thumbnails, &PhotoThumbnailCache::thumbnailReady, this, &SyncStorageScreen::thumbnailReady);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildHeader());
    m_bodyHolder = new QVBoxLayout;
    m_bodyHolder->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_bodyHolder, 1);
    connect(m_state, &SyncStorageState::changed, this, &SyncStorageScreen::refresh);
    refresh();
    m_state->load();
}

// The base class destructor, which deletes the remaining child widgets, runs only after this body,
// so an explicit delete here is what puts the state ahead of them.
SyncStorageScreen::~SyncStorageScreen()
{
    // The state goes first, stopping the receiver, while the dialogs it reaches still exist.
    delete m_state;
}

// Called once from the constructor. The header stays in place across refreshes, which is why
// m_checkForChanges can be kept and merely enabled or disabled.
QWidget *SyncStorageScreen::buildHeader()
{
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("syncStorageHeader"));
    bar->setStyleSheet(QStringLiteral("QFrame#syncStorageHeader { background: transparent; border: none; "
                                      "border-bottom: 1px solid %1; }")
                           .arg(quenmoor::css(quenmoor::gold(0.3))));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(22, 16, 22, 14);
    row->setSpacing(12);
    row->addWidget(icon(QStringLiteral("folder"), 26, gold()));
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    QLabel *title = text(QStringLiteral("FILES & BACKUP"), 20, 900, cream(), false);
    title->setObjectName(QStringLiteral("pageTitle"));
    QFont font = title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    title->setFont(font);
    column->addWidget(title);
    column->addWidget(
        text(QStringLiteral("Choose where Keldmark Veyra finds your files and protect your catalog."), 13, 400, dim()));
    row->addLayout(column, 1);
    m_checkForChanges = outlinedButton(QStringLiteral("sync_arrows"), QStringLiteral("CHECK FOR CHANGES"),
                                       QStringLiteral("checkForChangesButton"));
    connect(m_checkForChanges, &QPushButton::clicked, this, [this] { m_state->load(); });
    row->addWidget(m_checkForChanges, 0, Qt::AlignVCenter);
    return bar;
}

// Replaces the body and keeps the scroll position. If the panels were scrolled to 300 and a
// loading view comes in between, 300 is saved on the way to that view; the next refresh() finds no
// scroll area, leaves the saved 300 alone, and applies it to the new panels.
void SyncStorageScreen::refresh()
{
    // Disabled while loading, so that a second load cannot be started from the header.
    m_checkForChanges->setEnabled(!m_state->loading());
    if (m_scroll)
        m_scrollValue = m_scroll->verticalScrollBar()->value();
    if (m_body) {
        // Out of the page at once; deleted later, as a press of one of its buttons may
        // have led here.
        m_body->hide();
        // Losing its parent also takes the old body out of the holder's layout, so the new one
        // does not have to share the space with it.
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    // Cleared before buildBody() and not after it, so that labels registered during the build are
    // kept.
    m_thumbnailLabels.clear();
    m_body = buildBody();
    m_bodyHolder->addWidget(m_body);
    m_body->show();
    if (m_scroll) {
        const int value = m_scrollValue;
        // Another refresh() may replace this scroll area before the queued call runs; the guarded
        // pointer is then null once the area is deleted, and the call does nothing. With the page
        // as context, the call is dropped if the page itself goes first.
        QPointer<QScrollArea> scroll = m_scroll;
        // The range is known once the new content is laid out.
        QMetaObject::invokeMethod(
            this,
            [scroll, value] {
                if (scroll)
                    scroll->verticalScrollBar()->setValue(value);
            },
            Qt::QueuedConnection);
    }
}

QWidget *SyncStorageScreen::buildBody()
{
    // Only the panel view sets this again. A null m_scroll tells refresh() that the loading or
    // error view is up and there is no position to save or restore.
    m_scroll = nullptr;
    // Checked before the error, so the ring is shown during a new attempt even if the state still
    // holds the last error.
    if (m_state->loading()) {
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("loadingView"));
        auto *column = new QVBoxLayout(holder);
        auto *ring = new CircularProgressIndicator;
        ring->setFixedSize(36, 36);
        column->addStretch(1);
        column->addWidget(ring, 0, Qt::AlignHCenter);
        column->addStretch(1);
        return holder;
    }
    if (m_state->loadError())
        return buildError();

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("syncStorageBody"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);
    column->addWidget(buildFilesIntroPanel());
    column->addWidget(buildSimpleSourcesPanel());
    column->addWidget(buildBackupPanel());
    column->addWidget(buildOtherDevicesPanel());
    column->addWidget(buildAdvancedToggle());
    // The advanced panels are not built at all while they are switched off, so nothing may count
    // on their widgets existing.
    if (m_state->showAdvanced()) {
        column->addWidget(buildSyncFolderPanel());
        column->addWidget(buildLocalReceiverPanel());
        column->addWidget(buildDevicePanel());
        column->addWidget(buildMicrosoftAuthorizationPanel());
        // This builder, like those for the plan and the conflicts, may return null when it has
        // nothing to show, and a null widget must not be added to the layout.
        if (QWidget *mapping = buildOneDriveMappingPanel())
            column->addWidget(mapping);
        column->addWidget(buildFoundationPanel());
        if (QWidget *plan = buildSyncPlanPanel())
            column->addWidget(plan);
        column->addWidget(buildPendingChangesPanel());
        if (QWidget *conflicts = buildConflictPanel())
            column->addWidget(conflicts);
    }
    // The scroll area stretches the content to at least the height of the view; this takes up the
    // spare height, so that a few panels stay at the top instead of spreading out.
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("syncStorageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    m_scroll = scroll;
    return scroll;
}

// buildBody() calls this only when a load error is set; the fallback to an empty string just
// leaves the first line standing alone.
QWidget *SyncStorageScreen::buildError()
{
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("loadErrorView"));
    auto *column = new QVBoxLayout(holder);
    column->addStretch(1);
    column->addWidget(icon(QStringLiteral("error_circle"), 40, rose()), 0, Qt::AlignHCenter);
    QLabel *line = text(QStringLiteral("Files & Backup could not load.\n") + m_state->loadError().value_or(QString()),
                        14, 500, cream());
    line->setObjectName(QStringLiteral("loadErrorText"));
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line);
    QPushButton *again = filledButton(QString(), QStringLiteral("Try Again"), QStringLiteral("tryAgainButton"));
    // The refresh that follows removes the very button being pressed, one of the cases for which
    // refresh() defers the deletion.
    connect(again, &QPushButton::clicked, this, [this] { m_state->load(); });
    column->addWidget(again, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return holder;
}

// ---------------------------------------------------------------- dialogs

namespace {

// Creates the dialog without showing it: the caller fills the returned column and then calls
// openFitted(). The dialog deletes itself once closed, so callers must neither delete it nor keep
// its pointer.
QDialog *newDialog(QWidget *parent, const QString &objectName, const QString &title, int width, QVBoxLayout **column)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Sets the minimum and maximum width alike; openFitted() reads the width back from the
    // minimum.
    dialog->setFixedWidth(width);
    auto *c = new QVBoxLayout(dialog);
    c->setContentsMargins(24, 20, 24, 16);
    c->setSpacing(12);
    c->addWidget(text(title, 20, 700, cream()));
    *column = c;
    return dialog;
}

// Opens a dialog of fixed width as tall as its wrapped texts need at that width. The
// window's own first sizing measures them at their preferred width, wider than the
// dialog's, and so would cut off their last lines.
void openFitted(QDialog *dialog)
{
    QLayout *layout = dialog->layout();
    // Brings the layout up to date with the widgets just added before it is asked for a height.
    layout->activate();
    const int width = dialog->minimumWidth();
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                   : layout->totalSizeHint().height();
    dialog->setMinimumHeight(height);
    dialog->resize(width, height);
    // Returns at once, with the dialog still open. Whatever the handlers need later must be
    // captured by value, not by reference to locals of the caller.
    dialog->open();
}

// CANCEL, then the confirming button; answer(true) only for the latter.
void askYesNo(QDialog *dialog, QVBoxLayout *column, const QString &yes, const QString &yesName,
              std::function<void(bool)> answer)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton *cancel = outlinedButton(QString(), QStringLiteral("CANCEL"), QStringLiteral("cancelButton"));
    QPushButton *confirm = filledButton(QString(), yes, yesName);
    row->addWidget(cancel);
    row->addWidget(confirm);
    column->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // Listening to finished covers each way of closing: Escape and the window's close button
    // reject the dialog just as CANCEL does, and so answer false. Deleting the dialog while it is
    // open does not emit finished, so no answer is given if the page goes away first.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [answer = std::move(answer)](int result) { answer(result == QDialog::Accepted); });
    // Comes last because the height is measured from the finished column; anything added later
    // would not be counted.
    openFitted(dialog);
}

} // namespace

// Unlike the dialogs below, this waits for the picker and calls answer before returning. If no
// picker is available it throws and answer is never called.
void SyncStorageScreen::chooseFolder(const QString &title, std::function<void(const std::optional<QString> &)> answer)
{
    // A failing picker raises to the state, which reports it with its action's words.
    const auto selection = nativePlugins::fileSelection();
    if (!selection)
        throw StateError(QStringLiteral("No folder picker is available."));
    answer(selection->chooseFolder(this, title, QString()));
}

void SyncStorageScreen::chooseFileLocationKind(std::function<void(const std::optional<QString> &providerKey)> answer)
{
    QVBoxLayout *column = nullptr;
    QDialog *dialog = newDialog(this, QStringLiteral("addFileLocationDialog"), QStringLiteral("Add File Location"), 520,
                                &column);
    column->addWidget(text(QStringLiteral("Where are the files you want Keldmark Veyra to catalog?"), 14, 400, dim()));
    // Shared by the row handlers, which write it, and the finished handler, which reads it. It
    // stays empty unless a row is clicked, so CANCEL or Escape answers with no key.
    auto chosen = std::make_shared<std::optional<QString>>();
    struct Choice {
        QString icon, title, line, key;
    };
    // An empty key marks a choice that cannot be picked yet: its row is dimmed, gets a badge and
    // is not connected. Giving it a key is enough to make the row clickable.
    const QList<Choice> choices{
        {QStringLiteral("cloud"), QStringLiteral("OneDrive"),
         QStringLiteral("Choose a OneDrive folder available on this computer."), QStringLiteral("onedrive")},
        {QStringLiteral("cloud"), QStringLiteral("iCloud"),
         QStringLiteral("Choose an iCloud folder available on this computer."), QStringLiteral("icloud")},
        {QStringLiteral("drive"), QStringLiteral("Google Drive"),
         QStringLiteral("Choose a Google Drive folder available on this computer."), QStringLiteral("google_drive")},
        {QStringLiteral("computer"), QStringLiteral("This Computer / External Drive"),
         QStringLiteral("Choose a local, USB, external, or network folder."), QStringLiteral("local_folder")},
        {QStringLiteral("photo_library"), QStringLiteral("Google Photos"),
         QStringLiteral("Cloud selection \u2014 coming in a future beta."), QString()},
    };
    for (const Choice &choice : choices) {
        auto *frame = new ClickableFrame;
        // The object name also serves as the ID in the stylesheet below, so it must be unique
        // among the rows and free of spaces. The row without a key gets a fixed ending in place of
        // an empty one.
        frame->setObjectName(QStringLiteral("fileLocationChoice_")
                             + (choice.key.isEmpty() ? QStringLiteral("google_photos") : choice.key));
        frame->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 4px; }")
                                 .arg(frame->objectName(), quenmoor::css(quenmoor::gold(0.3))));
        auto *row = new QHBoxLayout(frame);
        row->setContentsMargins(12, 10, 12, 10);
        const bool enabled = !choice.key.isEmpty();
        row->addWidget(icon(choice.icon, 22, enabled ? gold() : dim()));
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        lines->addWidget(text(choice.title, 14, 700, enabled ? cream() : dim()));
        lines->addWidget(text(choice.line, 12, 400, dim()));
        row->addLayout(lines, 1);
        if (!enabled) {
            row->addWidget(badge(QStringLiteral("COMING SOON"), dim()));
            frame->setEnabled(false);
        } else {
            frame->setCursor(Qt::PointingHandCursor);
            // The key is copied into the handler because the list of choices is gone by the time a
            // row is clicked. A click on OneDrive stores "onedrive" and accepts the dialog, and
            // the finished handler then passes "onedrive" to answer.
            connect(frame, &ClickableFrame::clicked, dialog, [dialog, chosen, key = choice.key] {
                *chosen = key;
                // Must follow the assignment, as accept() emits finished, whose handler reads the
                // chosen key straight away.
                dialog->accept();
            });
        }
        column->addWidget(frame);
    }
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton *cancel = outlinedButton(QString(), QStringLiteral("CANCEL"), QStringLiteral("cancelButton"));
    row->addWidget(cancel);
    column->addLayout(row);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(dialog, &QDialog::finished, dialog, [chosen, answer = std::move(answer)](int) { answer(*chosen); });
    openFitted(dialog);
}

void SyncStorageScreen::confirmRemoveSource(const QString &displayName, const QString &rootPath,
                                            std::function<void(bool)> answer)
{
    QVBoxLayout *column = nullptr;
    QDialog *dialog = newDialog(this, QStringLiteral("removeSourceDialog"), QStringLiteral("Remove Source?"), 560,
                                &column);
    column->addWidget(text(displayName, 14, 700, cream()));
    // A source without a path gets no path line; its display name alone identifies it.
    if (!rootPath.isEmpty()) {
        QLabel *path = text(rootPath, 13, 400, dim());
        path->setObjectName(QStringLiteral("removeSourcePath"));
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(path);
    }
    column->addWidget(text(QStringLiteral("This removes the connection from Keldmark Veyra only. No original files or "
                                          "folders will be deleted, moved, or changed."),
                           13, 400, cream()));
    askYesNo(dialog, column, QStringLiteral("REMOVE SOURCE"), QStringLiteral("removeSourceButton"), std::move(answer));
}

// Asks before a sync folder is disconnected and removes nothing itself; the caller acts on the
// answer. An empty path is replaced by a general phrase, so that the question still reads
// properly.
void SyncStorageScreen::confirmRemoveSyncFolder(const QString &rootPath, std::function<void(bool)> answer)
{
    QVBoxLayout *column = nullptr;
    QDialog *dialog = newDialog(this, QStringLiteral("removeSyncFolderDialog"), QStringLiteral("Remove Sync Folder?"),
                                520, &column);
    column->addWidget(text(QStringLiteral("Remove this folder from Keldmark Veyra Sync?\n\n")
                               + (rootPath.isEmpty() ? QStringLiteral("Selected sync folder") : rootPath)
                               + QStringLiteral("\n\nThis only removes the connection from Keldmark Veyra. No files "
                                                "or folders will be deleted."),
                           13, 400, cream()));
    askYesNo(dialog, column, QStringLiteral("REMOVE"), QStringLiteral("removeSyncFolderButton"), std::move(answer));
}

// Shows a text that can be selected and copied, with OK as its only button. The optional closed
// callback runs however the dialog is closed, not just on OK.
void SyncStorageScreen::showText(const QString &objectName, const QString &title, const QString &body,
                                 std::function<void()> closed)
{
    QVBoxLayout *column = nullptr;
    QDialog *dialog = newDialog(this, objectName, title, 520, &column);
    QLabel *label = text(body, 13, 400, cream());
    label->setObjectName(QStringLiteral("dialogText"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(label);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton *ok = filledButton(QString(), QStringLiteral("OK"), QStringLiteral("okButton"));
    row->addWidget(ok);
    column->addLayout(row);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // Calling an empty std::function throws, so the handler is connected only when a callback was
    // given.
    if (closed)
        connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)](int) { closed(); });
    openFitted(dialog);
}

void SyncStorageScreen::showMessage(const QString &message, int milliseconds)
{
    page_messages::show(this, message, milliseconds);
}

void SyncStorageScreen::thumbnailReady(const QString &path)
{
    // The image may arrive after the body was rebuilt. A path that is no longer registered, or
    // whose label has been deleted, gives null here, and the image is not drawn.
    const QPointer<QLabel> label = m_thumbnailLabels.value(path);
    if (!label)
        return;
    const QImage image = m_thumbnails->thumbnail(path);
    if (image.isNull())
        return;
    // Cropped to fill the square, with slightly rounded corners.
    const int side = label->width();
    QPixmap square(side, side);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 6, 6);
    painter.setClipPath(clip);
    // Scales the image so that its shorter side fills the square, then centres it so that the
    // excess falls outside on both ends. For a square of 48, an image of 400 by 300 becomes 64 by
    // 48 and is drawn at x = (48 - 64) / 2 = -8, losing 8 pixels left and right.
    const QSize scaled = image.size().scaled(side, side, Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRect((side - scaled.width()) / 2, (side - scaled.height()) / 2, scaled.width(), scaled.height()),
                      image);
    // Painting has to be finished before the pixmap is handed to the label.
    painter.end();
    label->setPixmap(square);
    label->setProperty("showsThumbnail", true);
}
