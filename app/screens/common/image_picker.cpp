#include "screens/common/image_picker.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "platform/file_selection.h"
#include "platform/plugin_registry.h"

ImagePicker systemImagePicker(const QString &title)
{
    return [title](QWidget *parent) -> std::optional<QString> {
        FileSelectionOptions options;
        options.title = title;
        options.typeGroups = {{QStringLiteral("Images"),
                               {QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("jpeg"),
                                QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("webp")}}};
        try {
            const std::optional<QString> path = nativePlugins::fileSelection()->openFile(parent, options);
            if (!path || path->trimmed().isEmpty())
                return std::nullopt;
            return path;
        } catch (const std::exception &error) {
            // No file dialog in this run: nothing is chosen.
            diagnostics::print(QStringLiteral("FILE SELECTION"), errorText(error));
            return std::nullopt;
        }
    };
}
