/*
 * Holds the state of a collage page while it is edited: the chosen photos and their order, the
 * layout with its seed, and the placements, crops, fit modes and page style. The constructor
 * restores it from the stored inputs, the edit methods change it in memory, and result() packs it
 * for the caller. Selection and order are kept apart: m_selected is a set, m_photoOrder lists the
 * book's photos, and orderedSelectedPaths() filters the second by the first. Reordering, swapping
 * and shuffling all change that filtered list and write it back through setOrderedSelection().
 */
#include "book_pages/collage_editor_state.h"

#include "book_pages/corkboard_layout.h"
#include "core/json.h"

#include <QRandomGenerator>

#include <chrono>

using collage_layout::ManualCollageTransform;
using collage_layout::VeyraPhotoCrop;

namespace collage_editor {

// The last value is the exact number of photos a layout needs, with 0 for a flexible one. The
// table also decides which keys isLayoutKey() accepts, and result() hands these keys out, so
// renaming one makes a stored page fall back to "balanced".
const QList<LayoutChoice> &layoutChoices()
{
    static const QList<LayoutChoice> choices{
        {QStringLiteral("single"), QStringLiteral("Full-page photo (1)"), 1},
        {QStringLiteral("two"), QStringLiteral("Two photos (2)"), 2},
        {QStringLiteral("three"), QStringLiteral("Three-photo feature (3)"), 3},
        {QStringLiteral("four"), QStringLiteral("Four-photo collage (4)"), 4},
        {QStringLiteral("six"), QStringLiteral("Six-photo grid (6)"), 6},
        {QStringLiteral("balanced"), QStringLiteral("Balanced Grid"), 0},
        {QStringLiteral("featured"), QStringLiteral("Featured Photo"), 0},
        {QStringLiteral("filmstrip"), QStringLiteral("Quenmoor Filmstrip"), 0},
        {QStringLiteral("corkboard"), QStringLiteral("Corkboard / Random"), 0},
    };
    return choices;
}

const QList<Choice> &fontChoices()
{
    static const QList<Choice> choices{
        {QStringLiteral("serif"), QStringLiteral("Classic quenmoor serif")},
        {QStringLiteral("modern"), QStringLiteral("Modern sans serif")},
        {QStringLiteral("script"), QStringLiteral("Elegant italic")},
        {QStringLiteral("typewriter"), QStringLiteral("Vintage typewriter")},
    };
    return choices;
}

// The last two values are keys from backgroundChoices() and fontChoices(). They are empty for
// "custom", which tells setThemeKey() to leave the current style alone.
const QList<ThemeChoice> &themeChoices()
{
    static const QList<ThemeChoice> choices{
        {QStringLiteral("custom"), QStringLiteral("Custom"), {}, {}},
        {QStringLiteral("quenmoor"), QStringLiteral("Vintage Family Album"), QStringLiteral("sand"),
         QStringLiteral("serif")},
        {QStringLiteral("military"), QStringLiteral("Military History"), QStringLiteral("sage"),
         QStringLiteral("typewriter")},
        {QStringLiteral("wedding"), QStringLiteral("Elegant Wedding"), QStringLiteral("cream"),
         QStringLiteral("script")},
        {QStringLiteral("modern"), QStringLiteral("Modern Photo Book"), QStringLiteral("white"),
         QStringLiteral("modern")},
    };
    return choices;
}

const QList<Choice> &backgroundChoices()
{
    static const QList<Choice> choices{
        {QStringLiteral("ivory"), QStringLiteral("Ivory")}, {QStringLiteral("white"), QStringLiteral("White")},
        {QStringLiteral("cream"), QStringLiteral("Cream")}, {QStringLiteral("sand"), QStringLiteral("Vintage sand")},
        {QStringLiteral("sage"), QStringLiteral("Sage")},
    };
    return choices;
}

// Gives nothing both for a flexible layout and for an unknown key, so callers treat the two alike.
std::optional<int> exactCount(const QString &layoutKey)
{
    for (const LayoutChoice &choice : layoutChoices())
        if (choice.key == layoutKey)
            return choice.exactCount > 0 ? std::optional<int>(choice.exactCount) : std::nullopt;
    return std::nullopt;
}

namespace {

bool isLayoutKey(const QString &key)
{
    for (const LayoutChoice &choice : layoutChoices())
        if (choice.key == key)
            return true;
    return false;
}

// A text member as stored, or the fallback when it is missing or not a text.
QString storedText(const OrderedJson &style, const char *key, const QString &fallback)
{
    if (!style.is_object())
        return fallback;
    const auto it = style.find(key);
    if (it == style.end() || !it->is_string())
        return fallback;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

CollageEditorState::CollageEditorState(CollageEditorInputs inputs, Clock clock, RandomSource random)
    : m_inputs(std::move(inputs)), m_random(std::move(random))
{
    // The body reads m_inputs because inputs has already been moved from.
    const QStringList &book = m_inputs.bookPhotoPaths;
    // Stored photos no longer in the book are dropped. If none of them is left, the selection
    // stays empty; the default selection applies only when no initial photos were given.
    if (!m_inputs.initialPhotoPaths.isEmpty()) {
        for (const QString &path : m_inputs.initialPhotoPaths)
            if (book.contains(path))
                m_selected.insert(path);
    } else {
        for (const QString &path : book.mid(0, kInitialSelection))
            m_selected.insert(path);
    }
    // The stored order comes first, then the rest in book order, each path once. Initial photos C,
    // A in a book of A, B, C, D give C, A, B, D.
    for (const QString &path : m_inputs.initialPhotoPaths)
        if (book.contains(path) && !m_photoOrder.contains(path))
            m_photoOrder.append(path);
    for (const QString &path : book)
        if (!m_inputs.initialPhotoPaths.contains(path) && !m_photoOrder.contains(path))
            m_photoOrder.append(path);

    m_layoutKey = isLayoutKey(m_inputs.initialLayoutKey) ? m_inputs.initialLayoutKey : QStringLiteral("balanced");
    m_layoutSeed = m_inputs.initialLayoutSeed;
    // A seed of 0 counts as not set. The clock value is masked to its low 31 bits, which keeps the
    // seed between 0 and 2147483647.
    if (m_layoutSeed == 0) {
        const qint64 now = clock ? clock()
                                 : std::chrono::duration_cast<std::chrono::microseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count();
        m_layoutSeed = now & 2147483647;
    }
    m_title = m_inputs.initialTitle;
    m_subtitle = m_inputs.initialSubtitle;

    const QString &record = m_inputs.initialLayoutJson;
    m_transforms = collage_layout::decodeManualTransforms(record);
    m_crops = collage_layout::decodeCrops(record);
    m_fitModes = collage_layout::decodePhotoFitModes(record);
    const OrderedJson style = collage_layout::pageStyle(record);
    m_style.background = collage_layout::styleBackgroundKey(style);
    m_style.gap = collage_layout::styleGap(style);
    m_style.margin = collage_layout::styleMargin(style);
    // Font and theme are taken as stored, without a check against the choice tables.
    m_style.font = storedText(style, "font", QStringLiteral("serif"));
    m_style.captionFontSize = collage_layout::styleCaptionFontSize(style);
    m_style.theme = storedText(style, "theme", QStringLiteral("custom"));
    if (style.is_object()) {
        const auto captions = style.find("captions");
        // Captions that are not texts are skipped one by one, so one bad entry does not lose the
        // others.
        if (captions != style.end() && captions->is_object())
            for (auto it = captions->begin(); it != captions->end(); ++it)
                if (it.value().is_string())
                    m_style.captions.insert(QString::fromStdString(it.key()),
                                            QString::fromStdString(it.value().get<std::string>()));
    }
}

QStringList CollageEditorState::orderedSelectedPaths() const
{
    QStringList out;
    for (const QString &path : m_photoOrder)
        if (m_selected.contains(path))
            out.append(path);
    return out;
}

// A photo already chosen passes even at the maximum, so that it can still be deselected.
bool CollageEditorState::canSelect(const QString &path) const
{
    return m_selected.contains(path) || m_selected.size() < kMaximumPhotos;
}

bool CollageEditorState::selectionValid() const
{
    // An exact layout replaces the minimum of two: "single" is valid with one photo and not with
    // two.
    if (const std::optional<int> exact = exactCount(m_layoutKey))
        return selectedCount() == *exact;
    return selectedCount() >= 2;
}

QString CollageEditorState::selectedCountText() const
{
    return QStringLiteral("%1 selected \u2022 choose 2\u20138").arg(selectedCount());
}

QString CollageEditorState::exactCountText() const
{
    const std::optional<int> exact = exactCount(m_layoutKey);
    // An empty text means there is nothing to ask of the user. "four" with three chosen asks for
    // "4 photos", "single" with two asks for "1 photo".
    if (!exact || selectedCount() == *exact)
        return {};
    return QStringLiteral("Select exactly %1 photo%2 for this layout. Your current selection is kept until you "
                          "change it.")
        .arg(*exact)
        .arg(*exact == 1 ? QString() : QStringLiteral("s"));
}

// Returns false only when the maximum blocks an addition; selecting a chosen photo again succeeds
// without a change. The order is not touched, so a photo removed and added back returns to its
// place unless the selection was reordered in between.
bool CollageEditorState::togglePhoto(const QString &path, bool selected)
{
    if (!selected) {
        m_selected.remove(path);
        return true;
    }
    if (m_selected.contains(path))
        return true;
    if (m_selected.size() >= kMaximumPhotos)
        return false;
    m_selected.insert(path);
    return true;
}

// ordered must hold every selected path exactly once: one left out would vanish from m_photoOrder
// and so from the result. Unselected photos follow behind in their present order.
void CollageEditorState::setOrderedSelection(const QStringList &ordered)
{
    QStringList order = ordered;
    for (const QString &path : m_photoOrder)
        if (!m_selected.contains(path))
            order.append(path);
    m_photoOrder = order;
}

void CollageEditorState::reorderPhotos(int oldIndex, int newIndex)
{
    QStringList ordered = orderedSelectedPaths();
    if (oldIndex < 0 || oldIndex >= ordered.size())
        return;
    // newIndex counts positions before the photo is taken out, so moving it towards the end needs
    // one less. In A, B, C a move from 0 to 2 becomes 1 and gives B, A, C. A target beyond the
    // ends is clamped, while a bad oldIndex does nothing.
    if (oldIndex < newIndex)
        --newIndex;
    const QString path = ordered.takeAt(oldIndex);
    ordered.insert(std::clamp<qsizetype>(newIndex, 0, ordered.size()), path);
    setOrderedSelection(ordered);
}

std::uint64_t CollageEditorState::nextRandomSeed()
{
    return m_random ? m_random() : QRandomGenerator::global()->generate64();
}

void CollageEditorState::shufflePhotos()
{
    const QStringList before = orderedSelectedPaths();
    if (before.size() < 2)
        return;
    // The same generator later supplies the corkboard seed, so one starting seed settles both the
    // photo order and the layout.
    corkboard::SeededRandom random(nextRandomSeed());
    QStringList shuffled = before;
    // A shuffle can return the order it was given, above all with two photos, so up to six rounds
    // look for a different one.
    for (int round = 0; round < 6; ++round) {
        corkboard::shuffle(shuffled, random);
        if (shuffled != before)
            break;
    }
    // Last resort: moving the first photo to the end always changes a list of two or more distinct
    // paths, so the user sees an effect.
    if (shuffled == before)
        shuffled.append(shuffled.takeFirst());
    setOrderedSelection(shuffled);
    // The corkboard gets a new arrangement as well, and manual placements made for the old one are
    // dropped. Other layouts keep their seed and placements.
    if (m_layoutKey == QLatin1String("corkboard")) {
        m_layoutSeed = random.below(int(kSeedBound));
        m_transforms.clear();
    }
}

// Rearranges the board without changing the order, crops or fit modes of the photos.
void CollageEditorState::shuffleCorkboard()
{
    corkboard::SeededRandom random(nextRandomSeed());
    m_layoutSeed = random.below(int(kSeedBound));
    m_transforms.clear();
}

void CollageEditorState::swapPreviewPhotos(const QString &dragged, const QString &target)
{
    if (dragged == target)
        return;
    // Exchanges two places and leaves the photos between them where they are, unlike
    // reorderPhotos(). A path that is not selected makes the call do nothing.
    QStringList ordered = orderedSelectedPaths();
    const qsizetype from = ordered.indexOf(dragged);
    const qsizetype to = ordered.indexOf(target);
    if (from < 0 || to < 0)
        return;
    ordered.swapItemsAt(from, to);
    setOrderedSelection(ordered);
}

void CollageEditorState::setLayoutKey(const QString &key)
{
    // An unknown key leaves the layout as it was. The selection is not adjusted to the new layout;
    // selectionValid() and exactCountText() report a mismatch.
    if (isLayoutKey(key))
        m_layoutKey = key;
}

// Choosing "military" also sets the background to "sage" and the font to "typewriter". "custom"
// changes the theme key alone.
void CollageEditorState::setThemeKey(const QString &key)
{
    m_style.theme = key;
    for (const ThemeChoice &choice : themeChoices()) {
        if (choice.key != key || choice.background.isEmpty())
            continue;
        m_style.background = choice.background;
        m_style.font = choice.font;
    }
}

// An existing crop stays in force, unlike in fitEntirePhoto().
void CollageEditorState::fillFrame(const QString &path)
{
    m_fitModes.insert(path, QString::fromLatin1(collage_layout::kFill));
}

// The whole photo is to be shown, so its crop is removed, and a later fillFrame() does not bring
// it back.
void CollageEditorState::fitEntirePhoto(const QString &path)
{
    m_fitModes.insert(path, QString::fromLatin1(collage_layout::kFit));
    m_crops.remove(path);
}

// Also switches the photo to fill, which undoes an earlier fitEntirePhoto().
void CollageEditorState::applyCrop(const QString &path, const VeyraPhotoCrop &crop)
{
    m_crops.insert(path, crop);
    m_fitModes.insert(path, QString::fromLatin1(collage_layout::kFill));
}

// Writes the members that the constructor decodes from initialLayoutJson, so a new per-photo
// setting has to be added in both places.
QString CollageEditorState::encodePhotoLayout() const
{
    collage_layout::CollageLayoutRecord record;
    record.crops = m_crops;
    record.photoFitModes = m_fitModes;
    record.pageStyle = m_style;
    record.placements = m_transforms;
    return record.toJson(m_layoutKey);
}

CollagePageResult CollageEditorState::result() const
{
    // The values are matched to the result's fields by position, so their order must follow its
    // declaration. Titles are trimmed only here, which leaves spaces alone while the user is
    // typing.
    return {orderedSelectedPaths(), m_layoutKey,          m_layoutSeed,
            m_title.trimmed(),      m_subtitle.trimmed(), encodePhotoLayout()};
}

} // namespace collage_editor
