/*
 * Draws the material chooser: a paged grid of tiles on the left and, on the right, the selected
 * photos, which can be dragged into order. setInputs keeps the workspace's state, and redraw has
 * m_browser work out the view, passes it to the grid's model and rebuilds the right list when its
 * contents differ. Ticks, stars, groups and drops change nothing here: they call the functions in
 * m_actions, and the panel follows when setInputs is called again. Thumbnails and face positions
 * arrive later through signals that repaint what shows them.
 */
#include "screens/books/book_material_chooser.h"

#include "books/book_photo_groups.h"
#include "screens/common/image_cover.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_style.h"
#include "screens/common/photo_thumbnail_cache.h"

#include <QAbstractListModel>
#include <QCache>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;

namespace {

constexpr int kColumns = 3;
constexpr double kTileAspect = 0.92; // width over height
constexpr int kGridHeight = 470;
// The chooser's thumbnails stay within these, however many photos it pages through: the
// grid's hold a few screens of tiles, the selected list's the rows built so far.
constexpr qint64 kGridThumbnailBytes = 24ll << 20;
constexpr qint64 kListThumbnailBytes = 6ll << 20;
constexpr int kTileBodyKilobytes = 8 * 1024;
// Rows of the selected list built at a time; more as its scroll nears the end.
constexpr int kSelectedRowsPage = 30;
const char *const kRowMime = "application/x-kv-book-selected-photo";

// The colour a card shows on this dialog: its translucent fill over the canvas.
QColor cardGround()
{
    // A single pixel is painted with the canvas and then the card fill, so the painter does the
    // blending and the result matches what it would put on screen.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(role(quenmoor::kCanvas));
    QPainter painter(&pixel);
    painter.fillRect(pixel.rect(), role(quenmoor::kCardFill));
    painter.end();
    return QColor::fromRgba(pixel.pixel(0, 0));
}

// Used both by the delegate to draw the star and by tilePartAt to test a click, so the picture and
// the place that reacts move together. The same holds for checkRect.
QRect starRect(const QRect &tile)
{
    return {tile.left() + 10, tile.top() + 10, 28, 28};
}

QRect checkRect(const QRect &tile)
{
    // right() is the last pixel inside the tile: for a tile from 0 that is 218 wide it is 217, so
    // the box covers 181 to 206.
    return {tile.right() - 36, tile.top() + 10, 26, 26};
}

// The drag handle: two columns of three dots.
QPixmap handlePixmap(qreal dpr)
{
    // The pixmap is made in device pixels and then given its ratio, so the drawing below works in
    // a 20 by 20 space whatever the screen's scale.
    QPixmap pixmap(QSize(20, 20) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(role(quenmoor::kSecondaryText));
    // The dot centres fall at x 7.5 and 12.5 and at y 5, 10 and 15.
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 3; ++row)
            painter.drawEllipse(QPointF(7.5 + column * 5, 5 + row * 5), 1.6, 1.6);
    return pixmap;
}

// Used for tiles without a picture. Photos do not come here, as their tiles have their own
// drawing; a kind not named gets the document icon.
PageIcon kindIcon(const QString &kind)
{
    if (kind == QLatin1String("story"))
        return PageIcon::OpenBook;
    if (kind == QLatin1String("collectible"))
        return PageIcon::Inventory;
    return PageIcon::Document;
}

} // namespace

// ---- the grid

class BookMaterialGridModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // Puts in the new items with the smallest change the view can take. The inputs are kept as a
    // bare pointer, not a copy, so they must outlive the painting; the pointer is set before any
    // model signal because a repaint reads the marks through it.
    void setItems(QList<BookGatherItem> items, const BookMaterialInputs *inputs)
    {
        m_inputs = inputs;
        // Paging on keeps the tiles already laid out and adds the new ones after them; the
        // same items again only need their marks drawn anew.
        const qsizetype common = std::min(m_items.size(), items.size());
        // True while the old items are the beginning of the new ones, compared by the fields that
        // a tile shows or is looked up by. One difference ends the loop and leads to a full reset,
        // as does a shorter list.
        bool prefix = true;
        for (qsizetype i = 0; i < common && prefix; ++i)
            prefix = m_items.at(i).kind == items.at(i).kind && m_items.at(i).key == items.at(i).key
                     && m_items.at(i).title == items.at(i).title && m_items.at(i).subtitle == items.at(i).subtitle
                     && m_items.at(i).imagePath == items.at(i).imagePath;
        if (prefix && items.size() >= m_items.size()) {
            if (items.size() > m_items.size()) {
                // The range is inclusive and is announced before the items change: going from 48
                // to 96 items inserts rows 48 to 95.
                beginInsertRows({}, int(m_items.size()), int(items.size()) - 1);
                m_items = std::move(items);
                endInsertRows();
            }
            // Selection and favourite marks live in the inputs and not in the items, so the model
            // cannot tell which changed and reports all the rows that were there before.
            if (common > 0)
                emit dataChanged(index(0), index(int(common) - 1));
            return;
        }
        beginResetModel();
        m_items = std::move(items);
        endResetModel();
    }
    const QList<BookGatherItem> &items() const { return m_items; }
    const BookMaterialInputs *inputs() const { return m_inputs; }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }
    // Gives out the title alone; the tiles are painted by the delegate, which reads the items and
    // inputs directly.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.isValid() && index.row() < m_items.size())
            return m_items.at(index.row()).title;
        return {};
    }

private:
    QList<BookGatherItem> m_items;
    const BookMaterialInputs *m_inputs = nullptr;
};

namespace {

class TileDelegate : public QStyledItemDelegate {
public:
    TileDelegate(BookMaterialGridModel *model, PhotoThumbnailCache *thumbnails, const BookFaceFocus *faces,
                 QListView *view)
        : QStyledItemDelegate(view), m_model(model), m_thumbnails(thumbnails), m_faces(faces), m_view(view)
    {}

