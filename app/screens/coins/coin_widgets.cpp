/*
 * Builds the callback that opens the native file dialog for an Excel workbook and passes on its
 * answer, or nullopt when the dialog throws.
 */
#include "screens/coins/coin_widgets.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "platform/file_selection.h"
#include "platform/plugin_registry.h"

#include <QPointer>
#include <QWidget>

namespace coin_widgets {

WorkbookChooser systemWorkbookChooser(QWidget *parent)
{
    // The callback may outlive the parent widget; the QPointer then reads null and the dialog
    // opens without an owner window.
    QPointer<QWidget> guard(parent);
    return [guard]() -> std::optional<QString> {
        FileSelectionOptions options;
        options.title = QStringLiteral("Choose Coin Workbook");
        options.typeGroups = {{QStringLiteral("Excel workbooks"), {QStringLiteral("xlsx")}}};
        try {
            return nativePlugins::fileSelection()->openFile(guard ? guard->window() : nullptr, options);
        } catch (const std::exception &error) {
            diagnostics::print(QStringLiteral("FILE SELECTION"), errorText(error));
            return std::nullopt;
        }
    };
}

} // namespace coin_widgets
