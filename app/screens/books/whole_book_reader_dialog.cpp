/*
 * Shows a book in a modal reader with large pages, a strip of miniatures and controls for turning,
 * jumping and choosing a page to edit. The dialog holds the reader state; the page area and the
 * thumbnails read it, and a turn or a mode change alters it and then calls refresh, which brings
 * the widgets into line. Page images come from one shared cache: a widget asks by a key made of
 * page revision and pixel size, paints bare paper on a miss, and repaints when the cache emits
 * ready for that page. Rendering itself runs through async::run.
 */
#include "screens/books/whole_book_reader_dialog.h"

#include "book_pages/book_page_theme.h"
#include "book_pages/book_preview_page.h"
#include "core/async.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_kit.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"

#include <QCryptographicHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace books {

namespace {

constexpr QRgb kSelected = 0xFFC9A65A;
constexpr QRgb kReadingGround = 0xFF14212C;
constexpr qreal kBorder = 3;
constexpr qreal kRadius = 5;
constexpr qreal kLabelHeight = 26;
constexpr qreal kLabelGap = 6;
// Upper limits, in logical pixels, for the room that one page or a spread takes with its labels; a
// smaller area shrinks the box in placed().
constexpr QSizeF kSingleBox(720, 700);
constexpr QSizeF kSpreadBox(1200, 700);
constexpr qreal kGutter = 20;
constexpr int kThumbWidth = 62;
constexpr int kThumbHeight = 88;
constexpr int kStripHeight = 106;
// The cache counts cost in bytes of image data, so this is 268,435,456 bytes.
constexpr qint64 kCacheBytes = qint64(256) * 1024 * 1024;

// The largest rectangle of the given width-to-height ratio that fits in the box, centred. It tries
// the full width first and falls back to the full height: a 100 x 100 box with aspect 0.5 would
// need 200 of height, so the result is 50 x 100 with 25 free on either side. A box side or aspect
// of zero or less gives an empty rectangle.
QRectF fitted(const QRectF &box, double aspect)
{
    if (box.width() <= 0 || box.height() <= 0 || aspect <= 0)
        return {};
    QSizeF size(box.width(), box.width() / aspect);
    if (size.height() > box.height())
        size = QSizeF(box.height() * aspect, box.height());
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                  size.height());
}

PageIcon thumbnailIcon(const QString &pageType)
{
    if (pageType == QLatin1String(VeyraBookPage::kCoverPage))
        return PageIcon::OpenBook;
    if (pageType == QLatin1String(VeyraBookPage::kStoryPage))
        return PageIcon::EditNote;
    if (pageType == QLatin1String(VeyraBookPage::kKeldmarkFeature))
        return PageIcon::Inventory;
    return PageIcon::Document;
}

// The few fonts, colours and icons the pages and thumbnails paint with, made once: a page
// turn repaints from these and from the page images only.
struct PaintKit {
    QFont pageLabel;
    QFont selectedPageLabel;
    QFont thumbnailNumber;
    QColor surface;
    QColor divider;

    static const PaintKit &get()
    {
        // Made at the first call, which must come after the application object exists because
        // fonts need it, and kept until the process ends.
        static const PaintKit kit = [] {
            const QuenmoorTheme theme = QuenmoorTheme::dark();
            return PaintKit{theme.font(QuenmoorTextRole::LabelMedium), theme.font(QuenmoorTextRole::LabelMedium, 700),
                            theme.font(QuenmoorTextRole::LabelSmall), theme.colors().surface, theme.dividerColor()};
        }();
        return kit;
    }
};

// The pixmap size is fixed at 28, so the key needs just icon, colour and device ratio. The
// returned reference points into the hash, and a later insertion may move its entries, so use it
// at once and don't keep it over another call.
const QPixmap &iconPixmap(PageIcon icon, QRgb color, qreal ratio)
{
    static QHash<QString, QPixmap> pixmaps;
    const QString key = QStringLiteral("%1:%2:%3").arg(int(icon)).arg(color).arg(ratio);
    auto it = pixmaps.find(key);
    if (it == pixmaps.end())
        it = pixmaps.insert(key, pageIconPixmap(icon, 28, QColor::fromRgba(color), ratio));
    return it.value();
}

QPushButton *textButton(const QIcon &icon, const QString &text)
{
    auto *button = new QPushButton(icon, text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 10px; }"
                       "QPushButton:hover { background: %2; }")
            .arg(quenmoor::css(quenmoor::role(quenmoor::kCream)), quenmoor::css(quenmoor::gold(0.12))));
    return button;
}

// Draws a rendered page image, or the bare paper while it is on its way. An image made for
// the box's size in device pixels is copied unscaled.
void paintPageImage(QPainter &painter, const QRectF &inner, const QImage *image, qreal ratio)
{
    if (image) {
        // At ratio 1 an image of the very size of the box is drawn from a whole-pixel origin: a
        // box that starts at 10.5 gets the image at 11. Without the rounding the half pixel would
        // make the painter blend neighbouring pixels and blur the text. Otherwise the painter
        // scales the image into the box.
        if (ratio == 1.0 && image->size() == inner.size().toSize())
            painter.drawImage(QPointF(std::round(inner.left()), std::round(inner.top())), *image);
        else
            painter.drawImage(inner, *image);
        return;
    }
    painter.fillRect(inner, QColor::fromRgba(VeyraBookTheme::kPaper));
}

} // namespace

// ---------------------------------------------------------------- BookPageImageCache

BookPageImageCache::BookPageImageCache(QObject *parent) : QObject(parent)
{
    m_images.setMaxCost(kCacheBytes);
}

