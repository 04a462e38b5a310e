/*
 * Holds the edited design as JSON together with the selection, modes, zoom and save status, and
 * offers the edits the designer's controls call. An edit checks its index or object, changes the
 * JSON or writes back a changed copy, and ends in notifyChanged, which tells the views to read the
 * state anew. Edits aimed at an object that is not there do nothing. Opening cuts an oversized
 * design down and remembers how many objects were left out, and saveCurrentPage refuses to return
 * such a partial design.
 */
#include "screens/page_designer/page_designer_state.h"

#include "core/diagnostics.h"
#include "page_designs/composition_refit.h"
#include "page_designs/page_design_document.h"
#include "screens/page_designer/designer_gestures.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace page_designer {

using page_designs::numberValue;
using page_designs::textValue;

// Matches the query anywhere in the path without regard to case, so folder names count too: "sum"
// finds "Summer/a.jpg". An empty query lists everything.
QStringList filteredPhotoPaths(const QStringList &paths, const QString &query)
{
    if (query.isEmpty())
        return paths;
    const QString wanted = query.toLower();
    QStringList listed;
    for (const QString &path : paths)
        if (path.toLower().contains(wanted))
            listed << path;
    return listed;
}

QString photoFileName(const QString &path)
{
    // Takes whichever separator comes last, so mixed paths work: in "a\b/c.jpg" they stand at 1
    // and 3, and mid(4) gives "c.jpg". With neither, both searches give -1 and mid(0) returns the
    // whole path.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString objectRowLabel(const OrderedJson &object, int index)
{
    if (isText(object)) {
        const QString text = textValue(object, "text");
        return text.isEmpty() ? QStringLiteral("Text") : text;
    }
    // The number is the place among all objects, not among photos: a photo that follows one text
    // is "Photo 2".
    return QStringLiteral("Photo %1").arg(index + 1);
}

namespace {

// The design with at most kMaxOpenedObjects objects, copied without the rest so that a huge
// stored design costs no more than the part that is opened.
OrderedJson boundedDesign(const OrderedJson &design, qint64 *leftOut)
{
    *leftOut = 0;
    // A design that is no object, has no items list or stays within the limit is returned as it
    // is, with a left-out count of 0.
    const auto items = design.is_object() ? design.find("items") : design.end();
    if (!design.is_object() || items == design.end() || !items->is_array()
        || items->size() <= size_t(kMaxOpenedObjects))
        return design;
    *leftOut = qint64(items->size()) - kMaxOpenedObjects;
    OrderedJson bounded = OrderedJson::object();
    // Goes key by key so that the keys keep their order, with the shortened list in the place of
    // the full one.
    for (auto it = design.begin(); it != design.end(); ++it) {
        if (it.key() != "items") {
            bounded[it.key()] = it.value();
            continue;
        }
        OrderedJson kept = OrderedJson::array();
        kept.get_ref<OrderedJson::array_t &>().reserve(size_t(kMaxOpenedObjects));
        for (size_t i = 0; i < size_t(kMaxOpenedObjects); ++i)
            kept.push_back(it.value()[i]);
        bounded["items"] = std::move(kept);
    }
    return bounded;
}

} // namespace

// Expects the stored total, not the left-out count. %L1 writes it with the locale's digit
// grouping, as in 12,000.
QString leftOutObjectsMessage(qint64 storedObjects)
{
    return QStringLiteral("This design holds %L1 objects. Only the first %L2 are open here, and the design will "
                          "not be saved over.")
        .arg(storedObjects)
        .arg(kMaxOpenedObjects);
}

// Whether to open the gallery is decided on the design as it was passed in, before openForEditing
// makes the copy that is edited.
PageDesignerState::PageDesignerState(const OrderedJson &design, const QStringList &photoPaths, bool isDesignPage,
                                     bool templateStudio, QObject *parent)
    : QObject(parent), m_photoPaths(photoPaths), m_isDesignPage(isDesignPage), m_templateStudio(templateStudio),
      m_opensGallery(page_designs::opensTemplateGallery(design, isDesignPage))
{
    // Done in the body, when the members are already initialised, so the count boundedDesign
    // writes through the pointer is not overwritten.
    m_design = page_designs::openForEditing(boundedDesign(design, &m_leftOutObjects));
}

OrderedJson &PageDesignerState::items()
{
    // operator[] would add a null entry if the key were missing, so callers first make sure
    // through an index check or is_array that the list exists.
    return m_design["items"];
}

// Gives 0 when items is missing or not a list, which makes validIndex turn down each index in that
// case.
int PageDesignerState::itemCount() const
{
    const auto found = m_design.find("items");
    return found != m_design.end() && found->is_array() ? int(found->size()) : 0;
}

bool PageDesignerState::validIndex(int index) const
{
    return index >= 0 && index < itemCount();
}

// Returns a copy, so a changed object has to be written back, as updateAt does. An entry that is
// not a JSON object gives nullopt even though its index is valid.
std::optional<OrderedJson> PageDesignerState::objectAt(int index) const
{
    if (!validIndex(index))
        return std::nullopt;
    const OrderedJson &object = m_design.at("items").at(size_t(index));
    if (!object.is_object())
        return std::nullopt;
    return object;
}

void PageDesignerState::notifyChanged()
{
    // Raised before the signal, so a listener already reads the new revision.
    ++m_revision;
    emit changed();
}

bool PageDesignerState::hasValidSelection() const
{
    return validIndex(m_selectedIndex);
}

std::optional<OrderedJson> PageDesignerState::item() const
{
    return objectAt(m_selectedIndex);
}

void PageDesignerState::update(const OrderedJson &object)
{
    updateAt(m_selectedIndex, object);
}

void PageDesignerState::updateAt(int index, const OrderedJson &object)
{
    if (!validIndex(index))
        return;
    items()[size_t(index)] = object;
    notifyChanged();
}

// Ends photo adjustment, while setSelectedIndex below leaves it as it is. Neither checks the
// range; an index outside the list, such as -1, simply means that nothing is selected.
void PageDesignerState::selectRow(int index)
{
    m_selectedIndex = index;
    m_adjustingPhoto = false;
    notifyChanged();
}

void PageDesignerState::setSelectedIndex(int index)
{
    m_selectedIndex = index;
    notifyChanged();
}

void PageDesignerState::togglePreview()
{
    m_previewMode = !m_previewMode;
    m_selectedIndex = -1;
    notifyChanged();
}

void PageDesignerState::setAdjustingPhoto(bool on)
{
    m_adjustingPhoto = on;
    notifyChanged();
}

// The flag alone is not enough: setSelectedIndex can move the selection to a text, or to nothing,
// while it is still on.
bool PageDesignerState::adjustingSelectedPhoto() const
{
    const auto selected = item();
    return m_adjustingPhoto && selected && isPhoto(*selected);
}

void PageDesignerState::toggleDrawingSlot()
{
    m_drawingSlot = !m_drawingSlot;
    m_slotDragStart.reset();
    m_slotDragEnd.reset();
    m_selectedIndex = -1;
    notifyChanged();
}

// Keeps the selection, unlike toggleDrawingSlot. The dialog calls this right after the hook that
// finishes a region, so the index that hook selected survives.
void PageDesignerState::endDrawingSlot()
{
    m_drawingSlot = false;
    m_slotDragStart.reset();
    m_slotDragEnd.reset();
    notifyChanged();
}

void PageDesignerState::setPanMode(bool on)
{
    m_panMode = on;
    notifyChanged();
}

void PageDesignerState::setSnapToGrid(bool on)
{
    m_snapToGrid = on;
    notifyChanged();
}

void PageDesignerState::zoomIn()
{
    // A step that would pass the limit stops exactly on it; zoomOut does the same at the lower
    // end.
    m_zoom = std::min(kMaximumZoom, m_zoom + kZoomStep);
    notifyChanged();
}

void PageDesignerState::zoomOut()
{
    m_zoom = std::max(kMinimumZoom, m_zoom - kZoomStep);
    notifyChanged();
}

void PageDesignerState::fitZoom()
{
    // The smallest zoom is also the one that "Fit" means, so zooming out never goes below it.
    m_zoom = kMinimumZoom;
    notifyChanged();
}

QString PageDesignerState::zoomText() const
{
    return QStringLiteral("%1%").arg(qRound(m_zoom * 100));
}

void PageDesignerState::setNudgeStep(double step)
{
    m_nudgeStep = step;
    notifyChanged();
}

void PageDesignerState::setDesignText(const char *key, const QString &value)
{
    m_design[key] = value.toStdString();
    notifyChanged();
}

void PageDesignerState::setDesignNumber(const char *key, double value)
{
    m_design[key] = value;
    notifyChanged();
}

void PageDesignerState::applyArtworkLook(ArtworkLook look)
{
    switch (look) {
    case ArtworkLook::Subtle:
        m_design["artworkOpacity"] = 0.55;
        m_design["artworkBrightness"] = 1.0;
        m_design["artworkSoften"] = 0.25;
        break;
    case ArtworkLook::Original:
        m_design["artworkOpacity"] = 1.0;
        m_design["artworkBrightness"] = 1.0;
        m_design["artworkSoften"] = 0.0;
        break;
    case ArtworkLook::BackgroundOnly:
        // Only the opacity changes here; brightness and softening keep their values, and the
        // artwork stays in the design, unlike after removeArtwork.
        m_design["artworkOpacity"] = 0.0;
        break;
    }
    notifyChanged();
}

void PageDesignerState::removeArtwork()
{
    // Erasing a key that is not there does nothing, so this may be called on a design without
    // artwork.
    m_design.erase("artwork");
    notifyChanged();
}

QString PageDesignerState::pageFormatShown() const
{
    const QString format = textValue(m_design, "pageFormat");
    // A missing or unknown stored format is shown as the default, and the format checks below
    // compare against this shown value.
    return page_designs::findPageFormat(format) ? format : QString::fromUtf8(page_designs::defaults::kPageFormat);
}

bool PageDesignerState::formatChangeNeedsConfirmation(const QString &format) const
{
    return format != pageFormatShown() && page_designs::hasArtwork(m_design);
}

void PageDesignerState::changeFormat(const QString &format)
{
    if (format == pageFormatShown())
        return;
    page_designs::fitCompositionToFormat(m_design, format, m_selectedIndex);
    notifyChanged();
}

void PageDesignerState::duplicateSelected()
{
    const auto selected = item();
    if (!selected)
        return;
    // The copy keeps the original's coordinates and lock, so it lies exactly over it until it is
    // moved. It goes to the end of the list and becomes the selection.
    items().push_back(*selected);
    m_selectedIndex = itemCount() - 1;
    notifyChanged();
}

void PageDesignerState::setSelectedLocked(bool locked)
{
    auto selected = item();
    if (!selected)
        return;
    (*selected)["locked"] = locked;
    // Cleared before update, so that the single changed signal sent there covers both the lock and
    // the end of adjusting.
    m_adjustingPhoto = false;
    update(*selected);
}

void PageDesignerState::setSelectedCropZoom(double zoom)
{
    auto selected = item();
    if (!selected)
        return;
    // The furthest the crop may shift from the centre. At zoom 1.5 it is 0.25, so a cropX of 0.4
    // is pulled back to 0.25; at zoom 1 it is 0 and the crop is centred. The zoom must be at least
    // 1, since std::clamp needs its lower bound not to exceed the upper one.
    const double m = (zoom - 1) / 2;
    (*selected)["cropZoom"] = zoom;
    (*selected)["cropX"] = std::clamp(numberValue(*selected, "cropX", 0.0), -m, m);
    (*selected)["cropY"] = std::clamp(numberValue(*selected, "cropY", 0.0), -m, m);
    update(*selected);
}

void PageDesignerState::resetSelectedCrop()
{
    auto selected = item();
    if (!selected)
        return;
    (*selected)["cropZoom"] = 1.0;
    (*selected)["cropX"] = 0.0;
    (*selected)["cropY"] = 0.0;
    update(*selected);
}

// Returns false only when the fit reports Locked. Adjusting ends and the views are told in either
// case.
bool PageDesignerState::fitSelectedToOpening(bool right)
{
    const auto fit = page_designs::fitSelectedPhotoToOpening(m_design, m_selectedIndex, right);
    m_adjustingPhoto = false;
    notifyChanged();
    return fit != page_designs::OpeningFit::Locked;
}

void PageDesignerState::addText()
{
    if (!m_design["items"].is_array())
        return;
    OrderedJson text = OrderedJson::object();
    text["type"] = "text";
    text["text"] = "Your story here";
    text["x"] = 0.22;
    text["y"] = 0.22;
    text["w"] = 0.5;
    text["h"] = 0.16;
    text["font"] = "calligraphy";
    text["fontSize"] = 24;
    text["ink"] = "dark";
    text["border"] = "none";
    items().push_back(std::move(text));
    m_selectedIndex = itemCount() - 1;
    m_adjustingPhoto = false;
    notifyChanged();
}

void PageDesignerState::addPhoto(const QString &path)
{
    if (!m_design["items"].is_array())
        return;
    int target = -1;
    // A selected template slot comes first, then the first empty slot in list order. With a text
    // selected in the list text, empty slot, empty slot, the photo goes to index 1. Only if
    // neither is found is a new photo object added.
    if (const auto selected = item(); selected && isTemplateSlot(*selected)) {
        target = m_selectedIndex;
    } else {
        const OrderedJson &list = m_design["items"];
        for (size_t i = 0; i < list.size(); ++i)
            if (isEmptySlot(list[i])) {
                target = int(i);
                break;
            }
    }
    if (target >= 0) {
        // Starts from a copy of the slot, so its place, size and other fields stay; only the path,
        // the crop and the border are set.
        OrderedJson slot = items()[size_t(target)];
        slot["path"] = path.toStdString();
        slot["cropZoom"] = 1.0;
        slot["cropX"] = 0.0;
        slot["cropY"] = 0.0;
        slot["border"] = "none";
        items()[size_t(target)] = std::move(slot);
        m_selectedIndex = target;
    } else {
        OrderedJson photo = OrderedJson::object();
        photo["type"] = "photo";
        photo["path"] = path.toStdString();
        photo["x"] = 0.15;
        photo["y"] = 0.2;
        photo["w"] = 0.4;
        photo["h"] = 0.42;
        photo["border"] = "polaroid";
        items().push_back(std::move(photo));
        m_selectedIndex = itemCount() - 1;
    }
    notifyChanged();
}

void PageDesignerState::removeSelectedObject()
{
    if (!hasValidSelection())
        return;
    m_removedIndex = m_selectedIndex;
    // Only the latest removal is kept: removing another object replaces this copy, and undo can no
    // longer bring back the earlier one.
    m_removedObject = items()[size_t(m_selectedIndex)];
    items().erase(size_t(m_selectedIndex));
    // The old index would now name the object that moved up into the gap.
    m_selectedIndex = -1;
    m_adjustingPhoto = false;
    notifyChanged();
}

void PageDesignerState::undoRemoveObject()
{
    if (!m_removedObject || !m_design["items"].is_array())
        return;
    // The list may have become shorter since the removal. An object removed from index 5 goes back
    // at 3 if only three are left, which is the end of the list and still a valid place to insert.
    const int at = std::clamp(m_removedIndex, 0, itemCount());
    OrderedJson &list = items();
    list.insert(list.begin() + at, std::move(*m_removedObject));
    m_selectedIndex = at;
    // The object has been moved out, so it is cleared; a second undo then does nothing.
    m_removedObject.reset();
    m_removedIndex = -1;
    notifyChanged();
}

bool PageDesignerState::canReplaceSelected() const
{
    const auto selected = item();
    return selected && isPhoto(*selected);
}

// Works on the given index and not on the selection, which may have moved while the picker was
// open. The crop is reset because it belonged to the former picture; the other fields stay.
bool PageDesignerState::replacePhotoAt(int index, const QString &path)
{
    auto object = objectAt(index);
    if (!object || !isPhoto(*object))
        return false;
    (*object)["path"] = path.toStdString();
    (*object)["cropZoom"] = 1.0;
    (*object)["cropX"] = 0.0;
    (*object)["cropY"] = 0.0;
    items()[size_t(index)] = std::move(*object);
    m_selectedIndex = index;
    notifyChanged();
    return true;
}

std::optional<OrderedJson> PageDesignerState::saveCurrentPage()
{
    if (m_leftOutObjects > 0) {
        m_saveStatus = leftOutObjectsMessage(m_leftOutObjects + kMaxOpenedObjects);
        notifyChanged();
        return std::nullopt;
    }
    try {
        // Writing the design out as text and reading it back gives a copy that shares nothing with
        // the edited one, and fails here if the design cannot be written as valid JSON.
        const auto copy = json::parseOrdered(QString::fromStdString(m_design.dump()));
        if (!copy || !copy->is_object())
            throw std::runtime_error("the design could not be copied");
        OrderedJson result = *copy;
        const auto found = result.find("items");
        if (found == result.end() || !found->is_array())
            throw std::runtime_error("items is not a list");
        result["items"] = OrderedJson::parse(found->dump());
        const int n = int(result["items"].size());
        const QString templateKey = textValue(result, "template");
        const QString artwork = textValue(result, "artwork");
        // Saving is blocked only when both are missing: artwork without objects is enough for a
        // page, and so are objects without artwork.
        if (n == 0 && artwork.isEmpty()) {
            m_saveStatus = QString::fromLatin1(kSaveBlocked);
            notifyChanged();
            return std::nullopt;
        }
        // Counts only saves that got past the checks above; refused ones are not included.
        ++m_saveAttempts;
        // Both texts go in through one arg call, so a "%3" inside the template key is not taken
        // for a place marker.
        m_saveStatus =
            QStringLiteral("Submitting %1 objects | template: %2 | artwork: %3").arg(n).arg(templateKey, artwork);
        diagnostics::print(QStringLiteral("VEYRA BOOK SAVE"), m_saveStatus);
        return result;
    } catch (const std::exception &error) {
        // A failure becomes a status text and an empty result, so no exception of this kind
        // reaches the button's handler and the dialog stays open.
        const QString message = QString::fromUtf8(error.what());
        diagnostics::print(QStringLiteral("VEYRA BOOK SAVE ERROR"), message);
        m_saveStatus = QStringLiteral("SAVE ERROR: ") + message;
        notifyChanged();
        return std::nullopt;
    }
}

void PageDesignerState::tapObject(int index)
{
    if (!validIndex(index))
        return;
    // Tapping the object already selected keeps adjust mode on; moving to another one ends it.
    if (index != m_selectedIndex)
        m_adjustingPhoto = false;
    m_selectedIndex = index;
    notifyChanged();
}

void PageDesignerState::doubleTapObject(int index)
{
    const auto object = objectAt(index);
    if (!object || !isPhoto(*object))
        return;
    // On the selected photo this switches adjusting on or off; on another photo it selects it and
    // starts adjusting at once. Texts are ignored.
    if (index == m_selectedIndex) {
        m_adjustingPhoto = !m_adjustingPhoto;
    } else {
        m_selectedIndex = index;
        m_adjustingPhoto = true;
    }
    notifyChanged();
}

void PageDesignerState::dragObject(int index, double dx, double dy, const QSizeF &page)
{
    const auto object = objectAt(index);
    if (!object || page_designs::boolValue(*object, "locked", false))
        return;
    // The same drag does two things: while the selected photo is being adjusted it shifts the
    // picture inside its frame, otherwise it moves the object. Locked objects have already been
    // left alone above.
    if (index == m_selectedIndex && m_adjustingPhoto && isPhoto(*object))
        updateAt(index, pannedCrop(*object, dx, dy, page));
    else
        updateAt(index, movedObject(*object, dx, dy, page));
}

void PageDesignerState::endDragObject(int index)
{
    const auto object = objectAt(index);
    // Snapping waits for the end of the drag, so the movement itself stays smooth. It applies to
    // photos only, and not while adjusting, when the frame has not moved.
    if (!object || !m_snapToGrid || !isPhoto(*object) || m_adjustingPhoto)
        return;
    updateAt(index, snappedObject(*object));
}

void PageDesignerState::resizeObject(int index, double dx, double dy, const QSizeF &page)
{
    const auto object = objectAt(index);
    if (!object)
        return;
    updateAt(index, resizedObject(*object, dx, dy, page));
}

void PageDesignerState::startSlotDrag(const QPointF &at)
{
    m_slotDragStart = at;
    // Both ends start at the same point, so a press without movement leaves a band of no size.
    m_slotDragEnd = at;
    notifyChanged();
}

void PageDesignerState::moveSlotDrag(const QPointF &at)
{
    // A move without a start is ignored, for example after toggleDrawingSlot has cleared the band
    // in the middle of a drag.
    if (!m_slotDragStart)
        return;
    m_slotDragEnd = at;
    notifyChanged();
}

std::optional<std::pair<QPointF, QPointF>> PageDesignerState::takeSlotDrag()
{
    if (!m_slotDragStart || !m_slotDragEnd)
        return std::nullopt;
    // Copied before both ends are cleared, so a band is handed out once and a second call gives
    // nullopt. Drawing mode itself stays on until endDrawingSlot or toggleDrawingSlot turns it
    // off.
    const std::pair<QPointF, QPointF> band{*m_slotDragStart, *m_slotDragEnd};
    m_slotDragStart.reset();
    m_slotDragEnd.reset();
    notifyChanged();
    return band;
}

} // namespace page_designer
