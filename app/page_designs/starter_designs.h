// The page designer's built-in starter designs: for a template key, a new page design with
// its paper, texture, background artwork, visual theme and the text objects and empty photo
// openings of that template. The templates are data (starter_designs.json, a resource read
// once); every call builds a new design that the caller may change freely.
#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>

namespace page_designs {

// The folder of the decorative page backgrounds among the application's assets.
inline constexpr const char *kBackgroundsFolder = "assets/veyra_book/backgrounds/";

// The starter design of a key (compared exactly). Keys with the members, in this order:
// template, pageFormat, continuationStyle, paper, texture, artwork, visualTheme, items;
// the members that do not apply hold null. A key that matches no template gives an ivory,
// plain page with the quenmoor background and no objects.
OrderedJson starterDesign(const QString &key);

// The 28 template keys (18 family pages, 10 military pages) in the order of the table.
QStringList starterDesignKeys();

// The file name of a key's background artwork ("quenmoor.png",
// "military_navy_signature_01.png"), or the empty text for the one template without artwork.
QString artworkFileName(const QString &key);

// Every background picture the starter designs name, in table order, each once.
QStringList artworkFileNames();

// The resource path that holds the asset named by an artwork path
// ("assets/veyra_book/backgrounds/x.png" -> ":/assets/veyra_book/backgrounds/x.png").
QString artworkResourcePath(const QString &artworkPath);

} // namespace page_designs
