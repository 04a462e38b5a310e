/*
 * Computes where prints sit on a corkboard as the user edits it, and keeps the working placements
 * and the selection. The free functions take a placement and return a changed copy, without
 * touching shared state. CorkboardEditing runs them on the selected print through
 * changeSelected(), which stores the result and then publishes the whole map. An edit needs a
 * print that already has a placement, so addDefaults() has to follow construction, update() or a
 * reset before prints without one can be changed.
 */
#include "book_pages/corkboard_editing.h"

#include "book_pages/safe_clamp.h"

#include <algorithm>
#include <cmath>

using book_pages::safeClamp;
using collage_layout::ManualCollageTransform;

namespace corkboard_editing {

ManualCollageTransform moved(ManualCollageTransform placement, const QPointF &delta, const QSizeF &board)
{
    // A board with no width would divide by zero, so that axis stays as it is. Example: a print
    // 0.3 wide at centre 0.8, moved 100 pixels on a 1000 pixel board, would reach 0.9 and is held
    // at 1 - 0.15 = 0.85.
    if (board.width() > 0)
        placement.centerX = safeClamp(placement.centerX + delta.x() / board.width(), placement.width / 2,
                                      1 - placement.width / 2);
    if (board.height() > 0)
        placement.centerY = safeClamp(placement.centerY + delta.y() / board.height(), placement.height / 2,
                                      1 - placement.height / 2);
    return placement;
}

ManualCollageTransform resized(ManualCollageTransform placement, const QPointF &delta, const QSizeF &board)
{
    if (board.width() <= 0)
        return placement;
    // A ratio of fractions, not of pixels; on a board of unchanged size it still keeps the print's
    // pixel aspect. Example: 0.3 by 0.2 gives 1.5, and a drag of (100, 60) on a board 1000 wide
    // gives width 0.3 + 0.08 = 0.38 and height 0.253.
    const double ratio = placement.height > 0 ? placement.width / placement.height : 1;
    const double width = safeClamp(placement.width + (delta.x() + delta.y()) / 2 / board.width(), kMinimumWidth,
                                   kMaximumSide);
    placement.width = width;
    // The height has its own limits, so at an extreme the aspect can change: width 0.14 at ratio
    // 1.5 asks for 0.093 and gets 0.12. The centre is left where it was.
    placement.height = safeClamp(ratio > 0 ? width / ratio : width, kMinimumHeight, kMaximumSide);
    return placement;
}

ManualCollageTransform turned(ManualCollageTransform placement, double radians)
{
    placement.rotation = safeClamp(placement.rotation + radians, -kRotationLimit, kRotationLimit);
    return placement;
}

double dragRotation(const QPointF &delta)
{
    // Right and up add, left and down subtract: 10 pixels right and 5 up give 15 * 0.018 = 0.27
    // radians.
    return (delta.x() - delta.y()) * kDragRotationPerPixel;
}

qint64 forwardZIndex(const Placements &placements)
{
    // Starting from 0 makes an empty map give 1, and a map of only negative values also gives 1.
    qint64 highest = 0;
    for (const ManualCollageTransform &placement : placements)
        highest = std::max(highest, placement.zIndex);
    return highest + 1;
}

qint64 backwardZIndex(const Placements &placements)
{
    // The mirror case: values 2 and 5 give -1, values -2 and 3 give -3.
    qint64 lowest = 0;
    for (const ManualCollageTransform &placement : placements)
        lowest = std::min(lowest, placement.zIndex);
    return lowest - 1;
}

ManualCollageTransform defaultPlacement(const corkboard::CorkboardPhotoSpec &spec, const QSizeF &board, int index)
{
    ManualCollageTransform placement;
    // A side of 1 stands in for an empty board, to keep the divisions below defined.
    const double W = board.width() > 0 ? board.width() : 1;
    const double H = board.height() > 0 ? board.height() : 1;
    // The spec holds the left edge and a placement holds the centre: left 100 and width 200 on a
    // board 1000 wide give centre 0.2 and width 0.2.
    placement.centerX = (spec.left + spec.width / 2) / W;
    placement.centerY = (spec.top + spec.height / 2) / H;
    placement.width = spec.width / W;
    placement.height = spec.height / H;
    placement.rotation = spec.rotation;
    placement.zIndex = index;
    return placement;
}

QList<int> drawingOrder(const QStringList &photoPaths, const Placements &placements)
{
    QList<int> order;
    for (int i = 0; i < photoPaths.size(); ++i)
        if (placements.contains(photoPaths[i]))
            order.append(i);
    // Stable, so prints with equal stacking values stay in photo order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return placements.value(photoPaths[a]).zIndex < placements.value(photoPaths[b]).zIndex;
    });
    return order;
}