BookPageImageCache &BookPageImageCache::shared()
{
    // Created at the first use and never deleted, so images outlive a single reader: opening the
    // same book again can find them, and no destructor runs during static teardown.
    static BookPageImageCache *cache = new BookPageImageCache;
    return *cache;
}

QString BookPageImageCache::key(const QString &pageRevision, const QSize &size)
{
    // A revision 12-ab at 640 by 900 gives 12-ab@640x900. The slots for ready cut or match keys at
    // the @, which a revision can't contain, being an id or the word new, a dash and hex digits.
    return pageRevision + QStringLiteral("@%1x%2").arg(size.width()).arg(size.height());
}

// Fingerprint of what a page shows: its id followed by a SHA-1 over the page, its people, its
// photo paths and its design. Cached images are found by it, so a field that begins to influence
// the drawing must be added here too, or the image made before a change would still be shown.
QString BookPageImageCache::revision(const BookPreviewPageData &data, const OrderedJson &design)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const auto add = [&hash](const QString &text) {
        hash.addData(text.toUtf8());
        // The separator after each text keeps neighbours apart: ab then c and a then bc would
        // otherwise feed the same bytes.
        hash.addData(QByteArrayView("\x1f", 1));
    };
    const VeyraBookPage &page = data.page;
    add(page.pageType);
    add(page.personId ? QString::number(*page.personId) : QString());
    add(page.relatedPersonId ? QString::number(*page.relatedPersonId) : QString());
    add(page.heroPhotoPath);
    add(QString::number(page.generationCount));
    add(page.collagePhotoPathsJson);
    add(page.collageTitle);
    add(page.collageSubtitle);
    add(page.collagePhotoLayoutJson);
    add(page.collageLayoutKey);
    add(QString::number(page.collageLayoutSeed));
    const auto addPerson = [&add](const FamilyPerson &person) {
        add(QString::number(person.id.value_or(0)));
        add(person.displayName());
        add(person.lifeSpan());
        add(person.birthDate);
        add(person.birthPlace);
        add(person.profilePhotoPath);
        add(person.biography);
    };
    if (data.person)
        addPerson(*data.person);
    if (data.fanAncestors)
        for (const FanAncestorNode &node : *data.fanAncestors) {
            add(QStringLiteral("%1:%2").arg(node.generation).arg(node.position));
            addPerson(node.person);
        }
    if (data.familyGroupSheet) {
        const FamilyGroupSheetData &sheet = *data.familyGroupSheet;
        addPerson(sheet.person);
        if (sheet.spouse)
            addPerson(*sheet.spouse);
        for (const QList<FamilyPerson> *list : {&sheet.personParents, &sheet.spouseParents, &sheet.children}) {
            // The bar marks where each of the three lists begins. Without it a sole person moved
            // from personParents to an empty spouseParents would leave the hash as it was.
            add(QStringLiteral("|"));
            for (const FamilyPerson &person : *list)
                addPerson(person);
        }
    }
    if (data.collagePhotoPaths)
        add(data.collagePhotoPaths->join(QLatin1Char('\n')));
    add(json::compact(design));
    // Pages not yet stored share the prefix new, so two of them with equal content have the same
    // revision and share their images.
    const QString id = page.id ? QString::number(*page.id) : QStringLiteral("new");
    return id + QLatin1Char('-') + QString::fromLatin1(hash.result().toHex());
}

const QImage *BookPageImageCache::image(const QString &key) const
{
    // The cache keeps ownership, and the pointer is null on a miss. A later insert or clear may
    // delete the image, so fetch it anew for each paint. A lookup also marks the image as recently
    // used, which puts it behind older ones when room is needed.
    return m_images.object(key);
}

// Renders one page image in the background unless the key is cached, already under way or asks for
// no pixels. The key enters m_pending before the job starts, so repaints in the meantime don't
// start a second one; a later urgent request for a pending key changes nothing either. The job
// works on copies of the page data and design, so it doesn't depend on the reader staying open.
void BookPageImageCache::request(const QString &key, const BookPreviewPageData &data, const OrderedJson &design,
                                 const QString &bookOrientation, const QSize &size, bool urgent)
{
    if (size.isEmpty() || m_images.contains(key) || m_pending.contains(key))
        return;
    m_pending.insert(key);
    async::run(
        this,
        [data, design, bookOrientation, size] {
            book_preview_page::prepare(data, bookOrientation);
            return book_preview_page::render(data, design, bookOrientation, size);
        },
        [this, key](QImage image) {
            // The image is stored before ready is emitted, because the slots look the key up
            // straight away. QCache takes ownership of the new QImage, and a null image of zero
            // bytes still costs 1. A failed job frees the key without a signal, so the next paint
            // that misses it asks again.
            m_pending.remove(key);
            const qint64 cost = std::max<qint64>(1, image.sizeInBytes());
            m_images.insert(key, new QImage(std::move(image)), cost);
            emit ready(key);
        },
        [this, key](std::exception_ptr) { m_pending.remove(key); }, urgent ? 1 : 0);
}

void BookPageImageCache::clear()
{
    // Jobs under way are not stopped: m_pending keeps their keys, and their images are still
    // stored when they arrive.
    m_images.clear();
}

// ---------------------------------------------------------------- the thumbnail strip

class ReaderThumbnail : public QWidget {
public:
    ReaderThumbnail(WholeBookReaderDialog &dialog, int index, QString revision, QWidget *parent)
        : QWidget(parent), m_dialog(dialog), m_index(index), m_revision(std::move(revision))
    {
        setFixedSize(kThumbWidth, kThumbHeight);
        setCursor(Qt::PointingHandCursor);
        setToolTip(dialog.state().thumbnailTooltip(index));
        setObjectName(QStringLiteral("readerThumbnail%1").arg(index + 1));
    }

