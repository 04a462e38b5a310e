// The settings page's coin reference image pack: install from a ZIP, download and install,
// remove. One busy flag serialises the three.
#include "screens/settings/settings_screen_state.h"

#include "core/async.h"
#include "core/errors.h"
#include "services/coins/coin_image_pack_service.h"

namespace {

// The count comes from the finished job, so the message can be built only after the installation
// has succeeded.
QString installedMessage(int count)
{
    return QStringLiteral("Coin Reference Images installed (%1 images).").arg(count);
}

} // namespace

// The busy flag is tested here and again when the picker answers, because nothing is marked busy
// while the picker is open and another pack job may have started by then. Cancelling therefore
// leaves no flag to reset.
void SettingsScreenState::installCoinImagePack()
{
    if (m_coinPackBusy)
        return;
    QPointer<SettingsScreenState> self(this);
    m_dialogs->chooseZipFile(
        QStringLiteral("Choose the Keldmark Veyra Coin Image Pack"), [self](const std::optional<QString> &file) {
            // A page state that is gone, a cancelled picker (nullopt) and a blank path all end
            // quietly here. The test of self comes first, since the last one reads a member
            // through it.
            if (!self || !file || file->trimmed().isEmpty() || self->m_coinPackBusy)
                return;
            // Path and limits are copied into the job, so it reads no member of this object while
            // it runs.
            const QString zip = *file;
            const coin_reference_pack::Limits limits = self->m_coinLimits;
            self->runCoinPackWork(
                [zip, limits] {
                    return coin_reference_pack::installFromZip(zip, CoinImagePackService::coinPackDirectory(), limits);
                },
                false);
        });
}

void SettingsScreenState::downloadCoinImagePack()
{
    if (m_coinPackBusy)
        return;
    const coin_reference_pack::Limits limits = m_coinLimits;
    // The closure holds its own copy of m_leaving, which keeps the object behind the raw pointer
    // from leaving.get() alive while the download uses it.
    runCoinPackWork(
        [limits, leaving = m_leaving] {
            return coin_reference_pack::downloadAndInstall(coin_reference_pack::downloadUrl(),
                                                           CoinImagePackService::coinPackDirectory(), limits,
                                                           leaving.get());
        },
        true);
}

void SettingsScreenState::runCoinPackWork(std::function<int()> work, bool download)
{
    // Set before the job starts, so that a second press is turned away; the success and the
    // failure callback each clear it again.
    setBusy(&m_coinPackBusy, true);
    QPointer<SettingsScreenState> self(this);
    async::run(
        this, [work] { return work(); },
        [self](int count) {
            // The installed flag changes before busy is cleared: a refresh at that point finds an
            // idle, installed pack and offers Remove instead of the install buttons.
            self->m_coinPackInstalled = true;
            self->message(installedMessage(count));
            self->setBusy(&self->m_coinPackBusy, false);
        },
        [self, download](std::exception_ptr error) {
            bool installFailed = false;
            // Rethrowing is how the type inside an exception_ptr is learnt. Other types are
            // swallowed here because errorText reads the same pointer afterwards.
            try {
                std::rethrow_exception(error);
            } catch (const coin_reference_pack::InstallError &) {
                installFailed = true;
            } catch (...) {
            }
            const QString text = errorText(error);
            if (installFailed)
                self->message(QStringLiteral("Could not install Coin Image Pack: ") + text);
            if (download)
                self->message(QStringLiteral("Could not download Coin Image Pack: ") + text);
            self->setBusy(&self->m_coinPackBusy, false);
        });
}

void SettingsScreenState::removeCoinImagePack()
{
    if (m_coinPackBusy)
        return;
    SettingsDialogSpec dialog;
    dialog.objectName = QStringLiteral("removeCoinPackDialog");
    dialog.title = QStringLiteral("Remove Coin Reference Images?");
    dialog.lines = {{SettingsDialogLine::Style::Plain,
                     QStringLiteral("This removes only the optional coin reference artwork. Your coin collection, "
                                    "notes, values, storage locations, and other Keldmark Veyra data will not be "
                                    "deleted.")}};
    dialog.buttons = {QStringLiteral("Cancel"), QStringLiteral("Remove Package")};
    QPointer<SettingsScreenState> self(this);
    m_dialogs->ask(dialog, [self](const QString &answer) {
        // The answer is the button's own text, so this literal has to match the one in
        // dialog.buttons. Cancel or a dialog closed otherwise (empty text) removes nothing.
        if (!self || answer != QLatin1String("Remove Package") || self->m_coinPackBusy)
            return;
        self->setBusy(&self->m_coinPackBusy, true);
        async::run(
            self.data(), [] { coin_reference_pack::removePack(CoinImagePackService::coinPackDirectory()); },
            [self] {
                self->m_coinPackInstalled = false;
                self->message(QStringLiteral("Coin Reference Images removed."), 4000);
                self->setBusy(&self->m_coinPackBusy, false);
            },
            [self](std::exception_ptr error) {
                self->message(QStringLiteral("Could not remove Coin Image Pack: ") + errorText(error));
                self->setBusy(&self->m_coinPackBusy, false);
            });
    });
}
