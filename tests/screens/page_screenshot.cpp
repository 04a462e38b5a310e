/*
 * Renders a widget into a picture by lending it to a temporary backdrop window. The widget is laid
 * out there at the wanted size, a few rounds of events let layout and painting finish, and the
 * window is grabbed and saved before the widget goes back to its old parent.
 */
#include "page_screenshot.h"

#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Stands in for the root view's backdrop behind a page.
class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xFF061421));
        QLinearGradient diagonal(rect().topLeft(), rect().bottomRight());
        diagonal.setStops({{0.0, QColor(0xFF0A2A47)}, {0.5, QColor(0xFF071A2B)}, {1.0, QColor(0xFF05131F)}});
        p.fillRect(rect(), diagonal);
        QLinearGradient shade(rect().topLeft(), rect().topRight());
        shade.setStops({{0.0, QColor::fromRgba(0xC7071A2B)}, {0.5, QColor::fromRgba(0x8F071A2B)}, {1.0, QColor::fromRgba(0x4A071A2B)}});
        p.fillRect(rect(), shade);
    }
};

} // namespace

QString saveScreenshot(QWidget *widget, const QString &name, int width, int height)
{
    Backdrop backdrop;
    auto *layout = new QVBoxLayout(&backdrop);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *oldParent = widget->parentWidget();
    layout->addWidget(widget);
    backdrop.resize(width, height);
    backdrop.show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QString path = QDir(TestHome::artifactsFolder()).filePath(name + QStringLiteral(".png"));
    backdrop.grab().save(path);
    layout->removeWidget(widget);
    // The widget must leave before the backdrop goes out of scope, because a QWidget deletes its
    // children. Changing the parent also hides it, so a caller that goes on using it has to show
    // it again.
    widget->setParent(oldParent);
    return path;
}
