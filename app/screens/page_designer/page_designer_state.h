// The page designer's state: the working copy of one page design, the selection, the modes
// (preview, photo adjust, slot drawing, hand/pan, snapping), the zoom and the one-level undo
// of a removal; the object operations (add text or photo, remove and undo, replace, save)
// and the canvas gestures, all on copies of the objects they change. Headless: the dialog,
// its canvas and its side panel draw it and call it.
#pragma once

#include "core/json.h"
#include "page_designs/designed_page_renderer.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace page_designer {

inline constexpr double kMinimumZoom = 1.0;
inline constexpr double kMaximumZoom = 4.0;
inline constexpr double kZoomStep = 0.25;

inline constexpr const char *kSaveNotPressed = "Save has not been pressed";
inline constexpr const char *kSaveBlocked = "SAVE BLOCKED: No objects or artwork. Nothing changed.";
inline constexpr const char *kNoBookPhotosMessage = "Add photos in Gather Materials first.";
// The most objects the designer opens of a stored design; a design with more opens with its
// first objects only and is never saved over (that would lose the rest).
inline constexpr int kMaxOpenedObjects = 2000;
// The message of such a design: the count it holds.
QString leftOutObjectsMessage(qint64 storedObjects);

// "Subtle", "Original" and "Background only" of the artwork appearance.
enum class ArtworkLook { Subtle, Original, BackgroundOnly };

// The photos of the picker that a filter lists: those whose lower-case path contains the
// lower-case query (folder names match too), in their order; all of them for an empty query.
QStringList filteredPhotoPaths(const QStringList &paths, const QString &query);
// The text after the last "/" or "\" of a path.
QString photoFileName(const QString &path);
// "Text" for a text object without text, the text of one otherwise; "Photo <n>" (n the
// position in the whole list from 1) for every other object.
QString objectRowLabel(const OrderedJson &object, int index);

class PageDesignerState : public QObject {
    Q_OBJECT
public:
    PageDesignerState(const OrderedJson &design, const QStringList &photoPaths, bool isDesignPage, bool templateStudio,
                      QObject *parent = nullptr);

    // The inputs, fixed for the designer's life.
    const QStringList &photoPaths() const { return m_photoPaths; }
    // Where the faces of those photos are (the caller's read of the catalog): the canvas and
    // the photo picker crop a photo around them, as the book's reader does.
    const page_designs::DesignFaceFocus &faceFocus() const { return m_faceFocus; }
    void setFaceFocus(page_designs::DesignFaceFocus focus) { m_faceFocus = std::move(focus); }
    bool isDesignPage() const { return m_isDesignPage; }
    bool templateStudioMode() const { return m_templateStudio; }
    // Whether the designer opens the template gallery right after it is first shown.
    bool opensGalleryAtStart() const { return m_opensGallery; }
    // The objects of the given design that were left out (beyond kMaxOpenedObjects); when
    // any were, the save is refused.
    qint64 leftOutObjects() const { return m_leftOutObjects; }

    // The working design; every edit changes it in place. Code that changes it through
    // design() directly (the studio's hooks) calls notifyChanged() afterwards.
    OrderedJson &design() { return m_design; }
    const OrderedJson &design() const { return m_design; }
    int itemCount() const;
    // The object at index, or nullopt for an index outside the list or an entry that is no object.
    std::optional<OrderedJson> objectAt(int index) const;
    // A counter that grows with every change (what the canvas keys its pictures by).
    quint64 revision() const { return m_revision; }
    void notifyChanged();

    int selectedIndex() const { return m_selectedIndex; }
    bool hasValidSelection() const;
    // A copy of the selected object, or nullopt when the selection is not valid.
    std::optional<OrderedJson> item() const;
    // Stores the copy at the selected index (nothing without a valid selection).
    void update(const OrderedJson &object);
    // Stores a copy at that index (the canvas's gestures act on the object under the pointer).
    void updateAt(int index, const OrderedJson &object);
    // A list row's tap: selects the object and ends photo-adjust mode.
    void selectRow(int index);
    // Sets the selection as the studio's operations leave it (-1: none).
    void setSelectedIndex(int index);

