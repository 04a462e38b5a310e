#include "services/photo_metadata/photo_metadata_writer.h"

#include "core/clock.h"
#include "core/durable_file.h"
#include "core/errors.h"
#include "core/file_digest.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/standard_folders.h"
#include "services/photo_metadata/exiftool.h"
#include "services/photo_metadata/photo_metadata_reader.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTime>

#include <cstdio>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QString kNotFound = QStringLiteral("The original photo could not be found.");
const QString kExifToolMissing = QStringLiteral(
    "ExifTool was not found. Install the 64-bit Windows ExifTool executable and make sure "
    "exiftool.exe is available in PATH.");
const QString kCouldNotUpdate = QStringLiteral("ExifTool could not update the photo.\n");
const QString kCouldNotRun = QStringLiteral("Could not run ExifTool: ");
const QString kWritten = QStringLiteral("Metadata written to the original photo.");

std::mutex &hookMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(const QString &)> &beforeExifToolHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

std::function<void(const QString &)> &afterBackupCopyHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

// The SHA-256 of a file, or nullopt when it cannot be read.
std::optional<QString> fileHash(const QString &path)
{
    try {
        return digest::fileSha256Hex(path);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Puts the backup's bytes back at path through a temporary file and one rename.
bool restoreFromBackup(const QString &path, const QString &backup)
{
    const QString temporary = path + QStringLiteral(".kv-restore");
    QFile::remove(temporary);
    if (!QFile::copy(backup, temporary))
        return false;
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

QString exifToolTemporaryOf(const QString &path)
{
    return path + QStringLiteral("_exiftool_tmp");
}

// After a write that did not succeed: ExifTool's own temporary file goes, and an
// original whose bytes changed is put back from the verified backup. A photo that is no
// longer at its path (moved or deleted meanwhile) is not recreated.
void keepOriginalIntact(const QString &path, const QString &backup, const QString &originalHash)
{
    QFile::remove(exifToolTemporaryOf(path));
    if (!QFileInfo(path).isFile())
        return;
    if (fileHash(path) == std::optional<QString>(originalHash))
        return;
    restoreFromBackup(path, backup);
}

// The photos ExifTool is writing, kept in a small file so that the temporary file of a
// write the program did not live to finish is known to be ours afterwards: at the next batch
// and at start-up, the "<photo>_exiftool_tmp" beside each listed photo goes. Only those: a
// file of that name beside any other photo is left alone.
class WritesInProgress {
public:
    static WritesInProgress &instance()
    {
        static WritesInProgress journal;
        return journal;
    }

    // Lists path before ExifTool is started on it; throws StateError when the list cannot
    // be written (the photo is then not written).
    void begin(const QString &path)
    {
        std::lock_guard lock(m_mutex);
        QStringList listed = readLocked();
        m_running.insert(path);
        if (!listed.contains(path)) {
            listed.append(path);
            try {
                writeLocked(listed);
            } catch (...) {
                m_running.remove(path);
                throw;
            }
        }
    }

    // Takes path off the list once its write ended in this process.
    void end(const QString &path)
    {
        std::lock_guard lock(m_mutex);
        m_running.remove(path);
        QStringList listed = readLocked();
        if (listed.removeAll(path) == 0)
            return;
        try {
            writeLocked(listed);
        } catch (const std::exception &) {
            // The entry stays; the next clean-up finds no temporary file beside it.
        }
    }

    // Ends path's write in this process without taking it off the list.
    void forget(const QString &path)
    {
        std::lock_guard lock(m_mutex);
        m_running.remove(path);
    }

    // Removes the temporary file beside every listed photo whose write is not running now,
    // and takes those photos off the list.
    void removeLeftovers()
    {
        std::lock_guard lock(m_mutex);
        const QStringList listed = readLocked();
        if (listed.isEmpty())
            return;
        QStringList kept;
        for (const QString &path : listed) {
            if (m_running.contains(path)) {
                kept.append(path);
                continue;
            }
            const QString temporary = path + QStringLiteral("_exiftool_tmp");
            const QFileInfo info(temporary);
            if ((info.isFile() || info.isSymLink()) && !QFile::remove(temporary))
                kept.append(path);
        }
        try {
            writeLocked(kept);
        } catch (const std::exception &) {
            // The list stays as it was; the next clean-up tries again.
        }
    }

private:
    static QString file()
    {
        return paths::join(StandardFolders::applicationSupport(), QStringLiteral("photo_metadata_writes.json"));
    }

    QStringList readLocked() const
    {
        QFile stored(file());
        if (!stored.open(QIODevice::ReadOnly))
            return {};
        return json::stringList(QString::fromUtf8(stored.readAll()));
    }

    void writeLocked(const QStringList &listed) const
    {
        const QString path = file();
        if (listed.isEmpty()) {
            QFile::remove(path);
            return;
        }
        paths::ensureFolder(QFileInfo(path).absolutePath());
        durable_file::write(path, json::compactList(listed).toUtf8());
    }

    std::mutex m_mutex;
    QSet<QString> m_running;
};

// Keeps a photo on the list of writes in progress while ExifTool works on it. A write that
// throws past this keeps its entry too: whatever it left beside the photo goes at the next
// clean-up.
class WriteInProgress {
public:
    explicit WriteInProgress(QString path) : m_path(std::move(path)) { WritesInProgress::instance().begin(m_path); }
    ~WriteInProgress()
    {
        if (std::uncaught_exceptions() == m_exceptions)
            WritesInProgress::instance().end(m_path);
        else
            WritesInProgress::instance().forget(m_path);
    }
    WriteInProgress(const WriteInProgress &) = delete;
    WriteInProgress &operator=(const WriteInProgress &) = delete;

private:
    QString m_path;
    int m_exceptions = std::uncaught_exceptions();
};

constexpr qsizetype kMaximumNameBytes = 255;
constexpr const char *kPartialEnding = ".partial";
// A copy in progress for this long is one a killed program left behind.
constexpr qint64 kStalePartialSeconds = 3600;

// The longest start of name whose UTF-8 form has at most maxBytes bytes, never cutting a
// character (a surrogate pair stays whole).
QString fittingBaseName(const QString &name, qsizetype maxBytes)
{
    if (name.toUtf8().size() <= maxBytes)
        return name;
    QString fitted;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size();) {
        const qsizetype length = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const qsizetype size = name.mid(i, length).toUtf8().size();
        if (bytes + size > maxBytes)
            break;
        fitted += name.mid(i, length);
        bytes += size;
        i += length;
    }
    return fitted;
}

void removeStalePartialCopies(const QString &folder)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QFileInfoList partials = QDir(folder).entryInfoList({QStringLiteral("*") + QLatin1String(kPartialEnding)},
                                                              QDir::Files | QDir::Hidden);
    for (const QFileInfo &partial : partials) {
        if (partial.lastModified().secsTo(now) > kStalePartialSeconds)
            QFile::remove(partial.absoluteFilePath());
    }
}

bool isReadOnly(const QString &path)
{
    // The permission bits themselves: an administrator may write anyway, but a photo the
    // user marked read-only is not changed.
    const QFile::Permissions permissions = QFile(path).permissions();
    return !(permissions & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}

// A verified backup copy and the SHA-256 its bytes and the photo's had.
struct CheckedBackup {
    QString path;
    QString hash;
};

// Copies the photo into the backup folder and checks the copy against it (see
// createBackup); clearStale first removes copies in progress that a killed program left.
CheckedBackup checkedBackup(const QString &path, bool clearStale)
{
    const QString folder = PhotoMetadataWriter::backupFolder();
    paths::ensureFolder(folder);
    if (clearStale)
        removeStalePartialCopies(folder);
    const QDateTime now = Clock::localDateTime();
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString stamp = QLatin1Char('_') + QString::number(now.date().year())
                          + now.toString(QStringLiteral("MMdd_HHmmss_zzz"));
    const QString ending = (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    // A name of the file system holds at most 255 bytes: the base name gives way so the
    // stamp, the ending and the ".partial" of the copy in progress always fit.
    const QString base = fittingBaseName(info.completeBaseName(),
                                         kMaximumNameBytes
                                             - (stamp + ending + QLatin1String(kPartialEnding)).toUtf8().size());
    const QString target = paths::join(folder, base + stamp + ending);
    const QString partial = target + QLatin1String(kPartialEnding);
    QFile::remove(partial);
    if (!QFile::copy(path, partial))
        throw StateError(QStringLiteral("The photo could not be copied to the backup folder %1.").arg(folder));
    {
        std::function<void(const QString &)> hook;
        {
            std::lock_guard lock(hookMutex());
            hook = afterBackupCopyHook();
        }
        if (hook)
            hook(partial);
    }
    const std::optional<QString> original = fileHash(path);
    if (!original || fileHash(partial) != original) {
        QFile::remove(partial);
        throw StateError(QStringLiteral("The backup copy of %1 does not match the photo.").arg(path));
    }
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(partial);
        throw StateError(QStringLiteral("The backup copy %1 could not be made.").arg(target));
    }
    return {target, *original};
}

struct ExifToolChoice {
    ExifToolSession *session = nullptr; // a batch's process
    bool missing = false;               // a batch found none when it started
    bool staleCleared = false;          // the batch removed stale copies in progress once
};

PhotoMetadataWriteResult writeOne(const QString &path, const PhotoCatalogMetadata &record, ExifToolChoice choice)
{
    if (!QFileInfo(path).isFile())
        return {false, kNotFound, std::nullopt};
    const QString extension = paths::extensionLower(path);
    if (!PhotoMetadataWriter::supportedExtensions().contains(extension))
        return {false, QStringLiteral("Metadata writing is not enabled for %1 files yet.").arg(extension),
                std::nullopt};
    // ExifTool writes the new file beside the photo under the photo's name and a fixed
    // ending first, so a name that leaves no room for that ending cannot be written.
    if (QFileInfo(exifToolTemporaryOf(path)).fileName().toUtf8().size() > kMaximumNameBytes)
        return {false,
                kCouldNotUpdate
                    + QStringLiteral("The photo's file name is too long: ExifTool writes files whose "
                                     "names have at most %1 bytes.")
                          .arg(kMaximumNameBytes - QByteArray("_exiftool_tmp").size()),
                std::nullopt};

    std::optional<QString> program;
    if (choice.session)
        program = choice.session->program();
    else if (!choice.missing)
        program = exiftool::find();
    if (!program)
        return {false, kExifToolMissing, std::nullopt};

    // The backup's hash is the photo's as it was: the copy was checked against it.
    const CheckedBackup checked = checkedBackup(path, !choice.staleCleared);
    const QString backup = checked.path;
    const std::optional<QString> originalHash = checked.hash;

    const WriteInProgress inProgress(path);
    {
        std::function<void(const QString &)> hook;
        {
            std::lock_guard lock(hookMutex());
            hook = beforeExifToolHook();
        }
        if (hook)
            hook(path);
    }
    if (QFileInfo(path).isFile() && isReadOnly(path))
        return {false, kCouldNotUpdate + QStringLiteral("The photo file is read-only."), backup};

    // ExifTool refuses to write while its temporary file of the photo exists; one left by
    // an ExifTool that died mid-write is ours by its name, and goes.
    const QString temporary = exifToolTemporaryOf(path);
    if (QFileInfo::exists(temporary) && !QFile::remove(temporary))
        return {false,
                kCouldNotUpdate
                    + QStringLiteral("A temporary file left by an earlier write could not be removed: %1")
                          .arg(QDir::toNativeSeparators(temporary)),
                backup};

    // Values travel through ExifTool's argument stream, never the command line, so a long
    // description fits: a single write opens a session of its own.
    const QStringList arguments = PhotoMetadataWriter::exifToolArguments(path, record);
    std::optional<ExifToolSession> own;
    ExifToolSession *session = choice.session;
    if (!session)
        session = &own.emplace(*program);
    const ExifToolRun run = session->run(arguments);
    if (run.succeeded())
        return {true, kWritten, backup};
    keepOriginalIntact(path, backup, *originalHash);
    if (!run.finished)
        return {false, kCouldNotRun + run.errorText, backup};
    return {false, kCouldNotUpdate + QString::fromUtf8(run.standardError), backup};
}

} // namespace

const QStringList &PhotoMetadataWriter::supportedExtensions()
{
    static const QStringList extensions{QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".tif"),
                                        QStringLiteral(".tiff"), QStringLiteral(".png"),  QStringLiteral(".webp")};
    return extensions;
}