    // Leaves 4 pixels at the left, top and right and 22 below for the page number: 54 by 62 inside
    // the 62 by 88 thumbnail.
    QRectF miniatureBox() const { return QRectF(4, 4, width() - 8, height() - 26); }

    // The revision of the page it shows, which the cache's keys start with.
    const QString &revision() const { return m_revision; }
    // The cache key of its miniature, once it has been painted.
    const QString &key() const { return m_key; }

    // Its face is drawn once per look (selected or not, miniature or bare paper) and kept: a
    // turn or a scroll of the strip copies the face and draws no text.
    // Asks for the miniature when it is missing and makes the face when it is stale; with
    // onlyWithMiniature, a face is made only once the miniature is there (thumbnails near the
    // view get ready before they scroll in).
    void prepare(bool onlyWithMiniature)
    {
        const WholeBookReaderState &state = m_dialog.state();
        const bool selected = state.selectedIndex() == m_index;
        const qreal ratio = devicePixelRatioF();
        const QRectF page = fitted(miniatureBox(), state.pageAspect(m_index));
        // A page of aspect 0.75 takes 46.5 by 62 in the box. The key depends on the device ratio,
        // so moving the window to a screen with another ratio makes a new key and drops the face.
        if (m_key.isEmpty() || m_keyRatio != ratio) {
            m_key = BookPageImageCache::key(m_revision, (page.size() * ratio).toSize());
            m_keyRatio = ratio;
            m_face = QPixmap();
        }
        BookPageImageCache &cache = BookPageImageCache::shared();
        const QImage *image = cache.image(m_key);
        // Asked for without urgency, so that large pages in view can come first. The image stays
        // null for this pass, and the ready signal brings the thumbnail back here.
        if (!image)
            cache.request(m_key, state.pages().at(m_index), state.design(m_index), state.bookOrientation(),
                          (page.size() * ratio).toSize(), false);
        if (onlyWithMiniature && !image)
            return;
        // The face is stale when it doesn't exist, when the selection changed, or when the
        // miniature has arrived or been dropped by the cache since. In the last case it goes back
        // to bare paper until the new request is met.
        if (m_face.isNull() || m_faceSelected != selected || m_faceHasImage != (image != nullptr)) {
            m_face = QPixmap((QSizeF(size()) * ratio).toSize());
            m_face.setDevicePixelRatio(ratio);
            m_face.fill(Qt::transparent);
            QPainter face(&m_face);
            paintFace(face, page, image, selected, ratio);
            m_faceSelected = selected;
            m_faceHasImage = image != nullptr;
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        prepare(false);
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_face);
    }

private:
    void paintFace(QPainter &painter, const QRectF &page, const QImage *image, bool selected, qreal ratio) const
    {
        const WholeBookReaderState &state = m_dialog.state();
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal border = selected ? 2 : 1;
        // A pen is drawn centred on its line, so insetting by half its width keeps the whole
        // stroke inside the widget; a border of 2 moves the outline in by 1.
        const QRectF outline = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        const PaintKit &kit = PaintKit::get();
        painter.setPen(QPen(selected ? QColor::fromRgba(kSelected) : kit.divider, border));
        painter.setBrush(quenmoor::role(quenmoor::kPanel));
        painter.drawRoundedRect(outline, 4, 4);

        // The page's miniature, rendered off the UI thread and kept in the cache.
        painter.save();
        painter.setOpacity(0.8);
        paintPageImage(painter, page, image, ratio);
        painter.restore();

        const QRgb iconColor = selected ? kSelected : quenmoor::kCream;
        const QRectF iconBox(page.center().x() - 14, page.center().y() - 14, 28, 28);
        painter.setPen(Qt::NoPen);
        painter.setBrush(quenmoor::withOpacity(quenmoor::kNavyDeep, 0.65));
        painter.drawEllipse(iconBox.adjusted(-4, -4, 4, 4));
        painter.drawPixmap(iconBox.toRect(),
                           iconPixmap(thumbnailIcon(state.pages().at(m_index).page.pageType), iconColor, ratio));
        painter.setPen(quenmoor::role(quenmoor::kCream));
        painter.setFont(kit.thumbnailNumber);
        painter.drawText(QRectF(0, height() - 22, width(), 18), Qt::AlignCenter, QString::number(m_index + 1));
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Qt sends a press before the double click, so a double click first shows the page and
        // then chooses it for editing, which closes the reader.
        if (event->button() == Qt::LeftButton)
            m_dialog.showPage(m_index);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_dialog.choosePageToEdit(m_index);
    }

private:
    WholeBookReaderDialog &m_dialog;
    int m_index;
    QString m_revision;
    QString m_key;
    qreal m_keyRatio = 0;
    QPixmap m_face;
    bool m_faceSelected = false;
    bool m_faceHasImage = false;
};

