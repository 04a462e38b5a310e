#pragma once

#include "screens/settings/settings_page_dialogs.h"

#include <QColor>
#include <QFrame>
#include <QString>

#include <functional>

class CircularProgressIndicator;
class QHBoxLayout;
class QLabel;
class QMouseEvent;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The building blocks of the settings page: its cards and rows, buttons, the header card
// and the dialogs that answer the page state's questions.
namespace settings_page {

QColor secondary();
// An icon in a badge: a rounded square, or a circle.
QLabel *iconBadge(const QString &icon, bool round, QWidget *parent = nullptr);
QWidget *chevron();
// A gold text button, and a filled gold one; a press gives them no focus.
QPushButton *textButton(const QString &text, const QString &name);
QPushButton *actionButton(const QString &text, const QString &name, const QString &icon = {});
CircularProgressIndicator *smallSpinner(const QString &name);
// "Settings & Safekeeping" with the backdrop's atmosphere image on its right.
QFrame *headerCard();

// A row of a card: icon, title, a line under it, a trailing control, and an optional
// action on a press of the row; without an action the row is inert.
class SettingTile : public QFrame {
public:
    SettingTile(const QString &icon, const QString &title, QLabel *line, QWidget *trailing,
                std::function<void()> action);
    QHBoxLayout *trailing() const { return m_trailing; }
    // Runs the action when the row is enabled.
    void trigger();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_action;
    QLabel *m_title;
    QHBoxLayout *m_trailing;
};

// A row's line of text, plain.
QLabel *lineLabel(const QString &text, bool selectable = false);
// A card: title, subtitle, a divider, then its tiles (the returned layout).
QVBoxLayout *section(QWidget **card, const QString &title, const QString &subtitle, const QString &name);
// An inert row whose value can be selected.
SettingTile *infoTile(const QString &icon, const QString &title, QLabel *value);

// Opens the dialog window-modal over parent; answer gets the text of the button or the
// title of the choice that closed it, or an empty text.
void openDialog(QWidget *parent, const SettingsDialogSpec &spec, std::function<void(const QString &)> answer);

} // namespace settings_page
