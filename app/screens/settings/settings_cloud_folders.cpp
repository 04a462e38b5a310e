// The settings page's Windows-synced cloud folders: connecting a provider's folder as a
// photo source (or to the photo source that already covers it) and removing a connection.
#include "screens/settings/settings_screen_state.h"

#include "catalog_edits/settings_edits.h"
#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"

#include <QDir>
#include <QFileInfo>

using synced_cloud_folders::CloudConnection;
using synced_cloud_folders::DetectedCloudFolder;

namespace {

// Shared by the dialogs of the connect flow and the manage dialog; the removal confirmation keeps
// the default width of its spec.
constexpr int kCloudDialogWidth = 680;

// Trims the path and makes it absolute, so that the overlap check, the dialog text and the stored
// connection of a new source all work with the same form.
QString absolutePath(const QString &path)
{
    const QString trimmed = path.trimmed();
    // A Windows path kept as text (a drive or a share) is absolute as it stands.
    const bool windowsAbsolute = (trimmed.size() >= 3 && trimmed.at(1) == QLatin1Char(':'))
                                 || trimmed.startsWith(QLatin1String("\\\\"));
    // " D:\Photos " comes back as "D:\Photos", and "\\server\photos" passes as a share. Such text
    // skips QFileInfo, which on another platform would take it for a relative name.
    if (windowsAbsolute || QFileInfo(trimmed).isAbsolute())
        return trimmed;
    // A relative path is resolved against the current directory of the process.
    return QDir::toNativeSeparators(QFileInfo(trimmed).absoluteFilePath());
}

} // namespace

// Decides from the three lists this state holds, so the answer is as current as those lists. An
// empty result means there is nothing to manage.
std::optional<CloudConnection> SettingsScreenState::connectedCloud(const QString &provider) const
{
    return synced_cloud_folders::connectedCloud(provider, m_detected, m_photoSources, m_connectedSources);
}

QList<DetectedCloudFolder> SettingsScreenState::detectedFor(const QString &provider) const
{
    return synced_cloud_folders::detectedFor(m_detected, provider);
}

// Entry to the connect flow, which branches on the number of detected folders: one goes straight
// to the confirmation, none opens the folder picker, several open a choice by label. Nothing is
// written here; each branch that ends with a folder meets in confirmCloudFolder.
void SettingsScreenState::connectCloudFolder(const QString &provider, const QString &title)
{
    // The flag is set from the start of a catalog write until the reload after it has finished, so
    // no new flow starts from lists that are about to change.
    if (m_cloudBusy)
        return;
    const QList<DetectedCloudFolder> folders = detectedFor(provider);
    if (folders.size() == 1) {
        confirmCloudFolder(provider, title, folders.first().path, folders.first().label);
        return;
    }
    if (folders.isEmpty()) {
        // With no detected folder there is no label either, so the provider's title takes its
        // place in the next dialog's heading.
        chooseCloudFolder(provider, title, QString(), title);
        return;
    }
    SettingsDialogSpec dialog;
    dialog.objectName = QStringLiteral("chooseCloudLocationDialog");
    dialog.title = QStringLiteral("Choose %1 location").arg(title);
    dialog.width = kCloudDialogWidth;
    for (const DetectedCloudFolder &folder : folders)
        dialog.choices.append({folder.label, folder.path, true});
    dialog.buttons = {QStringLiteral("Cancel")};
    // The answer can arrive after this state is gone; the QPointer is null by then, and the
    // handler returns without touching it.
    QPointer<SettingsScreenState> self(this);
    // The folder list is captured by value, so the answer is matched against the choices that were
    // shown, even if m_detected has changed since.
    m_dialogs->ask(dialog, [self, provider, title, folders](const QString &answer) {
        if (!self)
            return;
        for (const DetectedCloudFolder &folder : folders) {
            if (folder.label == answer) {
                self->confirmCloudFolder(provider, title, folder.path, folder.label);
                return;
            }
        }
        // An answer that matches no label leads to the picker, and that includes "Cancel".
        self->chooseCloudFolder(provider, title, QString(), title);
    });
}