    // The item fills its whole grid cell, so the rectangle given to paint follows the size that
    // layoutGrid sets.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return m_view->gridSize(); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Before the first setItems there are no inputs to read the marks from, and nothing is
        // painted.
        if (index.row() >= m_model->items().size() || !m_model->inputs())
            return;
        const BookGatherItem &item = m_model->items().at(index.row());
        const BookMaterialInputs &inputs = *m_model->inputs();
        const bool selected = inputs.isSelected(item);
        const bool favorite = inputs.isFavorite(item);
        // The 6 pixels on each side make the gap between tiles. tilePartAt takes off the same
        // amount; if one changes alone, clicks miss the drawn star and check box.
        const QRect tile = option.rect.adjusted(6, 6, -6, -6);
        const qreal dpr = painter->device()->devicePixelRatioF();

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The tile's picture and texts change only with its thumbnail: they are drawn once
        // into a pixmap and reused while the grid scrolls.
        painter->drawPixmap(tile.topLeft(), tileBody(item, tile.size(), dpr, option.font));
        // The star and the check box over it: one of four faces, made once per tile size.
        painter->drawPixmap(tile.topLeft(), marks(tile.size(), dpr, favorite, selected));
        painter->restore();
    }

private:
    // The star (book favourite), the check box (selected for this book) and, when selected,
    // the gold outline, over a transparent tile of this size at dpr.
    const QPixmap &marks(const QSize &size, qreal dpr, bool favorite, bool selected) const
    {
        // A favourite that is not selected, on a 218 by 238 tile at ratio 1, has the key
        // "218x238@1|10".
        const QString key = QStringLiteral("%1x%2@%3|%4%5")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(dpr)
                                .arg(int(favorite))
                                .arg(int(selected));
        if (const auto it = m_marks.constFind(key); it != m_marks.cend())
            return it.value();
        // Each size has at most four faces, so 16 entries hold at least four sizes; resizing the
        // dialog through many widths then cannot grow the hash without end.
        if (m_marks.size() >= 16) // tile sizes seen before this one
            m_marks.clear();
        QPixmap pixmap(size * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect tile(QPoint(0, 0), size);
        const QRect star = starRect(tile);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(6, 20, 33, 190));
        painter.drawEllipse(star);
        painter.drawPixmap(star.adjusted(5, 5, -5, -5), pageIconPixmap(favorite ? PageIcon::StarFilled : PageIcon::Star,
                                                                       18, QColor(quenmoor::kGold), dpr));
        const QRect check = checkRect(tile);
        painter.setPen(QPen(selected ? QColor(quenmoor::kGold) : role(quenmoor::kIvory), 1.6));
        painter.setBrush(selected ? QColor(quenmoor::kGold) : QColor(6, 20, 33, 190));
        painter.drawRoundedRect(check.adjusted(2, 2, -2, -2), 4, 4);
        if (selected) {
            painter.drawPixmap(check.adjusted(4, 4, -4, -4),
                               pageIconPixmap(PageIcon::Check, 18, role(quenmoor::kOnGold), dpr));
            painter.setBrush(Qt::NoBrush);
            // A 4 pixel pen reaches 2 pixels to either side of its path, so the inset of 2 below
            // keeps the whole outline inside the pixmap.
            painter.setPen(QPen(QColor(quenmoor::kGold), 4));
            painter.drawRoundedRect(tile.adjusted(2, 2, -2, -2), 7, 7);
        }
        painter.end();
        // The returned reference points into the hash and holds only until a later call inserts or
        // clears; paint draws from it at once.
        return m_marks.insert(key, pixmap).value();
    }

