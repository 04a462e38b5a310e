#pragma once

#include "platform/recursive_folder_watcher.h"

#include <QPointer>

// The subscription the platform watchers hand out: cancelling it stops the watch, whose
// object is deleted once the event loop is back, so that a handler may drop the
// subscription while its watch is still delivering. Watch is a QObject with stop().
template <typename Watch>
class OwnedFolderWatchSubscription final : public FolderWatchSubscription {
public:
    explicit OwnedFolderWatchSubscription(Watch *watch) : m_watch(watch) {}
    ~OwnedFolderWatchSubscription() override { cancel(); }
    void cancel() override
    {
        if (m_watch) {
            m_watch->stop();
            m_watch->deleteLater();
            m_watch = nullptr;
        }
    }

private:
    QPointer<Watch> m_watch;
};
