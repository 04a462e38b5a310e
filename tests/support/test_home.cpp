/*
 * Redirects process-wide state to a temporary folder while the object lives: the HOME variable,
 * the standard folders, the catalog, the preferences and the SQL factory. Because that state is
 * shared by the whole process, only one such object should live at a time.
 */
#include "support/test_home.h"

#include "core/async.h"
#include "core/preferences.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TestHome::TestHome()
{
    Q_ASSERT(m_dir.isValid());
    qputenv("HOME", m_dir.path().toUtf8());
    // Must come before documents() is used, which asks StandardFolders for its path.
    StandardFolders::useRoot(m_dir.path());
    QDir().mkpath(documents());
    DatabaseHelper::instance().resetForTesting();
    PreferencesStore::resetInstanceForTesting();
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(databases()));
}

TestHome::~TestHome()
{
    // Work a test left running on the worker pool (a read that followed a catalog notice)
    // ends before its catalog is closed and its folder removed.
    async::waitForIdle();
    DatabaseHelper::instance().resetForTesting();
    if (auto factory = SqlDatabaseFactory::installed())
        factory->closeAll();
    SqlDatabaseFactory::install(nullptr);
    PreferencesStore::resetInstanceForTesting();
    // Later lookups land below the temporary root instead of the real home. The folder itself is
    // removed after this body, when m_dir is destroyed.
    StandardFolders::useRoot(m_dir.path() + QStringLiteral("/after-test"));
}

QString TestHome::documents() const
{
    return StandardFolders::documents();
}

QString TestHome::databases() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("databases"));
}

QString TestHome::path(const QString &relative) const
{
    return QDir::toNativeSeparators(QDir(m_dir.path()).filePath(relative));
}

QString TestHome::writeFile(const QString &relative, const QByteArray &contents) const
{
    const QString target = path(relative);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    // A fixture file that cannot be opened ends the test program at once.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(target));
    file.write(contents);
    return target;
}

QString TestHome::artifactsFolder()
{
    QString folder = qEnvironmentVariable("KV_TEST_ARTIFACTS");
    // An unset or empty variable falls back to the system's temporary folder.
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("kv-test-artifacts"));
    QDir().mkpath(folder);
    return folder;
}
