/*
 * Takes the Google Drive and Google Photos flows from the click to the final dialog. Each sets a
 * shared busy flag, hands the client's work to async::run, records the outcome with a catalog
 * write and reloads the page before showing what came of it. Page and dialogs can vanish between
 * any two steps, so the steps hold QPointers and test them first, and text from the running client
 * reaches the widgets through onUi(). The Photos flow waits for two things at once, a sign-in link
 * and the import's end, and its advance step joins them.
 */
#include "screens/cloud_imports/cloud_imports.h"

#include "catalog_edits/cloud_import_edits.h"
#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "screens/cloud_imports/cloud_import_dialogs.h"
#include "screens/cloud_imports/drive_folder_browser_dialog.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "services/google_drive_client.h"
#include "services/google_photos_picker_client.h"

#include <QApplication>
#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>

namespace cloud_imports {

namespace {

// The two limits are 6 and 20 minutes. The time-out messages below spell these numbers out, so a
// change here needs a change there too.
constexpr int kDriveBrowseLimitMilliseconds = 360 * 1000;
constexpr int kPhotosImportLimitMilliseconds = 1200 * 1000;

Hooks withDefaults(Hooks hooks)
{
    // One flag for all callers that bring no busy hooks of their own, so a Drive flow and a Photos
    // flow started that way exclude each other.
    static bool ownFlag = false;
    // The two hooks are replaced as a pair even when just one is missing, since a test and a
    // setter that work on different flags would not guard anything.
    if (!hooks.isBusy || !hooks.setBusy) {
        hooks.isBusy = [] { return ownFlag; };
        hooks.setBusy = [](bool busy) { ownFlag = busy; };
    }
    // Calling an empty function would throw, so a missing reload becomes one that does nothing and
    // the flows can call it unchecked.
    if (!hooks.reload)
        hooks.reload = [] {};
    return hooks;
}

// Rethrowing is how the type and text behind an exception_ptr are reached. The pointer must not be
// null. Anything not derived from std::exception gets the fixed text.
QString messageOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("An unexpected error occurred.");
    }
}

// Runs on the UI thread when target is still there.
template <typename Target, typename Function>
void onUi(const QPointer<Target> &target, Function function)
{
    // The call is queued to the application object, and target is tested when the call runs, not
    // when it is posted, because the widget may be deleted in between.
    QMetaObject::invokeMethod(
        qApp,
        [target, function] {
            if (target)
                function(*target);
        },
        Qt::QueuedConnection);
}

// The sign-in link inside the Drive client's text ("open <link> in your browser ...").
QString linkIn(const QString &text)
{
    // The match runs to the next white space, so words after the link fall away. A text without a
    // link is returned whole.
    static const QRegularExpression link(QStringLiteral("https?://\\S+"));
    const QRegularExpressionMatch match = link.match(text);
    return match.hasMatch() ? match.captured(0) : text;
}

// Closes a dialog, then runs next once it is closed (at once when it is gone already).
void closeThen(QDialog *dialog, std::function<void()> next)
{
    if (!dialog || !dialog->isVisible()) {
        next();
        return;
    }
    // Connected before reject(), which emits finished while it runs. The receiver is the
    // application, so next also runs when the page has gone; a next that uses the page has to test
    // it itself.
    QObject::connect(
        dialog, &QDialog::finished, qApp, [next](int) { next(); }, Qt::SingleShotConnection);
    dialog->reject();
}

// The import's observer: a cancel flag the flow's time-out sets.
class CancelObserver final : public job::Observer {
public:
    bool cancelled() const override { return flag.load(); }
    // Atomic because the timer sets it while the running import may be reading it.
    std::atomic_bool flag = false;
};

} // namespace

void openDriveFolderBrowser(QWidget *parent, const GoogleDriveBrowseResult &listing, std::function<void()> done)
{
    auto *browser = new DriveFolderBrowserDialog(listing, parent);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setWindowModality(Qt::WindowModal);
    // Runs however the browser is closed. connectGoogleDrive() passes its release step here, so
    // its busy flag stays set until the folder browser is closed.
    if (done)
        QObject::connect(browser, &QDialog::finished, qApp, [done](int) { done(); });
    browser->open();
}