    // The tile's rounded panel with its cover or icon and its texts, tile-sized at dpr.
    QPixmap tileBody(const BookGatherItem &item, const QSize &size, qreal dpr, const QFont &font) const
    {
        // A photo is looked up by its key, other kinds by their image path if they have one. A
        // null image may mean no picture, one still to come or one that failed.
        const QImage thumbnail = item.kind == QLatin1String("photo") ? m_thumbnails->thumbnail(item.key)
                                 : item.imagePath.isEmpty()          ? QImage()
                                                                     : m_thumbnails->thumbnail(item.imagePath);
        // Only photos have a broken look. Another kind whose picture is missing, late or
        // unreadable is drawn with its icon and texts instead.
        const bool broken = item.kind == QLatin1String("photo") && thumbnail.isNull()
                            && m_thumbnails->state(item.key) == PhotoThumbnailCache::State::Broken;
        // A photo's confirmed faces keep its crop on them.
        const std::optional<QPointF> focus = item.kind == QLatin1String("photo") ? m_faces->focus(item.key)
                                                                                 : m_faces->focus(item.imagePath);
        // A photo whose thumbnail is still on its way is the bare panel: one body for all of
        // them, so tiles scrolled into view cost nothing until their pictures land.
        const bool pending = item.kind == QLatin1String("photo") && thumbnail.isNull() && !broken;
        // The thumbnail's cache key and the focus point are part of the key, so a body is drawn
        // anew when the picture lands or the faces move the crop, and the older one ages out of
        // the cache.
        const QString key = pending
                                ? QStringLiteral("pending|%1x%2@%3").arg(size.width()).arg(size.height()).arg(dpr)
                                : QStringLiteral("%1|%2|%3|%4x%5@%6|%7|%8|%9")
                                      .arg(item.kind, item.key, item.imagePath)
                                      .arg(size.width())
                                      .arg(size.height())
                                      .arg(dpr)
                                      .arg(thumbnail.cacheKey())
                                      .arg(broken ? 1 : 0)
                                      .arg(focus ? QStringLiteral("%1,%2").arg(focus->x()).arg(focus->y()) : QString());
        // Returned by value, because the cache owns the stored pixmap and may delete it at a later
        // insert; the copy shares the pixels and costs little.
        if (const QPixmap *cached = m_bodies.object(key))
            return *cached;
        QPixmap pixmap(size * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter painterOnPixmap(&pixmap);
        QPainter *painter = &painterOnPixmap;
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect tile(QPoint(0, 0), size);
        const QStyleOptionViewItem option = [&] {
            QStyleOptionViewItem o;
            o.font = font;
            return o;
        }();
        QPainterPath shape;
        shape.addRoundedRect(tile, 8, 8);
        painter->fillPath(shape, role(quenmoor::kPanel));
        // From here on the rounded shape cuts everything drawn, so the cover and the text band
        // need no corners of their own.
        painter->setClipPath(shape);

        const auto drawCover = [&](const QImage &image) { drawImageCover(*painter, QRectF(tile), image, focus); };
        QFont titleFont = option.font;
        titleFont.setPixelSize(13);
        titleFont.setBold(true);
        QFont subFont = option.font;
        subFont.setPixelSize(11);

        if (item.kind == QLatin1String("photo")) {
            if (!thumbnail.isNull())
                drawCover(thumbnail);
            else if (broken)
                painter->drawPixmap(QRect(tile.center() - QPoint(20, 20), QSize(40, 40)),
                                    pageIconPixmap(PageIcon::BrokenImage, 40, role(quenmoor::kSecondaryText), dpr));
        } else if (!thumbnail.isNull()) {
            drawCover(thumbnail);
            const int bandHeight = 58;
            // bottom() is the last pixel inside, hence the + 1: on a 238 pixel tile the band
            // starts at 180 and ends at 237, exactly 58 rows.
            const QRect band(tile.left(), tile.bottom() - bandHeight + 1, tile.width(), bandHeight);
            painter->fillRect(band, QColor(6, 20, 33, 215));
            painter->setPen(role(quenmoor::kTitleText));
            painter->setFont(titleFont);
            // With a subtitle the title gets 58 - 6 - 22 = 30 pixels and leaves the lower part of
            // the band to it; without one it gets 46.
            const QRect titleRect = band.adjusted(10, 6, -10, item.subtitle.isEmpty() ? -6 : -22);
            painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, item.title);
            if (!item.subtitle.isEmpty()) {
                painter->setFont(subFont);
                painter->setPen(role(quenmoor::kSecondaryText));
                painter->drawText(band.adjusted(10, bandHeight - 20, -10, -4), Qt::AlignLeft | Qt::AlignVCenter,
                                  QFontMetrics(subFont).elidedText(item.subtitle, Qt::ElideRight, band.width() - 20));
            }
        } else {
            // Starting 48 pixels down keeps the icon below the star and the check box, which end
            // at 37 and 35.
            const QRect iconRect(tile.center().x() - 22, tile.top() + 48, 44, 44);
            painter->drawPixmap(iconRect, pageIconPixmap(kindIcon(item.kind), 44, QColor(quenmoor::kGold), dpr));
            painter->setPen(role(quenmoor::kTitleText));
            painter->setFont(titleFont);
            const QFontMetrics titleMetrics(titleFont);
            // The title may take three lines and the subtitle below it two; longer text is cut at
            // the rectangle, so the two cannot run into each other.
            const QRect titleRect(tile.left() + 12, iconRect.bottom() + 12, tile.width() - 24,
                                  titleMetrics.height() * 3);
            painter->drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, item.title);
            if (!item.subtitle.isEmpty()) {
                painter->setFont(subFont);
                painter->setPen(role(quenmoor::kSecondaryText));
                painter->drawText(QRect(titleRect.left(), titleRect.bottom() + 4, titleRect.width(),
                                        QFontMetrics(subFont).height() * 2),
                                  Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, item.subtitle);
            }
        }
        // The painter must be done with the pixmap before the copy for the cache is made, so that
        // both share the finished pixels.
        painterOnPixmap.end();
        // The cost is in kilobytes at 4 bytes a pixel: a 218 by 238 tile at ratio 1 costs 202, so
        // about 40 fit, while at ratio 2 it costs 810 and about 10 do. The cache may delete the
        // new entry at once if it is too big, which is why the local pixmap is returned and not
        // the stored one.
        m_bodies.insert(key, new QPixmap(pixmap),
                        std::max<qsizetype>(1, qsizetype(pixmap.width()) * pixmap.height() * 4 / 1024));
        return pixmap;
    }

    BookMaterialGridModel *m_model;
    PhotoThumbnailCache *m_thumbnails;
    const BookFaceFocus *m_faces;
    QListView *m_view;
    // Both caches are mutable because the view calls paint as a const method.
    mutable QCache<QString, QPixmap> m_bodies{kTileBodyKilobytes}; // a couple of screens of tiles
    mutable QHash<QString, QPixmap> m_marks;
};

