/*
 * Builds the modal dialogs that set up a book's cover, person profile, family group sheet and
 * ancestry fan chart pages. Each one pairs its inputs with a live BookPagePreview whose paint
 * callback reads the current values, so a change only has to be stored and followed by a repaint.
 * The cover and profile dialogs hold their choices themselves, while the other two leave them to a
 * state object and redraw from its changed signal. Where photos are shown, they come from the
 * dialog's own thumbnail cache, which asks for another repaint when one lands. Saving fills
 * m_result before accept(), and cancelling goes straight to reject().
 */
#include "screens/books/book_person_page_dialogs.h"

#include "screens/common/page_icons.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_style.h"
#include "screens/common/photo_thumbnail_cache.h"
#include "theme/quenmoor_widgets.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace page_style;

namespace books {

namespace {

// A square or upright photo tile: the photo cropped to fill it (a broken-image icon when it
// does not decode), a gold frame 3 wide with a check mark when selected, else a light grey
// frame 1 wide.
class PhotoTile : public QWidget {
public:
    // The tile keeps plain pointers to the cache and the face source and owns neither, so both
    // must outlive it. faces may be null, but tapped must be callable because a click runs it
    // unchecked.
    PhotoTile(const QString &path, PhotoThumbnailCache *thumbnails, bool checkMark, std::function<void()> tapped,
              const BookFaceFocus *faces = nullptr, QWidget *parent = nullptr)
        : QWidget(parent), m_path(path), m_thumbnails(thumbnails), m_checkMark(checkMark), m_tapped(std::move(tapped)),
          m_faces(faces)
    {
        setObjectName(QStringLiteral("bookPhotoTile"));
        // A face result can move the crop, so the tile repaints when the faces have been read.
        if (faces)
            connect(faces, &BookFaceFocus::ready, this, qOverload<>(&QWidget::update));
        setToolTip(plainToolTip(QFileInfo(path).fileName()));
        setCursor(Qt::PointingHandCursor);
        // The cache is shared by all tiles of a dialog and its signal names the photo that landed,
        // so only tiles showing that path repaint.
        connect(thumbnails, &PhotoThumbnailCache::thumbnailReady, this, [this](const QString &ready) {
            if (ready == m_path)
                update();
        });
    }
    // Changes only the look. The dialog holds the real selection and passes it on to every tile
    // after a tap.
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    const QString &path() const { return m_path; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The tap counts on release and only inside the tile, so a user can still back out by
        // dragging away before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_tapped();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset is half of the thickest pen (3 / 2 = 1.5), which keeps the gold frame inside
        // the widget. The thin frame uses the same box, so the photo does not shift when the
        // selection changes.
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        QPainterPath rounded;
        rounded.addRoundedRect(box, 8, 8);
        painter.fillPath(rounded, QColor(255, 255, 255, 16));
        // The file is checked at each paint, so a photo that has since disappeared turns into the
        // broken icon even if the cache still holds its image.
        const QImage image = book_painting::photoFileExists(m_path) ? m_thumbnails->thumbnail(m_path) : QImage();
        // There are three outcomes: an image, the broken icon, or neither. The last is a photo
        // still being decoded, which shows only the pale fill until thumbnailReady brings a
        // repaint.
        const bool broken = !book_painting::photoFileExists(m_path)
                            || m_thumbnails->state(m_path) == PhotoThumbnailCache::State::Broken;
        painter.save();
        // The clip cuts the photo to the rounded corners. It is lifted again before the frame is
        // drawn, because it would otherwise cut off the outer half of the pen.
        painter.setClipPath(rounded);
        if (!image.isNull())
            book_painting::drawImageCovering(painter, box, image, m_faces ? m_faces->focus(m_path) : std::nullopt);
        else if (broken)
            book_painting::drawBrokenImageIcon(painter, box.center(), 32, role(kGreyBlue));
        painter.restore();
        painter.setBrush(Qt::NoBrush);
        if (m_selected) {
            painter.setPen(QPen(role(kGold), 3));
            painter.drawRoundedRect(box, 8, 8);
            if (m_checkMark) {
                // The badge is 20 wide and starts 26 left of the right edge, so it keeps 6 pixels
                // free on the right as it does at the top.
                const QRectF badge(box.right() - 26, box.top() + 6, 20, 20);
                painter.setPen(Qt::NoPen);
                painter.setBrush(role(kGold));
                painter.drawEllipse(badge);
                painter.setPen(QPen(QColor(20, 16, 8), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                // The three points are offsets from the badge's corner, so the check mark moves
                // with the badge.
                painter.drawPolyline(QPolygonF{badge.topLeft() + QPointF(5, 10.5), badge.topLeft() + QPointF(8.5, 14),
                                               badge.topLeft() + QPointF(15, 7)});
            }
        } else {
            painter.setPen(QPen(QColor(200, 200, 200, 150), 1));
            painter.drawRoundedRect(box, 8, 8);
        }
    }

private:
    QString m_path;
    PhotoThumbnailCache *m_thumbnails;
    bool m_checkMark;
    bool m_selected = false;
    std::function<void()> m_tapped;
    const BookFaceFocus *m_faces;
};

// The renderers' photos come from the thumbnail cache: decoded off the UI thread; a page
// asked for a photo not decoded yet draws without it and repaints when it lands.
book_painting::PhotoLoader cachedPhotos(PhotoThumbnailCache *thumbnails)
{
    // The requested size is ignored, because the cache decodes at the one width it was given. The
    // loader captures a plain pointer and must not be used after the cache is gone.
    return [thumbnails](const QString &path, const QSize &) { return thumbnails->thumbnail(path); };
}

// Each dialog makes its own cache and passes itself as the owner. The decode width fits the
// largest use of the photos there: 600 for the cover and profile dialogs, 240 for the group sheet.
PhotoThumbnailCache *previewThumbnails(QWidget *owner, int decodeWidth)
{
    auto *thumbnails = new PhotoThumbnailCache(96ll * 1024 * 1024, owner);
    thumbnails->setDecodeWidth(decodeWidth);
    return thumbnails;
}

QDialog *styled(QDialog *dialog, const QString &objectName, const QString &title)
{
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    // The object name doubles as the style selector, so the background applies to this dialog and
    // not to other dialogs opened from it.
    dialog->setStyleSheet(
        QStringLiteral("QDialog#%1 { background: %2; }").arg(objectName, css(role(quenmoor::kCanvas))));
    return dialog;
}

QLabel *strongLabel(const QString &text)
{
    return label(text, 14, 800, role(kCream));
}

QComboBox *outlinedBox(const QString &objectName)
{
    auto *box = new QComboBox;
    box->setObjectName(objectName);
    box->setStyleSheet(page_kit::inputSheet());
    // The box asks for room for 12 characters instead of its longest entry, so one long name
    // cannot push the fixed-width column apart.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
    return box;
}

// Persons without an id are skipped, since the id is the item's data and the only way back to the
// person. Clearing and adding items emits currentIndexChanged, so a caller must fill the box
// before connecting to it or ignore the signal meanwhile.
void fillPeople(QComboBox *box, const QList<FamilyPerson> &people, const std::optional<qint64> &shown)
{
    box->clear();
    for (const FamilyPerson &person : people)
        if (person.id)
            box->addItem(person.displayName(), QVariant::fromValue(*person.id));
    // A missing id, or one that is not in the list, gives -1, which leaves the box with nothing
    // chosen instead of its first person.
    const int index = shown ? box->findData(QVariant::fromValue(*shown)) : -1;
    box->setCurrentIndex(index);
}

QFrame *verticalDivider()
{
    auto *line = new QFrame;
    line->setFixedWidth(32);
    line->setFrameShape(QFrame::NoFrame);
    auto *layout = new QHBoxLayout(line);
    // The two margins take 30 of the 32 pixels, which centres the 1 pixel rule with space on both
    // sides.
    layout->setContentsMargins(15, 0, 15, 0);
    auto *rule = new QFrame;
    rule->setFixedWidth(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(css(gold(0.2))));
    layout->addWidget(rule);
    return line;
}

// The stretches above and below keep the spinner in the middle. The pane goes into the preview
// stacks as page 0, ahead of the preview itself.
QWidget *progressPane()
{
    auto *pane = new QWidget;
    auto *layout = new QVBoxLayout(pane);
    layout->addStretch();
    layout->addWidget(new CircularProgressIndicator, 0, Qt::AlignCenter);
    layout->addStretch();
    return pane;
}

} // namespace

// ---------------------------------------------------------------- BookPagePreview

BookPagePreview::BookPagePreview(Paint paint, QWidget *parent) : QWidget(parent), m_paint(std::move(paint))
{
    setObjectName(QStringLiteral("bookPagePreview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void BookPagePreview::paintEvent(QPaintEvent *)
{
    // The callback runs at every repaint and reads its dialog's current state, so it should only
    // draw and never change that state.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Room for the page's shadow below it.
    m_paint(painter, QRectF(rect()).adjusted(4, 2, -4, -14));
}

// ---------------------------------------------------------------- CoverPageDialog

CoverPageDialog::CoverPageDialog(const QString &initialTitle, const QString &initialSubtitle,
                                 const QString &initialPhotoPath, const QStringList &bookPhotoPaths, QWidget *parent,
                                 BookFaceFocus::Reader faceReader)
    : QDialog(parent)
{
    // This sets the window title that the heading label reads back through windowTitle(), so it
    // has to come before the layout is built.
    styled(this, QStringLiteral("coverPageDialog"), QStringLiteral("Cover / Title Page"));
    // An empty path means no photo, so the optional stays unset and does not hold an empty string.
    if (!initialPhotoPath.isEmpty())
        m_selectedPhotoPath = initialPhotoPath;
    m_thumbnails = previewThumbnails(this, 600);
    // The strip's square crops keep the photos' confirmed faces once they are read.
    m_faces = new BookFaceFocus(this, std::move(faceReader));
    m_faces->read(bookPhotoPaths);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 20);
    outer->addWidget(label(windowTitle(), 20, QFont::DemiBold, role(quenmoor::kTitleText)));
    auto *content = new QWidget;
    content->setFixedWidth(840);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_title = new QLineEdit(initialTitle);
    m_title->setObjectName(QStringLiteral("coverTitle"));
    m_title->setPlaceholderText(QStringLiteral("Book title"));
    m_title->setStyleSheet(page_kit::inputSheet());
    m_subtitle = new QLineEdit(initialSubtitle);
    m_subtitle->setObjectName(QStringLiteral("coverSubtitle"));
    m_subtitle->setPlaceholderText(QStringLiteral("Subtitle (optional)"));
    m_subtitle->setStyleSheet(page_kit::inputSheet());
    column->addWidget(label(QStringLiteral("Book title"), 12, 600, role(kGreyBlue)));
    column->addWidget(m_title);
    column->addWidget(label(QStringLiteral("Subtitle (optional)"), 12, 600, role(kGreyBlue)));
    column->addWidget(m_subtitle);

    QList<PhotoTile *> tiles;
    // Without book photos the strip is left out, but an initial photo path stays selected, appears
    // in the preview and is saved again.
    if (!bookPhotoPaths.isEmpty()) {
        column->addWidget(strongLabel(QStringLiteral("Cover photo (optional)")));
        auto *strip = new QWidget;
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        for (const QString &path : bookPhotoPaths) {
            // The path is captured by value because the tap comes long after this loop has ended.
            auto *tile = new PhotoTile(
                path, m_thumbnails, false, [this, path] { tapPhoto(path); }, m_faces);
            tile->setFixedSize(110, 110);
            tile->setSelected(m_selectedPhotoPath == path);
            row->addWidget(tile);
            tiles.append(tile);
        }
        row->addStretch();
        auto *scroll = new QScrollArea;
        scroll->setWidget(strip);
        scroll->setWidgetResizable(true);
        // The tiles are 110 high, which leaves 18 pixels for the horizontal scroll bar.
        scroll->setFixedHeight(128);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The second selector reaches the strip inside the viewport, so the dialog's background
        // shows between the tiles.
        scroll->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        column->addWidget(scroll);
    }
    column->addWidget(strongLabel(QStringLiteral("Live cover preview")));
    // Title, subtitle and photo are read at paint time, so the connections below need only call
    // update().
    m_preview = new BookPagePreview([this](QPainter &painter, const QRectF &rect) {
        book_cover_page::paintDialogPreview(painter, rect, m_title->text(), m_subtitle->text(), m_selectedPhotoPath,
                                            cachedPhotos(m_thumbnails));
    });
    // The extra 16 make up for the margins BookPagePreview takes off (2 above and 14 below), so
    // the painter receives the full preview height.
    m_preview->setFixedHeight(int(book_cover_page::kDialogPreviewHeight) + 16);
    column->addWidget(m_preview);
    outer->addWidget(scrollArea(content));

    auto *cancel = page_kit::outlinedButton({}, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("coverCancel"));
    m_save = page_kit::filledButton({}, QStringLiteral("Save Changes"));
    m_save->setObjectName(QStringLiteral("coverSave"));
    outer->addLayout(dialogButtons(cancel, m_save));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &CoverPageDialog::save);
    connect(m_title, &QLineEdit::textChanged, m_preview, qOverload<>(&QWidget::update));
    connect(m_subtitle, &QLineEdit::textChanged, m_preview, qOverload<>(&QWidget::update));
    connect(m_thumbnails, &PhotoThumbnailCache::thumbnailReady, m_preview, qOverload<>(&QWidget::update));
    // The member list holds plain QWidget pointers, because PhotoTile is known only inside this
    // source file. tapPhoto casts them back without a check, so nothing but a PhotoTile may be
    // added.
    for (PhotoTile *tile : tiles)
        m_tiles.append(tile);
    resize(900, 860);
}

void CoverPageDialog::tapPhoto(const QString &path)
{
    // The cover photo is optional, so a second tap on the chosen one clears it. With A chosen,
    // tapping A leaves none and tapping B switches to B.
    if (m_selectedPhotoPath == path)
        m_selectedPhotoPath.reset();
    else
        m_selectedPhotoPath = path;
    // An unset selection equals no path, so after clearing, this same comparison takes the frame
    // off every tile.
    for (QWidget *tile : m_tiles)
        static_cast<PhotoTile *>(tile)->setSelected(m_selectedPhotoPath == static_cast<PhotoTile *>(tile)->path());
    m_preview->update();
}

void CoverPageDialog::save()
{
    // When resultFor gives no result, the dialog stays open with the entries as they are.
    m_result = book_cover_page::resultFor(m_title->text(), m_subtitle->text(), m_selectedPhotoPath);
    if (m_result)
        accept();
}

// ---------------------------------------------------------------- PersonProfilePageDialog

PersonProfilePageDialog::PersonProfilePageDialog(const QList<FamilyPerson> &people, const QStringList &bookPhotoPaths,
                                                 std::optional<qint64> initialPersonId,
                                                 std::optional<QString> initialPhotoPath, bool isEditing,
                                                 QWidget *parent, BookFaceFocus::Reader faceReader)
    : QDialog(parent), m_people(people)
{
    styled(this, QStringLiteral("personProfilePageDialog"),
           isEditing ? QStringLiteral("Edit Person Profile Page") : QStringLiteral("Add Person Profile Page"));
    // m_person is a full copy of the person, not just an id. It is settled first because the box,
    // the save button and the preview all start from it.
    m_person = book_profile_page::initialPerson(m_people, initialPersonId);
    m_selectedPhotoPath = book_profile_page::initialPhoto(initialPhotoPath, bookPhotoPaths);
    m_thumbnails = previewThumbnails(this, 600);
    m_faces = new BookFaceFocus(this, std::move(faceReader));
    {
        // The profile photos are read along with the book's photos, because the preview can fall
        // back to the shown person's own photo. Asking for all of them up front means that
        // switching to another person needs no new read.
        QStringList photos = bookPhotoPaths;
        for (const FamilyPerson &person : m_people)
            photos.append(person.profilePhotoPath);
        // Persons without a photo add empty paths, and one photo may belong to both lists, so each
        // real path is left in once.
        photos.removeAll(QString());
        photos.removeDuplicates();
        m_faces->read(photos, m_people);
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 20);
    outer->addWidget(label(windowTitle(), 20, QFont::DemiBold, role(quenmoor::kTitleText)));
    auto *content = new QWidget;
    // Of the 850 pixels the left column takes 280 and the divider 32, which leaves 538 for the
    // preview.
    content->setFixedSize(850, 650);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *left = new QWidget;
    left->setFixedWidth(280);
    auto *column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(strongLabel(QStringLiteral("Person")));
    m_personBox = outlinedBox(QStringLiteral("profilePerson"));
    // The box is filled before its signal is connected below, so preselecting the person does not
    // run the change handler.
    fillPeople(m_personBox, m_people, m_person.id);
    column->addWidget(m_personBox);
    column->addWidget(strongLabel(QStringLiteral("Featured photo")));
    if (bookPhotoPaths.isEmpty()) {
        column->addWidget(label(QStringLiteral("No saved book photos yet. The Family Tree profile photo will be used "
                                               "when available."),
                                13, 400, role(kGreyBlue)));
        column->addStretch();
    } else {
        auto *grid = new QWidget;
        auto *gridLayout = new QGridLayout(grid);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        gridLayout->setSpacing(8);
        // From the column's 280 pixels go the 8 pixel gap between the tiles and another 14 kept
        // free, so each tile is 258 / 2 = 129 wide.
        const int tileWidth = (280 - 8 - 14) / 2;
        for (int i = 0; i < bookPhotoPaths.size(); ++i) {
            const QString path = bookPhotoPaths.at(i);
            auto *tile = new PhotoTile(
                path, m_thumbnails, true, [this, path] { tapPhoto(path); }, m_faces);
            // Dividing by 0.9 makes the tiles upright: 129 wide gives a height of 143.
            tile->setFixedSize(tileWidth, int(tileWidth / 0.9));
            tile->setSelected(m_selectedPhotoPath == path);
            // Tiles fill two columns row by row: index 3 lands in row 3 / 2 = 1, column 3 % 2 = 1.
            gridLayout->addWidget(tile, i / 2, i % 2);
            m_tiles.append(tile);
        }
        // The row after the last tiles takes the spare height, which keeps them at the top. Five
        // photos fill rows 0 to 2, and (5 + 1) / 2 = 3 is the row that stretches.
        gridLayout->setRowStretch(int(bookPhotoPaths.size() + 1) / 2, 1);
        auto *scroll = new QScrollArea;
        scroll->setWidget(grid);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        column->addWidget(scroll, 1);
    }
    row->addWidget(left);
    row->addWidget(verticalDivider());
    m_preview = new BookPagePreview([this](QPainter &painter, const QRectF &rect) {
        // The photo is worked out at each paint, because it depends on both the tapped photo and
        // the person. The face focus is asked for with the person's id, so it has to follow both
        // as well.
        const QString photo = book_profile_page::shownPhoto(m_selectedPhotoPath, m_person);
        book_profile_page::paint(painter, rect, m_person, photo, cachedPhotos(m_thumbnails),
                                 m_faces->focus(photo, m_person.id));
    });
    connect(m_faces, &BookFaceFocus::ready, m_preview, qOverload<>(&QWidget::update));
    row->addWidget(m_preview, 1);
    outer->addWidget(content);

    auto *cancel = page_kit::outlinedButton({}, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("profileCancel"));
    m_save = isEditing ? page_kit::filledButton({}, QStringLiteral("Save Changes"))
                       : page_kit::filledButton(pageIcon(PageIcon::Add, role(quenmoor::kCanvas)),
                                                QStringLiteral("Add Person Profile"));
    m_save->setObjectName(QStringLiteral("profileSave"));
    // The result stores the person by id, so saving is possible only for a person who has one.
    m_save->setEnabled(m_person.id.has_value());
    outer->addLayout(dialogButtons(cancel, m_save));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // This guards the dereference below, whatever the state of the button.
        if (!m_person.id)
            return;
        // Only a photo selected in the dialog is stored. A fallback to the person's own photo
        // shown in the preview is not written into the result.
        m_result = PersonProfilePageResult{*m_person.id, m_selectedPhotoPath};
        accept();
    });
    connect(m_personBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 means the box has no choice, and the person shown so far is kept.
        if (index < 0)
            return;
        const qint64 id = m_personBox->itemData(index).toLongLong();
        // The box carries ids only, so the full record is looked up again. A person without an id
        // never equals the searched one.
        for (const FamilyPerson &person : m_people)
            if (person.id == id)
                m_person = person;
        m_save->setEnabled(m_person.id.has_value());
        m_preview->update();
    });
    connect(m_thumbnails, &PhotoThumbnailCache::thumbnailReady, m_preview, qOverload<>(&QWidget::update));
}

// Unlike on the cover, tapping the chosen photo again keeps it, so a selection can be replaced
// here but not cleared.
void PersonProfilePageDialog::tapPhoto(const QString &path)
{
    m_selectedPhotoPath = path;
    for (QWidget *tile : m_tiles)
        static_cast<PhotoTile *>(tile)->setSelected(static_cast<PhotoTile *>(tile)->path() == path);
    m_preview->update();
}

// ---------------------------------------------------------------- FamilyGroupSheetSetupDialog

FamilyGroupSheetSetupDialog::FamilyGroupSheetSetupDialog(const QList<FamilyPerson> &people,
                                                         std::optional<qint64> initialPersonId,
                                                         std::optional<qint64> initialSpousePersonId, bool isEditing,
                                                         FamilyGroupSheetSetupState::Reader reader, QWidget *parent)
    : QDialog(parent)
{
    styled(this, QStringLiteral("familyGroupSheetDialog"),
           isEditing ? QStringLiteral("Edit Family Group Sheet") : QStringLiteral("Add Family Group Sheet"));
    // The state object holds the couple, the spouse choices and the loaded data. It must exist
    // before the widgets, as the handlers and the preview callback below all use it.
    m_state = new FamilyGroupSheetSetupState(people, initialPersonId, initialSpousePersonId, std::move(reader), this);
    m_thumbnails = previewThumbnails(this, 240);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 20);
    outer->addWidget(label(windowTitle(), 20, QFont::DemiBold, role(quenmoor::kTitleText)));
    auto *content = new QWidget;
    content->setFixedSize(1040, 720);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *left = new QWidget;
    left->setFixedWidth(285);
    auto *column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(strongLabel(QStringLiteral("Primary person")));
    m_primaryBox = outlinedBox(QStringLiteral("sheetPrimary"));
    column->addWidget(m_primaryBox);
    column->addWidget(strongLabel(QStringLiteral("Spouse")));
    m_spouseBox = outlinedBox(QStringLiteral("sheetSpouse"));
    column->addWidget(m_spouseBox);
    column->addWidget(label(QStringLiteral("This page pulls the couple, their parents, and shared children directly "
                                           "from your Family Tree."),
                            13, 400, role(kGreyBlue)));
    m_count = label(QString(), 13, 700, role(kCream));
    m_count->setObjectName(QStringLiteral("sheetChildCount"));
    column->addWidget(m_count);
    column->addStretch();
    row->addWidget(left);
    row->addWidget(verticalDivider());
    m_previewStack = new QStackedWidget;
    // The order matters: showState switches by index, with the spinner as page 0 and the preview
    // as page 1.
    m_previewStack->addWidget(progressPane());
    m_preview = new BookPagePreview([this](QPainter &painter, const QRectF &rect) {
        // There may be no data yet, in which case nothing is drawn and the optional is not
        // dereferenced.
        if (m_state->data())
            family_group_sheet::paint(painter, rect, *m_state->data(), cachedPhotos(m_thumbnails));
    });
    m_previewStack->addWidget(m_preview);
    row->addWidget(m_previewStack, 1);
    outer->addWidget(content);

