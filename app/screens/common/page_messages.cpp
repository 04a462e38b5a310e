#include "screens/common/page_messages.h"

#include "core/diagnostics.h"
#include "theme/quenmoor_widgets.h"

namespace page_messages {

namespace {

Handler &installed()
{
    static Handler handler;
    return handler;
}

} // namespace

void setHandler(Handler handler)
{
    installed() = std::move(handler);
}

void show(QWidget *source, const QString &text, int milliseconds)
{
    if (installed()) {
        installed()(source, text, milliseconds);
        return;
    }
    // The window's message bar shows every message for its own fixed time.
    if (!source || !QuenmoorMessageBar::show(source, text))
        diagnostics::print(QStringLiteral("MESSAGE"), text);
}

} // namespace page_messages
