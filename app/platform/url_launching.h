#pragma once

#include "platform/native_plugin.h"

#include <QString>
#include <QUrl>

// URL launching: opens a URL (web, mailto) or a file in its default application. Returns
// false when no application took it. UI thread only.
class UrlLaunching : public NativePlugin {
public:
    static constexpr const char *kPluginName = "UrlLaunchingPlugin";
    QString pluginName() const override { return QString::fromLatin1(kPluginName); }

    virtual bool launchUrl(const QUrl &url) = 0;
    virtual bool openFile(const QString &path) = 0;
};
