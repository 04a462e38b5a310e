// The shell's child of bench_photo_page_memory: the program's own start-up (the host over
// the folder "data" beside this program, a link to the build's), with "Photos" clicked in the
// sidebar once it shows. Links the host only, as the real program does; runs until it is
// killed.

#include "host_entry.h"
#include "host_project.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include <cstdio>

namespace {

// Once the sidebar is on screen, "Photos" is clicked as a user would, and "PHOTOS_OPENED"
// is printed.
class PhotosClicker : public QObject {
public:
    PhotosClicker()
    {
        connect(&m_poll, &QTimer::timeout, this, &PhotosClicker::poll);
        m_poll.start(50);
    }

private:
    void poll()
    {
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *label = qobject_cast<QLabel *>(widget);
            QWidget *item = label ? label->parentWidget() : nullptr;
            if (!item || item->objectName() != QLatin1String("SidebarItem") || label->text() != QLatin1String("Photos")
                || !item->isVisible())
                continue;
            const QPointF centre = QRectF(item->rect()).center();
            const QPointF global = item->mapToGlobal(centre);
            QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(item, &press);
            QApplication::sendEvent(item, &release);
            m_poll.stop();
            std::printf("PHOTOS_OPENED\n");
            std::fflush(stdout);
            return;
        }
    }

    QTimer m_poll;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenmoor_cofra"));
    PhotosClicker clicker;
    // The program's layout: the folder "data" beside this program is the build's (a link).
    return RunHost(HostProject::forDataFolder(QCoreApplication::applicationDirPath()));
}
