#pragma once

#include "screens/common/page_icons.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class QLabel;
class QLayout;
class QPushButton;
class QToolButton;
class QuenmoorAppBar;

// The building blocks the collection pages share (coins, keepsakes, custom collections):
// labels, buttons, the title bar, pictures, routes and a one-button message.
namespace page_kit {

// A thin or thick fully rounded bar filled to a rate from 0 to 1.
class RateBar : public QWidget {
    Q_OBJECT
public:
    RateBar(double rate, int thickness, QWidget *parent = nullptr);
    double rate() const { return m_rate; }
    void setRate(double rate);
    QSize sizeHint() const override { return {120, m_thickness}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_rate;
    int m_thickness;
};

// An image file scaled to fit a box, or a symbol in the gold accent (the coin unless
// setSymbol names another) when there is no file or it cannot be decoded.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);
    // Decodes the file now; an empty path shows the symbol.
    void setImageFile(const QString &path);
    // Covers the box instead of fitting inside it.
    void setCover(bool cover) { m_cover = cover; }
    void setSymbol(PageIcon icon) { m_symbol = icon; }
    bool showsImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    bool m_cover = false;
    PageIcon m_symbol = PageIcon::Coin;
};

QLabel *text(const QString &value, int pixelSize, int weight, const QColor &color, bool wrap = true);
// Small bold letter-spaced capitals.
QLabel *capitals(const QString &value, const QColor &color, int pixelSize = 11);
// The title bar of a page: Back (closing the page's route, or, for a page shown without a
// route of its own, calling *backWithoutRoute when it is set) and the title.
QuenmoorAppBar *appBar(QWidget *page, const QString &title, const std::function<void()> *backWithoutRoute = nullptr);
QToolButton *iconButton(const QIcon &icon, const QString &tooltip);
QIcon svgIcon(const QString &name, const QColor &color);
QPushButton *outlinedButton(const QIcon &icon, const QString &label);
QPushButton *filledButton(const QIcon &icon, const QString &label);
// A line edit style for search fields.
QString inputSheet();

// Opens a route on top of the window that holds from; onClosed gets the route's result.
// False (and the message bar says so) when from is in no window with routes.
bool openRoute(QWidget *from, QWidget *route, std::function<void(const QVariant &)> onClosed = {});
// A modal message with one "Done" (or other) button, window-modal over parent; done runs
// when it closes.
void showInfo(QWidget *parent, const QString &objectName, const QString &title, const QString &message,
              const QString &button = QStringLiteral("Done"), std::function<void()> done = {});

// Removes and deletes every item of a layout (widgets and nested layouts).
void clearLayout(QLayout *layout);

// The wheel over a value control (combo box, slider, spin box or list) that lies in a scroll
// area scrolls that area unless the control has keyboard focus, so scrolling a panel never
// changes a choice under the pointer; such controls no longer take focus from the wheel. A
// list, whose wheel only scrolls it, keeps the wheel while it can still scroll that way.
// One filter on the application; installing it again does nothing.
void installWheelRule();
// The control whose value the wheel would change over this widget (the widget itself, the
// list around a list's viewport, the spin box around its editor), or nullptr.
QWidget *wheelControl(QWidget *widget);

} // namespace page_kit