// A photo's row in the right column: its place, thumbnail, name, group, move to top,
// remove and the handle it is dragged by.
class SelectedPhotoRow : public QFrame {
public:
    // Builds the row for one photo at a fixed place. The index is not updated afterwards: a new
    // order makes the panel build new rows. The buttons and the group box capture copies of the
    // actions and the path, and a function that is not set is skipped.
    SelectedPhotoRow(int index, const QString &path, const BookMaterialInputs &inputs, PhotoThumbnailCache *thumbnails,
                     const BookFaceFocus *faces, const BookMaterialActions &actions, QWidget *parent)
        : QFrame(parent), m_index(index), m_path(path), m_thumbnails(thumbnails), m_faces(faces)
    {
        // Its look comes from the list's style sheet: one sheet for every row.
        setObjectName(QStringLiteral("selectedPhotoRow"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 6, 8, 6);
        layout->setSpacing(8);
        layout->addWidget(
            label(QStringLiteral("%1.").arg(index + 1), 13, QFont::Bold, role(quenmoor::kTitleText), false));
        m_picture = new QLabel;
        m_picture->setObjectName(QStringLiteral("selectedPhotoPicture"));
        m_picture->setFixedSize(100, 96);
        layout->addWidget(m_picture);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        QLabel *name = label(BookMaterialBrowser::photoItem(path).title, 12, QFont::Normal, role(quenmoor::kBodyText));
        // Limits the name to the height of two lines, so a long file name does not make its row
        // taller than the others.
        name->setMaximumHeight(QFontMetrics(name->font()).lineSpacing() * 2 + 2);
        texts->addWidget(name);
        auto *group = new QComboBox;
        group->setObjectName(QStringLiteral("selectedPhotoGroup"));
        group->addItem(BookPhotoGroups::kUngrouped);
        group->addItems(inputs.groupNames);
        // A photo without an assignment shows as ungrouped, the entry added first.
        group->setCurrentText(inputs.groupAssignments.value(path, BookPhotoGroups::kUngrouped));
        // textActivated comes only from a choice by the user, so setting the current text above
        // does not report an assignment.
        QObject::connect(group, &QComboBox::textActivated, this, [actions, path](const QString &entry) {
            if (actions.groupAssigned)
                actions.groupAssigned(path, entry);
        });
        texts->addWidget(group);
        layout->addLayout(texts, 1);
        QToolButton *top = page_kit::iconButton(pageIcon(PageIcon::ExpandLess, role(quenmoor::kBodyText)),
                                                index == 0 ? QStringLiteral("Already at top")
                                                           : QStringLiteral("Move to top"));
        top->setObjectName(QStringLiteral("selectedPhotoTop"));
        top->setEnabled(index != 0);
        QObject::connect(top, &QToolButton::clicked, this, [actions, path] {
            if (actions.moveToTop)
                actions.moveToTop(path);
        });
        layout->addWidget(top);
        QToolButton *remove = page_kit::iconButton(pageIcon(PageIcon::Clear, role(quenmoor::kBodyText)),
                                                   QStringLiteral("Remove from book"));
        remove->setObjectName(QStringLiteral("selectedPhotoRemove"));
        // Removing goes through the same function as the grid's check box, with false for not
        // selected. The row itself disappears when the workspace sends its new inputs.
        QObject::connect(remove, &QToolButton::clicked, this, [actions, path] {
            if (actions.selectionChanged)
                actions.selectionChanged(QStringLiteral("photo"), path, false);
        });
        layout->addWidget(remove);
        m_handle = new QLabel;
        m_handle->setObjectName(QStringLiteral("selectedPhotoHandle"));
        m_handle->setPixmap(handlePixmap(devicePixelRatioF()));
        m_handle->setCursor(Qt::OpenHandCursor);
        m_handle->setToolTip(QStringLiteral("Drag to arrange"));
        layout->addWidget(m_handle);
        // Needs the picture label and the cache, so it comes last. The first call asks for the
        // thumbnail; the panel calls it again when the thumbnail or the faces arrive.
        refreshPicture();
    }

    const QString &path() const { return m_path; }
    int index() const { return m_index; }
    QLabel *handle() const { return m_handle; }

    // Shows the cropped thumbnail, or the broken icon when the file could not be read. If neither
    // applies, the thumbnail is still on its way and the label stays as it is until the next call.
    void refreshPicture()
    {
        const QImage image = m_thumbnails->thumbnail(m_path);
        if (!image.isNull()) {
            // Cut to fill, kept on the photo's confirmed faces.
            const qreal ratio = devicePixelRatioF();
            // At ratio 2 the pixmap has 200 by 192 pixels, while the drawing still counts in the
            // label's 100 by 96.
            QPixmap cover(m_picture->size() * ratio);
            cover.setDevicePixelRatio(ratio);
            cover.fill(Qt::transparent);
            QPainter painter(&cover);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            drawImageCover(painter, QRectF(QPointF(0, 0), QSizeF(m_picture->size())), image, m_faces->focus(m_path));
            painter.end();
            m_picture->setPixmap(cover);
        } else if (m_thumbnails->state(m_path) == PhotoThumbnailCache::State::Broken) {
            m_picture->setAlignment(Qt::AlignCenter);
            m_picture->setPixmap(
                pageIconPixmap(PageIcon::BrokenImage, 32, role(quenmoor::kSecondaryText), devicePixelRatioF()));
        }
    }

private:
    int m_index;
    QString m_path;
    PhotoThumbnailCache *m_thumbnails;
    const BookFaceFocus *m_faces;
    QLabel *m_picture;
    QLabel *m_handle;
};

// The right column's list: rows are dragged by their handles only; a drop reports the
// row's old index and the new one counted before the row is taken out.
class SelectedPhotoList : public QWidget {
public:
    SelectedPhotoList(std::function<void(int, int)> reorder, QWidget *parent)
        : QWidget(parent), m_reorder(std::move(reorder))
    {
        setAcceptDrops(true);
        setStyleSheet(QStringLiteral("QFrame#selectedPhotoRow { background: %1; border-radius: 6px; }")
                          .arg(css(role(quenmoor::kPanel))));
    }

    // The rows shown, in order; the list owns them.
    void setRows(QList<SelectedPhotoRow *> rows)
    {
        // Old rows go later: the press that changed the list may come from one of them.
        for (SelectedPhotoRow *row : std::as_const(m_rows)) {
            // Taking the parent away also takes the row out of the layout at once, so the new rows
            // can be inserted from place 0 although the old ones are deleted later.
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        }
        m_rows = std::move(rows);
        for (SelectedPhotoRow *row : std::as_const(m_rows))
            row->handle()->installEventFilter(this);
    }
    const QList<SelectedPhotoRow *> &rows() const { return m_rows; }
    // Rows added after the ones shown (the list pages on as it is scrolled).
    void appendRows(const QList<SelectedPhotoRow *> &rows)
    {
        // Only keeps track of the rows and watches their handles; the caller must already have put
        // them in the layout.
        for (SelectedPhotoRow *row : rows) {
            row->handle()->installEventFilter(this);
            m_rows.append(row);
        }
    }
    // Gives null for a photo whose row has not been built yet or is gone, which happens when its
    // thumbnail lands late.
    SelectedPhotoRow *rowOf(const QString &path) const
    {
        for (SelectedPhotoRow *row : m_rows)
            if (row->path() == path)
                return row;
        return nullptr;
    }

