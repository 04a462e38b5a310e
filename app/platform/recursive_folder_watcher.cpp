#include "platform/recursive_folder_watcher.h"

#include "platform/folder_watch_subscription.h"

#include "core/async.h"
#include "core/errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <mutex>
#include <optional>

#ifdef Q_OS_LINUX
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

QString FolderWatchEvent::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Create:
        return QStringLiteral("create");
    case Kind::Modify:
        return QStringLiteral("modify");
    case Kind::Delete:
        return QStringLiteral("delete");
    case Kind::Move:
        return QStringLiteral("move");
    }
    return QString();
}

#ifdef Q_OS_LINUX

namespace {

constexpr uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO
                                 | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
// How long the first half of a move waits for its second half before it counts as a
// move out of the tree (the kernel queues the halves together nearly always).
constexpr int kUnpairedMoveMs = 40;
// How many folders of a tree that appears are listed on the watch's own thread before the
// rest is left to the walk.
constexpr int kFoldersListedAtOnce = 64;

class InotifyWatch;

// What the watch shares with the worker that walks its folders. The descriptor and the
// folder table change only under the lock, so a stopped watch closes its descriptor
// while no walk is adding to it, and a walk's new watch is in the table before the
// watch's own thread can look up an event of it.
struct WatchTable {
    std::mutex mutex;
    int fd = -1;
    bool stopped = false;
    QHash<int, QString> folders; // watch descriptor -> folder path
    QStringList unlisted;        // watched folders whose subfolders are still to be watched
    bool walking = false;
    QPointer<InotifyWatch> owner; // read on the watch's thread only
    FolderWalkRunner runner;

    // Watches one folder (lock held); the error text when it could not be watched, empty
    // also when it is gone already.
    QString addLocked(const QString &path)
    {
        if (stopped || fd < 0)
            return QString();
        const int wd = inotify_add_watch(fd, QFile::encodeName(path).constData(), kFolderMask);
        if (wd < 0) {
            const int error = errno;
            if (error == ENOENT || error == ENOTDIR)
                return QString();
            return QStringLiteral("Could not watch %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
        }
        folders.insert(wd, path);
        return QString();
    }
};

// The walk: lists each watched folder of the queue and watches its subfolders, until the
// queue is empty or the watch stopped. Errors and the end of the walk go back to the
// watch's thread.
void walkFolders(const std::shared_ptr<WatchTable> &table);

class InotifyWatch final : public QObject {
public:
    InotifyWatch(const QString &root, FolderWatchHandlers handlers, FolderWalkRunner runner)
        : m_root(root), m_handlers(std::move(handlers)), m_table(std::make_shared<WatchTable>())
    {
        m_table->owner = this;
        m_table->runner = std::move(runner);
        const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0)
            throw StateError(QString::fromLocal8Bit(std::strerror(errno)));
        const int wd = inotify_add_watch(fd, QFile::encodeName(root).constData(), kFolderMask);
        if (wd < 0) {
            const int error = errno;
            ::close(fd);
            throw StateError(QString::fromLocal8Bit(std::strerror(error)));
        }
        m_fd = fd;
        m_table->fd = fd;
        m_rootWd = wd;
        m_table->folders.insert(wd, root);
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
        m_unpaired.setSingleShot(true);
        m_unpaired.setInterval(kUnpairedMoveMs);
        connect(&m_unpaired, &QTimer::timeout, this, [this] { releaseUnpaired(); });
        listLater(root);
    }

    ~InotifyWatch() override { stop(); }

    void stop()
    {
        m_stopped = true;
        m_unpaired.stop();
        if (m_notifier)
            m_notifier->setEnabled(false);
        std::lock_guard lock(m_table->mutex);
        m_table->stopped = true;
        m_table->unlisted.clear();
        if (m_table->fd >= 0)
            ::close(m_table->fd);
        m_table->fd = -1;
        m_fd = -1;
    }

