/*
 * Asks the file selection plugin for paths and turns a thrown std::exception into an empty answer
 * after printing it to diagnostics. systemFilePicks opens its dialog at once, while
 * systemImagePicker returns a function that opens one at each call.
 */
#include "screens/common/image_picker.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "platform/file_selection.h"
#include "platform/plugin_registry.h"

namespace {

void filterToImages(FileSelectionOptions &options)
{
    options.typeGroups = {{QStringLiteral("Images"),
                           {QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("jpeg"), QStringLiteral("jpg"),
                            QStringLiteral("png"), QStringLiteral("webp")}}};
}

} // namespace

QStringList systemFilePicks(QWidget *parent, const QString &title, bool imagesOnly)
{
    FileSelectionOptions options;
    options.title = title;
    if (imagesOnly)
        filterToImages(options);
    // The plugin lookup lies inside the try as well, so an exception from it ends the same way as
    // one from the dialog.
    try {
        return nativePlugins::fileSelection()->openFiles(parent, options);
    } catch (const std::exception &error) {
        // No file dialog in this run: nothing is chosen.
        diagnostics::print(QStringLiteral("FILE SELECTION"), errorText(error));
        return {};
    }
}

ImagePicker systemImagePicker(const QString &title)
{
    // The title is captured by copy, because the picker outlives this call.
    return [title](QWidget *parent) -> std::optional<QString> {
        FileSelectionOptions options;
        options.title = title;
        filterToImages(options);
        try {
            const std::optional<QString> path = nativePlugins::fileSelection()->openFile(parent, options);
            // Trimming serves only the test for a blank path; the path itself is returned
            // unchanged.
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
