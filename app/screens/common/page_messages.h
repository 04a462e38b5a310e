#pragma once

#include <QString>

#include <functional>

class QWidget;

// The transient message bar as the shell's pages reach it: the message bar of the source's
// window, or the diagnostics when that window has none. Tests install a handler in place
// of both.
namespace page_messages {

using Handler = std::function<void(QWidget *source, const QString &text, int milliseconds)>;

void setHandler(Handler handler);
void show(QWidget *source, const QString &text, int milliseconds = 4000);

} // namespace page_messages
