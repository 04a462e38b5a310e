#pragma once

#include "platform/native_plugin.h"

#include <QImage>
#include <QString>

// PDF rendering: the page count of a PDF file and one page drawn at a given width.
// Blocks; call it off the UI thread.
class PdfRendering : public NativePlugin {
public:
    static constexpr const char *kPluginName = "PdfRenderingPlugin";
    QString pluginName() const override { return QString::fromLatin1(kPluginName); }

    virtual int pageCount(const QString &path) = 0;
    // The page (0-based) at the width in pixels, white behind the page's content.
    virtual QImage renderPage(const QString &path, int page, int width) = 0;
};
