#include "main/startup.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/preferences.h"
#include "core/sql/sql_factory.h"
#include "database/book_database_file.h"
#include "database/database_helper.h"
#include "features/shell/museum_shell.h"
#include "main/app_entry.h"
#include "main/book_editing_setup.h"
#include "main/quenmoor_cofra_app.h"
#include "photo_library/photo_analysis_engines.h"
#include "photo_library/photo_metadata_backlog.h"
#include "theme/quenmoor_theme.h"
#include "theme/theme_resources.h"

#include <QApplication>
#include <QLayout>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace startup {

namespace {

PendingRestoreStep &restoreStep()
{
    static PendingRestoreStep step;
    return step;
}

std::vector<std::string> &arguments()
{
    static std::vector<std::string> stored;
    return stored;
}

QPointer<QuenmoorCofraApp> &rootView()
{
    static QPointer<QuenmoorCofraApp> root;
    return root;
}

} // namespace

void setPendingRestoreStep(PendingRestoreStep step)
{
    restoreStep() = std::move(step);
}

QString catalogOpenFailureMessage(const QString &path, const QString &reason)
{
    const QString sentence = reason.trimmed().endsWith(QLatin1Char('.')) ? reason.trimmed()
                                                                         : reason.trimmed() + QLatin1Char('.');
    if (path.isEmpty()) {
        return QStringLiteral("The catalog could not be opened: %1 Until it opens, nothing you "
                              "see here comes from it.")
            .arg(sentence);
    }
    return QStringLiteral("The catalog at %1 could not be opened: %2 Keldmark Veyra has not "
                          "changed that file; until it opens, nothing you see here comes from it.")
        .arg(path, sentence);
}

QString restoreFailureMessage(const QString &errorText)
{
    return QStringLiteral("The scheduled restore could not be applied: %1").arg(errorText);
}

PreparedStart prepare()
{
    // 1. The UI bindings.
    themeResources::ensureLoaded();
    installBookEditing();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // 2. and 3. The SQL layer; the restore asks its factory for the databases folder.
    SqlDatabaseFactory::verifyLibrary();
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>());
    // A book database that earlier builds kept below the working directory moves to the
    // fixed databases folder before the restore or a backup looks for it there.
    book_database_file::adoptLegacyFile();

    // 4. The pending restore, before anything opens the catalog.
    PreparedStart prepared;
    const PendingRestoreStep step = restoreStep() ? restoreStep() : defaultPendingRestoreStep();
    try {
        const RestoreStepResult result = step();
        prepared.restored = result.restored;
        prepared.restoreFailure = result.message;
    } catch (const std::exception &error) {
        prepared.restoreFailure = restoreFailureMessage(errorText(error));
    } catch (...) {
        prepared.restoreFailure = restoreFailureMessage(QStringLiteral("an unknown error"));
    }
    if (!prepared.restoreFailure.isEmpty())
        diagnostics::print(QStringLiteral("STARTUP"), prepared.restoreFailure);
    try {
        prepared.preferencesProblem = PreferencesStore::instance().loadProblem();
    } catch (const std::exception &error) {
        prepared.preferencesProblem = QStringLiteral("Your preferences could not be read: %1").arg(errorText(error));
    }
    return prepared;
}

const std::vector<std::string> &hostArguments()
{
    return arguments();
}

} // namespace startup

bool startApplication(AppHostContext &context)
{
    startup::arguments() = context.arguments;
    startup::PreparedStart prepared;
    try {
        prepared = startup::prepare();
    } catch (const std::exception &error) {
        diagnostics::print(QStringLiteral("STARTUP"), errorText(error));
        return false;
    }

    // 5. The root view, filling the host's view.
    QWidget *view = context.view;
    auto *root = new QuenmoorCofraApp(view);
    startup::rootView() = root;
    if (!view->layout()) {
        auto *layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    view->layout()->addWidget(root);
    // Start-up problems stay on screen until they are dismissed.
    if (!prepared.restoreFailure.isEmpty())
        root->showLastingMessage(prepared.restoreFailure);
    if (!prepared.preferencesProblem.isEmpty())
        root->showLastingMessage(prepared.preferencesProblem);
    QPointer<QuenmoorCofraApp> guard(root);
    // The embedded details of photos not read yet are read whichever page the user opens;
    // the start waits a little so that the first screen is drawn and settled first.
    QObject::connect(root->gate(), &DesktopStartupGate::shellShown, root, [guard] {
        QTimer::singleShot(startup::kMetadataBacklogDelayMs, guard,
                           [] { PhotoMetadataBacklog::shared()->startOverCatalog(installedPhotoAnalysisEngines()); });
    });
    DatabaseHelper::instance().setOpenFailureObserver([guard](const QString &path, const QString &reason) {
        // Any thread may be the first to open the catalog; the message goes to the UI thread.
        QMetaObject::invokeMethod(
            qApp,
            [guard, text = startup::catalogOpenFailureMessage(path, reason)] {
                if (guard)
                    guard->showLastingMessage(text);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void requestNextFrame(std::function<void()> callback)
{
    // The next frame is ready once the pending layout and polish work has run.
    QTimer::singleShot(0, qApp, [callback = std::move(callback)] {
        if (QuenmoorCofraApp *root = startup::rootView()) {
            root->ensurePolished();
            if (root->layout())
                root->layout()->activate();
        }
        callback();
    });
}

void reloadSystemFonts()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setFont(QuenmoorTheme::dark().font(QuenmoorTextRole::BodyMedium));
}