    // Where a drop at y (in this widget) lands, as a list reports it.
    int dropIndexAt(int y) const
    {
        // Counts the rows whose middle lies above y: with middles at 54, 168 and 282, a drop at
        // 200 gives 2. A drop above the first middle gives 0, and one below the last built row
        // gives the place after it.
        int index = 0;
        for (const SelectedPhotoRow *row : m_rows)
            if (y > row->geometry().center().y())
                index = std::max(index, row->index() + 1);
        return index;
    }

protected:
    // Starts a drag when a handle is pressed. The filter is installed on handles alone, and a
    // handle's parent is its row; both casts below depend on that.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *handle = static_cast<QWidget *>(watched);
            auto *row = static_cast<SelectedPhotoRow *>(handle->parentWidget());
            auto *drag = new QDrag(handle);
            auto *mime = new QMimeData;
            // The row's index travels as decimal text, and dropEvent reads it back; nothing else
            // about the photo is passed.
            mime->setData(QByteArray(kRowMime), QByteArray::number(row->index()));
            drag->setMimeData(mime);
            drag->setPixmap(row->grab().scaledToWidth(240, Qt::SmoothTransformation));
            // Does not return until the drag is over. The drop may have rebuilt the list by then,
            // so neither the row nor its handle is used after this line.
            drag->exec(Qt::MoveAction);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasFormat(QString::fromLatin1(kRowMime)))
            event->acceptProposedAction();
    }
    // Moves arrive only once dragEnterEvent has accepted the drag, so the format is not tested
    // again.
    void dragMoveEvent(QDragMoveEvent *event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent *event) override
    {
        bool ok = false;
        // Data that is missing or not a number leaves ok false, and the drop is ignored.
        const int from = event->mimeData()->data(QByteArray(kRowMime)).toInt(&ok);
        if (!ok)
            return;
        event->acceptProposedAction();
        const int to = dropIndexAt(event->position().toPoint().y());
        // Places from and from + 1 are the two sides of the dragged row itself, so dropping there
        // changes nothing. Row 0 dropped below row 2 is reported as 0 to 3, and ends at index 2
        // once it has been taken out of its old place.
        if (m_reorder && to != from && to != from + 1)
            m_reorder(from, to);
    }

private:
    std::function<void(int, int)> m_reorder;
    QList<SelectedPhotoRow *> m_rows;
};

} // namespace

// ---- the panel