    auto *cancel = page_kit::outlinedButton({}, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("sheetCancel"));
    m_save = page_kit::filledButton(pageIcon(PageIcon::Add, role(quenmoor::kCanvas)),
                                    isEditing ? QStringLiteral("Save Changes")
                                              : QStringLiteral("Add Family Group Sheet"));
    m_save->setObjectName(QStringLiteral("sheetSave"));
    outer->addLayout(dialogButtons(cancel, m_save));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // The state is asked again at the click, so a result is taken only while it allows saving.
        if (!m_state->canSave())
            return;
        m_result = m_state->result();
        accept();
    });
    connect(m_primaryBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // showState refills this box and sets m_filling while doing so. Without the check,
        // clearing and adding items would reach the state as choices made by the user and could
        // start another round of changes.
        if (m_filling || index < 0)
            return;
        m_state->choosePrimary(m_primaryBox->itemData(index).toLongLong());
    });
    connect(m_spouseBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling || index < 0)
            return;
        const QVariant id = m_spouseBox->itemData(index);
        // The "No spouse" row carries no data. Its invalid QVariant has to become an empty
        // optional, because toLongLong() would turn it into 0 and pass that on as a person's id.
        m_state->chooseSpouse(id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt);
    });
    // The connection is made before start(), so no change reported by the first load is missed.
    // The showState() call just below gives the widgets their contents until then.
    connect(m_state, &FamilyGroupSheetSetupState::changed, this, &FamilyGroupSheetSetupDialog::showState);
    connect(m_thumbnails, &PhotoThumbnailCache::thumbnailReady, m_preview, qOverload<>(&QWidget::update));
    showState();
    m_state->start();
}