QStringList PhotoMetadataWriter::keywords(const PhotoCatalogMetadata &record)
{
    QStringList keywords;
    QSet<QString> seen;
    auto add = [&](const QString &keyword) {
        const QString key = keyword.toLower();
        if (seen.contains(key))
            return;
        seen.insert(key);
        keywords.append(keyword);
    };
    for (const QString &tag : record.tags) {
        if (!tag.trimmed().isEmpty())
            add(tag.trimmed());
    }
    for (const QString &person : record.people) {
        const QString name = person.trimmed();
        if (!name.isEmpty())
            add((QStringLiteral("Person: ") + name).trimmed());
    }
    return keywords;
}

QStringList PhotoMetadataWriter::exifToolArguments(const QString &path, const PhotoCatalogMetadata &record)
{
    QStringList arguments{QStringLiteral("-P"), QStringLiteral("-overwrite_original"), QStringLiteral("-charset"),
                          QStringLiteral("filename=UTF8")};
    const QString description = record.description.trimmed();
    if (!description.isEmpty())
        arguments.append(QStringLiteral("-XMP-dc:Description=") + description);
    // The empty assignment clears the list; each keyword is then assigned, not added with
    // "+=": ExifTool keeps the file's old items when "+=" follows the clearing assignment.
    arguments.append(QStringLiteral("-XMP-dc:Subject="));
    for (const QString &keyword : keywords(record))
        arguments.append(QStringLiteral("-XMP-dc:Subject=") + keyword);
    const QString location = record.location.trimmed();
    if (!location.isEmpty())
        arguments.append(QStringLiteral("-XMP-iptcCore:Location=") + location);
    if (const std::optional<QString> date = exifDateFromExactCatalogValue(record.approximateDate)) {
        arguments.append(QStringLiteral("-EXIF:DateTimeOriginal=") + *date);
        arguments.append(QStringLiteral("-EXIF:CreateDate=") + *date);
        arguments.append(QStringLiteral("-XMP-exif:DateTimeOriginal=") + *date);
    }
    arguments.append(path);
    return arguments;
}