    // From the walk, on this thread.
    void walkError(const QString &message) { deliverError(message); }
    void walkDrained()
    {
        if (m_stopped || m_ready)
            return;
        m_ready = true;
        if (m_handlers.ready)
            m_handlers.ready();
    }

private:
    struct PendingMove {
        QString path;
        bool isDirectory = false;
    };

    // Queues a watched folder for the walk, starting one when none runs.
    void listLater(const QString &folder)
    {
        bool start = false;
        {
            std::lock_guard lock(m_table->mutex);
            if (m_table->stopped)
                return;
            m_table->unlisted.append(folder);
            start = !m_table->walking;
            m_table->walking = true;
        }
        if (start) {
            std::shared_ptr<WatchTable> table = m_table;
            m_table->runner([table] { walkFolders(table); });
        }
    }

    bool walking() const
    {
        std::lock_guard lock(m_table->mutex);
        return m_table->walking;
    }

    // A folder that appeared: watched at once, with what lies below it up to a small number
    // of folders (a folder just made, or a small tree moved in), so that what is put into
    // them next is seen; the rest of a large tree moved in is left to the walk.
    void addTree(const QString &folder)
    {
        QStringList errors;
        QStringList unlisted;
        {
            std::lock_guard lock(m_table->mutex);
            const QString error = m_table->addLocked(folder);
            if (!error.isEmpty())
                errors.append(error);
            else
                unlisted.append(folder);
        }
        for (int listed = 0; !unlisted.isEmpty() && listed < kFoldersListedAtOnce; ++listed) {
            const QString next = unlisted.takeLast();
            const QStringList children = QDir(next).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden
                                                                  | QDir::NoSymLinks,
                                                              QDir::NoSort);
            std::lock_guard lock(m_table->mutex);
            for (const QString &name : children) {
                const QString child = next + u'/' + name;
                const QString error = m_table->addLocked(child);
                if (!error.isEmpty())
                    errors.append(error);
                else
                    unlisted.append(child);
            }
        }
        for (const QString &rest : std::as_const(unlisted))
            listLater(rest);
        for (const QString &error : std::as_const(errors))
            if (!deliverError(error))
                return;
    }

    std::optional<QString> folderOf(int wd) const
    {
        std::lock_guard lock(m_table->mutex);
        const auto it = m_table->folders.constFind(wd);
        if (it == m_table->folders.constEnd())
            return std::nullopt;
        return *it;
    }

    void forgetWatch(int wd)
    {
        std::lock_guard lock(m_table->mutex);
        m_table->folders.remove(wd);
    }

    // Forgets the watches of a folder and of everything below it (deleted or moved out).
    void dropTree(const QString &folder, bool removeWatches)
    {
        const QString prefix = folder + u'/';
        std::lock_guard lock(m_table->mutex);
        QHash<int, QString> &folders = m_table->folders;
        for (auto it = folders.begin(); it != folders.end();) {
            if (it.key() != m_rootWd && (it.value() == folder || it.value().startsWith(prefix))) {
                if (removeWatches && m_table->fd >= 0)
                    inotify_rm_watch(m_table->fd, it.key());
                it = folders.erase(it);
            } else {
                ++it;
            }
        }
    }

    // A folder moved inside the tree keeps its watches; only their paths change.
    void renameTree(const QString &from, const QString &to)
    {
        const QString prefix = from + u'/';
        std::lock_guard lock(m_table->mutex);
        for (auto it = m_table->folders.begin(); it != m_table->folders.end(); ++it) {
            if (it.value() == from)
                it.value() = to;
            else if (it.value().startsWith(prefix))
                it.value() = to + it.value().mid(from.size());
        }
    }

    bool deliver(const FolderWatchEvent &event)
    {
        if (m_stopped)
            return false;
        QPointer<InotifyWatch> self(this);
        if (m_handlers.event)
            m_handlers.event(event);
        return self && !m_stopped;
    }