// Nothing chosen from the detected folders: the user picks the synced folder by hand.
void SettingsScreenState::chooseCloudFolder(const QString &provider, const QString &title, const QString &path,
                                            const QString &label)
{
    QPointer<SettingsScreenState> self(this);
    m_dialogs->chooseFolder(QStringLiteral("Choose your %1 synced folder").arg(title), path,
                            [self, provider, title, label](const std::optional<QString> &folder) {
                                // Ending the picker without a folder, or with a blank path, ends
                                // the flow with nothing written.
                                if (self && folder && !folder->trimmed().isEmpty())
                                    self->confirmCloudFolder(provider, title, *folder, label);
                            });
}

// Asks whether to take the whole folder or one inside it. Both answers go through settle, which
// checks for overlap, asks once more, writes to the catalog and reloads. Up to that last
// confirmation the user can leave with nothing changed.
void SettingsScreenState::confirmCloudFolder(const QString &provider, const QString &title, const QString &chosen,
                                             const QString &label)
{
    SettingsDialogSpec use;
    use.objectName = QStringLiteral("useCloudFolderDialog");
    use.title = QStringLiteral("Use ") + label;
    use.width = kCloudDialogWidth;
    use.lines = {
        {SettingsDialogLine::Style::Plain,
         QStringLiteral("This is a Windows folder that your cloud app already keeps in sync. Keldmark Veyra will read "
                        "and index photos in place. It will not upload or copy your originals.")},
        {SettingsDialogLine::Style::Heading, QStringLiteral("Detected location")},
        {SettingsDialogLine::Style::Selectable, chosen},
    };
    // The choice titles double as the answers compared in the handler below, so a changed wording
    // has to be changed in both places.
    use.choices = {{QStringLiteral("Use entire folder"),
                    QStringLiteral("Index supported photos anywhere inside this synced folder.")},
                   {QStringLiteral("Choose a folder inside it"),
                    QStringLiteral("Use only a specific photo folder or collection.")}};
    use.buttons = {QStringLiteral("Cancel")};

    // After the folder is settled: a new photo source, or the one that already covers it.
    const auto settle = [provider, title, label](QPointer<SettingsScreenState> self, const QString &picked) {
        // settle takes the guarded pointer as a parameter and captures only text by value, because
        // copies of it run from dialog handlers after confirmCloudFolder has returned. Capturing a
        // local by reference would leave it dangling.
        if (!self)
            return;
        const QString path = absolutePath(picked);
        // The path is made absolute before the comparison, and the sources are those held at this
        // moment, after the folder was picked. The result decides between adding a source and
        // reusing one.
        const std::optional<SqlRow> covering = synced_cloud_folders::overlappingPhotoSource(path, self->m_photoSources);
        SettingsDialogSpec dialog;
        dialog.width = kCloudDialogWidth;
        if (!covering) {
            dialog.objectName = QStringLiteral("addPhotoSourceDialog");
            dialog.title = QStringLiteral("Add as a photo source?");
            dialog.lines = {
                {SettingsDialogLine::Style::Plain,
                 QStringLiteral("%1 will be added to Keldmark Veyra as a photo source.").arg(title)},
                {SettingsDialogLine::Style::Selectable, path},
                {SettingsDialogLine::Style::Shield,
                 QStringLiteral("Your originals stay in this Windows-synced folder. Adding it does not give the "
                                "Keldmark Veyra developer access to your cloud account or photos.")},
            };
            dialog.buttons = {QStringLiteral("Cancel"), QStringLiteral("Add Photo Source")};
            // The path is captured as it was shown, so the folder written is the one the user
            // agreed to.
            self->m_dialogs->ask(dialog, [self, provider, title, label, path](const QString &answer) {
                if (!self || answer != QLatin1String("Add Photo Source"))
                    return;
                // Set only after the final yes, so a cancelled dialog has no flag to clear. From
                // here both outcomes have to clear it: success after the reload, failure at once.
                self->setBusy(&self->m_cloudBusy, true);
                // The row and the name are built before the write starts, so the worker receives
                // plain values and does not read this state from another thread.
                const ConnectedSourceFields row = synced_cloud_folders::newSourceConnection(provider, label, path);
                const QString name = synced_cloud_folders::newPhotoSourceName(title);
                async::runCatalogWrite(
                    self.data(),
                    [row, name, path, provider] {
                        catalog_edits::connectCloudFolderAsNewSource(DatabaseHelper::instance(), row, name, path,
                                                                     provider);
                    },
                    [self, title] {
                        // The message and the release of the flag wait for the reload, so
                        // connecting becomes possible again only once the lists have been read
                        // anew. The pointer is tested again because the state may go away during
                        // the load.
                        self->load([self, title] {
                            if (!self)
                                return;
                            self->message(QStringLiteral("%1 added as a photo source. Open Photos to scan/index this "
                                                         "folder.")
                                              .arg(title),
                                          5000);
                            self->setBusy(&self->m_cloudBusy, false);
                        });
                    },
                    [self](std::exception_ptr) { self->setBusy(&self->m_cloudBusy, false); });
            });
            return;
        }
        // Name and root are copied out of the row because it is local to this call, while the
        // answer comes later.
        const QString sourceName = covering->text(u"display_name");
        const QString sourceRoot = covering->text(u"root_path");
        dialog.objectName = QStringLiteral("alreadyCoveredDialog");
        dialog.title = QStringLiteral("Already covered by a Photo Source");
        dialog.lines = {
            {SettingsDialogLine::Style::Plain,
             QStringLiteral("%1 overlaps with an existing Keldmark Veyra photo source.").arg(path)},
            {SettingsDialogLine::Style::Bold, sourceName},
            {SettingsDialogLine::Style::Selectable, sourceRoot},
            {SettingsDialogLine::Style::Plain,
             QStringLiteral("Veyra will use the existing source instead of adding another overlapping source. This "
                            "prevents the same photos from being indexed through two source entries.")},
        };
        dialog.buttons = {QStringLiteral("Cancel"), QStringLiteral("Use Existing Source")};
        // The picked path is not captured: from here on only the existing source counts.
        self->m_dialogs->ask(dialog, [self, provider, title, sourceName, sourceRoot](const QString &answer) {
            if (!self || answer != QLatin1String("Use Existing Source"))
                return;
            self->setBusy(&self->m_cloudBusy, true);
            // The connection is built from the existing source's name and root, even where the
            // picked folder differs from that root. removeCloudConnection later derives the row id
            // from the same provider and root, so the two have to stay in step.
            const ConnectedSourceFields row = synced_cloud_folders::existingSourceConnection(provider, sourceName,
                                                                                             sourceRoot);
            async::runCatalogWrite(
                self.data(),
                [row] { catalog_edits::connectCloudFolderToExistingSource(DatabaseHelper::instance(), row); },
                [self, title, name = row.displayName] {
                    self->load([self, title, name] {
                        if (!self)
                            return;
                        // The two-argument arg() fills both places in one pass, so a "%2" inside
                        // the title would stay as text instead of being replaced by the name.
                        self->message(QStringLiteral("%1 is already covered by %2. No duplicate source was added.")
                                          .arg(title, name),
                                      5000);
                        self->setBusy(&self->m_cloudBusy, false);
                    });
                },
                [self](std::exception_ptr) { self->setBusy(&self->m_cloudBusy, false); });
        });
    };

    QPointer<SettingsScreenState> self(this);
    m_dialogs->ask(use, [self, settle, title, chosen](const QString &answer) {
        if (!self)
            return;
        if (answer == QLatin1String("Use entire folder")) {
            // The whole folder takes the same route as a picked one, including the overlap check.
            settle(self, chosen);
            return;
        }
        // Any other answer, "Cancel" included, stops here.
        if (answer != QLatin1String("Choose a folder inside it"))
            return;
        self->m_dialogs->chooseFolder(QStringLiteral("Choose the %1 folder Keldmark Veyra should use").arg(title),
                                      chosen, [self, settle](const std::optional<QString> &folder) {
                                          // Leaving this picker ends the flow; it does not fall
                                          // back to the entire folder.
                                          if (self && folder && !folder->trimmed().isEmpty())
                                              settle(self, *folder);
                                      });
    });
}

