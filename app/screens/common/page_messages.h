#pragma once

#include <QString>

#include <functional>

class QWidget;

// The transient message bar as the shell's pages reach it: the root view installs the
// handler that shows the bar; without one the message goes to the diagnostics.
namespace page_messages {

using Handler = std::function<void(QWidget *source, const QString &text, int milliseconds)>;

void setHandler(Handler handler);
void show(QWidget *source, const QString &text, int milliseconds = 4000);

} // namespace page_messages
