/*
 * Takes deliveries from the receiver, writes their images to disk and then commits their catalog
 * rows, and at a start clears what interrupted deliveries left behind. import() claims the change
 * id, decodes the body, marks the delivery, writes its files and runs the matching receive
 * function through the commit group. Two scope guards undo the claim and the unkept files on every
 * way out. File names carry the kind, a unique stamp and, for marks, the process id, and
 * removeInterruptedDeliveries() relies on exactly these names to find a delivery's files again.
 */
#include "catalog_edits/receiver_imports.h"

#include "catalog_edits/receiver_edits.h"
#include "core/clock.h"
#include "core/durable_file.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <atomic>

#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>
#endif

namespace catalog_edits {

namespace {

using receiver::ImportKind;
using receiver::Reply;

const QString kCapturedLine = QStringLiteral("Captured with Keldmark Veyra mobile companion.");

// The pattern for marks in removeInterruptedDeliveries() spells this suffix out again, so the two
// must change together.
const QString kMarkSuffix = QStringLiteral(".kv-receiving-");

// The start of every received file name of a kind; T follows.
QString namePrefix(ImportKind kind)
{
    switch (kind) {
    case ImportKind::Antique:
        return QStringLiteral("antique_mobile_received_");
    case ImportKind::Coin:
        return QStringLiteral("coin_mobile_received_");
    case ImportKind::SportsCard:
        return QStringLiteral("sports_card_mobile_received_");
    case ImportKind::Document:
        return QStringLiteral("document_mobile_received_");
    }
    return {};
}

// The files one delivery has written; removed again unless kept. While it lives, the
// delivery's mark says that the files of its stem may have no row yet.
class WrittenFiles {
public:
    WrittenFiles() = default;
    WrittenFiles(const WrittenFiles &) = delete;
    WrittenFiles &operator=(const WrittenFiles &) = delete;
    ~WrittenFiles()
    {
        // Files go before the mark. If the process dies between the two steps, the mark is still
        // there and the next start can finish the removal. Kept files stay and only the mark goes.
        if (!m_kept) {
            for (const QString &path : m_paths)
                QFile::remove(path); // a failed removal is ignored
        }
        if (!m_mark.isEmpty())
            QFile::remove(m_mark);
    }

    // Marks the delivery of stem in folder as under way, before its first file. The mark
    // reaches the disk with the folder's flush after the first file's rename.
    void begin(const QString &folder, const QString &stem)
    {
        // A stem "coin_mobile_received_1700" and process 412 give
        // ".coin_mobile_received_1700.kv-receiving-412". The path is stored before the file is
        // opened, so the destructor also clears a mark whose creation failed halfway.
        m_mark = paths::join(folder, QLatin1Char('.') + stem + kMarkSuffix
                                         + QString::number(QCoreApplication::applicationPid()));
        QFile mark(m_mark);
        if (!mark.open(QIODevice::WriteOnly))
            throw StateError(
                QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(m_mark), mark.errorString()));
    }
    void write(const QString &path, const QByteArray &bytes)
    {
        m_paths.append(path); // a failed write leaves nothing, but removing is harmless
        durable_file::write(path, bytes);
    }
    // Call this only after the catalog write has returned; from then on rows name these files and
    // the destructor must not remove them.
    void keep() { m_kept = true; }

private:
    QStringList m_paths;
    QString m_mark;
    bool m_kept = false;
};

// Whether the process of pid runs (another copy of the program, say).
bool processRuns(qint64 pid)
{
#ifdef Q_OS_WIN
    Q_UNUSED(pid);
    return false;
#else
    // Zero and negative values address process groups in kill(), so they must not reach it.
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and only tests for the process. EPERM means that it exists but
    // belongs to another user, so it counts as running.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

// Builds the notes from up to three lines: the sender's text, the back image's path and the
// closing line. Empty parts are left out, so with neither text nor back image the closing line
// stands alone.
QString composeNotes(const QString &received, const QString &backPath)
{
    QStringList lines;
    if (!received.isEmpty())
        lines.append(received);
    if (!backPath.isEmpty())
        lines.append(QStringLiteral("Back image: ") + backPath);
    lines.append(kCapturedLine);
    return lines.join(QLatin1Char('\n'));
}

// The time in microseconds that names a request's files: the clock's, moved on by a
// microsecond where another request of this process already took it, so that two requests
// never share a file name.
qint64 fileStamp()
{
    static std::atomic<qint64> last{0};
    const qint64 now = Clock::microseconds();
    qint64 previous = last.load();
    qint64 stamp = 0;
    do {
        // With 1000 as the last stamp, a clock still at 1000 gives 1001 and a clock at 1005 gives
        // 1005. When another thread gets in first, the failed exchange reloads previous and the
        // stamp is worked out again.
        stamp = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, stamp));
    return stamp;
}

Reply idReply(const char *key, qint64 id)
{
    OrderedJson body = OrderedJson::object();
    body["ok"] = true;
    body[key] = id;
    return receiver::reply(200, body);
}

} // namespace