// Rebuilds everything that depends on the state: both boxes, the count line, the save button and
// the visible preview page. It runs once during construction and again at each changed signal,
// because a new primary person can bring other spouses.
void FamilyGroupSheetSetupDialog::showState()
{
    m_filling = true;
    fillPeople(m_primaryBox, m_state->people(), m_state->primary().id);
    m_spouseBox->clear();
    // This row is added first and without data, so index 0 stands for having no spouse.
    m_spouseBox->addItem(QStringLiteral("No spouse"));
    for (const FamilyPerson &spouse : m_state->spouses())
        if (spouse.id)
            m_spouseBox->addItem(spouse.displayName(), QVariant::fromValue(*spouse.id));
    const std::optional<FamilyPerson> &spouse = m_state->spouse();
    // A spouse who is set but missing from the list gives -1 from findData, and the next line
    // turns that into 0, the "No spouse" row.
    const int index = spouse && spouse->id ? m_spouseBox->findData(QVariant::fromValue(*spouse->id)) : 0;
    m_spouseBox->setCurrentIndex(std::max(0, index));
    // Lowered only after the last index change, since setCurrentIndex emits the signal too.
    m_filling = false;
    m_count->setText(m_state->countLine());
    m_save->setEnabled(m_state->canSave());
    // The preview needs both a finished load and data. During a reload the spinner therefore
    // covers the sheet of the earlier choice.
    const bool ready = !m_state->loading() && m_state->data();
    m_previewStack->setCurrentIndex(ready ? 1 : 0);
    m_preview->update();
}

