#pragma once

#include "book_pages/collage_layout.h"
#include "book_pages/collage_photos.h"
#include "book_pages/corkboard_layout.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QPainter;

// Draws one collage page from its stored data at any size: the page frame and heading, the
// grid layouts, the corkboard and the photo tile (frame, fit, fill or crop, caption). The
// renderer reads the layout record at every use and writes nothing; photos and their header
// ratios come from caches that it never waits on (see CollagePhotos and
// image_header_ratio::Cache), so painting never reads a file.
namespace collage_page {

// The layouts a page can be drawn in.
enum class Layout { Single, Two, Three, Four, Balanced, Featured, Filmstrip, Corkboard };

// The layout a key draws with n photos: "two" with fewer than two draws single, "three" and
// "four" with too few draw balanced, "six" and every unknown key draw balanced.
Layout drawnLayout(const QString &layoutKey, int photoCount);
QString layoutName(Layout layout);

// The photos a layout draws: single one, two two, three three, four four, corkboard up to 8,
// the others all of them.
int photosDrawn(Layout layout, int photoCount);
inline constexpr int kCorkboardPhotos = 8;

// One photo's cell of a grid layout in the photo area; a filmstrip row also has the box of
// its number.
struct Cell {
    int photo = 0;
    QRectF rect;
    QRectF numberRect;
};
// The cells of a grid layout (not the corkboard) for n photos in area with gap between them.
// Cells past the last photo of the balanced grid are left out (they show the page).
QList<Cell> gridCells(Layout layout, int photoCount, const QRectF &area, double gap);

// The height of a tile's caption strip: 0.22 of the tile's height, 22 to 42 pixels.
double captionStripHeight(double tileHeight);
// The width-to-height ratio of the rectangle a tile shows its photo in, which the editor's
// crop asks for: the tile less its caption strip, its border and its inner space.
double frameAspect(const QSizeF &tile, bool hasCaption);

inline constexpr double kTileBorder = 1.2;
inline constexpr double kTileInnerSpace = 4;
inline constexpr unsigned kFrameFill = 0xFFFFFCF5;
inline constexpr unsigned kRule = 0xFFC9B98F;
inline constexpr unsigned kCaptionColor = 0xFF332B22;
inline constexpr unsigned kAccent = 0xFFA2874E;

// The fonts and the divider of the book theme the page uses.
struct TextStyle {
    QFont font;
    QColor color;
    double lineHeight = 1.0;
};
struct Look {
    TextStyle displayTitle;
    TextStyle subtitle; // at size 13 on collage pages
    TextStyle body;
    std::function<void(QPainter &, const QRectF &)> divider;
    // The book theme's styles at the application theme's type scale, with a plain divider;
    // the book screens hand in the theme's own.
    static Look standard();
};

// A collage page as stored in its row.
struct CollagePageData {
    QStringList photoPaths;
    QString layoutKey;
    qint64 layoutSeed = 0;
    QString title;
    QString subtitle;
    QString layoutJson;
    QString bookOrientation = QStringLiteral("landscape");
    // Where a photo without a crop of its own centres when it fills its frame (a confirmed
    // face, fractions of the upright photo), by path; centred when it has none.
    QHash<QString, QPointF> faceFocus;
};

// Where the page's parts lie.
struct PageGeometry {
    QRectF page;
    QRectF inner;
    QRectF title;    // empty when there is no title
    QRectF subtitle; // empty when there is no subtitle
    QRectF divider;  // empty without a heading
    QRectF photoArea;
};

// One drawn photo: its tile, and on the corkboard the print that holds it (unturned) and
// the print's rotation about its centre.
struct Tile {
    int photo = 0;
    QString path;
    QRectF rect;
    QRectF print;
    double rotation = 0;
    bool onPrint = false;
};

// What the editor shows over the page while a photo is dragged.
struct Interaction {
    QString draggedPath;    // drawn at 30% opacity
    QString dropTargetPath; // a 3-pixel accent border over the tile
};

class CollagePageRenderer {
public:
    using AspectLookup = std::function<std::optional<double>(const QString &path)>;

    explicit CollagePageRenderer(CollagePageData page, Look look = Look::standard(),
                                 const CollagePhotos *photos = &CollagePhotos::shared(), AspectLookup aspects = {});

    const CollagePageData &page() const { return m_page; }
    Layout layout() const;
    // The photos the layout draws, in page order.
    QStringList drawnPhotos() const;
    // What must be in the caches before the page draws whole: photos not decoded, and the
    // corkboard's photos whose header ratio is not cached.
    QStringList photosToDecode() const;
    QStringList aspectsToRead() const;

    PageGeometry geometry(const QRectF &pageRect) const;
    // The computed corkboard arrangement for a board of this size, one spec per drawn photo;
    // nothing while a ratio is not cached.
    std::optional<QList<corkboard::CorkboardPhotoSpec>> corkboardSpecs(const QSizeF &board) const;
    // The tiles in drawing order (corkboard prints bottom first); none while the corkboard
    // waits for ratios.
    QList<Tile> tiles(const QRectF &pageRect) const;
    // The topmost tile under a point of the page, if any.
    std::optional<Tile> tileAt(const QRectF &pageRect, const QPointF &point) const;

    void paint(QPainter &painter, const QRectF &pageRect, const Interaction &interaction = {}) const;
    // One photo tile filling rect.
    void paintTile(QPainter &painter, const QRectF &rect, const QString &path) const;
    // The photo covering rect (the picture that follows the pointer during a drag); false
    // when the photo is not decoded.
    bool paintCover(QPainter &painter, const QRectF &rect, const QString &path) const;

private:
    // The confirmed face a photo without a crop of its own centres on, if it has one.
    std::optional<QPointF> faceOf(const QString &path) const;
    void paintPhotoContent(QPainter &painter, const QRectF &inner, const QString &path,
                           const OrderedMap<collage_layout::VeyraPhotoCrop> &crops,
                           const OrderedMap<QString> &fitModes) const;
    void paintTileWith(QPainter &painter, const QRectF &rect, const QString &path, const OrderedJson &style,
                       const OrderedMap<collage_layout::VeyraPhotoCrop> &crops,
                       const OrderedMap<QString> &fitModes) const;

    void paintPlacedTile(QPainter &painter, const Tile &tile, const OrderedJson &style,
                         const OrderedMap<collage_layout::VeyraPhotoCrop> &crops, const OrderedMap<QString> &fitModes,
                         const Interaction &interaction) const;
    // A corkboard print from the images of turned prints (made on first use); false when
    // it must be drawn directly (a painter that scales or turns, or a photo still loading).
    bool paintCachedPrint(QPainter &painter, const Tile &tile, const OrderedJson &style,
                          const OrderedMap<collage_layout::VeyraPhotoCrop> &crops,
                          const OrderedMap<QString> &fitModes) const;

    CollagePageData m_page;
    Look m_look;
    const CollagePhotos *m_photos;
    AspectLookup m_aspects;
};

// The outline of a broken picture, centred in rect.
void paintBrokenImage(QPainter &painter, const QRectF &rect);

} // namespace collage_page
