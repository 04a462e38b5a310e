// The Windows watcher: ReadDirectoryChangesW over the whole tree on a thread of its own,
// whose notices are handed to the thread that started the watch.
#include "platform/recursive_folder_watcher.h"

#ifdef Q_OS_WIN

#include "core/errors.h"
#include "platform/folder_watch_subscription.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <thread>
#include <vector>

#include <windows.h>

namespace {

// Watches one folder tree from a worker thread while its handlers run on the thread that built the
// object. The constructor opens the folder and starts loop(), which turns each batch of system
// records into notices; post() queues these to the owner's thread, where m_stopped is checked
// before a handler is called. Two events can wake the worker: a finished read, or m_stopEvent set
// by stop().
class WindowsWatch final : public QObject {
public:
    WindowsWatch(const QString &root, FolderWatchHandlers handlers) : m_root(root), m_handlers(std::move(handlers))
    {
        const std::wstring native = QDir::toNativeSeparators(root).toStdWString();
        // Backup semantics are required to open a folder rather than a file. Overlapped mode lets
        // loop() wait for the read and the stop event together; a blocking read could not be woken
        // by that event. The share flags let other programs keep writing, renaming and deleting
        // while the handle is open.
        m_directory = CreateFileW(native.c_str(), FILE_LIST_DIRECTORY,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        if (m_directory == INVALID_HANDLE_VALUE)
            throw StateError(QStringLiteral("Windows error %1").arg(GetLastError()));
        m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        QPointer<WindowsWatch> self(this);
        // Started last, because loop() uses both handles at once.
        m_thread = std::thread([this, self] { loop(self); });
    }

    ~WindowsWatch() override { stop(); }

    // The order matters: the flag silences notices already queued, the event wakes the worker, and
    // the handles are closed only after the join, since loop() uses them until it returns. A
    // second call does nothing, so an explicit stop followed by the destructor is fine. It must
    // not run on the worker itself, which cannot join itself.
    void stop()
    {
        m_stopped = true;
        if (m_thread.joinable()) {
            SetEvent(m_stopEvent);
            m_thread.join();
        }
        if (m_directory != INVALID_HANDLE_VALUE) {
            CloseHandle(m_directory);
            m_directory = INVALID_HANDLE_VALUE;
        }
        if (m_stopEvent) {
            CloseHandle(m_stopEvent);
            m_stopEvent = nullptr;
        }
    }

private:
    enum class Notice { Event, Error, End };

    // Runs on the watch's thread; hands each notice to the owner's thread, where the
    // guard drops it once the watch is gone or stopped.
    void post(QPointer<WindowsWatch> self, Notice notice, FolderWatchEvent event, QString message)
    {
        // Queued delivery keeps the notices in order and never makes the worker wait for the
        // owner, so stop() can join it without a deadlock.
        QMetaObject::invokeMethod(
            this,
            [self, notice, event, message] {
                if (!self || self->m_stopped)
                    return;
                switch (notice) {
                case Notice::Event:
                    if (self->m_handlers.event)
                        self->m_handlers.event(event);
                    break;
                case Notice::Error:
                    if (self->m_handlers.error)
                        self->m_handlers.error(message);
                    break;
                case Notice::End: {
                    // Copied first, so the callable outlives the watch if the handler destroys it.
                    // The flag is set before the call so that nothing queued later is delivered.
                    std::function<void()> ended = self->m_handlers.ended;
                    self->m_stopped = true;
                    if (ended)
                        ended();
                    break;
                }
                }
            },
            Qt::QueuedConnection);
    }

    void loop(QPointer<WindowsWatch> self)
    {
        // DWORD elements give the alignment the system call requires: 16384 of them make 65536
        // bytes.
        std::vector<DWORD> buffer(64 * 1024 / sizeof(DWORD));
        OVERLAPPED overlapped{};
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        const DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE
                             | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_ATTRIBUTES;
        // Kept outside the read loop, so a rename still pairs up when its old name ends one batch
        // and its new name begins the next.
        QString renamedFrom;
        while (!m_stopped) {
            // A manual-reset event stays set after the previous read, so it is cleared before
            // being used again.
            ResetEvent(overlapped.hEvent);
            if (!ReadDirectoryChangesW(m_directory, buffer.data(), DWORD(buffer.size() * sizeof(DWORD)), TRUE, filter,
                                       nullptr, &overlapped, nullptr)) {
                // A read that cannot be started ends the watch, as does one that fails later;
                // there is no retry.
                post(self, Notice::End, {}, {});
                break;
            }
            HANDLE handles[2] = {overlapped.hEvent, m_stopEvent};
            const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
            // If both events are set, the lower index wins and the finished batch is still
            // processed; its notices are then dropped by the check in post(), and the loop
            // condition ends the thread.
            if (woken != WAIT_OBJECT_0) {
                CancelIoEx(m_directory, &overlapped);
                break;
            }
            DWORD bytes = 0;
            if (!GetOverlappedResult(m_directory, &overlapped, &bytes, FALSE)) {
                post(self, Notice::End, {}, {});
                break;
            }
            if (bytes == 0) {
                post(self, Notice::Error, {}, QStringLiteral("rescan needed")); // the buffer overflowed
                continue;
            }
            const char *cursor = reinterpret_cast<const char *>(buffer.data());
            for (;;) {
                const auto *info = reinterpret_cast<const FILE_NOTIFY_INFORMATION *>(cursor);
                // The name is not null-terminated and its length is in bytes: 10 bytes are 5
                // characters.
                const QString relative = QString::fromWCharArray(info->FileName,
                                                                 int(info->FileNameLength / sizeof(WCHAR)));
                const QString path = QDir::cleanPath(m_root + u'/' + QDir::fromNativeSeparators(relative));
                // Looked up now, not when the change happened, so an entry that has since vanished
                // is reported as not a folder.
                const bool isDirectory = QFileInfo(path).isDir();
                switch (info->Action) {
                case FILE_ACTION_ADDED:
                    post(self, Notice::Event, {FolderWatchEvent::Kind::Create, path, QString(), isDirectory}, {});
                    break;
                case FILE_ACTION_REMOVED:
                    // The entry is already gone and its kind cannot be looked up, so a deleted
                    // folder also carries false.
                    post(self, Notice::Event, {FolderWatchEvent::Kind::Delete, path, QString(), false}, {});
                    break;
                case FILE_ACTION_MODIFIED:
                    post(self, Notice::Event, {FolderWatchEvent::Kind::Modify, path, QString(), isDirectory}, {});
                    break;
                case FILE_ACTION_RENAMED_OLD_NAME:
                    renamedFrom = path;
                    break;
                case FILE_ACTION_RENAMED_NEW_NAME:
                    // With root C:/Photos, the old name 2024\a.jpg followed by the new name
                    // 2024\b.jpg gives one Move from C:/Photos/2024/a.jpg to C:/Photos/2024/b.jpg.
                    // A new name with no remembered old one is reported as a Create.
                    if (renamedFrom.isEmpty())
                        post(self, Notice::Event, {FolderWatchEvent::Kind::Create, path, QString(), isDirectory}, {});
                    else
                        post(self, Notice::Event, {FolderWatchEvent::Kind::Move, renamedFrom, path, isDirectory}, {});
                    renamedFrom.clear();
                    break;
                default:
                    break;
                }
                if (info->NextEntryOffset == 0)
                    break;
                // Offsets are in bytes from the current record, hence the char pointer; zero marks
                // the last record.
                cursor += info->NextEntryOffset;
            }
        }
        CloseHandle(overlapped.hEvent);
    }

    QString m_root;
    FolderWatchHandlers m_handlers;
    HANDLE m_directory = INVALID_HANDLE_VALUE;
    HANDLE m_stopEvent = nullptr;
    // Written on the owner's thread and read on both, so it has to be atomic.
    std::atomic_bool m_stopped{false};
    std::thread m_thread;
};

class WindowsFolderWatcher final : public RecursiveFolderWatcher {
public:
    std::unique_ptr<FolderWatchSubscription> watch(const QString &root, FolderWatchHandlers handlers) override
    {
        // Made absolute here, so a later change of the working directory cannot shift the reported
        // paths, which are all built from this root.
        const QString folder = QDir::cleanPath(QDir(root).absolutePath());
        if (!QFileInfo(folder).isDir())
            throw StateError(QStringLiteral("The folder does not exist."));
        return std::make_unique<OwnedFolderWatchSubscription<WindowsWatch>>(
            new WindowsWatch(folder, std::move(handlers)));
    }
};

} // namespace

std::shared_ptr<RecursiveFolderWatcher> systemFolderWatcher()
{
    return std::make_shared<WindowsFolderWatcher>();
}

#endif