// ---------------------------------------------------------------- FanChartSetupDialog

FanChartSetupDialog::FanChartSetupDialog(const QList<FamilyPerson> &people, std::optional<qint64> initialPersonId,
                                         std::optional<int> initialGenerations, bool isEditing,
                                         FanChartSetupState::Reader reader, QWidget *parent)
    : QDialog(parent)
{
    styled(this, QStringLiteral("fanChartSetupDialog"),
           isEditing ? QStringLiteral("Edit Ancestry Fan Chart") : QStringLiteral("Add Ancestry Fan Chart"));
    // The state holds the starting person, the generation count and the ancestors found. The boxes
    // below take their first values from it, so it is made before them.
    m_state = new FanChartSetupState(people, initialPersonId, initialGenerations, std::move(reader), this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 20);
    outer->addWidget(label(windowTitle(), 20, QFont::DemiBold, role(quenmoor::kTitleText)));
    auto *content = new QWidget;
    content->setFixedSize(980, 720);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *left = new QWidget;
    left->setFixedWidth(270);
    auto *column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(strongLabel(QStringLiteral("Starting person")));
    m_personBox = outlinedBox(QStringLiteral("fanPerson"));
    // This box is filled once, before its signal is connected, and showState leaves it alone. That
    // is why this dialog needs no flag like m_filling.
    fillPeople(m_personBox, m_state->people(), m_state->root().id);
    column->addWidget(m_personBox);
    column->addWidget(strongLabel(QStringLiteral("Generations")));
    m_generationsBox = outlinedBox(QStringLiteral("fanGenerations"));
    // Each entry carries its count as data, so the handler reads the number from there and not
    // from the displayed text.
    for (int count : ancestry_fan::kGenerationChoices)
        m_generationsBox->addItem(ancestry_fan::generationsLine(count), count);
    // A count that is not among the choices gives -1 and leaves the box without a selection, while
    // the state keeps its own value.
    m_generationsBox->setCurrentIndex(m_generationsBox->findData(m_state->generations()));
    column->addWidget(m_generationsBox);
    m_known = label(QString(), 13, 700, role(kCream));
    m_known->setObjectName(QStringLiteral("fanKnownPeople"));
    column->addWidget(m_known);
    column->addWidget(
        label(QStringLiteral("Blank branches remain open when an ancestor is not yet in your Family Tree."), 13, 400,
              role(kGreyBlue)));
    column->addStretch();
    row->addWidget(left);
    row->addWidget(verticalDivider());
    m_previewStack = new QStackedWidget;
    m_previewStack->addWidget(progressPane());
    m_preview = new BookPagePreview([this](QPainter &painter, const QRectF &rect) {
        // The generation count is passed beside the ancestors, so the chart can keep room for
        // branches where nobody is known.
        ancestry_fan::paint(painter, rect, m_state->ancestors(), m_state->generations());
    });
    m_previewStack->addWidget(m_preview);
    row->addWidget(m_previewStack, 1);
    outer->addWidget(content);

    auto *cancel = page_kit::outlinedButton({}, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("fanCancel"));
    m_save = page_kit::filledButton(pageIcon(PageIcon::Add, role(quenmoor::kCanvas)),
                                    isEditing ? QStringLiteral("Save Changes") : QStringLiteral("Add Fan Chart"));
    m_save->setObjectName(QStringLiteral("fanSave"));
    outer->addLayout(dialogButtons(cancel, m_save));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // As in the group sheet dialog, the state decides at the moment of the click whether there
        // is something to save.
        if (!m_state->canSave())
            return;
        m_result = m_state->result();
        accept();
    });
    connect(m_personBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 would read as id 0 through toLongLong(), so it is ignored and the
        // starting person stays.
        if (index >= 0)
            m_state->chooseRoot(m_personBox->itemData(index).toLongLong());
    });
    connect(m_generationsBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The same check keeps an empty selection from being passed on as 0 generations.
        if (index >= 0)
            m_state->chooseGenerations(m_generationsBox->itemData(index).toInt());
    });
    connect(m_state, &FanChartSetupState::changed, this, &FanChartSetupDialog::showState);
    // The widgets are brought in line with the state once before start(), and later updates arrive
    // through the changed signal connected above.
    showState();
    m_state->start();
}

// Refreshes only what the state works out: the known people line, the save button and the visible
// page. The two boxes are left out, since their values come from the user and travel the other
// way, into the state.
void FanChartSetupDialog::showState()
{
    m_known->setText(m_state->knownPeopleLine());
    m_save->setEnabled(m_state->canSave());
    // Only the loading flag decides here, so a chart without a single known ancestor is still
    // shown once loading ends.
    m_previewStack->setCurrentIndex(m_state->loading() ? 0 : 1);
    m_preview->update();
}

} // namespace books
