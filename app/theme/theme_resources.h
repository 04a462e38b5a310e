#pragma once

// The bundled assets (branding images and icons) are compiled into the theme library.
namespace themeResources {

// Registers the asset bundle once; safe to call any number of times.
void ensureLoaded();

} // namespace themeResources