// The row of thumbnails, scrolled to follow the selected page. It finds the thumbnails that a
// finished image belongs to through m_byRevision, a multi-hash because equal unsaved pages have
// equal revisions.
class ReaderThumbnailStrip : public QScrollArea {
public:
    ReaderThumbnailStrip(WholeBookReaderDialog &dialog, const QStringList &revisions, QWidget *parent)
        : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("readerThumbnailStrip"));
        setFocusPolicy(Qt::NoFocus); // a click on a thumbnail leaves the keys to the reader
        setWidgetResizable(false);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("readerThumbnailRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(8);
        for (int k = 0; k < dialog.state().pageCount(); ++k) {
            auto *thumb = new ReaderThumbnail(dialog, k, revisions.value(k), row);
            layout->addWidget(thumb);
            m_thumbs.append(thumb);
            m_byRevision.insert(thumb->revision(), thumb);
        }
        // The scroll area doesn't resize its widget, so the row must take its full width itself.
        row->adjustSize();
        setWidget(row);
        viewport()->setAutoFillBackground(false);
        row->setAutoFillBackground(false);
        // Only the thumbnail whose drawing arrived is redrawn.
        connect(&BookPageImageCache::shared(), &BookPageImageCache::ready, this, [this](const QString &key) {
            // Cutting 12-ab@54x72 at the last @ gives the revision 12-ab. Large page images share
            // that revision, so the whole key is compared before a thumbnail reacts. A thumbnail
            // with an empty visible region, scrolled out or hidden in reading mode, would get no
            // paint from update(), so its face is made directly.
            const auto range = m_byRevision.equal_range(key.left(key.lastIndexOf(QLatin1Char('@'))));
            for (auto it = range.first; it != range.second; ++it)
                if (it.value()->key() == key) {
                    if (it.value()->visibleRegion().isEmpty())
                        it.value()->prepare(true); // ready for when it scrolls in
                    else
                        it.value()->update();
                }
        });
    }
    // Redraws the thumbnails whose selection changed. The strip scrolls only when the selected
    // thumbnail leaves the view, and then brings it to the middle, so that most turns leave
    // the strip where it is.
    void showSelected(int index)
    {
        if (index == m_selected)
            return;
        // The old and the new selection change their outline; the range test skips the -1 that
        // stands before the first selection.
        for (int changed : {m_selected, index})
            if (changed >= 0 && changed < m_thumbs.size())
                m_thumbs.at(changed)->update();
        m_selected = index;
        keepInView();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        keepInView();
    }

private:
    void keepInView()
    {
        if (m_selected < 0 || m_selected >= m_thumbs.size())
            return;
        QScrollBar *bar = horizontalScrollBar();
        const QRect place = m_thumbs.at(m_selected)->geometry();
        const int margin = 40;
        const int left = bar->value();
        const int right = left + viewport()->width();
        // Geometry and scroll value share the row's coordinates. With a view of 760 at value 0,
        // the thumbnail of index 10 spans 700 to 761; 761 + 40 is past 760, so the value becomes
        // 730 - 380 = 350. The margin keeps part of a neighbour in sight, and the bar limits the
        // value at both ends.
        if (place.left() - margin < left || place.right() + margin > right)
            bar->setValue(place.center().x() - viewport()->width() / 2);
        // The thumbnails a view's width either side of the strip get their miniatures and
        // faces now, a few each turn, rather than all at once when the strip scrolls.
        const int from = bar->value() - viewport()->width();
        const int to = bar->value() + 2 * viewport()->width();
        for (ReaderThumbnail *thumb : std::as_const(m_thumbs))
            if (thumb->geometry().right() >= from && thumb->geometry().left() <= to && thumb->visibleRegion().isEmpty())
                thumb->prepare(true);
    }

private:
    QList<ReaderThumbnail *> m_thumbs;
    QMultiHash<QString, ReaderThumbnail *> m_byRevision;
    int m_selected = -1;
};

// ---------------------------------------------------------------- ReaderPageArea

ReaderPageArea::ReaderPageArea(WholeBookReaderState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("readerPageArea"));
    setMinimumSize(400, 300);
    // It fills all of itself, so a turn repaints it alone and not the dialog behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Revisions are taken once, so the pages and designs in the state must stay the same while the
    // reader is open; the page shown and the mode may change.
    for (int k = 0; k < state.pageCount(); ++k)
        m_revisions.append(BookPageImageCache::revision(state.pages().at(k), state.design(k)));
    connect(&BookPageImageCache::shared(), &BookPageImageCache::ready, this, [this](const QString &key) {
        // The @ after the revision keeps one revision from matching as the beginning of a longer
        // one. A miniature of a visible page matches as well and costs an extra repaint. One hit
        // is enough, as update() repaints the whole area.
        for (int index : m_state.visibleIndices())
            if (key.startsWith(m_revisions.value(index) + QLatin1Char('@'))) {
                update();
                return;
            }
    });
}

// Computes where the given pages go for the present widget size and keeps nothing, so painting,
// hit testing and prefetching agree on the same places. The state is a parameter so that
// prefetch() can pass a turned copy. Counts other than one or two give an empty list.
QList<ReaderPageArea::Placed> ReaderPageArea::placed(const WholeBookReaderState &state, const QList<int> &indices) const
{
    QList<Placed> result;
    const QRectF area(QPointF(0, 0), QSizeF(size()));
    const auto place = [&state, &result](int index, const QRectF &box) {
        // The label's 26 pixels and the gap of 6 are set aside first. The box is then shrunk by
        // the border, fitted and grown again, so the aspect holds for the page image inside the
        // border and not for the frame.
        const QRectF pageBox = box.adjusted(0, 0, 0, -(kLabelHeight + kLabelGap));
        QRectF frame = fitted(pageBox.adjusted(kBorder, kBorder, -kBorder, -kBorder), state.pageAspect(index))
                           .adjusted(-kBorder, -kBorder, kBorder, kBorder);
        // The page and its label sit together in the middle of the box.
        const qreal shift = (box.height() - frame.height() - kLabelGap - kLabelHeight) / 2 - (frame.top() - box.top());
        frame.translate(0, shift);
        result.append({index, frame, QRectF(box.left(), frame.bottom() + kLabelGap, box.width(), kLabelHeight)});
    };
    if (indices.size() == 1) {
        const QSizeF box(std::min(kSingleBox.width(), area.width() - 24),
                         std::min(kSingleBox.height(), area.height() - 24));
        place(indices.first(), QRectF(area.center().x() - box.width() / 2, area.center().y() - box.height() / 2,
                                      box.width(), box.height()));
    } else if (indices.size() == 2) {
        // An area 1000 wide gives a box of 976, two halves of (976 - 20) / 2 = 478, and a second
        // half that starts 498 after the first.
        const QSizeF box(std::min(kSpreadBox.width(), area.width() - 24),
                         std::min(kSpreadBox.height(), area.height() - 24));
        const QRectF whole(area.center().x() - box.width() / 2, area.center().y() - box.height() / 2, box.width(),
                           box.height());
        const qreal half = (whole.width() - kGutter) / 2;
        place(indices.at(0), QRectF(whole.left(), whole.top(), half, whole.height()));
        place(indices.at(1), QRectF(whole.left() + half + kGutter, whole.top(), half, whole.height()));
    }
    return result;
}