void connectGoogleDrive(QWidget *parent, Hooks givenHooks, std::shared_ptr<GoogleDriveBrowserService> driveClient)
{
    const Hooks hooks = withDefaults(std::move(givenHooks));
    // Tested before anything is created. Here the user is told about the other operation, while
    // selectGooglePhotos() simply returns.
    if (hooks.isBusy()) {
        page_messages::show(parent, QStringLiteral("Another cloud operation is still running. Please finish it first."),
                            4000);
        return;
    }
    hooks.setBusy(true);
    QPointer<QWidget> page(parent);
    auto *dialog = new DriveConnectionDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    QPointer<DriveConnectionDialog> shown(dialog);
    // The flow's endings come here while the page exists: the dialog closed early, a failure
    // closed by the user, a failed catalog write or the folder browser closed.
    const auto release = [page, hooks] {
        if (page)
            hooks.setBusy(false);
    };
    if (!driveClient)
        driveClient = std::make_shared<GoogleDriveClient>();
    // Closing the dialog ends a sign-in or listing still under way.
    QObject::connect(dialog, &QDialog::finished, qApp, [driveClient](int) { driveClient->cancel(); });

    // The dialog is opened first and the work begins 100 milliseconds later. If the user has
    // closed the dialog by then, no sign-in is started.
    QTimer::singleShot(100, parent, [page, shown, hooks, release, driveClient] {
        if (!shown || !shown->isVisible()) {
            release();
            return;
        }
        // Closing the dialog and running out of time both end in cancel(), so the client's
        // exception alone can't tell them apart. The flag does, and it is set before cancel() so
        // that the catch below already sees it.
        auto timedOut = std::make_shared<std::atomic_bool>(false);
        QTimer::singleShot(kDriveBrowseLimitMilliseconds, page, [driveClient, timedOut] {
            *timedOut = true;
            driveClient->cancel();
        });
        async::run(
            page,
            [driveClient, shown, timedOut] {
                try {
                    return driveClient->browse(
                        [shown](const QString &text) {
                            // The text carries the link inside a sentence; linkIn() cuts it out.
                            // The visibility test drops a message that arrives after the dialog
                            // was closed.
                            onUi(shown, [text](DriveConnectionDialog &d) {
                                if (d.isVisible())
                                    d.setSignInLink(linkIn(text));
                            });
                        },
                        [shown](const QString &text) {
                            onUi(shown, [text](DriveConnectionDialog &d) {
                                if (d.isVisible())
                                    d.setStatus(text);
                            });
                        });
                } catch (const std::exception &) {
                    // After a time-out the client's own error gives way to the 6 minute message;
                    // otherwise the same exception travels on unchanged to the failure step.
                    if (*timedOut)
                        throw StateError(QStringLiteral("Google Drive did not finish connecting within 6 minutes."));
                    throw;
                }
            },
            [page, shown, hooks, release](GoogleDriveBrowseResult listing) {
                // This close also triggers the cancel() connected to finished above, but browse()
                // has already returned by then. If the user closed the dialog just before, the
                // next step runs at once.
                closeThen(shown, [page, hooks, release, listing] {
                    if (!page)
                        return;
                    async::runCatalogWrite(
                        page, [] { catalog_edits::recordGoogleDriveDirectConnection(DatabaseHelper::instance()); },
                        [page, hooks, release, listing] {
                            // The page is reloaded once the connection is recorded, and the folder
                            // browser opens over the refreshed page.
                            hooks.reload();
                            openDriveFolderBrowser(page, listing, release);
                        },
                        [page, release](std::exception_ptr error) {
                            page_messages::show(page,
                                                QStringLiteral("Google Drive connection failed: ") + messageOf(error));
                            release();
                        });
                });
            },
            [shown, release](std::exception_ptr error) {
                if (!shown || !shown->isVisible()) {
                    release(); // closed meanwhile: the failure is dropped
                    return;
                }
                shown->setFailure(messageOf(error));
                // The busy flag stays set while the failure is on view and is released when the
                // user closes the dialog.
                QObject::connect(shown, &QDialog::finished, qApp, [release](int) { release(); });
            });
    });
}