BookGatherMaterialPanel::BookGatherMaterialPanel(BookMaterialActions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)),
      m_gridThumbnails(new PhotoThumbnailCache(kGridThumbnailBytes, this)),
      m_listThumbnails(new PhotoThumbnailCache(kListThumbnailBytes, this)), m_faces(new BookFaceFocus(this))
{
    setObjectName(QStringLiteral("bookGatherMaterialPanel"));
    // The rows show pictures of 100 by 96, so their own cache decodes to a small width, apart from
    // the grid's cache and its limit.
    m_listThumbnails->setDecodeWidth(220);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    outer->addWidget(m_stack);

    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    auto *progress = new QProgressBar;
    // An empty range turns the bar into a busy indicator, as the progress of a gather is not known
    // here.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(220, 4);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(progress, 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    // The loading page must be added first: redraw picks index 0 while loading and 1 for the
    // content.
    m_stack->addWidget(loading);

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_stack->addWidget(content);

    auto *headRow = new QHBoxLayout;
    auto *headTexts = new QVBoxLayout;
    headTexts->setSpacing(2);
    headTexts->addWidget(label(QStringLiteral("Gather Material"), 17, QFont::DemiBold, role(quenmoor::kTitleText)));
    m_head = label({}, 12, QFont::Normal, role(quenmoor::kSecondaryText));
    m_head->setObjectName(QStringLiteral("gatherHeadLine"));
    headTexts->addWidget(m_head);
    headRow->addLayout(headTexts, 1);
    m_save = page_kit::filledButton(pageIcon(PageIcon::Check, role(quenmoor::kOnGold)),
                                    QStringLiteral("Save Selected Material"));
    m_save->setObjectName(QStringLiteral("gatherSave"));
    connect(m_save, &QPushButton::clicked, this, [this] {
        // Each entry of m_actions may be empty, so it is tested before the call; a control without
        // a function then does nothing.
        if (m_actions.save)
            m_actions.save();
    });
    headRow->addWidget(m_save, 0, Qt::AlignTop);
    layout->addLayout(headRow);
    layout->addWidget(label(QStringLiteral("Connected items are suggestions. Select only what belongs in this book. "
                                           "A star marks an Veyra Favorite globally; the checkbox selects it only for "
                                           "this book."),
                            12, QFont::Normal, role(quenmoor::kSecondaryText)));

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const QString &filter : BookMaterialBrowser::kindFilters()) {
        auto *chip = new QPushButton(filter);
        chip->setObjectName(QStringLiteral("gatherChip"));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        if (filter == QLatin1String("Favorites"))
            chip->setIcon(pageIcon(PageIcon::Star, QColor(quenmoor::kGold)));
        chip->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                           "border-radius: 14px; padding: 4px 12px; }"
                                           "QPushButton:checked { background: %3; color: %4; }")
                                .arg(css(role(quenmoor::kBodyText)), css(gold(0.4)), css(QColor(quenmoor::kGold)),
                                     css(role(quenmoor::kOnGold))));
        // A click toggles the chip by itself and reports the filter. redraw then sets all chips
        // from the inputs, which leaves the one for the active filter checked.
        connect(chip, &QPushButton::clicked, this, [this, filter] {
            if (m_actions.kindFilterChanged)
                m_actions.kindFilterChanged(filter);
        });
        m_chips.append(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    layout->addLayout(chips);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(16);
    layout->addLayout(columns, 1);

    // Left: the available material.
    QFrame *left = card();
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(14, 14, 14, 14);
    leftLayout->setSpacing(8);
    leftLayout->addWidget(heading(QStringLiteral("Available Material")));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("gatherSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search filename or folder"));
    m_search->addAction(pageIcon(PageIcon::Search, role(quenmoor::kSecondaryText)), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(page_kit::inputSheet());
    // Runs at each change of the text. The browser's setter already returns to the first page; the
    // panel's resetBrowser also scrolls to the top and redraws. The sort and format boxes below
    // work the same way.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_browser.setQuery(text);
        resetBrowser();
    });
    leftLayout->addWidget(m_search);
    auto *choices = new QHBoxLayout;
    m_sort = new QComboBox;
    m_sort->setObjectName(QStringLiteral("gatherSort"));
    m_sort->addItems(BookMaterialBrowser::sortModes());
    connect(m_sort, &QComboBox::textActivated, this, [this](const QString &mode) {
        m_browser.setSortMode(mode);
        resetBrowser();
    });
    m_format = new QComboBox;
    m_format->setObjectName(QStringLiteral("gatherFormat"));
    m_format->addItems(BookMaterialBrowser::formatFilters());
    connect(m_format, &QComboBox::textActivated, this, [this](const QString &filter) {
        m_browser.setFormatFilter(filter);
        resetBrowser();
    });
    choices->addWidget(m_sort, 1);
    choices->addWidget(m_format, 1);
    leftLayout->addLayout(choices);
    m_showing = label({}, 12, QFont::Normal, role(quenmoor::kSecondaryText), false);
    m_showing->setObjectName(QStringLiteral("gatherShowing"));
    leftLayout->addWidget(m_showing);

    m_gridModel = new BookMaterialGridModel(this);
    m_grid = new QListView;
    m_grid->setObjectName(QStringLiteral("gatherGrid"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    // The delegate gives one size for all tiles, so the view may measure one and use it for the
    // rest.
    m_grid->setUniformItemSizes(true);
    // The view's own selection is off because the selected state comes from the inputs and is
    // drawn by the delegate.
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid stands on the card's flat inside: its viewport paints that colour (the card's
    // translucent fill over the dialog's canvas) itself, so a scroll repaints the tiles alone
    // and not the card and the dialog under them.
    const QColor ground = cardGround();
    m_grid->setStyleSheet(QStringLiteral("QListView { background: %1; }").arg(css(ground)));
    m_grid->viewport()->setAutoFillBackground(true);
    m_grid->setModel(m_gridModel);
    auto *tiles = new TileDelegate(m_gridModel, m_gridThumbnails, m_faces, m_grid);
    m_grid->setItemDelegate(tiles);
    // New face positions can change the crop of any tile, so the whole visible grid is painted
    // again.
    connect(m_faces, &BookFaceFocus::ready, m_grid->viewport(), qOverload<>(&QWidget::update));
    m_grid->setFixedHeight(kGridHeight);
    // The panel watches the viewport for two things: a resize, to fit three columns again, and a
    // mouse release, to find the part of the tile clicked.
    m_grid->viewport()->installEventFilter(this);
    connect(m_gridThumbnails, &PhotoThumbnailCache::thumbnailReady, this, [this](const QString &path) {
        // Only a tile in sight is drawn again when its thumbnail lands.
        for (const QModelIndex &index : visibleTiles())
            if (const BookGatherItem &item = m_gridModel->items().at(index.row());
                item.key == path || item.imagePath == path) {
                m_grid->viewport()->update(m_grid->visualRect(index));
                return;
            }
    });
    // Each scroll step first drops waiting decodes by the tiles now in view, and then may add a
    // page, which redraws the grid.
    connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        dropDecodesOutOfSight();
        loadMoreIfNearBottom();
    });
    m_empty = label({}, 14, QFont::Normal, role(quenmoor::kSecondaryText));
    m_empty->setObjectName(QStringLiteral("gatherEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFixedHeight(kGridHeight);
    // Index 0 is the grid and 1 the empty text; redraw picks between them by whether the view has
    // such a text.
    m_gridStack = new QStackedWidget;
    m_gridStack->addWidget(m_grid);
    m_gridStack->addWidget(m_empty);
    leftLayout->addWidget(m_gridStack, 1);
    columns->addWidget(left, 11);

    // Right: the photos selected for the book.
    QFrame *right = card();
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(14, 14, 14, 14);
    rightLayout->setSpacing(8);
    m_selectedHeading = heading({});
    m_selectedHeading->setObjectName(QStringLiteral("gatherSelectedHeading"));
    rightLayout->addWidget(m_selectedHeading);
    auto *groupRow = new QHBoxLayout;
    m_groupFilter = new QComboBox;
    m_groupFilter->setObjectName(QStringLiteral("gatherGroupFilter"));
    connect(m_groupFilter, &QComboBox::textActivated, this, [this](const QString &entry) {
        if (m_actions.groupFilterChanged)
            m_actions.groupFilterChanged(entry);
    });
    groupRow->addWidget(m_groupFilter, 1);
    QPushButton *newGroup = page_kit::outlinedButton(pageIcon(PageIcon::Add, role(quenmoor::kBodyText)),
                                                     QStringLiteral("New group"));
    newGroup->setObjectName(QStringLiteral("gatherNewGroup"));
    connect(newGroup, &QPushButton::clicked, this, [this] {
        if (m_actions.newGroup)
            m_actions.newGroup();
    });
    groupRow->addWidget(newGroup);
    rightLayout->addLayout(groupRow);
    rightLayout->addWidget(
        label(QStringLiteral("Assign photos to groups, then drag the handles to arrange photos within "
                             "the chosen group."),
              12, QFont::Normal, role(quenmoor::kSecondaryText)));
    m_selectedStack = new QStackedWidget;
    QLabel *none = label(QStringLiteral("No photos selected yet."), 13, QFont::Normal, role(quenmoor::kSecondaryText));
    none->setObjectName(QStringLiteral("gatherNoneSelected"));
    none->setAlignment(Qt::AlignCenter);
    m_selectedStack->addWidget(none);
    auto *list = new SelectedPhotoList(
        [this](int from, int to) {
            if (m_actions.reorder)
                m_actions.reorder(from, to);
        },
        nullptr);
    // Held as a plain widget pointer; the static_casts in the other methods depend on it being the
    // SelectedPhotoList made here.
    m_selectedList = list;
    m_selectedList->setObjectName(QStringLiteral("gatherSelectedList"));
    m_selectedLayout = new QVBoxLayout(m_selectedList);
    m_selectedLayout->setContentsMargins(0, 0, 0, 0);
    m_selectedLayout->setSpacing(6);
    // The stretch stays last, as rows are inserted before it. It takes up the spare height so that
    // a few rows stand at the top.
    m_selectedLayout->addStretch(1);
    QScrollArea *selectedScroll = scrollArea(m_selectedList);
    m_selectedStack->addWidget(selectedScroll);
    rightLayout->addWidget(m_selectedStack, 1);
    connect(selectedScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, selectedScroll] {
        QScrollBar *bar = selectedScroll->verticalScrollBar();
        // With a maximum of 3000 and a value of 2600, 400 pixels are left, which is under the
        // limit of 480, so the next rows are built before the end comes into view.
        if (bar->maximum() - bar->value() < BookMaterialBrowser::kLoadMoreDistance)
            addSelectedRows();
    });
    connect(m_listThumbnails, &PhotoThumbnailCache::thumbnailReady, this, [this](const QString &path) {
        // The row may be missing if the list was rebuilt while the decode ran; the thumbnail is
        // then simply not drawn.
        if (SelectedPhotoRow *row = static_cast<SelectedPhotoList *>(m_selectedList)->rowOf(path))
            row->refreshPicture();
    });
    connect(m_faces, &BookFaceFocus::ready, this, [this] {
        for (SelectedPhotoRow *row : static_cast<SelectedPhotoList *>(m_selectedList)->rows())
            row->refreshPicture();
    });
    columns->addWidget(right, 10);
}

