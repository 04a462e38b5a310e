// Start-up: the order of its steps, the pending restore and its failure, the root view.

#include "core/errors.h"
#include "core/preferences.h"
#include "core/sql/sql_factory.h"
#include "database/database_helper.h"
#include "main/app_entry.h"
#include "main/quenmoor_cofra_app.h"
#include "main/startup.h"
#include "support/test_home.h"
#include "theme/quenmoor_backdrop.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr const char *kPendingRestoreKey = "keldmark_veyra_pending_restore_path";

struct HostView {
    QWidget view;
    AppHostContext context;
    HostView(std::vector<std::string> arguments = {})
    {
        view.resize(1280, 720);
        context.arguments = std::move(arguments);
        context.view = &view;
    }
    QuenmoorCofraApp *root() const { return view.findChild<QuenmoorCofraApp *>(); }
};

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void restoreRunsAfterTheFactoryAndBeforeTheCatalog();
    void failedRestoreStillStartsWithItsMessage();
    void noPendingRestoreContinuesAtOnce();
    void bookFileBelowTheWorkingDirectoryMovesBeforeTheRestore();
    void startupProblemsStayUntilDismissed();
    void rootViewHoldsBackdropNavigatorAndGate();
    void nextFrameIsReportedOnce();
};

void StartupTest::cleanup()
{
    startup::setPendingRestoreStep({});
    DatabaseHelper::instance().setOpenFailureObserver({});
}

// Unreadable preferences and a catalog that cannot be opened are said on screen, with
// where the files are, and the message stays until it is dismissed; neither file is
// written over.
void StartupTest::startupProblemsStayUntilDismissed()
{
    TestHome home;
    const QString preferences = PreferencesStore::instance().filePath();
    home.writeFile(QDir(home.path(QString())).relativeFilePath(preferences), "{\"onboarding_completed\": tr");
    const QByteArray garbage = QByteArray("not a catalog ").repeated(600);
    const QString catalog = home.writeFile(QStringLiteral("Documents/Quenmoor Cofra/quenmoor_cofra.db"), garbage);
    PreferencesStore::resetInstanceForTesting();

    HostView host;
    host.view.show();
    QVERIFY(startApplication(host.context));
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(home.databases()));
    QuenmoorMessageBar *bar = host.root()->messageBar();
    QVERIFY(bar->isShowing() && bar->isLasting());
    QVERIFY2(bar->text().contains(QStringLiteral("preferences could not be read")), qPrintable(bar->text()));
    const QStringList aside = QDir(QFileInfo(preferences).absolutePath())
                                  .entryList({QStringLiteral("preferences.json.invalid-*")});
    QCOMPARE(aside.size(), 1);
    QVERIFY(bar->text().contains(QFileInfo(preferences).absolutePath() + QLatin1Char('/') + aside.first()));

    // Whoever opens the catalog first (here a page's query) makes the failure show.
    QVERIFY_THROWS_EXCEPTION(std::exception, DatabaseHelper::instance().getSetting(QStringLiteral("x")));
    QTRY_VERIFY_WITH_TIMEOUT(bar->text().contains(QStringLiteral("The catalog at %1 could not be opened").arg(catalog)),
                             20000);
    QVERIFY(bar->text().contains(QStringLiteral("not a database")));
    QFile file(catalog);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), garbage);

    const QString path = QDir(TestHome::artifactsFolder()).filePath(QStringLiteral("startup_problems.png"));
    QVERIFY(host.view.grab().save(path));
    QTest::mouseClick(bar->dismissButton(), Qt::LeftButton);
    QVERIFY(!bar->isShowing());
}

void StartupTest::restoreRunsAfterTheFactoryAndBeforeTheCatalog()
{
    TestHome home;
    bool factoryInstalled = false;
    bool catalogOpen = true;
    startup::setPendingRestoreStep([&] {
        factoryInstalled = SqlDatabaseFactory::installed() != nullptr;
        catalogOpen = DatabaseHelper::instance().databasePath().has_value();
        return startup::RestoreStepResult{true, {}};
    });
    SqlDatabaseFactory::install(nullptr);
    HostView host({"a", "b c"});
    QVERIFY(startApplication(host.context));
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(home.databases()));
    QVERIFY(factoryInstalled);
    QVERIFY(!catalogOpen);
    // Start-up itself never opens the catalog.
    QVERIFY(!DatabaseHelper::instance().databasePath());
    QCOMPARE(startup::hostArguments(), (std::vector<std::string>{"a", "b c"}));
    QVERIFY(host.root());
    QVERIFY(!host.root()->messageBar()->isShowing());
}