    bool deliverError(const QString &message)
    {
        if (m_stopped)
            return false;
        QPointer<InotifyWatch> self(this);
        if (m_handlers.error)
            m_handlers.error(message);
        return self && !m_stopped;
    }

    void end()
    {
        if (m_stopped)
            return;
        std::function<void()> ended = m_handlers.ended;
        stop();
        if (ended)
            ended();
    }

    // First halves of moves whose second half never came: moved out of the tree.
    bool releaseUnpaired()
    {
        const QList<PendingMove> moves = m_movedFrom.values();
        m_movedFrom.clear();
        for (const PendingMove &move : moves) {
            if (move.isDirectory)
                dropTree(move.path, true);
            if (!deliver({FolderWatchEvent::Kind::Delete, move.path, QString(), move.isDirectory}))
                return false;
        }
        return true;
    }

    void readEvents()
    {
        alignas(struct inotify_event) char buffer[64 * 1024];
        QPointer<InotifyWatch> self(this);
        while (self && !m_stopped && m_fd >= 0) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0) {
                if (length < 0 && errno == EINTR)
                    continue;
                break;
            }
            for (ssize_t offset = 0; offset < length;) {
                const auto *raw = reinterpret_cast<const struct inotify_event *>(buffer + offset);
                offset += ssize_t(sizeof(struct inotify_event)) + raw->len;
                if (!handle(*raw) || !self)
                    return;
            }
        }
        if (self && !m_stopped && !m_movedFrom.isEmpty())
            m_unpaired.start();
    }

    // One kernel event; false when delivery stopped.
    bool handle(const struct inotify_event &raw)
    {
        if (raw.mask & IN_Q_OVERFLOW)
            return deliverError(QStringLiteral("rescan needed"));
        const std::optional<QString> folder = folderOf(raw.wd);
        if (!folder)
            return true;
        if (raw.mask & IN_IGNORED) {
            const bool root = raw.wd == m_rootWd;
            forgetWatch(raw.wd);
            if (root)
                end();
            return !m_stopped;
        }
        if (raw.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            if (raw.wd == m_rootWd)
                end();
            return !m_stopped;
        }
        const bool isDirectory = raw.mask & IN_ISDIR;
        const QString path = raw.len > 0 ? *folder + u'/' + QFile::decodeName(raw.name) : *folder;

        if (raw.mask & IN_MOVED_TO) {
            const auto from = m_movedFrom.find(raw.cookie);
            if (from != m_movedFrom.end()) {
                const PendingMove move = *from;
                m_movedFrom.erase(from);
                if (isDirectory) {
                    // A walk still running may have listed the old path and miss what lies
                    // below the new one; listing it again only re-adds watches it has.
                    const bool relist = walking();
                    renameTree(move.path, path);
                    if (relist)
                        listLater(path);
                }
                return deliver({FolderWatchEvent::Kind::Move, move.path, path, isDirectory});
            }
        }
        // The kernel queues both halves of one rename next to each other, so any other
        // event ends the wait of earlier first halves: they were moved out of the tree.
        if (!m_movedFrom.isEmpty() && !releaseUnpaired())
            return false;
        if (raw.mask & IN_MOVED_FROM) {
            m_movedFrom.insert(raw.cookie, {path, isDirectory});
            return true;
        }
        if (raw.mask & IN_MOVED_TO) {
            if (isDirectory)
                addTree(path);
            return deliver({FolderWatchEvent::Kind::Create, path, QString(), isDirectory});
        }
        if (raw.mask & IN_CREATE) {
            if (isDirectory)
                addTree(path);
            return deliver({FolderWatchEvent::Kind::Create, path, QString(), isDirectory});
        }
        if (raw.mask & IN_DELETE) {
            if (isDirectory)
                dropTree(path, false);
            return deliver({FolderWatchEvent::Kind::Delete, path, QString(), isDirectory});
        }
        if (raw.mask & (IN_MODIFY | IN_ATTRIB))
            return deliver({FolderWatchEvent::Kind::Modify, path, QString(), isDirectory});
        return true;
    }

    QString m_root;
    FolderWatchHandlers m_handlers;
    std::shared_ptr<WatchTable> m_table;
    int m_fd = -1;
    int m_rootWd = -1;
    bool m_stopped = false;
    bool m_ready = false;
    QSocketNotifier *m_notifier = nullptr;
    QHash<uint32_t, PendingMove> m_movedFrom;
    QTimer m_unpaired;
};