BookGatherMaterialPanel::~BookGatherMaterialPanel() = default;

void BookGatherMaterialPanel::setInputs(const BookMaterialInputs &inputs)
{
    // Copied into the member and not replaced by a new object, because the grid's model holds a
    // pointer to m_inputs.
    m_inputs = inputs;
    if (!inputs.loading) {
        // The grid's photos and the selected ones (a book may keep photos no gather found);
        // a toggle of a gathered photo leaves the list as it was and reads nothing again.
        QStringList paths = inputs.connectedPhotoPaths;
        const QSet<QString> connected(paths.cbegin(), paths.cend());
        QStringList others;
        for (const QString &path : inputs.selectedPhotos)
            if (!connected.contains(path))
                others.append(path);
        // A set has no fixed order, so the sort makes equal selections give equal lists and lets
        // an unchanged request be recognised as such.
        others.sort();
        m_faces->read(paths + others);
    }
    redraw();
}

void BookGatherMaterialPanel::resetBrowser()
{
    m_browser.resetBrowser();
    // The scroll comes before redraw, which reads the scroll position and puts it back; the other
    // way round the old position would be kept.
    m_grid->scrollToTop();
    redraw();
}

void BookGatherMaterialPanel::redraw()
{
    // Built even while loading, so the browser notices a changed filter. The result is kept
    // because a later click is looked up in m_view.shown.
    m_view = m_browser.build(m_inputs);
    m_stack->setCurrentIndex(m_inputs.loading ? 0 : 1);
    if (m_inputs.loading)
        return;
    m_head->setText(m_view.headLine());
    m_save->setVisible(m_view.connectedCount > 0);
    for (QPushButton *chip : std::as_const(m_chips))
        chip->setChecked(chip->text() == m_inputs.materialFilter);
    m_showing->setText(m_view.showingLine());

    // Keep the scroll position while the grid pages on or the workspace changes a mark.
    const int scroll = m_grid->verticalScrollBar()->value();
    // The cell size is settled before the items go in, so new rows are laid out once and the saved
    // scroll position still fits.
    layoutGrid();
    m_gridModel->setItems(m_view.shown, &m_inputs);
    m_grid->verticalScrollBar()->setValue(scroll);
    m_empty->setText(m_view.emptyText);
    m_gridStack->setCurrentIndex(m_view.emptyText.isEmpty() ? 0 : 1);

    m_selectedHeading->setText(QStringLiteral("Selected for Book (%1)").arg(m_inputs.selectedPhotos.size()));
    QStringList entries = {BookPhotoGroups::kAllGroups, BookPhotoGroups::kUngrouped};
    entries += m_inputs.groupNames;
    // The box is filled again only if its entries differ. The count is compared first, so the loop
    // reads just the positions both lists have.
    if (m_groupFilter->count() != entries.size() || [&] {
            for (int i = 0; i < entries.size(); ++i)
                if (m_groupFilter->itemText(i) != entries.at(i))
                    return true;
            return false;
        }()) {
        m_groupFilter->clear();
        m_groupFilter->addItems(entries);
    }
    // Setting the text from code does not raise textActivated, so the active group is not reported
    // back to the workspace.
    m_groupFilter->setCurrentText(m_inputs.activeGroup);
    rebuildSelectedList();
}

void BookGatherMaterialPanel::rebuildSelectedList()
{
    // Looks at all selected photos and not just the shown ones, so a group without photos shows an
    // empty list and not the text that nothing is selected.
    m_selectedStack->setCurrentIndex(m_inputs.selectedPhotos.isEmpty() ? 0 : 1);
    // A change on the left (a star, a story ticked, a page of the grid) leaves the rows as
    // they are.
    if (m_shownSelectedPhotos == m_inputs.visibleSelectedPhotos && m_shownGroupNames == m_inputs.groupNames
        && m_shownAssignments == m_inputs.groupAssignments)
        return;
    auto *list = static_cast<SelectedPhotoList *>(m_selectedList);
    // Emptying the list first matters, as addSelectedRows continues from the number of rows it
    // finds and must start at 0 here.
    list->setRows({});
    m_shownSelectedPhotos = m_inputs.visibleSelectedPhotos;
    m_shownGroupNames = m_inputs.groupNames;
    m_shownAssignments = m_inputs.groupAssignments;
    // Decodes still waiting for the old rows are given up; the new rows ask for what they need as
    // they are built.
    m_listThumbnails->cancelPending();
    addSelectedRows();
}

void BookGatherMaterialPanel::addSelectedRows()
{
    auto *list = static_cast<SelectedPhotoList *>(m_selectedList);
    const int from = int(list->rows().size());
    // With 70 photos the calls build rows 0 to 29, 30 to 59 and 60 to 69. After that from equals
    // to and a further call adds nothing.
    const int to = std::min<int>(int(m_shownSelectedPhotos.size()), from + kSelectedRowsPage);
    QList<SelectedPhotoRow *> rows;
    for (int i = from; i < to; ++i) {
        // The index counts within the photos the active group shows, not within the whole book; it
        // is the number on the row and the one a drag reports.
        auto *row = new SelectedPhotoRow(i, m_shownSelectedPhotos.at(i), m_inputs, m_listThumbnails, m_faces, m_actions,
                                         m_selectedList);
        m_selectedLayout->insertWidget(i, row);
        rows.append(row);
    }
    list->appendRows(rows);
}

int BookGatherMaterialPanel::selectedRowCount() const
{
    // Counts the rows built so far, which may be fewer than the photos shown by the group.
    return int(static_cast<SelectedPhotoList *>(m_selectedList)->rows().size());
}