ReceiverImports::ReceiverImports() : ReceiverImports(DatabaseHelper::instance()) {}

QString ReceiverImports::folderFor(ImportKind kind)
{
    const QString base = paths::join(StandardFolders::documents(), QStringLiteral("Keldmark Veyra"));
    switch (kind) {
    case ImportKind::Antique:
        return paths::join(base, QStringLiteral("Antiques"), QStringLiteral("Images"));
    case ImportKind::Coin:
        return paths::join(base, QStringLiteral("Coins"), QStringLiteral("Images"));
    case ImportKind::SportsCard:
        return paths::join(base, QStringLiteral("Sports Cards"), QStringLiteral("Images"));
    case ImportKind::Document:
        return paths::join(base, QStringLiteral("Documents"), QStringLiteral("Pages"));
    }
    return base;
}

bool ReceiverImports::claim(const QString &changeUuid)
{
    // The lookup and the insert share one lock, so of two overlapping deliveries with the same id
    // exactly one gets true.
    std::lock_guard lock(m_mutex);
    if (m_inFlight.contains(changeUuid))
        return false;
    m_inFlight.insert(changeUuid);
    return true;
}

void ReceiverImports::release(const QString &changeUuid)
{
    std::lock_guard lock(m_mutex);
    m_inFlight.remove(changeUuid);
}

