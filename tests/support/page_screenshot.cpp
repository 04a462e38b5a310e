/*
 * Renders a widget to a PNG by hosting it in a temporary backdrop, and applies the dark theme to
 * the running application.
 */
#include "support/page_screenshot.h"

#include "support/test_home.h"
#include "theme/quenmoor_backdrop.h"
#include "theme/quenmoor_theme.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

void applyApplicationTheme()
{
    QuenmoorTheme::dark().apply(*qApp);
}

QString saveScreenshot(QWidget *widget, const QString &name, int width, int height)
{
    QWidget *oldParent = widget->parentWidget();
    auto *backdrop = new QuenmoorBackdrop;
    backdrop->setContent(widget);
    backdrop->resize(width, height);
    backdrop->show();
    // Handling show and layout events can post further events, hence several rounds.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QString path = QDir(TestHome::artifactsFolder()).filePath(name + QStringLiteral(".png"));
    backdrop->grab().save(path);
    // Qt deletes children with their parent, so the widget must leave first.
    widget->setParent(oldParent);
    delete backdrop;
    return path;
}
