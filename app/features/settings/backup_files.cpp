/*
 * Copies, renames, compares and checks files for the catalog restore, turning failed system calls
 * into exceptions that carry the paths. A restore stages a database with copyFile and
 * checkDatabaseFile, then brings the live file up to date with settleSidecars before making its
 * safety copy, and finally swaps with renameOver. Both copy modes write under a temporary name
 * first, so a failure part-way leaves the target as it was. The one shared state is the fault
 * hook, guarded by a mutex, through which a caller can interrupt a copy at known points.
 */
#include "features/settings/backup_files.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/sql/sql_error.h"
#include "core/sql/sql_factory.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sqlite3.h>

#include <filesystem>
#include <mutex>

namespace backup_files {

namespace {

// 4 MiB (4 * 1048576 = 4194304 bytes). A flushed copy of a 10 MiB file takes reads of 4, 4 and 2
// MiB and so reaches its fault point three times.
constexpr qint64 kChunkSize = qint64(4) << 20;

std::mutex g_hookMutex;
std::function<void(const QString &)> g_faultHook;

// Paths keep their non-ASCII characters: Windows gets the wide string, other systems the same byte
// encoding that QFile uses for file names.
std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

std::shared_ptr<SqlDatabaseFactory> factory()
{
    std::shared_ptr<SqlDatabaseFactory> installed = SqlDatabaseFactory::installed();
    if (!installed)
        throw StateError(QStringLiteral("No database factory has been installed."));
    return installed;
}

} // namespace

void setFaultHook(std::function<void(const QString &point)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_faultHook = std::move(hook);
}

void faultPoint(const QString &point)
{
    // The hook is copied under the lock and called after it is released, so a hook may call
    // setFaultHook without deadlocking. What it throws reaches the caller of faultPoint, as a real
    // failure would.
    std::function<void(const QString &)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_faultHook;
    }
    if (hook)
        hook(point);
}

void copyFile(const QString &source, const QString &target, Flush flush)
{
    if (flush == Flush::Cached) {
        // QFile::copy writes a temporary file and renames it, but never over an existing one.
        const QString partial = target + QLatin1String(".partial");
        removeIfExists(partial);
        QFile in(source);
        if (!in.copy(partial)) {
            QFile::remove(partial);
            throw StateError(QStringLiteral("Could not copy %1 to %2: %3")
                                 .arg(source, target, in.errorString()));
        }
        // The partial file is complete here. If the hook throws or the rename fails, it is removed
        // and the old target stays.
        try {
            faultPoint(QStringLiteral("copy:") + target);
            renameOver(partial, target);
        } catch (...) {
            QFile::remove(partial);
            throw;
        }
        return;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("Could not read %1: %2").arg(source, in.errorString()));
    // Any throw before commit() destroys the QSaveFile uncommitted, which discards its temporary
    // file and leaves target alone.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw StateError(QStringLiteral("Could not write %1: %2").arg(target, out.errorString()));
    QByteArray buffer;
    qint64 copied = 0;
    while (true) {
        buffer = in.read(kChunkSize);
        // read() returns an empty array both at the end of the file and on an error, so the error
        // state has to tell them apart; otherwise a failed read would pass for a finished copy.
        if (buffer.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                throw StateError(
                    QStringLiteral("Could not read %1: %2").arg(source, in.errorString()));
            break;
        }
        if (out.write(buffer) != buffer.size())
            throw StateError(
                QStringLiteral("Could not write %1: %2").arg(target, out.errorString()));
        copied += buffer.size();
        faultPoint(QStringLiteral("copy:") + target);
    }
    // The size is asked again after the last read: if 10 MiB were copied and the source now has
    // 12, the copy is dropped. An empty source passes with 0 == 0 and gives an empty target.
    if (copied != in.size())
        throw StateError(QStringLiteral("%1 changed while it was copied.").arg(source));
    // QSaveFile flushes the data to disk before it renames its temporary file over target.
    if (!out.commit())
        throw StateError(QStringLiteral("Could not write %1: %2").arg(target, out.errorString()));
}