// Shows the provider's connection and offers its removal, which needs a yes in two dialogs before
// removeCloudConnection runs.
void SettingsScreenState::manageCloudFolder(const QString &provider, const QString &title)
{
    // Looked up once and copied into the handlers, so the removal applies to the connection the
    // user was shown, even if the lists are reloaded while a dialog is open.
    const std::optional<CloudConnection> connection = connectedCloud(provider);
    if (!connection || m_cloudBusy)
        return;
    SettingsDialogSpec manage;
    manage.objectName = QStringLiteral("manageCloudFolderDialog");
    manage.title = QStringLiteral("Manage ") + title;
    manage.width = kCloudDialogWidth;
    manage.lines = {
        {SettingsDialogLine::Style::Heading, QStringLiteral("CONNECTED WINDOWS-SYNCED PHOTO SOURCE")},
        {SettingsDialogLine::Style::Selectable, connection->rootPath},
        {SettingsDialogLine::Style::Plain,
         QStringLiteral("Keldmark Veyra reads this folder through Windows. Your cloud provider continues to handle the "
                        "actual cloud synchronization.")},
    };
    manage.buttons = {QStringLiteral("Close"), QStringLiteral("Remove Photo Source")};
    QPointer<SettingsScreenState> self(this);
    m_dialogs->ask(manage, [self, provider, connection = *connection](const QString &answer) {
        if (!self || answer != QLatin1String("Remove Photo Source"))
            return;
        SettingsDialogSpec confirm;
        confirm.objectName = QStringLiteral("removeCloudFolderDialog");
        confirm.title = QStringLiteral("Remove this photo source?");
        confirm.lines = {{SettingsDialogLine::Style::Plain,
                          QStringLiteral("Keldmark Veyra will stop using this folder as an active photo source. The "
                                         "original files in OneDrive or Google Drive will not be deleted or moved.")}};
        confirm.buttons = {QStringLiteral("Cancel"), QStringLiteral("Remove Source")};
        // This button reads "Remove Source", the one before it "Remove Photo Source"; each handler
        // compares with the exact text of its own dialog.
        self->m_dialogs->ask(confirm, [self, provider, connection](const QString &confirmed) {
            if (self && confirmed == QLatin1String("Remove Source"))
                self->removeCloudConnection(provider, connection);
        });
    });
}