std::optional<QString> PhotoMetadataWriter::exifDateFromExactCatalogValue(const QString &value)
{
    const QString text = value.trimmed();
    static const QRegularExpression decade(QStringLiteral("^\\d{4}s$"));
    static const QRegularExpression year(QStringLiteral("^\\d{4}$"));
    if (text.isEmpty() || text.compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0
        || text.startsWith(QLatin1String("c. ")) || decade.match(text).hasMatch() || year.match(text).hasMatch())
        return std::nullopt;
    static const QRegularExpression dashed(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch match = dashed.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    auto number = [&](int group) {
        const QString captured = match.captured(group);
        return captured.isEmpty() ? 0 : captured.toInt();
    };
    const int y = number(1), mo = number(2), d = number(3), h = number(4), mi = number(5), s = number(6);
    const QDate date(y, mo, d);
    const QTime time(h, mi, s);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The local calendar time must give back the same six values (a time that a
    // daylight-saving change skips does not).
    const QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid() || local.date() != date || local.time() != time)
        return std::nullopt;
    return QStringLiteral("%1:%2:%3 %4:%5:%6")
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(mo, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'))
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(mi, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

QString PhotoMetadataWriter::backupFolder()
{
    return paths::join(StandardFolders::documents(), QStringLiteral("Keldmark Veyra"),
                       QString::fromLatin1(kBackupFolderName));
}

void PhotoMetadataWriter::removeInterruptedWriteLeftovers()
{
    WritesInProgress::instance().removeLeftovers();
}

QString PhotoMetadataWriter::createBackup(const QString &path)
{
    return checkedBackup(path, true).path;
}

PhotoMetadataWriteResult PhotoMetadataWriter::write(const QString &path, const PhotoCatalogMetadata &record,
                                                    ExifToolSession *session)
{
    return writeOne(path, record, {session, false});
}

namespace {

// What reading a written photo back gave: the file as read, or why it could not be read.
struct ReadBackResult {
    std::optional<PhotoMetadata> metadata;
    QString error;
};

// Reads the written photos of a batch back beside the writes, on a thread of its own with
// an ExifTool session of its own: the photos waiting when it comes round are read with one
// ExifTool command. Results are taken by ticket. Ends its thread when dropped, after
// reading what was handed to it.
class ReadBack {
public:
    static constexpr qsizetype kMaxBlock = 64;

    explicit ReadBack(QString program) : m_program(std::move(program))
    {
        m_thread = std::thread([this] { readLoop(); });
    }
    ~ReadBack()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    ReadBack(const ReadBack &) = delete;
    ReadBack &operator=(const ReadBack &) = delete;

    void add(qint64 ticket, const QString &path)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queued.push_back({ticket, path});
            m_reading.insert(path);
        }
        m_changed.notify_all();
    }
    // Whether path is still to be read back (its file must not be written meanwhile).
    bool reading(const QString &path)
    {
        std::lock_guard lock(m_mutex);
        return m_reading.contains(path);
    }
    // The result of ticket; without wait, nothing when it is not read yet.
    std::optional<ReadBackResult> take(qint64 ticket, bool wait)
    {
        std::unique_lock lock(m_mutex);
        if (wait)
            m_changed.wait(lock, [&] { return m_done.contains(ticket); });
        const auto found = m_done.find(ticket);
        if (found == m_done.end())
            return std::nullopt;
        ReadBackResult result = std::move(*found);
        m_done.erase(found);
        return result;
    }

private:
    struct Item {
        qint64 ticket;
        QString path;
    };

    void readLoop()
    {
        // The session belongs to this thread: made, used and ended here.
        ExifToolSession session(m_program);
        for (;;) {
            std::vector<Item> block;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stopping || !m_queued.empty(); });
                if (m_queued.empty())
                    return;
                while (!m_queued.empty() && qsizetype(block.size()) < kMaxBlock) {
                    block.push_back(std::move(m_queued.front()));
                    m_queued.pop_front();
                }
            }
            QStringList paths;
            for (const Item &item : block)
                paths.append(item.path);
            QList<PhotoMetadata> read;
            QString error;
            try {
                read = PhotoMetadataReader::read(paths, &session);
            } catch (const std::exception &failure) {
                error = errorText(failure);
            }
            {
                std::lock_guard lock(m_mutex);
                for (size_t i = 0; i < block.size(); ++i) {
                    ReadBackResult result;
                    if (qsizetype(i) < read.size())
                        result.metadata = read[qsizetype(i)];
                    else
                        result.error = error.isEmpty() ? QStringLiteral("The photo could not be read back.") : error;
                    m_done.insert(block[i].ticket, std::move(result));
                    m_reading.remove(block[i].path);
                }
            }
            m_changed.notify_all();
        }
    }

    const QString m_program;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_queued;
    QSet<QString> m_reading;
    QHash<qint64, ReadBackResult> m_done;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace

job::Report PhotoMetadataWriter::writeBatch(const BatchOptions &options, job::Observer &observer)
{
    job::Report report;
    removeInterruptedWriteLeftovers();
    const std::unique_ptr<ExifToolSession> session = ExifToolSession::open();
    const qint64 total = options.items.size();
    if (session && total > 0)
        removeStalePartialCopies(backupFolder());
    const ExifToolChoice choice{session.get(), session == nullptr, session && total > 0};
    // With more than one photo, the written photos are read back beside the writes, many
    // to a command; a single photo is read back with the batch's own process.
    std::optional<ReadBack> readBack;
    if (options.verify && session && total > 1)
        readBack.emplace(session->program());

    // The photos written but not yet reported, in order; each is reported once its
    // read-back is in, so every callback still comes in photo order.
    struct Written {
        qint64 index = 0;
        BatchItemOutcome outcome;
        bool readingBack = false;
    };
    std::deque<Written> unreported;
    const auto deliver = [&](Written &written) {
        const BatchItem &item = options.items[written.index];
        BatchItemOutcome &outcome = written.outcome;
        if (outcome.skipped) {
            ++report.skipped;
            if (options.onOutcome)
                options.onOutcome(item.path, outcome);
            return;
        }
        if (outcome.write.success && options.verify) {
            if (outcome.readBack)
                outcome.failures = verificationFailures(item.record, *outcome.readBack);
            if (!outcome.write.backupPath || outcome.write.backupPath->trimmed().isEmpty())
                outcome.failures.prepend(QStringLiteral("Backup was not confirmed"));
        }
        if (!outcome.write.success)
            job::recordFailure(report, observer, item.path, outcome.write.message);
        else if (!outcome.failures.isEmpty())
            job::recordFailure(report, observer, item.path,
                               QStringLiteral("Could not verify: ") + outcome.failures.join(QStringLiteral(", ")));
        else
            ++report.done;
        if (options.onWritten)
            options.onWritten(item.path, outcome.write);
        if (options.onOutcome)
            options.onOutcome(item.path, outcome);
    };
    // Each photo's progress comes once the photos before it were reported, so that the
    // values a progress dialog shows still go photo by photo.
    qint64 announced = -1;
    const auto announce = [&](qint64 index) {
        observer.progress({index, total, QStringLiteral("Writing metadata"), options.items[index].path});
        announced = index;
    };
    const auto reportReady = [&](bool wait) {
        while (!unreported.empty()) {
            Written &front = unreported.front();
            if (front.readingBack) {
                std::optional<ReadBackResult> read = readBack->take(front.index, wait);
                if (!read)
                    return;
                front.outcome.readBack = std::move(read->metadata);
                if (!front.outcome.readBack)
                    front.outcome.failures = {read->error};
            }
            deliver(front);
            unreported.pop_front();
            if (!unreported.empty() && unreported.front().index > announced)
                announce(unreported.front().index);
        }
    };

    for (qint64 index = 0; index < total; ++index) {
        if (observer.cancelled()) {
            report.cancelled = true;
            break;
        }
        const BatchItem &item = options.items[index];
        if (unreported.empty())
            announce(index);
        Written written;
        written.index = index;
        BatchItemOutcome &outcome = written.outcome;
        if (options.skipMissingFiles && !QFileInfo(item.path).isFile()) {
            outcome.skipped = true;
            unreported.push_back(std::move(written));
            reportReady(false);
            continue;
        }
        // A photo listed twice is written again only once its first write was read back.
        if (readBack && readBack->reading(item.path)) {
            reportReady(true);
            announce(index);
        }
        try {
            outcome.write = writeOne(item.path, item.record, choice);
        } catch (const std::exception &error) {
            outcome.write = {false, errorText(error), std::nullopt};
            outcome.stoppedBeforeWriting = true;
        }
        if (outcome.write.success && options.verify) {
            if (readBack) {
                readBack->add(index, item.path);
                written.readingBack = true;
            } else {
                try {
                    outcome.readBack = PhotoMetadataReader::read(item.path, session.get());
                } catch (const std::exception &error) {
                    outcome.failures = {errorText(error)};
                }
            }
        }
        unreported.push_back(std::move(written));
        reportReady(false);
    }
    reportReady(true);
    observer.progress({report.done + report.failed() + report.skipped, total, QStringLiteral("Writing metadata"), {}});
    return report;
}

QStringList PhotoMetadataWriter::verificationFailures(const PhotoCatalogMetadata &written,
                                                      const PhotoMetadata &readBack)
{
    QStringList failures;
    const QString description = written.description.trimmed();
    if (!description.isEmpty() && readBack.description.trimmed() != description)
        failures.append(QStringLiteral("Description"));

    QSet<QString> keywords;
    for (const QString &keyword : readBack.keywords) {
        const QString k = keyword.trimmed().toLower();
        if (!k.isEmpty())
            keywords.insert(k);
    }
    for (const QString &tag : written.tags) {
        const QString t = tag.trimmed().toLower();
        if (!t.isEmpty() && !keywords.contains(t)) {
            failures.append(QStringLiteral("Tags / keywords"));
            break;
        }
    }
    for (const QString &person : written.people) {
        const QString name = person.trimmed();
        if (!name.isEmpty() && !keywords.contains((QStringLiteral("person: ") + name).toLower())) {
            failures.append(QStringLiteral("People"));
            break;
        }
    }
    const QString location = written.location.trimmed();
    if (!location.isEmpty() && readBack.rawTags.value(QStringLiteral("XMP Location")).trimmed() != location)
        failures.append(QStringLiteral("Location"));
    if (const std::optional<QString> date = exifDateFromExactCatalogValue(written.approximateDate)) {
        // The reader gives the EXIF form, or XMP's ISO form with a "T" and dashes.
        QString taken = readBack.dateTaken.trimmed().left(19);
        if (taken.size() == 19 && taken[4] == QLatin1Char('-') && taken[7] == QLatin1Char('-')) {
            taken[4] = QLatin1Char(':');
            taken[7] = QLatin1Char(':');
        }
        if (taken.size() == 19 && taken[10] == QLatin1Char('T'))
            taken[10] = QLatin1Char(' ');
        if (taken != *date)
            failures.append(QStringLiteral("Date"));
    }
    return failures;
}

void PhotoMetadataWriter::setBeforeExifToolForTesting(std::function<void(const QString &)> hook)
{
    std::lock_guard lock(hookMutex());
    beforeExifToolHook() = std::move(hook);
}

void PhotoMetadataWriter::setAfterBackupCopyForTesting(std::function<void(const QString &)> hook)
{
    std::lock_guard lock(hookMutex());
    afterBackupCopyHook() = std::move(hook);
}