QRectF ReaderPageArea::frameRect(int index) const
{
    for (const Placed &one : placed(m_state, m_state.visibleIndices()))
        if (one.index == index)
            return one.frame;
    return {};
}

std::optional<int> ReaderPageArea::pageAt(const QPointF &point) const
{
    // Tests the frames, so a point on a label or between the pages hits nothing.
    for (const Placed &one : placed(m_state, m_state.visibleIndices()))
        if (one.frame.contains(point))
            return one.index;
    return std::nullopt;
}

QSize ReaderPageArea::pagePixels(const QRectF &frame) const
{
    // The size in device pixels inside the border, and part of the cache key. Prefetching and
    // painting both take it from here; sizes that differed by a pixel would miss the image. A 406
    // by 506 frame at ratio 1.5 gives 600 by 750.
    return (frame.adjusted(kBorder, kBorder, -kBorder, -kBorder).size() * devicePixelRatioF()).toSize();
}

void ReaderPageArea::requestPage(int index, const QSize &pixels, bool urgent)
{
    if (index < 0 || index >= m_state.pageCount())
        return;
    BookPageImageCache::shared().request(BookPageImageCache::key(m_revisions.value(index), pixels),
                                         m_state.pages().at(index), m_state.design(index), m_state.bookOrientation(),
                                         pixels, urgent);
}

// Visible pages are asked for first and as urgent. Copies of the state are then turned, so the
// real one stays put, and their pages are laid out afresh because a turn can bring pages of
// another shape. Keys that are cached or under way fall out in request().
void ReaderPageArea::prefetch()
{
    for (const Placed &one : placed(m_state, m_state.visibleIndices()))
        requestPage(one.index, pagePixels(one.frame), true);
    WholeBookReaderState ahead = m_state;
    ahead.nextPage();
    WholeBookReaderState behind = m_state;
    behind.previousPage();
    // The pages a turn either way shows next, at the size they will be drawn.
    for (const WholeBookReaderState *next : {&ahead, &behind})
        for (const Placed &one : placed(*next, next->visibleIndices()))
            requestPage(one.index, pagePixels(one.frame), false);
}

void ReaderPageArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PaintKit &kit = PaintKit::get();
    // The widget is marked opaque, so Qt clears nothing beneath it and the full rectangle has to
    // be filled before anything else.
    painter.fillRect(rect(), m_state.reading() ? QColor::fromRgba(kReadingGround) : kit.surface);

    const QList<int> visible = m_state.visibleIndices();
    const QList<Placed> places = placed(m_state, visible);
    if (places.size() == 2) {
        // The fold between the two pages.
        const QRectF fold(places.at(0).frame.right() + kGutter / 2 - kGutter / 2,
                          std::min(places.at(0).frame.top(), places.at(1).frame.top()), kGutter,
                          std::max(places.at(0).frame.height(), places.at(1).frame.height()));
        QLinearGradient shade(fold.topLeft(), fold.topRight());
        shade.setColorAt(0, QColor::fromRgba(0x05000000));
        shade.setColorAt(0.5, QColor::fromRgba(0x25000000));
        shade.setColorAt(1, QColor::fromRgba(0x05000000));
        painter.fillRect(QRectF(places.at(0).frame.right(), fold.top(),
                                places.at(1).frame.left() - places.at(0).frame.right(), fold.height()),
                         shade);
    }
    for (const Placed &one : places) {
        const QSize pixels = pagePixels(one.frame);
        const QString key = BookPageImageCache::key(m_revisions.value(one.index), pixels);
        const QImage *image = BookPageImageCache::shared().image(key);
        // A miss doesn't hold up the paint: paper is drawn now, and the ready signal triggers the
        // next paint. This also covers images the cache has dropped since the prefetch.
        if (!image)
            requestPage(one.index, pixels, true);
        const QRectF inner = one.frame.adjusted(kBorder, kBorder, -kBorder, -kBorder);
        paintPageImage(painter, inner, image, devicePixelRatioF());
        const bool selected = one.index == m_state.selectedIndex();
        painter.setPen(QPen(selected ? QColor::fromRgba(kSelected) : QColor(Qt::transparent), kBorder));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(one.frame.adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2), kRadius,
                                kRadius);

        const bool gold = selected && !m_state.reading();
        painter.setPen(gold ? QColor::fromRgba(kSelected) : quenmoor::role(quenmoor::kCream));
        painter.setFont(gold ? kit.selectedPageLabel : kit.pageLabel);
        const QString label = painter.fontMetrics().elidedText(m_state.shellLabel(one.index), Qt::ElideRight,
                                                               int(one.label.width()));
        painter.drawText(one.label, Qt::AlignHCenter | Qt::AlignTop, label);
        // Sent for real page images and not for bare paper. Directly connected slots run inside
        // this paint event, so they should stay short.
        if (image)
            emit pagePainted(one.index);
    }
}

