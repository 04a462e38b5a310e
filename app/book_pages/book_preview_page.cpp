/*
 * Draws one assembled book entry, choosing the renderer by the page's type string and sending
 * stored designs to the designed-page renderer. Control runs from render() to paint(), which
 * either calls paintOriginal() directly or hands it over as a callback that draws under the
 * design. prepare() and paintOriginal() build their collage renderer from the same data, so what
 * prepare() puts in the shared caches matches what painting asks for. The page data is only read
 * here, and what carries over from one call to the next sits in those caches.
 */
#include "book_pages/book_preview_page.h"

#include "book_pages/ancestry_fan_page.h"
#include "book_pages/book_cover_page.h"
#include "book_pages/book_page_theme.h"
#include "book_pages/book_profile_page.h"
#include "book_pages/collage_photos.h"
#include "book_pages/family_group_sheet.h"
#include "book_pages/image_header_ratio.h"
#include "book_pages/material_page.h"
#include "page_designs/designed_page_renderer.h"

#include <QPainter>

namespace book_preview_page {

namespace {

bool is(const VeyraBookPage &page, const char *type)
{
    return page.pageType == QLatin1String(type);
}

bool isEmptyDesign(const OrderedJson &design)
{
    return !design.is_object() || design.empty();
}

// Used by both prepare() and paintOriginal(); a field set for only one of them could make the
// layout that was prepared differ from the one painted. An entry without collage paths gives an
// empty photo list.
collage_page::CollagePageData collageData(const BookPreviewPageData &data, const QString &bookOrientation)
{
    collage_page::CollagePageData page;
    page.photoPaths = data.collagePhotoPaths.value_or(QStringList());
    page.layoutKey = data.page.collageLayoutKey;
    page.layoutSeed = data.page.collageLayoutSeed;
    page.title = data.page.collageTitle;
    page.subtitle = data.page.collageSubtitle;
    page.layoutJson = data.page.collagePhotoLayoutJson;
    page.bookOrientation = bookOrientation;
    page.faceFocus = data.faceFocus;
    return page;
}

// The path is returned exactly as stored because paintOriginal() also uses it as the key into
// faceFocus. File existence is tested on each call, so a featured photo that has gone gives way to
// the person's tree photo.
QString profilePhoto(const BookPreviewPageData &data)
{
    if (!data.page.heroPhotoPath.isEmpty() && book_painting::photoFileExists(data.page.heroPhotoPath))
        return data.page.heroPhotoPath;
    if (data.person && !data.person->profilePhotoPath.isEmpty()
        && book_painting::photoFileExists(data.person->profilePhotoPath))
        return data.person->profilePhotoPath;
    return {};
}

void paintNotPreviewable(QPainter &painter, const QRectF &rect)
{
    VeyraBookTheme::pageDecoration().paint(painter, rect);
    book_painting::drawTextCentredAt(painter, rect.center(), rect.width() - 48, QString::fromUtf8(kNotPreviewable),
                                     VeyraBookTheme::body(), 0);
}

} // namespace

double aspect(const OrderedJson &design, const QString &bookOrientation)
{
    if (!isEmptyDesign(design)) {
        // The string test comes before the conversion, so a continuationStyle of another type
        // counts as not military. Once a design is non-empty, the book's orientation no longer
        // matters.
        const auto style = design.find("continuationStyle");
        const bool military = style != design.end() && style->is_string()
                              && style->get<QString>() == QLatin1String("military");
        if (military && !design.contains("pageFormat"))
            return kPortraitAspect;
        return page_designs::designedPageAspect(design);
    }
    // Any value other than "landscape", an empty one included, gives a portrait page.
    return bookOrientation == QLatin1String("landscape") ? kLandscapeAspect : kPortraitAspect;
}

collage_page::Look collageLook()
{
    collage_page::Look look;
    const VeyraBookTheme::TextStyle title = VeyraBookTheme::displayTitle();
    const VeyraBookTheme::TextStyle subtitle = VeyraBookTheme::subtitle();
    const VeyraBookTheme::TextStyle body = VeyraBookTheme::body();
    look.displayTitle = {title.font, title.color, title.lineHeight};
    look.subtitle = {subtitle.font, subtitle.color, subtitle.lineHeight};
    look.body = {body.font, body.color, body.lineHeight};
    look.divider = [](QPainter &painter, const QRectF &rect) { VeyraBookTheme::paintDivider(painter, rect); };
    return look;
}

void prepare(const BookPreviewPageData &data, const QString &bookOrientation)
{
    if (!is(data.page, VeyraBookPage::kCollage))
        return;
    const collage_page::CollagePageRenderer renderer(collageData(data, bookOrientation), collageLook());
    // The header ratios are cached before photosToDecode() is asked for its list, so that a layout
    // depending on them can already use them.
    image_header_ratio::Cache::shared().readAll(renderer.aspectsToRead());
    CollagePhotos::shared().decode(renderer.photosToDecode());
}

void paintOriginal(QPainter &painter, const QRectF &rect, const BookPreviewPageData &data,
                   const QString &bookOrientation)
{
    const VeyraBookPage &page = data.page;
    if (is(page, VeyraBookPage::kCoverPage)) {
        book_cover_page::paint(painter, rect, page);
    } else if (is(page, VeyraBookPage::kStoryPage) || is(page, VeyraBookPage::kDocumentPage)
               || is(page, VeyraBookPage::kKeldmarkFeature)) {
        material_page::paint(painter, rect, page);
    } else if (is(page, VeyraBookPage::kCollage)) {
        collage_page::CollagePageRenderer(collageData(data, bookOrientation), collageLook()).paint(painter, rect);
    } else if (is(page, VeyraBookPage::kAncestryFanChart)) {
        // Missing ancestor data becomes an empty list, so the fan renderer still draws the page
        // instead of the notice below.
        ancestry_fan::paint(painter, rect, data.fanAncestors.value_or(QList<FanAncestorNode>()),
                            int(page.generationCount));
    } else if (is(page, VeyraBookPage::kFamilyGroupSheet) && data.familyGroupSheet) {
        family_group_sheet::paint(painter, rect, *data.familyGroupSheet);
    } else if (data.person) {
        // No type test guards this branch: any kind not handled above that carries a person is
        // drawn as a profile. A group sheet without its data also falls through to here, and
        // without a person it ends at the notice.
        const QString photo = profilePhoto(data);
        const auto focus = data.faceFocus.constFind(photo);
        book_profile_page::paint(painter, rect, *data.person, photo, book_painting::loadPhotoFile,
                                 focus == data.faceFocus.constEnd() ? std::nullopt : std::optional<QPointF>(*focus));
    } else {
        paintNotPreviewable(painter, rect);
    }
}

void paint(QPainter &painter, const QRectF &rect, const BookPreviewPageData &data, const OrderedJson &design,
           const QString &bookOrientation)
{
    // A design page has no drawing of its own, so even with an empty design it goes to the
    // designed-page renderer and gets no underlying callback.
    const bool designPage = is(data.page, VeyraBookPage::kDesignPage);
    if (!designPage && isEmptyDesign(design)) {
        paintOriginal(painter, rect, data, bookOrientation);
        return;
    }
    page_designs::DesignedPageOptions options;
    options.isDesignPage = designPage;
    options.faceFocus = data.faceFocus;
    // The callback holds references to this call's arguments, so it must not be kept beyond
    // paintDesignedPage(). It draws from the origin at the size it is given, not in rect.
    if (!designPage)
        options.underlying = [&data, &bookOrientation](QPainter &p, const QSizeF &size) {
            paintOriginal(p, QRectF(QPointF(0, 0), size), data, bookOrientation);
        };
    page_designs::paintDesignedPage(painter, rect, design.is_object() ? design : OrderedJson::object(), options);
}

QImage render(const BookPreviewPageData &data, const OrderedJson &design, const QString &bookOrientation,
              const QSize &size)
{
    // The image is at least 1 by 1 so that the painter has a valid device; a request of 0 by 300
    // gives a 1 by 300 image, while the page rectangle keeps the requested size.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it is cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), data, design, bookOrientation);
    // Painting ends before the image is handed back, so no painter is still active on it.
    painter.end();
    return image;
}

} // namespace book_preview_page
