// What the page designer asks of the template studio and the template gallery, which live
// in a library above it: the designer calls these hooks from its buttons and canvas, and the
// studio installs them once at start-up. A hook left empty makes its control do nothing.
#pragma once

#include "core/json.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>

class QWidget;

namespace page_designer {

// One call from the designer: its working design and selection, which a hook changes in
// place (the designer redraws after the hook returns), and the designer's own services.
struct StudioCall {
    QWidget *dialog = nullptr; // the parent of any dialog the hook opens
    OrderedJson &design;       // the working design
    int &selectedIndex;        // -1: nothing selected
    QSizeF page;               // the canvas's page box, W x H in pixels
    double nudgeStep = 0.001;  // the frame precision step chosen in the side panel
    std::function<void(const QString &text, int milliseconds)> showMessage; // the designer's message bar
    std::function<bool()> stillOpen; // false once the designer has closed (check after every wait)
    bool snapToGrid = false;         // "Snap 2%" is on: a drawn photo slot rounds to 2 % of the page
    bool hasBookPhotos = false;      // the designer was given book photos (else the gallery asks for them)
};

struct StudioHooks {
    std::function<void(StudioCall &)> chooseVisualTemplate;                    // "Browse artwork": the template gallery
    std::function<void(StudioCall &, const QString &status)> saveStudioRecord; // "draft" or "published"
    std::function<void(StudioCall &)> duplicateStudioTemplate;
    std::function<void(StudioCall &)> saveLayoutPreset;
    std::function<void(StudioCall &)> loadLayoutPreset;
    std::function<void(StudioCall &)> useTemplateDefinedLayout; // "Load layout"
    std::function<void(StudioCall &)> applyTemplatePhotoSlots;  // "Apply saved slots"
    std::function<void(StudioCall &)> calibrateTemplateSlots;   // "Save master alignment"
    // One edge ("left", "top", "right" or "bottom") of the selected opening moved by delta
    // (a fraction of the page, the nudge step with its sign).
    std::function<void(StudioCall &, const QString &edge, double delta)> nudgeSlotEdge;
    // The rubber band of "Draw photo slot" released: both corners in page-box pixels.
    std::function<void(StudioCall &, QPointF start, QPointF end)> finishPhotoRegion;
};

// Installed once by the studio at start-up (main); read by every designer.
void setStudioHooks(StudioHooks hooks);
const StudioHooks &studioHooks();

} // namespace page_designer