CorkboardEditing::CorkboardEditing(const QStringList &photoPaths, qint64 seed, const Placements &initial)
    : m_photoPaths(photoPaths), m_seed(seed), m_placements(initial)
{}

void CorkboardEditing::update(const QStringList &photoPaths, qint64 seed)
{
    if (seed != m_seed) {
        m_placements.clear();
        m_selected.reset();
    } else {
        // The selection is kept even if its print has just gone; changeSelected() then finds no
        // placement and does nothing.
        m_placements.removeIf([&](auto it) { return !photoPaths.contains(it.key()); });
    }
    m_photoPaths = photoPaths;
    m_seed = seed;
}

void CorkboardEditing::addDefaults(const QList<corkboard::CorkboardPhotoSpec> &specs, const QSizeF &board)
{
    // Stops at the shorter list. Existing placements are left alone, so edited prints keep their
    // place.
    for (int i = 0; i < m_photoPaths.size() && i < specs.size(); ++i)
        if (!m_placements.contains(m_photoPaths[i]))
            m_placements.insert(m_photoPaths[i], defaultPlacement(specs[i], board, i));
}

void CorkboardEditing::tap(const QString &path)
{
    // Selected first, because bringForward() acts on the selection.
    m_selected = path;
    bringForward();
}

void CorkboardEditing::beginDrag(const QString &path)
{
    m_selected = path;
}

bool CorkboardEditing::changeSelected(
    const std::function<ManualCollageTransform(const ManualCollageTransform &)> &change)
{
    // Without a selected, placed print nothing changes and nothing is published.
    if (!m_selected || !m_placements.contains(*m_selected))
        return false;
    m_placements.insert(*m_selected, change(m_placements.value(*m_selected)));
    publish();
    return true;
}

void CorkboardEditing::moveSelected(const QPointF &delta, const QSizeF &board)
{
    changeSelected([&](const ManualCollageTransform &p) { return moved(p, delta, board); });
}

void CorkboardEditing::resizeSelected(const QPointF &delta, const QSizeF &board)
{
    changeSelected([&](const ManualCollageTransform &p) { return resized(p, delta, board); });
}

void CorkboardEditing::rotateSelectedByDrag(const QPointF &delta)
{
    changeSelected([&](const ManualCollageTransform &p) { return turned(p, dragRotation(delta)); });
}

void CorkboardEditing::rotateSelected(double degrees)
{
    changeSelected([&](const ManualCollageTransform &p) { return turned(p, degrees * M_PI / 180); });
}

void CorkboardEditing::bringForward()
{
    // Taken over all the prints, the selected one included, so a print already on top at 3 still
    // goes to 4.
    const qint64 z = forwardZIndex(m_placements);
    changeSelected([z](ManualCollageTransform p) {
        p.zIndex = z;
        return p;
    });
}

void CorkboardEditing::sendBackward()
{
    const qint64 z = backwardZIndex(m_placements);
    changeSelected([z](ManualCollageTransform p) {
        p.zIndex = z;
        return p;
    });
}

void CorkboardEditing::resetSelected()
{
    if (!m_selected)
        return;
    // Only the placement is removed; the next addDefaults() supplies the seed's one. The removal
    // comes before the reset because it reads the selection.
    m_placements.remove(*m_selected);
    m_selected.reset();
    publish();
}

void CorkboardEditing::resetAll()
{
    m_placements.clear();
    m_selected.reset();
    publish();
}

void CorkboardEditing::publish()
{
    // Calling an empty std::function throws, so changes made before setPublish() are simply not
    // reported.
    if (m_publish)
        m_publish(m_placements);
}

} // namespace corkboard_editing