void BookGatherMaterialPanel::layoutGrid()
{
    // Three tiles a row in the width the grid has now; taken again whenever it changes.
    const int cell = std::max(60, (m_grid->viewport()->width() - 2) / kColumns);
    // A viewport 692 wide gives (692 - 2) / 3 = 230 for the width and about 250 for the height.
    // The 2 spare pixels help the third tile stay in its row, and the minimum of 60 covers a grid
    // that has no width yet.
    const QSize size(cell, int(cell / kTileAspect));
    // Setting the grid size lays out all tiles again, so it is skipped when nothing changed; this
    // method also runs on each resize of the viewport.
    if (m_grid->gridSize() != size)
        m_grid->setGridSize(size);
}

QModelIndexList BookGatherMaterialPanel::visibleTiles() const
{
    QModelIndexList out;
    const QRect area = m_grid->viewport()->rect();
    // Probes a point just inside the top left corner to find the first tile in view. An empty grid
    // has none there, and the result is empty.
    const QModelIndex first = m_grid->indexAt(QPoint(area.left() + 8, area.top() + 8));
    if (!first.isValid())
        return out;
    const int rows = m_gridModel->rowCount();
    for (int row = first.row(); row < rows; ++row) {
        const QModelIndex index = m_gridModel->index(row);
        const QRect rect = m_grid->visualRect(index);
        // Tiles are laid out downwards in row order, so the first one below the viewport ends the
        // search and a long list is not walked to its end.
        if (rect.top() > area.bottom())
            break;
        if (rect.intersects(area))
            out.append(index);
    }
    return out;
}

void BookGatherMaterialPanel::dropDecodesOutOfSight()
{
    // This runs on each scroll step, so it leaves early when no decode is waiting.
    if (m_gridThumbnails->pendingCount() == 0)
        return;
    // Decodes queued for tiles the grid has scrolled past are dropped; a tile that comes
    // back asks again.
    const QModelIndexList visible = visibleTiles();
    if (visible.isEmpty())
        return;
    // Keeps two lines of tiles above and below the view: with rows 30 to 38 visible, 24 to 44 keep
    // their place in the queue, so a small scroll back does not lose them.
    const int keepFrom = visible.first().row() - kColumns * 2;
    const int keepTo = visible.last().row() + kColumns * 2;
    const QList<BookGatherItem> &items = m_gridModel->items();
    for (int row = 0; row < items.size(); ++row) {
        if (row >= keepFrom && row <= keepTo)
            continue;
        const BookGatherItem &item = items.at(row);
        // Must name the same path that the delegate asked for: the key of a photo, the image path
        // of another kind.
        m_gridThumbnails->cancelQueued(item.kind == QLatin1String("photo") ? item.key : item.imagePath);
    }
}

void BookGatherMaterialPanel::loadMoreIfNearBottom()
{
    QScrollBar *bar = m_grid->verticalScrollBar();
    // What is left below is the bar's maximum less its value. The browser only raises its count,
    // so the redraw is what puts the added page into the model.
    if (m_browser.loadMoreWhenNearBottom(bar->maximum() - bar->value()))
        redraw();
}

BookGatherMaterialPanel::TilePart BookGatherMaterialPanel::tilePartAt(const QPoint &point, int *row) const
{
    const QModelIndex index = m_grid->indexAt(point);
    if (!index.isValid())
        return TilePart::None;
    // Written only when a tile was hit; on a miss the caller's value stays, so callers set it
    // beforehand.
    if (row)
        *row = index.row();
    // The same inset as in the delegate's paint. A point in the margin around the tile belongs to
    // its cell all the same and counts as the body.
    const QRect tile = m_grid->visualRect(index).adjusted(6, 6, -6, -6);
    if (starRect(tile).contains(point))
        return TilePart::Star;
    if (checkRect(tile).contains(point))
        return TilePart::Check;
    return TilePart::Body;
}

bool BookGatherMaterialPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Only fits the cells to the new width; the event then goes on to the grid, which must handle
    // the resize itself.
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize)
        layoutGrid();
    if (watched == m_grid->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        int row = -1;
        const TilePart part = tilePartAt(mouse->position().toPoint(), &row);
        // A release between or below the tiles is left to the view. The check against the shown
        // items keeps an index from the view from reading past the end of m_view.
        if (part == TilePart::None || row < 0 || row >= m_view.shown.size())
            return false;
        // Copied, because the action may send new inputs before it returns; that replaces m_view,
        // and a reference into it would no longer hold.
        const BookGatherItem item = m_view.shown.at(row);
        if (part == TilePart::Star) {
            if (m_actions.favoriteChanged)
                m_actions.favoriteChanged(item.kind, item.key, !m_inputs.isFavorite(item));
        } else if (m_actions.selectionChanged) {
            // The check box and the rest of the tile act alike. The value passed is the wanted
            // state, the opposite of the present one, and the mark changes when new inputs arrive.
            m_actions.selectionChanged(item.kind, item.key, !m_inputs.isSelected(item));
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the dialog

BookMaterialChooserDialog::BookMaterialChooserDialog(BookMaterialActions actions, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("bookMaterialChooser"));
    setWindowTitle(QStringLiteral("Gather Book Materials"));
    setModal(true);
    resize(1100, 760);
    setStyleSheet(QStringLiteral("QDialog#bookMaterialChooser { background: %1; }").arg(css(role(quenmoor::kCanvas))));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->addWidget(label(windowTitle(), 20, QFont::Bold, role(quenmoor::kTitleText)), 1);
    QToolButton *close = page_kit::iconButton(pageIcon(PageIcon::Clear, role(quenmoor::kBodyText)),
                                              QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("chooserClose"));
    // Closing only ends the dialog. Ticks, stars and moves were reported one by one as they were
    // made, so there is nothing to hand back here.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    head->addWidget(close);
    layout->addLayout(head);
    // The panel does all the work; the dialog gives it a frame, a title and a scroll area for
    // windows smaller than its content.
    m_panel = new BookGatherMaterialPanel(std::move(actions));
    layout->addWidget(scrollArea(m_panel), 1);
}