void StartupTest::failedRestoreStillStartsWithItsMessage()
{
    TestHome home;
    // A restore was scheduled for a backup folder that has since been deleted.
    PreferencesStore::instance().setString(QString::fromLatin1(kPendingRestoreKey), home.path("gone_backup"));
    startup::setPendingRestoreStep({}); // the backup service's own start-up restore
    HostView host;
    host.view.show();
    QVERIFY(startApplication(host.context));
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(home.databases()));
    QuenmoorCofraApp *root = host.root();
    QVERIFY(root);
    QVERIFY(root->messageBar()->isShowing());
    QVERIFY2(root->messageBar()->text().startsWith(
                 QStringLiteral("Restore failed: the backup folder %1 was not found.").arg(home.path("gone_backup"))),
             qPrintable(root->messageBar()->text()));
    // The application goes on: the gate reads the preferences and shows the wizard.
    QTRY_VERIFY_WITH_TIMEOUT(root->gate()->onboarding(), 20000);
    // The folder may be on a drive that is not connected yet: the schedule stays, and so does
    // the message, until it is dismissed.
    QCOMPARE(PreferencesStore::instance().getString(QString::fromLatin1(kPendingRestoreKey)),
             std::optional<QString>(home.path("gone_backup")));
    QVERIFY(root->messageBar()->text().contains(QStringLiteral("tried again at the next start")));
    QVERIFY(root->messageBar()->isLasting());
    QVERIFY(root->messageBar()->dismissButton()->isVisibleTo(root->messageBar()));

    const QString path = QDir(TestHome::artifactsFolder()).filePath(QStringLiteral("startup_restore_failed.png"));
    QVERIFY(host.view.grab().save(path));
}

void StartupTest::noPendingRestoreContinuesAtOnce()
{
    TestHome home;
    for (const QString &value : {QString(), QStringLiteral("   ")}) {
        if (value.isNull())
            PreferencesStore::instance().remove(QString::fromLatin1(kPendingRestoreKey));
        else
            PreferencesStore::instance().setString(QString::fromLatin1(kPendingRestoreKey), value);
        startup::setPendingRestoreStep({});
        const startup::PreparedStart prepared = startup::prepare();
        QVERIFY(!prepared.restored);
        QVERIFY(prepared.restoreFailure.isEmpty());
    }
    // Anything thrown, not only the library's errors, still lets start-up go on.
    startup::setPendingRestoreStep([]() -> startup::RestoreStepResult { throw 42; });
    QVERIFY(!startup::prepare().restoreFailure.isEmpty());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(home.databases()));
}

// A book database an earlier build kept below the folder the program was started from is in
// the fixed databases folder by the time the restore (and any backup) looks for it.
void StartupTest::bookFileBelowTheWorkingDirectoryMovesBeforeTheRestore()
{
    TestHome home;
    QTemporaryDir startFolder;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(startFolder.path()));
    QDir().mkpath(QStringLiteral("databases"));
    const QString legacy = QDir(startFolder.path()).filePath(QStringLiteral("databases/veyra_books.db"));
    {
        QFile file(legacy);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the books of an earlier build");
    }
    QString seenAtRestore;
    startup::setPendingRestoreStep([&] {
        QFile moved(QDir(SqlDatabaseFactory::installed()->databasesPath()).filePath(QStringLiteral("veyra_books.db")));
        if (moved.open(QIODevice::ReadOnly))
            seenAtRestore = QString::fromUtf8(moved.readAll());
        return startup::RestoreStepResult{false, {}};
    });
    startup::prepare();
    QDir::setCurrent(previous);
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(home.databases()));
    QCOMPARE(seenAtRestore, QStringLiteral("the books of an earlier build"));
    QVERIFY(!QFileInfo::exists(legacy));
}

void StartupTest::rootViewHoldsBackdropNavigatorAndGate()
{
    TestHome home;
    QuenmoorCofraApp app;
    QCOMPARE(app.windowTitle(), QStringLiteral("Keldmark Veyra"));
    QCOMPARE(app.locale(), QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(app.backdrop()->content(), app.navigator());
    QCOMPARE(app.navigator()->home(), app.gate());
    QCOMPARE(QApplication::palette().color(QPalette::Window).rgba(), QRgb(0xFF0A2238));
    // Routes go on top of the gate, over the same backdrop.
    auto *route = new QWidget;
    app.navigator()->push(route);
    QCOMPARE(app.navigator()->top(), route);
    QCOMPARE(RouteStack::of(route), app.navigator());
    QVERIFY(app.navigator()->pop());
    QCOMPARE(app.navigator()->top(), app.gate());
}

void StartupTest::nextFrameIsReportedOnce()
{
    TestHome home;
    int calls = 0;
    quenmoor_app_set_next_frame_callback([](void *data) { ++*static_cast<int *>(data); }, &calls);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 20000);
    QTest::qWait(20);
    QCOMPARE(calls, 1);
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