// Uses std::filesystem because QFile::rename refuses to replace an existing file.
void renameOver(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    if (error) {
        throw StateError(QStringLiteral("Could not move %1 to %2: %3")
                             .arg(from, to, QString::fromStdString(error.message())));
    }
}

void removeIfExists(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to have
    // such a link removed too.
    if (!info.exists() && !info.isSymLink())
        return;
    QFile file(path);
    if (!file.remove())
        throw StateError(QStringLiteral("Could not remove %1: %2").arg(path, file.errorString()));
}

// A file that cannot be opened counts as different, which leads makeSafetyCopy to write a fresh
// safety copy. Two empty files are equal.
bool sameBytes(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    if (first.size() != second.size())
        return false;
    while (!first.atEnd()) {
        const QByteArray left = first.read(kChunkSize);
        const QByteArray right = second.read(left.size());
        // An empty read before the end means a read error; without this test the loop would never
        // end.
        if (left.isEmpty() || left != right)
            return false;
    }
    return true;
}

void checkDatabaseFile(const QString &path, const QString &label)
{
    // A missing file also has size 0 here and is reported as empty.
    if (QFileInfo(path).size() == 0)
        throw FormatError(QStringLiteral("%1 in this backup is empty.").arg(label));
    try {
        // Its own connection, read-write so that SQLite may use the companion files it
        // needs; the check itself writes nothing.
        SqlOpenOptions options;
        options.singleInstance = false;
        std::shared_ptr<SqlDatabase> db = factory()->openDatabase(path, options);
        QString verdict;
        // The connection is closed on both paths before anything is thrown, since the caller goes
        // on to delete the companion files and rename this one.
        try {
            const SqlRows rows = db->rawQuery(QStringLiteral("PRAGMA quick_check"));
            // SQLite answers with the single row "ok" or with rows describing problems, of which
            // the first goes into the message.
            verdict = rows.isEmpty() ? QString() : rows.first().text(u"quick_check");
        } catch (...) {
            db->close();
            throw;
        }
        db->close();
        if (verdict != QLatin1String("ok")) {
            if (verdict.isEmpty())
                verdict = QStringLiteral("no result");
            throw FormatError(
                QStringLiteral("%1 in this backup is damaged: %2").arg(label, verdict));
        }
    } catch (const SqlError &error) {
        // The type decides what start-up does: a FormatError clears the scheduled restore, while
        // other errors, such as a locked file, are rethrown and leave it pending for the next
        // start.
        if (error.isNotADatabaseError() || error.code() == SQLITE_CORRUPT) {
            throw FormatError(QStringLiteral("%1 in this backup is not a usable database: %2")
                                  .arg(label, errorText(error)));
        }
        throw;
    }
}

QStringList sidecarFiles(const QString &databasePath)
{
    return {databasePath + QLatin1String("-journal"), databasePath + QLatin1String("-wal"),
            databasePath + QLatin1String("-shm")};
}

void settleSidecars(const QString &databasePath)
{
    if (!QFileInfo::exists(databasePath + QLatin1String("-journal"))
        && !QFileInfo::exists(databasePath + QLatin1String("-wal")))
        return;
    try {
        SqlOpenOptions options;
        options.singleInstance = false;
        std::shared_ptr<SqlDatabase> db = factory()->openDatabase(databasePath, options);
        // SQLite opens files lazily, so it takes a real read to make it roll back a leftover
        // journal or recover the log.
        db->rawQuery(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        db->close();
    } catch (const std::exception &error) {
        // A failure is logged and not thrown, so the caller continues with the database file as it
        // stands.
        diagnostics::print(QStringLiteral("BACKUP RESTORE"),
                           QStringLiteral("Could not settle the journal of %1: %2")
                               .arg(databasePath, errorText(error)));
    }
}

void writeJsonFile(const QString &path, const OrderedJson &value)
{
    const QByteArray text = json::indented(value).toUtf8();
    QSaveFile file(path);
    // The chain stops at its first failure, so commit() is reached only after a full write and an
    // existing file is otherwise kept.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw StateError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before an error, so the state is checked to keep a
    // truncated result from being returned. An empty file gives an empty array.
    if (file.error() != QFileDevice::NoError)
        throw StateError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    return bytes;
}

} // namespace backup_files