// Hands a message of the walk to its watch's thread; dropped once the watch is gone.
template <typename Call>
void toWatch(const std::shared_ptr<WatchTable> &table, Call call)
{
    QPointer<InotifyWatch> owner = table->owner;
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [owner, call = std::move(call)] {
                if (owner)
                    call(*owner);
            },
            Qt::QueuedConnection);
}

void walkFolders(const std::shared_ptr<WatchTable> &table)
{
    for (;;) {
        QString folder;
        {
            std::lock_guard lock(table->mutex);
            if (table->stopped || table->unlisted.isEmpty()) {
                table->walking = false;
                if (table->stopped)
                    return;
                break;
            }
            folder = table->unlisted.takeLast();
        }
        const QStringList children = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden
                                                                | QDir::NoSymLinks,
                                                            QDir::NoSort);
        for (const QString &name : children) {
            const QString child = folder + u'/' + name;
            QString error;
            {
                std::lock_guard lock(table->mutex);
                if (table->stopped)
                    return;
                error = table->addLocked(child);
                if (error.isEmpty())
                    table->unlisted.append(child);
            }
            if (!error.isEmpty())
                toWatch(table, [error](InotifyWatch &watch) { watch.walkError(error); });
        }
    }
    toWatch(table, [](InotifyWatch &watch) { watch.walkDrained(); });
}

class InotifyFolderWatcher final : public RecursiveFolderWatcher {
public:
    explicit InotifyFolderWatcher(FolderWalkRunner runner) : m_runner(std::move(runner)) {}

    std::unique_ptr<FolderWatchSubscription> watch(const QString &root, FolderWatchHandlers handlers) override
    {
        QString folder = QDir::cleanPath(QDir(root).absolutePath());
        if (!QFileInfo(folder).isDir())
            throw StateError(QStringLiteral("The folder does not exist."));
        return std::make_unique<OwnedFolderWatchSubscription<InotifyWatch>>(
            new InotifyWatch(folder, std::move(handlers), m_runner));
    }

private:
    FolderWalkRunner m_runner;
};

} // namespace

std::shared_ptr<RecursiveFolderWatcher> systemFolderWatcher(FolderWalkRunner runner)
{
    return std::make_shared<InotifyFolderWatcher>(std::move(runner));
}

std::shared_ptr<RecursiveFolderWatcher> systemFolderWatcher()
{
    return systemFolderWatcher([](std::function<void()> walk) { async::workerPool().start(std::move(walk)); });
}

#elif !defined(Q_OS_WIN)

// Platforms without a recursive watcher of their own: watching is not available.
namespace {
class UnavailableFolderWatcher final : public RecursiveFolderWatcher {
public:
    std::unique_ptr<FolderWatchSubscription> watch(const QString &, FolderWatchHandlers) override
    {
        throw StateError(QStringLiteral("Folder watching is not available on this platform."));
    }
};
} // namespace

std::shared_ptr<RecursiveFolderWatcher> systemFolderWatcher()
{
    return std::make_shared<UnavailableFolderWatcher>();
}

#endif

#ifndef Q_OS_LINUX
std::shared_ptr<RecursiveFolderWatcher> systemFolderWatcher(FolderWalkRunner)
{
    return systemFolderWatcher();
}
#endif