void ReaderPageArea::mousePressEvent(QMouseEvent *event)
{
    if (m_state.reading() || event->button() != Qt::LeftButton)
        return;
    if (const std::optional<int> index = pageAt(event->position()))
        emit clicked(*index);
}

void ReaderPageArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_state.reading() || event->button() != Qt::LeftButton)
        return;
    if (const std::optional<int> index = pageAt(event->position()))
        emit doubleClicked(*index);
}

void ReaderPageArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The image size follows the widget size, so a new size needs images of its own.
    prefetch();
}

// ---------------------------------------------------------------- ReaderJumpButton

ReaderJumpButton::ReaderJumpButton(QWidget *parent) : QToolButton(parent) {}

void ReaderJumpButton::mousePressEvent(QMouseEvent *event)
{
    // The base class isn't called, so the button opens no QMenu of its own; the owner answers
    // opening() with openList(), as it knows the bounds and the current row. Without a menu the
    // button acts as a plain tool button.
    if (event->button() == Qt::LeftButton && menu()) {
        event->accept();
        emit opening();
        return;
    }
    QToolButton::mousePressEvent(event);
}

void ReaderJumpButton::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (menu()) {
            event->accept();
            emit opening();
            return;
        }
        break;
    default:
        break;
    }
    QToolButton::keyPressEvent(event);
}

void ReaderJumpButton::openList(const QRect &bounds, int currentRow)
{
    QMenu *entries = menu();
    if (!entries)
        return;
    // The popup is built at the first opening and its rows are copied from the menu then, so
    // entries added to the menu later would not appear. Row and action index must stay equal,
    // because choose() goes from one to the other.
    if (!m_popup) {
        m_popup = new QFrame(this, Qt::Popup);
        m_popup->setObjectName(QStringLiteral("readerJumpPopup"));
        m_popup->setFrameShape(QFrame::StyledPanel);
        m_popup->setStyleSheet(
            QStringLiteral("QFrame#readerJumpPopup { background: %1; border: 1px solid %2; }"
                           "QListWidget { background: %1; color: %3; border: none; outline: none; }"
                           "QListWidget::item { padding: 4px 10px; }"
                           "QListWidget::item:selected, QListWidget::item:hover { background: %4; color: %5; }")
                .arg(quenmoor::css(quenmoor::role(quenmoor::kPanel)), quenmoor::css(quenmoor::gold(0.5)),
                     quenmoor::css(quenmoor::role(quenmoor::kCream)), quenmoor::css(quenmoor::gold(0.22)),
                     quenmoor::css(quenmoor::gold())));
        auto *layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(1, 1, 1, 1);
        m_list = new QListWidget(m_popup);
        m_list->setObjectName(QStringLiteral("readerJumpList"));
        m_list->setUniformItemSizes(true);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setTextElideMode(Qt::ElideRight);
        for (QAction *action : entries->actions())
            m_list->addItem(action->text());
        layout->addWidget(m_list);
        connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { choose(m_list->row(item)); });
        connect(m_list, &QListWidget::itemActivated, this,
                [this](QListWidgetItem *item) { choose(m_list->row(item)); });
    }
    // One column, as wide as the longest entry allows and as tall as the reader allows, above
    // the button and kept inside the bounds.
    const int rows = m_list->count();
    const int rowHeight = std::max(1, m_list->sizeHintForRow(0));
    // At least 220 wide, otherwise the widest entry plus 40: a hint of 300 gives 340. Both sizes
    // are cut to the bounds, which the clamps below rely on, as std::clamp needs a lower limit no
    // higher than its upper one.
    const int width = std::min(bounds.width(), std::max(220, m_list->sizeHintForColumn(0) + 40));
    const int height = std::min(bounds.height(), rows * rowHeight + 4);
    const QPoint anchor = mapToGlobal(QPoint(this->width(), 0));
    int x = anchor.x() - width;
    int y = anchor.y() - 4 - height;
    // QRect::right() is left + width - 1, hence the + 1. Bounds from 108 that are 984 wide end at
    // 1091, so a list 340 wide starts at 752 at the latest.
    x = std::clamp(x, bounds.left(), bounds.right() + 1 - width);
    y = std::clamp(y, bounds.top(), bounds.bottom() + 1 - height);
    m_popup->setGeometry(x, y, width, height);
    if (currentRow >= 0 && currentRow < rows) {
        m_list->setCurrentRow(currentRow);
        m_list->scrollToItem(m_list->item(currentRow), QAbstractItemView::PositionAtCenter);
    }
    m_popup->show();
    m_list->setFocus();
}

void ReaderJumpButton::choose(int row)
{
    // Hidden before the action runs, so the popup isn't left over the reader while the page
    // changes. A row of -1 or past the end triggers nothing.
    if (m_popup)
        m_popup->hide();
    const QList<QAction *> entries = menu() ? menu()->actions() : QList<QAction *>();
    if (row >= 0 && row < entries.size())
        entries.at(row)->trigger();
}

// ---------------------------------------------------------------- WholeBookReaderDialog

