#include "platform/recursive_folder_watcher.h"

#include "platform/folder_watch_subscription.h"

#include "core/errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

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

class InotifyWatch final : public QObject {
public:
    InotifyWatch(const QString &root, FolderWatchHandlers handlers) : m_root(root), m_handlers(std::move(handlers))
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0)
            throw StateError(QString::fromLocal8Bit(std::strerror(errno)));
        const int wd = inotify_add_watch(m_fd, QFile::encodeName(root).constData(), kFolderMask);
        if (wd < 0) {
            const int error = errno;
            ::close(m_fd);
            m_fd = -1;
            throw StateError(QString::fromLocal8Bit(std::strerror(error)));
        }
        m_rootWd = wd;
        m_folders.insert(wd, root);
        addBelow(root);
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
        m_unpaired.setSingleShot(true);
        m_unpaired.setInterval(kUnpairedMoveMs);
        connect(&m_unpaired, &QTimer::timeout, this, [this] { releaseUnpaired(); });
    }

    ~InotifyWatch() override { stop(); }

    void stop()
    {
        m_stopped = true;
        m_unpaired.stop();
        if (m_notifier)
            m_notifier->setEnabled(false);
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    struct PendingMove {
        QString path;
        bool isDirectory = false;
    };

    void addFolder(const QString &path)
    {
        const int wd = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), kFolderMask);
        if (wd < 0) {
            if (errno != ENOENT && errno != ENOTDIR)
                deliverError(
                    QStringLiteral("Could not watch %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        m_folders.insert(wd, path);
    }

    void addBelow(const QString &folder)
    {
        QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext() && !m_stopped)
            addFolder(it.next());
    }

    void addTree(const QString &folder)
    {
        addFolder(folder);
        addBelow(folder);
    }

    // Forgets the watches of a folder and of everything below it (deleted or moved out).
    void dropTree(const QString &folder, bool removeWatches)
    {
        const QString prefix = folder + u'/';
        for (auto it = m_folders.begin(); it != m_folders.end();) {
            if (it.key() != m_rootWd && (it.value() == folder || it.value().startsWith(prefix))) {
                if (removeWatches && m_fd >= 0)
                    inotify_rm_watch(m_fd, it.key());
                it = m_folders.erase(it);
            } else {
                ++it;
            }
        }
    }

    // A folder moved inside the tree keeps its watches; only their paths change.
    void renameTree(const QString &from, const QString &to)
    {
        const QString prefix = from + u'/';
        for (auto it = m_folders.begin(); it != m_folders.end(); ++it) {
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
        const auto folder = m_folders.constFind(raw.wd);
        if (folder == m_folders.constEnd())
            return true;
        if (raw.mask & IN_IGNORED) {
            const bool root = raw.wd == m_rootWd;
            m_folders.remove(raw.wd);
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
                if (isDirectory)
                    renameTree(move.path, path);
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
    int m_fd = -1;
    int m_rootWd = -1;
    bool m_stopped = false;
    QSocketNotifier *m_notifier = nullptr;
    QHash<int, QString> m_folders; // watch descriptor -> folder path
    QHash<uint32_t, PendingMove> m_movedFrom;
    QTimer m_unpaired;
};

class InotifyFolderWatcher final : public RecursiveFolderWatcher {
public:
    std::unique_ptr<FolderWatchSubscription> watch(const QString &root, FolderWatchHandlers handlers) override
    {
        QString folder = QDir::cleanPath(QDir(root).absolutePath());
        if (!QFileInfo(folder).isDir())
            throw StateError(QStringLiteral("The folder does not exist."));
        return std::make_unique<OwnedFolderWatchSubscription<InotifyWatch>>(
            new InotifyWatch(folder, std::move(handlers)));
    }
};

} // namespace

std::shared_ptr<RecursiveFolderWatcher> systemFolderWatcher()
{
    return std::make_shared<InotifyFolderWatcher>();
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