void selectGooglePhotos(QWidget *parent, Hooks givenHooks, std::shared_ptr<GooglePhotosPickerClient> client)
{
    const Hooks hooks = withDefaults(std::move(givenHooks));
    if (hooks.isBusy())
        return;
    page_style::Confirmation question;
    question.dialogName = QStringLiteral("googlePhotosConfirm");
    question.title = QStringLiteral("Import from Google Photos");
    question.text = QStringLiteral(
        "Sign in securely with Google, then select the photos you want to bring into Keldmark Veyra.\n\nGoogle "
        "requires you to select photos explicitly. This is an import: selected files are downloaded to your "
        "computer, not synchronized back to Google Photos.\n\nFiles are stored in Documents / Keldmark Veyra / Google "
        "Photos Imports. Existing imported Google photo IDs will not be downloaded again.");
    question.actionText = QStringLiteral("Sign In & Select Photos");
    question.actionName = QStringLiteral("signInAndSelectButton");
    question.textWidth = 610;
    QPointer<QWidget> page(parent);
    page_style::askConfirmation(parent, question, [page, hooks, client](bool confirmed) mutable {
        // Busy is tested a second time because another cloud flow may have started while the
        // question was open.
        if (!confirmed || !page || hooks.isBusy())
            return;
        hooks.setBusy(true);
        if (!client)
            client = std::make_shared<GooglePhotosPickerClient>();

        // What the flow knows, shared by its steps; ended once the flow is over.
        struct Flow {
            QPointer<PhotosProgressDialog> progress;
            // Written through onUi() and read by the poll timer, so both happen on the UI thread
            // and need no lock. Empty means that no link has come yet.
            QString link;
            bool ended = false;
            // True once a link was found, the 10 seconds ran out or the progress dialog was
            // closed.
            bool linkWaitOver = false;
            bool linkDialogOpen = false;
            // Either this or error is filled when the import ends; while both are empty it is
            // still running.
            std::optional<GooglePhotosImportResult> result;
            std::optional<QString> error;
            // Shared by the time-out, which sets its flag, and the import, which reads it.
            std::shared_ptr<CancelObserver> observer = std::make_shared<CancelObserver>();
        };
        auto flow = std::make_shared<Flow>();
        auto *progress = new PhotosProgressDialog(page);
        progress->setAttribute(Qt::WA_DeleteOnClose);
        progress->setWindowModality(Qt::WindowModal);
        progress->open();
        flow->progress = progress;
        // Text that comes after the end, or once the progress dialog has closed, is dropped
        // without a log line.
        const auto setStatus = [flow](const QString &text) {
            if (flow->ended || !flow->progress || !flow->progress->isVisible())
                return;
            flow->progress->setStatus(text);
            qDebug().noquote() << QStringLiteral("[Google Photos] ") + text;
        };
        setStatus(QStringLiteral("Calling Google Photos service…"));

        const auto finish = [flow, page, hooks] {
            flow->ended = true;
            if (page)
                hooks.setBusy(false);
        };
        // Once the link wait is over and the link dialog closed: the outcome's dialog.
        const auto advance = [flow, page, hooks, setStatus, finish] {
            // Called when the import ends, when the link wait ends and when the link dialog
            // closes; whichever comes last gets through. If the import fails after 3 seconds with
            // the link dialog open, this returns, and the error is shown once that dialog is
            // closed.
            if (!flow->linkWaitOver || flow->linkDialogOpen || (!flow->result && !flow->error) || flow->ended)
                return;
            if (!page) {
                flow->ended = true;
                return;
            }
            if (flow->error) {
                // The progress dialog may already have made way for the link dialog; closeThen()
                // then goes straight on to the outcome.
                closeThen(flow->progress, [flow, page, finish] {
                    if (page) {
                        QDialog *stopped = newPhotosStoppedDialog(page, *flow->error);
                        stopped->setAttribute(Qt::WA_DeleteOnClose);
                        stopped->open();
                    }
                    finish();
                });
                return;
            }
            setStatus(QStringLiteral("Google Photos returned. Saving imported source…"));
            // A copy, so the catalog write works on its own values and not on the shared Flow.
            const GooglePhotosImportResult result = *flow->result;
            async::runCatalogWrite(
                page,
                [result] {
                    catalog_edits::recordGooglePhotosImport(DatabaseHelper::instance(), result.folder, result.imported);
                },
                [flow, page, hooks, result, finish] {
                    hooks.reload();
                    closeThen(flow->progress, [page, result, finish] {
                        if (page) {
                            QDialog *done = newPhotosResultDialog(page, result.imported, result.alreadyImported,
                                                                  result.failed, result.folder);
                            done->setAttribute(Qt::WA_DeleteOnClose);
                            done->open();
                        }
                        finish();
                    });
                },
                [flow, page, finish](std::exception_ptr error) {
                    // The import itself has returned here and its recording failed. That ends in
                    // the same stopped dialog as an import error, with the write's message.
                    const QString message = messageOf(error);
                    closeThen(flow->progress, [page, message, finish] {
                        if (page) {
                            QDialog *stopped = newPhotosStoppedDialog(page, message);
                            stopped->setAttribute(Qt::WA_DeleteOnClose);
                            stopped->open();
                        }
                        finish();
                    });
                });
        };

        auto timedOut = std::make_shared<std::atomic_bool>(false);
        QTimer::singleShot(kPhotosImportLimitMilliseconds, page, [flow, timedOut] {
            *timedOut = true;
            // Setting the flag only asks for an end: the import stops when it next looks at its
            // observer.
            flow->observer->flag = true;
        });
        async::run(
            page,
            [client, flow, timedOut, page] {
                QPointer<QWidget> target(page);
                const auto link = [flow, target](const QString &text) {
                    onUi(target, [flow, text](QWidget &) { flow->link = text; });
                };
                const auto status = [flow, target](const QString &text) {
                    // The same tests as in setStatus above, made on the UI thread when the text
                    // arrives and not when the client sends it.
                    onUi(target, [flow, text](QWidget &) {
                        if (!flow->ended && flow->progress && flow->progress->isVisible()) {
                            flow->progress->setStatus(text);
                            qDebug().noquote() << QStringLiteral("[Google Photos] ") + text;
                        }
                    });
                };
                GooglePhotosImportResult result = client->selectAndImport(link, status, *flow->observer);
                // An import that still returns a result after the limit counts as timed out, so
                // that result is not recorded.
                if (*timedOut)
                    throw StateError(QStringLiteral("The Google Photos import did not finish within 20 minutes."));
                return result;
            },
            [flow, advance](GooglePhotosImportResult result) {
                flow->result = std::move(result);
                advance();
            },
            [flow, advance, timedOut](std::exception_ptr error) {
                // After the limit, whatever error the import ends with is shown as the time-out,
                // since the cancel flag may well have caused it.
                flow->error = *timedOut ? QStringLiteral("The Google Photos import did not finish within 20 minutes.")
                                        : messageOf(error);
                advance();
            });

        // Up to 10 seconds for a sign-in link, looked for every 100 milliseconds.
        auto checks = std::make_shared<int>(0);
        // The timer belongs to the page, so it is deleted with it; otherwise it stops and deletes
        // itself at the end of the wait.
        auto *poll = new QTimer(page);
        QObject::connect(poll, &QTimer::timeout, page, [flow, page, poll, checks, advance] {
            ++*checks;
            const bool closed = !flow->progress || !flow->progress->isVisible();
            // Goes on waiting while there is no link, the dialog is open and fewer than 100 checks
            // are done: 100 checks of 100 milliseconds are the 10 seconds.
            if (flow->link.isEmpty() && !closed && *checks < 100)
                return;
            poll->stop();
            poll->deleteLater();
            // Without a link there is no link dialog to wait for. If the progress dialog is still
            // open it stays and shows the import's status, and advance() goes on at once if the
            // import has already ended.
            if (flow->link.isEmpty() || !page) {
                flow->linkWaitOver = true;
                advance();
                return;
            }
            // Marked open before the progress dialog is closed and the link dialog made, so an
            // import that ends in between can't bring up its outcome dialog first.
            flow->linkDialogOpen = true;
            flow->linkWaitOver = true;
            // The link dialog takes the place of the progress dialog, which is not opened again,
            // so later status texts are dropped.
            closeThen(flow->progress, [flow, page, advance] {
                if (!page) {
                    // No link dialog will come, so the mark is cleared, and advance() can then end
                    // the flow once the import is over.
                    flow->linkDialogOpen = false;
                    advance();
                    return;
                }
                QDialog *linkDialog = newSignInLinkDialog(page, flow->link);
                linkDialog->setAttribute(Qt::WA_DeleteOnClose);
                linkDialog->setWindowModality(Qt::WindowModal);
                // finished is emitted for the button, Escape and the window's close control alike,
                // so each of them lets the flow go on.
                QObject::connect(linkDialog, &QDialog::finished, qApp, [flow, advance](int) {
                    flow->linkDialogOpen = false;
                    advance();
                });
                linkDialog->open();
            });
        });
        poll->start(100);
    });
}

} // namespace cloud_imports