// Hands the root and a row id to the catalog edit, reloads, and holds the busy flag until the
// reload is done.
void SettingsScreenState::removeCloudConnection(const QString &provider, const CloudConnection &connection)
{
    setBusy(&m_cloudBusy, true);
    // A connection shown for an existing photo source carries no row id: it stands for that
    // photo source, and for the row that connecting the provider to it wrote.
    const QString rowId = connection.existingPhotoSource
                              ? synced_cloud_folders::connectionSourceId(provider, connection.rootPath)
                              : connection.sourceId;
    // Copied because connection is a reference to the caller's object, while the worker and the
    // handlers run after this method has returned.
    const QString root = connection.rootPath;
    QPointer<SettingsScreenState> self(this);
    async::runCatalogWrite(
        this, [root, rowId] { return catalog_edits::removeCloudConnection(DatabaseHelper::instance(), root, rowId); },
        [self, root](catalog_edits::CloudConnectionRemoval removal) {
            // The reload runs even when nothing was removed, since the lists shown may then differ
            // from the catalog. The removal result travels along for the message.
            self->load([self, root, removal] {
                if (!self)
                    return;
                // Only a removal without effect is reported. A root of "D:\Photos" ends the
                // message with "uses D:\Photos."; an empty root would leave a gap there, so "this
                // folder" stands in.
                if (!removal.removedAnything())
                    self->message(QStringLiteral("Nothing was removed: no photo source or connection uses %1.")
                                      .arg(root.isEmpty() ? QStringLiteral("this folder") : root));
                self->setBusy(&self->m_cloudBusy, false);
            });
        },
        [self](std::exception_ptr) { self->setBusy(&self->m_cloudBusy, false); });
}