Reply ReceiverImports::import(ImportKind kind, QByteArray body)
{
    // The request text stays until its images are decoded; the tree holds the rest.
    receiver::ReceivedBody request(std::move(body));
    const receiver::DeliveryIds ids = receiver::deliveryIds(kind, request.json());
    const ReceivedDelivery delivery{ids.changeUuid, ids.recordUuid};

    // The claim comes before the journal lookup. A competing delivery gives up its claim only
    // after its commit, so it is found either in the set or in the journal, with no gap between
    // them.
    if (!claim(delivery.changeUuid))
        return receiver::duplicateReply();
    // Frees the claim on each return and on exceptions, so a failed delivery can be sent again. It
    // is declared before the written files and therefore destroyed after them: leftovers are gone
    // before a retry can claim the id.
    struct Release {
        ReceiverImports *imports;
        QString changeUuid;
        ~Release() { imports->release(changeUuid); }
    } release{this, delivery.changeUuid};
    if (ReceivedItemStore(m_db).isChangeJournalled(delivery.changeUuid))
        return receiver::duplicateReply();

    // All files of the request share this one stamp, which lets the clean-up gather them by their
    // common stem.
    const QString stamp = QString::number(fileStamp()); // T: once per request
    const QString folder = folderFor(kind);
    // Declared outside the try block so that it covers each case below. Unless keep() is reached,
    // leaving the function removes whatever was written.
    WrittenFiles files;
    try {
        switch (kind) {
        case ImportKind::Antique: {
            receiver::AntiqueDelivery antique = receiver::readAntique(request);
            // The images are decoded by now, so the request text is dropped before the disk and
            // database work instead of being held beside them.
            request = {};
            paths::ensureFolder(folder);
            // The mark must exist before the first image. A kill after the image but before the
            // mark would leave a file that the clean-up cannot attribute to an unfinished
            // delivery.
            files.begin(folder, namePrefix(kind) + stamp);
            const QString path = paths::join(folder, namePrefix(kind) + stamp + antique.image.extension);
            files.write(path, antique.image.bytes);
            Antique record;
            record.title = antique.title;
            record.description = antique.description;
            record.notes = antique.notes;
            record.imagePaths = {path};
            // The files are on disk before the rows that name them are committed. If the commit
            // throws, keep() is skipped and the image is removed.
            const qint64 id = m_commits.run([&](SqlExecutor &txn) { return receiveAntique(txn, delivery, record); });
            files.keep();
            return idReply("antique_id", id);
        }
        case ImportKind::Coin: {
            receiver::CoinDelivery coin = receiver::readCoin(request);
            request = {};
            paths::ensureFolder(folder);
            const QString name = namePrefix(kind) + stamp;
            files.begin(folder, name);
            const QString front = paths::join(folder, name + QStringLiteral("_front") + coin.front.extension);
            // Without a back image the path stays empty, and composeNotes() then leaves out its
            // line.
            const QString back = coin.back ? paths::join(folder, name + QStringLiteral("_back") + coin.back->extension)
                                           : QString();
            files.write(front, coin.front.bytes);
            if (coin.back)
                files.write(back, coin.back->bytes);
            // The row takes only the front image as its picture; the back image is recorded as a
            // line in the notes.
            ReceivedCoinRow row{coin.category,
                                coin.series,
                                coin.year,
                                coin.mint,
                                coin.variety,
                                coin.grade,
                                coin.storageLocation,
                                composeNotes(coin.notes, back),
                                front};
            const qint64 id = m_commits.run([&](SqlExecutor &txn) { return receiveCoin(txn, delivery, row); });
            files.keep();
            return idReply("coin_id", id);
        }
        case ImportKind::SportsCard: {
            receiver::CardDelivery card = receiver::readCard(request);
            request = {};
            paths::ensureFolder(folder);
            const QString name = namePrefix(kind) + stamp;
            files.begin(folder, name);
            const QString front = paths::join(folder, name + QStringLiteral("_front") + card.front.extension);
            const QString back = card.back ? paths::join(folder, name + QStringLiteral("_back") + card.back->extension)
                                           : QString();
            files.write(front, card.front.bytes);
            if (card.back)
                files.write(back, card.back->bytes);
            ReceivedCardRow row;
            row.sport = card.sport;
            row.year = card.year;
            row.brand = card.brand;
            row.setName = card.setName;
            row.cardNumber = card.cardNumber;
            row.player = card.player;
            row.team = card.team;
            row.condition = card.condition;
            row.storageLocation = card.storageLocation;
            row.notes = composeNotes(card.notes, back);
            row.imagePath = front;
            // Cards carry the record id in their own row as well as in the journal entry.
            row.recordUuid = delivery.recordUuid;
            const qint64 id = m_commits.run([&](SqlExecutor &txn) { return receiveSportsCard(txn, delivery, row); });
            files.keep();
            return idReply("sports_card_id", id);
        }
        case ImportKind::Document: {
            receiver::DocumentDelivery document = receiver::readDocument(request);
            request = {};
            paths::ensureFolder(folder);
            files.begin(folder, namePrefix(kind) + stamp);
            // The page paths start empty and are filled as the pages reach the disk. The clock
            // reading here also becomes the time of the sync record.
            ReceivedDocumentRow row{document.title,
                                    document.documentDate,
                                    document.documentType,
                                    document.people,
                                    document.description,
                                    document.source,
                                    {},
                                    Clock::milliseconds()};
            for (qsizetype i = 0; i < document.pages.size(); ++i) {
                // Pages are numbered from 1 in delivery order, so three pages end in "_page_1",
                // "_page_2" and "_page_3" before their extensions.
                const QString path = paths::join(folder, namePrefix(kind) + stamp + QStringLiteral("_page_")
                                                             + QString::number(i + 1) + document.pages[i].extension);
                files.write(path, document.pages[i].bytes);
                // Each page's bytes are let go once written, so a long document takes less memory
                // as the loop goes on.
                document.pages[i].bytes = {};
                row.pagePaths.append(path);
            }
            const qint64 id = m_commits.run([&](SqlExecutor &txn) { return receiveDocument(txn, delivery, row); });
            files.keep();
            OrderedJson reply = OrderedJson::object();
            reply["ok"] = true;
            reply["document_id"] = id;
            reply["page_count"] = qint64(row.pagePaths.size());
            return receiver::reply(200, reply);
        }
        }
    } catch (const DuplicateDelivery &) {
        // The transaction found the change id already journalled although the earlier lookup had
        // not. The files of this attempt are removed on the way out, as keep() was not reached.
        return receiver::duplicateReply();
    }
    // Each case returns or throws, so only a value outside the four kinds gets here.
    throw StateError(QStringLiteral("Unknown import kind."));
}

} // namespace catalog_edits

