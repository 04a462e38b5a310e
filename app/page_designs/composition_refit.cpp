#include "page_designs/composition_refit.h"

// A first form that only names the format; the refit replaces it.
namespace page_designs {

void fitCompositionToFormat(OrderedJson &design, const QString &formatName, int &)
{
    if (design.is_object())
        design["pageFormat"] = formatName.toStdString();
}

OpeningFit fitSelectedPhotoToOpening(OrderedJson &, int, bool) { return OpeningFit::NotAPhoto; }

} // namespace page_designs