WholeBookReaderDialog::WholeBookReaderDialog(WholeBookReaderState state, QWidget *parent)
    : QDialog(parent), m_state(std::move(state))
{
    // Builds the widgets from top to bottom and fills them at the end through refresh(), so texts
    // and icons that depend on the mode or page are left empty until then. The page area and the
    // strip work on m_state, which the initialiser list has already filled.
    setObjectName(QStringLiteral("wholeBookReader"));
    setWindowTitle(m_state.bookTitle());
    setModal(true);
    resize(kWidth, kHeight);
    const QuenmoorTheme theme = QuenmoorTheme::dark();
    const QColor cream = quenmoor::role(quenmoor::kCream);
    const QColor gold = quenmoor::gold();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);

    // The header.
    m_header = new QWidget(this);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    auto *bookIcon = new QLabel(m_header);
    bookIcon->setPixmap(pageIconPixmap(PageIcon::OpenBook, 26, gold, devicePixelRatioF()));
    header->addWidget(bookIcon);
    auto *title = new QLabel(m_state.bookTitle(), m_header);
    title->setObjectName(QStringLiteral("readerTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(theme.font(QuenmoorTextRole::TitleLarge, 800));
    title->setStyleSheet(quenmoor::textColorSheet(cream));
    title->setMinimumWidth(80);
    header->addWidget(title, 1);
    m_readingToggle = textButton(QIcon(), QString());
    m_readingToggle->setObjectName(QStringLiteral("readerReadingToggle"));
    connect(m_readingToggle, &QPushButton::clicked, this, &WholeBookReaderDialog::toggleReading);
    header->addWidget(m_readingToggle);

    m_viewChoice = new QWidget(m_header);
    m_viewChoice->setObjectName(QStringLiteral("readerViewChoice"));
    auto *choice = new QHBoxLayout(m_viewChoice);
    choice->setContentsMargins(0, 0, 0, 0);
    choice->setSpacing(0);
    const QString segment =
        QStringLiteral("QToolButton { color: %1; border: 1px solid %2; padding: 5px 12px; background: transparent; }"
                       "QToolButton:checked { background: %3; color: %4; }")
            .arg(quenmoor::css(cream), quenmoor::css(quenmoor::gold(0.5)), quenmoor::css(quenmoor::gold(0.22)),
                 quenmoor::css(gold));
    const auto makeSegment = [&](PageIcon icon, const QString &text, const QString &name) {
        auto *button = new QToolButton(m_viewChoice);
        button->setObjectName(name);
        button->setCheckable(true);
        // Exclusive among the buttons of one parent, which is why m_viewChoice holds these two
        // alone. The slots use clicked, which setChecked() in refresh() doesn't emit, so showing
        // the state can't change it.
        button->setAutoExclusive(true);
        button->setIcon(pageIcon(icon, cream));
        button->setText(text);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setStyleSheet(segment);
        button->setCursor(Qt::PointingHandCursor);
        choice->addWidget(button);
        return button;
    };
    m_single = makeSegment(PageIcon::Document, QStringLiteral("Single Page"), QStringLiteral("readerSinglePage"));
    m_spread = makeSegment(PageIcon::OpenBook, QStringLiteral("Two-Page Spread"), QStringLiteral("readerSpread"));
    connect(m_single, &QToolButton::clicked, this, [this] { setSpread(false); });
    connect(m_spread, &QToolButton::clicked, this, [this] { setSpread(true); });
    header->addWidget(m_viewChoice);

    m_edit = page_kit::outlinedButton(pageIcon(PageIcon::Pencil, gold), QString());
    m_edit->setObjectName(QStringLiteral("readerEditPage"));
    connect(m_edit, &QPushButton::clicked, this, [this] { choosePageToEdit(m_state.selectedIndex()); });
    header->addWidget(m_edit);
    QToolButton *close = page_kit::iconButton(pageIcon(PageIcon::Clear, cream), QStringLiteral("Close preview"));
    close->setObjectName(QStringLiteral("readerClose"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    layout->addWidget(m_header);
    layout->addWidget(new QuenmoorDivider(Qt::Horizontal, this));

    // The pages.
    m_area = new ReaderPageArea(m_state, this);
    connect(m_area, &ReaderPageArea::clicked, this, &WholeBookReaderDialog::clickPage);
    connect(m_area, &ReaderPageArea::doubleClicked, this, &WholeBookReaderDialog::choosePageToEdit);
    connect(m_area, &ReaderPageArea::pagePainted, this, &WholeBookReaderDialog::pagePainted);
    layout->addWidget(m_area, 1);

    // The thumbnails.
    m_stripBox = new QWidget(this);
    m_stripBox->setFixedHeight(kStripHeight);
    auto *stripLayout = new QVBoxLayout(m_stripBox);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(0);
    stripLayout->addWidget(new QuenmoorDivider(Qt::Horizontal, m_stripBox));
    QStringList revisions;
    for (int k = 0; k < m_state.pageCount(); ++k)
        revisions.append(BookPageImageCache::revision(m_state.pages().at(k), m_state.design(k)));
    m_strip = new ReaderThumbnailStrip(*this, revisions, m_stripBox);
    stripLayout->addWidget(m_strip, 1);
    layout->addWidget(m_stripBox);

    // The footer.
    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("readerFooter"));
    m_footer->setFont(theme.font(QuenmoorTextRole::TitleMedium));
    m_footer->setStyleSheet(quenmoor::textColorSheet(cream));
    footer->addWidget(m_footer, 1);
    m_jump = new ReaderJumpButton(this);
    m_jump->setObjectName(QStringLiteral("readerJump"));
    m_jump->setText(QStringLiteral("Jump to page"));
    m_jump->setIcon(pageIcon(PageIcon::SearchList, cream));
    m_jump->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_jump->setToolTip(QStringLiteral("Jump to a page"));
    m_jump->setPopupMode(QToolButton::DelayedPopup);
    connect(m_jump, &ReaderJumpButton::opening, this, [this] {
        // The popup is a window of its own and is placed in screen coordinates, so the reader's
        // rectangle is mapped to the screen and drawn in by 8 pixels.
        const QRect bounds(mapToGlobal(QPoint(0, 0)), size());
        m_jump->openList(bounds.adjusted(8, 8, -8, -8), m_state.currentIndex());
    });
    m_jump->setStyleSheet(QStringLiteral("QToolButton { color: %1; padding: 5px 10px; }").arg(quenmoor::css(cream)));
    // The menu holds the entries and their actions; the button shows them in its own list and
    // triggers the chosen action, which calls showPage with the k captured by value.
    auto *menu = new QMenu(m_jump);
    menu->setObjectName(QStringLiteral("readerJumpMenu"));
    const QFontMetrics metrics(menu->font());
    for (int k = 0; k < m_state.pageCount(); ++k) {
        const QString entry = QStringLiteral("%1. ").arg(k + 1) + m_state.pageLabel(k);
        QAction *action = menu->addAction(metrics.elidedText(entry, Qt::ElideRight, 420));
        connect(action, &QAction::triggered, this, [this, k] { showPage(k); });
    }
    m_jump->setMenu(menu);
    footer->addWidget(m_jump);
    m_previous = page_kit::outlinedButton(pageIcon(PageIcon::ArrowBack, gold), QStringLiteral("Previous"));
    m_previous->setObjectName(QStringLiteral("readerPrevious"));
    connect(m_previous, &QPushButton::clicked, this, &WholeBookReaderDialog::showPrevious);
    footer->addWidget(m_previous);
    m_next = page_kit::filledButton(pageIcon(PageIcon::ArrowForward, quenmoor::role(quenmoor::kOnGold)),
                                    QStringLiteral("Next"));
    m_next->setObjectName(QStringLiteral("readerNext"));
    m_next->setLayoutDirection(Qt::RightToLeft);
    connect(m_next, &QPushButton::clicked, this, &WholeBookReaderDialog::showNext);
    footer->addWidget(m_next);
    layout->addLayout(footer);

    // The arrow and page keys turn pages wherever the focus is in the reader, after a click
    // on a page, a thumbnail or a button as well.
    const auto turnOn = [this](QKeySequence keys, void (WholeBookReaderDialog::*turn)()) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, turn);
    };
    turnOn(QKeySequence(Qt::Key_Left), &WholeBookReaderDialog::showPrevious);
    turnOn(QKeySequence(Qt::Key_PageUp), &WholeBookReaderDialog::showPrevious);
    turnOn(QKeySequence(Qt::Key_Right), &WholeBookReaderDialog::showNext);
    turnOn(QKeySequence(Qt::Key_PageDown), &WholeBookReaderDialog::showNext);

    refresh();
}