namespace catalog_edits {

// Works through each kind's folder in two passes over one listing: first partial write files, then
// marks with the whole files that belong to them. A whole file without a mark is not considered at
// all, which is what protects finished deliveries.
ReceiverImports::Leftovers ReceiverImports::removeInterruptedDeliveries(SqlExecutor &db, qint64 startedMicroseconds)
{
    Leftovers done;
    const qint64 ownPid = QCoreApplication::applicationPid();
    for (const ImportKind kind :
         {ImportKind::Antique, ImportKind::Coin, ImportKind::SportsCard, ImportKind::Document}) {
        const QString folder = folderFor(kind);
        const QDir dir(folder);
        if (!dir.exists())
            continue;
        const QString prefix = QRegularExpression::escape(namePrefix(kind));
        // A received name: the prefix, T, "_front", "_back" or "_page_<n>" as the kind puts
        // them, and the extension (fileExtension's rule).
        const QString received = prefix
                                 + QStringLiteral(R"((\d{1,19})(?:_front|_back|_page_\d{1,9})?\.[A-Za-z0-9]{1,7})");
        const QRegularExpression markName(QStringLiteral("^\\.") + prefix
                                          + QStringLiteral(R"((\d{1,19})\.kv-receiving-(\d{1,10})$)"));
        // The received pattern has a group of its own, so the stamp is group 2 and the process id
        // group 3. In ".coin_mobile_received_1700_front.jpg.kv-write-412-7" they are 1700 and 412.
        const QRegularExpression partialName(QStringLiteral("^\\.(") + received
                                             + QStringLiteral(R"()\.kv-write-(\d{1,10})-\d{1,20}$)"));
        const QRegularExpression receivedName(QStringLiteral("^") + received + QStringLiteral("$"));

        // Marks and partial files begin with a dot, so hidden entries have to be listed too.
        const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        // The program's own process id with a stamp from before the start counts as a leftover:
        // the number was used by an earlier run and has been given out again.
        const auto isOurs = [&](qint64 stamp, qint64 pid) {
            // A delivery of this run, or of a copy of the program that still runs.
            return stamp >= startedMicroseconds || (pid != ownPid && processRuns(pid));
        };
        for (const QString &name : names) {
            const QRegularExpressionMatch partial = partialName.match(name);
            if (!partial.hasMatch())
                continue;
            if (isOurs(partial.captured(2).toLongLong(), partial.captured(3).toLongLong()))
                continue;
            if (QFile::remove(dir.filePath(name)))
                ++done.removedPartial;
        }
        for (const QString &name : names) {
            const QRegularExpressionMatch mark = markName.match(name);
            if (!mark.hasMatch())
                continue;
            const QString stamp = mark.captured(1);
            if (isOurs(stamp.toLongLong(), mark.captured(2).toLongLong()))
                continue;
            // The delivery's files: its stem, then anything but a digit.
            const QString stem = namePrefix(kind) + stamp;
            QStringList files;
            for (const QString &other : names) {
                // The digit test keeps stem "..._17" from taking "..._170.jpg", which belongs to
                // another delivery. The size test comes first so that the character after the stem
                // exists.
                if (other.size() > stem.size() && other.startsWith(stem) && !other.at(stem.size()).isDigit()
                    && receivedName.match(other).hasMatch())
                    files.append(paths::join(folder, other));
            }
            // Rows are committed in one transaction after all the files are written, so a single
            // named file proves that the delivery finished, and all its files stay.
            if (ReceivedItemStore(db).namesAnyReceivedFile(files)) {
                ++done.settled;
            } else {
                for (const QString &path : files)
                    if (QFile::remove(path))
                        ++done.removedFiles;
            }
            // The mark goes last in both cases. If the clean-up itself is cut short, the next
            // start finds the mark and repeats the work.
            QFile::remove(dir.filePath(name));
        }
    }
    return done;
}

} // namespace catalog_edits
