#pragma once

#include "book_pages/collage_layout.h"
#include "core/ordered_map.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// The collage editor's choices without its widgets: which book photos are on the page and
// in which order, the layout and its seed, the heading, the style, the captions, crops, fit
// modes and corkboard placements, and the layout record and result they make. The dialog
// shows this state and calls its actions; every action leaves a state the dialog redraws.
namespace collage_editor {

// A choice of one of the editor's dropdowns.
struct Choice {
    QString key;
    QString label;
};
struct LayoutChoice {
    QString key;
    QString label;
    int exactCount = 0; // the photos Save needs; 0 for "2 or more"
};
struct ThemeChoice {
    QString key;
    QString label;
    QString background; // empty for "custom": the preset leaves the style as it is
    QString font;
};

const QList<LayoutChoice> &layoutChoices();
const QList<Choice> &fontChoices();
const QList<ThemeChoice> &themeChoices();
const QList<Choice> &backgroundChoices();
// The photos "Save" needs for a layout (1, 2, 3, 4 or 6), or nothing for "2 or more".
std::optional<int> exactCount(const QString &layoutKey);

inline constexpr int kMaximumPhotos = 8;
inline constexpr int kInitialSelection = 4;
// Seeds of the corkboard shuffles lie in 0 .. 2^31 - 2.
inline constexpr std::uint32_t kSeedBound = 2147483647u;

// What the editor opens with.
struct CollageEditorInputs {
    QStringList bookPhotoPaths;
    QStringList initialPhotoPaths;
    QString initialLayoutKey = QStringLiteral("balanced");
    qint64 initialLayoutSeed = 0;
    QString initialTitle;
    QString initialSubtitle;
    QString initialLayoutJson = QStringLiteral("{}");
    QString bookOrientation = QStringLiteral("landscape");
    bool isEditing = false;
};

// What "Add Collage" or "Save Changes" hands back.
struct CollagePageResult {
    QStringList photoPaths;
    QString layoutKey;
    qint64 layoutSeed = 0;
    QString title;
    QString subtitle;
    QString layoutJson;
};

class CollageEditorState {
public:
    // The clock gives microseconds since the epoch (for the seed of a page without one);
    // the random source gives the seeds of the generators behind the shuffles. Both default
    // to the system's.
    using Clock = std::function<qint64()>;
    using RandomSource = std::function<std::uint64_t()>;

    explicit CollageEditorState(CollageEditorInputs inputs, Clock clock = {}, RandomSource random = {});

    const CollageEditorInputs &inputs() const { return m_inputs; }

    // The selected photos in the order of the photo order.
    QStringList orderedSelectedPaths() const;
    const QStringList &photoOrder() const { return m_photoOrder; }
    bool isSelected(const QString &path) const { return m_selected.contains(path); }
    int selectedCount() const { return int(m_selected.size()); }
    // A photo that is not selected can be while fewer than 8 are.
    bool canSelect(const QString &path) const;
    // Whether Save is allowed: the exact count for the fixed layouts, 2 or more for the rest.
    bool selectionValid() const;
    // "4 selected • choose 2–8".
    QString selectedCountText() const;
    // The refusal of a fixed layout whose count differs; empty otherwise.
    QString exactCountText() const;

    const QString &layoutKey() const { return m_layoutKey; }
    qint64 layoutSeed() const { return m_layoutSeed; }
    const QString &title() const { return m_title; }
    const QString &subtitle() const { return m_subtitle; }
    const QString &backgroundKey() const { return m_style.background; }
    const QString &fontKey() const { return m_style.font; }
    const QString &themeKey() const { return m_style.theme; }
    double photoGap() const { return m_style.gap; }
    double pageMargin() const { return m_style.margin; }
    double captionFontSize() const { return m_style.captionFontSize; }
    QString caption(const QString &path) const { return m_style.captions.value(path); }
    const OrderedMap<collage_layout::VeyraPhotoCrop> &photoCrops() const { return m_crops; }
    const OrderedMap<QString> &photoFitModes() const { return m_fitModes; }
    const OrderedMap<collage_layout::ManualCollageTransform> &manualTransforms() const { return m_transforms; }

    void setTitle(const QString &title) { m_title = title; }
    void setSubtitle(const QString &subtitle) { m_subtitle = subtitle; }
    // False when the photo could not be selected (8 already are).
    bool togglePhoto(const QString &path, bool selected);
    // Moves the photo at oldIndex of the ordered selection to newIndex (counted before the
    // removal).
    void reorderPhotos(int oldIndex, int newIndex);
    void shufflePhotos();
    void shuffleCorkboard();
    void swapPreviewPhotos(const QString &dragged, const QString &target);

    void setLayoutKey(const QString &key);
    // A preset sets the background and the typography too ("custom" leaves them).
    void setThemeKey(const QString &key);
    void setBackgroundKey(const QString &key) { m_style.background = key; }
    void setFontKey(const QString &key) { m_style.font = key; }
    void setPhotoGap(double gap) { m_style.gap = gap; }
    void setPageMargin(double margin) { m_style.margin = margin; }
    void setCaptionFontSize(double size) { m_style.captionFontSize = size; }
    void setCaption(const QString &path, const QString &text) { m_style.captions.insert(path, text); }

    // The framing chooser's answers: "fill" keeps a crop, "fit" drops it; an applied crop
    // fills its frame.
    void fillFrame(const QString &path);
    void fitEntirePhoto(const QString &path);
    void applyCrop(const QString &path, const collage_layout::VeyraPhotoCrop &crop);
    // The crop the crop dialog starts from.
    collage_layout::VeyraPhotoCrop cropOf(const QString &path) const { return m_crops.value(path); }

    // The corkboard's map replaces the editor's whole.
    void updateManualTransforms(const OrderedMap<collage_layout::ManualCollageTransform> &transforms)
    {
        m_transforms = transforms;
    }

    // The layout record for the current state, placements only for the corkboard.
    QString encodePhotoLayout() const;
    CollagePageResult result() const;

private:
    std::uint64_t nextRandomSeed();
    void setOrderedSelection(const QStringList &ordered);

    CollageEditorInputs m_inputs;
    RandomSource m_random;
    QSet<QString> m_selected;
    QStringList m_photoOrder;
    QString m_layoutKey;
    qint64 m_layoutSeed = 0;
    QString m_title;
    QString m_subtitle;
    OrderedMap<collage_layout::ManualCollageTransform> m_transforms;
    OrderedMap<collage_layout::VeyraPhotoCrop> m_crops;
    OrderedMap<QString> m_fitModes;
    collage_layout::CollagePageStyle m_style;
};

} // namespace collage_editor