    // Modes and the view.
    bool previewMode() const { return m_previewMode; }
    void togglePreview();
    bool adjustingPhoto() const { return m_adjustingPhoto; }
    void setAdjustingPhoto(bool on);
    void toggleAdjustingPhoto() { setAdjustingPhoto(!m_adjustingPhoto); }
    // Photo-adjust mode as it acts: on, with a valid selection that is a photo.
    bool adjustingSelectedPhoto() const;
    bool drawingSlot() const { return m_drawingSlot; }
    void toggleDrawingSlot();
    bool panMode() const { return m_panMode; }
    void setPanMode(bool on);
    bool snapToGrid() const { return m_snapToGrid; }
    void setSnapToGrid(bool on);
    double zoom() const { return m_zoom; }
    bool canZoomIn() const { return m_zoom < kMaximumZoom; }
    bool canZoomOut() const { return m_zoom > kMinimumZoom; }
    void zoomIn();
    void zoomOut();
    void fitZoom();
    QString zoomText() const;
    double nudgeStep() const { return m_nudgeStep; }
    void setNudgeStep(double step);

    // The design's background.
    void setDesignText(const char *key, const QString &value);
    void setDesignNumber(const char *key, double value);
    void applyArtworkLook(ArtworkLook look);
    void removeArtwork();
    QString pageFormatShown() const;
    // Whether choosing that format asks "Check artwork after resizing" first: another
    // format than the one shown, on a design with artwork.
    bool formatChangeNeedsConfirmation(const QString &format) const;
    // The refit to another format (nothing for the format shown).
    void changeFormat(const QString &format);

    // The selected object's controls that do more than set one key.
    void duplicateSelected();
    void setSelectedLocked(bool locked);
    void setSelectedCropZoom(double zoom);
    void resetSelectedCrop();
    // "Left frame" / "Right frame": the selected photo placed in that opening of the Navy
    // signature artwork; photo-adjust mode ends. False for a locked frame (nothing moves).
    bool fitSelectedToOpening(bool right);

    // The object operations.
    void addText();
    void addPhoto(const QString &path);
    void removeSelectedObject();
    bool canUndo() const { return m_removedObject.has_value(); }
    int removedIndex() const { return m_removedIndex; }
    void undoRemoveObject();
    // Whether "Replace photo" may open the picker: a valid selection that is a photo.
    bool canReplaceSelected() const;
    // The replacement once the picker answered for the object that was selected at index:
    // dropped unless that index still holds a photo.
    bool replacePhotoAt(int index, const QString &path);
    // The deep copy the designer closes with, or nullopt when the save is refused or fails
    // (saveStatus() says why).
    std::optional<OrderedJson> saveCurrentPage();
    int saveAttempts() const { return m_saveAttempts; }
    const QString &saveStatus() const { return m_saveStatus; }

    // The canvas's gestures on the object at index (page = the page box in pixels).
    void tapObject(int index);
    void doubleTapObject(int index);
    // Moves the object, or pans its picture when it is the selected photo in photo-adjust mode.
    void dragObject(int index, double dx, double dy, const QSizeF &page);
    void endDragObject(int index);
    void resizeObject(int index, double dx, double dy, const QSizeF &page);
    // The rubber band of a slot being drawn, in page-box pixels.
    std::optional<QPointF> slotDragStart() const { return m_slotDragStart; }
    std::optional<QPointF> slotDragEnd() const { return m_slotDragEnd; }
    void startSlotDrag(const QPointF &at);
    void moveSlotDrag(const QPointF &at);
    // The band's ends once the drag is released, forgotten here; the caller hands them on.
    std::optional<std::pair<QPointF, QPointF>> takeSlotDrag();
    // Drawing mode ends (a slot was drawn).
    void endDrawingSlot();

signals:
    void changed();

private:
    bool validIndex(int index) const;
    OrderedJson &items();

    OrderedJson m_design;
    QStringList m_photoPaths;
    page_designs::DesignFaceFocus m_faceFocus;
    bool m_isDesignPage = false;
    bool m_templateStudio = false;
    bool m_opensGallery = false;
    qint64 m_leftOutObjects = 0;

    int m_selectedIndex = -1;
    bool m_previewMode = false;
    double m_zoom = 1.0;
    bool m_panMode = false;
    bool m_adjustingPhoto = false;
    bool m_drawingSlot = false;
    bool m_snapToGrid = false;
    std::optional<QPointF> m_slotDragStart;
    std::optional<QPointF> m_slotDragEnd;
    std::optional<OrderedJson> m_removedObject;
    int m_removedIndex = -1;
    int m_saveAttempts = 0;
    QString m_saveStatus = QString::fromLatin1(kSaveNotPressed);
    double m_nudgeStep = 0.001;
    quint64 m_revision = 0;
};

} // namespace page_designer
