#pragma once

#include <QString>

// The bundled images of the home page (":/branding/…" and ":/home/…"); registers the
// resource on first use, since the pages live in a static library.
namespace home_assets {

QString path(const QString &assetPath); // "assets/home/x.png" -> ":/home/x.png"

} // namespace home_assets