QWidget *WholeBookReaderDialog::thumbnailStrip() const
{
    return m_strip;
}

void WholeBookReaderDialog::showNext()
{
    // How far a turn goes and what happens at either end of the book is left to the state; the
    // slot just follows with refresh().
    m_state.nextPage();
    refresh();
}

void WholeBookReaderDialog::showPrevious()
{
    m_state.previousPage();
    refresh();
}

void WholeBookReaderDialog::showPage(int index)
{
    m_state.goToPage(index);
    refresh();
}

void WholeBookReaderDialog::clickPage(int index)
{
    // Unlike showPage, which also works in reading mode and calls goToPage, this calls selectPage
    // and does nothing while reading.
    if (m_state.reading())
        return;
    m_state.selectPage(index);
    refresh();
}

void WholeBookReaderDialog::choosePageToEdit(int index)
{
    if (index < 0 || index >= m_state.pageCount())
        return;
    // The index is set before done(), which closes the dialog, so it is in place when a waiting
    // caller goes on. An index outside the book leaves the reader open.
    m_editIndex = index;
    done(QDialog::Accepted);
}

void WholeBookReaderDialog::setSpread(bool spread)
{
    m_state.setTwoPageSpread(spread);
    refresh();
}

void WholeBookReaderDialog::toggleReading()
{
    m_state.setReading(!m_state.reading());
    refresh();
}

// Brings the widgets into line with m_state. A method that changes the state must end with this
// call, or the footer, buttons, pages and strip go on showing what was there before.
void WholeBookReaderDialog::refresh()
{
    const bool reading = m_state.reading();
    if (m_shownReading != int(reading)) {
        // The mode's controls change only with the mode (icons are costly to make on each turn).
        m_shownReading = int(reading);
        const QColor cream = quenmoor::role(quenmoor::kCream);
        m_readingToggle->setText(reading ? QStringLiteral("Return to Preview") : QStringLiteral("Read Book"));
        m_readingToggle->setIcon(pageIcon(reading ? PageIcon::EditNote : PageIcon::OpenBook, cream));
    }
    m_viewChoice->setVisible(!reading);
    m_single->setChecked(!m_state.twoPageSpread());
    m_spread->setChecked(m_state.twoPageSpread());
    m_edit->setVisible(!reading);
    m_edit->setText(m_state.editButtonText());
    // Hiding the strip gives its height to the page area, whose resize event then asks for images
    // of the new size.
    m_stripBox->setVisible(!reading);
    m_footer->setText(m_state.footerText());
    m_previous->setEnabled(m_state.canGoPrevious());
    m_next->setEnabled(m_state.canGoNext());
    m_area->prefetch();
    m_area->update();
    // The hidden strip is not kept up while reading; the refresh that leaves the mode catches up
    // with the page reached by then.
    if (!reading)
        m_strip->showSelected(m_state.selectedIndex());
}

} // namespace books
