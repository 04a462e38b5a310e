#pragma once

#include "book_pages/collage_layout.h"
#include "book_pages/corkboard_layout.h"
#include "core/ordered_map.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The editable corkboard without its widget: where the seed puts each print, moving,
// resizing, turning and restacking the selected print, the resets, and the placement map
// handed to the collage editor after every change. Placements are fractions of the board
// (collage_layout::ManualCollageTransform); the widget measures its board and forwards the
// pointer's movement in logical pixels.
namespace corkboard_editing {

using Placements = OrderedMap<collage_layout::ManualCollageTransform>;

inline constexpr double kRotationLimit = 0.6; // radians either way
inline constexpr double kDragRotationPerPixel = 0.018;
inline constexpr double kMinimumWidth = 0.14;
inline constexpr double kMinimumHeight = 0.12;
inline constexpr double kMaximumSide = 0.7;
inline constexpr double kButtonDegrees = 5;

// The print moved by delta pixels on a board of that size, its unturned box kept inside.
collage_layout::ManualCollageTransform moved(collage_layout::ManualCollageTransform placement, const QPointF &delta,
                                             const QSizeF &board);
// The print resized from its bottom-right handle: the width grows by the mean of the two
// movements (0.14..0.7 of the board), the height follows at the print's aspect (0.12..0.7).
collage_layout::ManualCollageTransform resized(collage_layout::ManualCollageTransform placement, const QPointF &delta,
                                               const QSizeF &board);
// The print turned by radians, kept within the rotation limit.
collage_layout::ManualCollageTransform turned(collage_layout::ManualCollageTransform placement, double radians);
// The turn a drag on the rotate handle asks for.
double dragRotation(const QPointF &delta);

// "Bring Forward": one above the larger of 0 and the highest stacking value; "Send Back":
// one below the smaller of 0 and the lowest. Never renumbered.
qint64 forwardZIndex(const Placements &placements);
qint64 backwardZIndex(const Placements &placements);

// The placement the seed gives a print: its computed spec on a board of that size as
// fractions, stacked at its index in the page's photos.
collage_layout::ManualCollageTransform defaultPlacement(const corkboard::CorkboardPhotoSpec &spec, const QSizeF &board,
                                                        int index);
// The board's prints bottom first: ascending stacking value, equal values in photo order.
// Photos without a placement are left out.
QList<int> drawingOrder(const QStringList &photoPaths, const Placements &placements);

// The board's working placements and its selection.
class CorkboardEditing {
public:
    using Publish = std::function<void(const Placements &)>;

    CorkboardEditing(const QStringList &photoPaths, qint64 seed, const Placements &initial = {});

    void setPublish(Publish publish) { m_publish = std::move(publish); }
    const Placements &placements() const { return m_placements; }
    const std::optional<QString> &selected() const { return m_selected; }
    const QStringList &photoPaths() const { return m_photoPaths; }
    qint64 seed() const { return m_seed; }

    // The editor's next inputs: a new seed drops every placement and the selection;
    // otherwise the placements of photos that left the page go. Neither publishes.
    void update(const QStringList &photoPaths, qint64 seed);
    // Gives each photo without a placement its default from the computed specs (one per
    // photo in page order) on a board of that size. Does not publish.
    void addDefaults(const QList<corkboard::CorkboardPhotoSpec> &specs, const QSizeF &board);

    // A tap: selects the print and brings it forward.
    void tap(const QString &path);
    // The start of a drag on a print: selects it, its stacking unchanged.
    void beginDrag(const QString &path);
    // Changes to the selected print; each publishes when the print has a placement.
    void moveSelected(const QPointF &delta, const QSizeF &board);
    void resizeSelected(const QPointF &delta, const QSizeF &board);
    void rotateSelectedByDrag(const QPointF &delta);
    void rotateSelected(double degrees);
    void bringForward();
    void sendBackward();
    // Takes the selected print back to the seed's place and clears the selection.
    void resetSelected();
    // Every print back to the seed's place; nothing selected.
    void resetAll();

private:
    bool changeSelected(
        const std::function<collage_layout::ManualCollageTransform(const collage_layout::ManualCollageTransform &)>
            &change);
    void publish();

    QStringList m_photoPaths;
    qint64 m_seed;
    Placements m_placements;
    std::optional<QString> m_selected;
    Publish m_publish;
};

} // namespace corkboard_editing
