/*
 * Lets a user pick one starting person, a direction and a number of generations from a family
 * tree, in one dialog class worded for two uses. The search text filters the tree into the list
 * model. A click on a person or a direction, or a move of the slider, changes one setting, and
 * refreshSettings then redraws the right side from the stored settings. The confirming button
 * copies them into the result before it accepts, so closing the dialog any other way leaves the
 * result empty. A delegate paints the rows, with avatars from a shared cache and check marks drawn
 * once.
 */
#include "screens/books/book_tree_picker_dialog.h"

#include "screens/common/clickable_frame.h"
#include "screens/common/image_cover.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_style.h"
#include "screens/common/photo_thumbnail_cache.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

using namespace page_style;

// ---- rows

BookPersonListModel::BookPersonListModel(QObject *parent) : person_rows::Model(parent) {}

// Stores the persons first, then hands the base model their count and two callbacks. Both
// callbacks take a position and read m_people at that place, so the count and the list have to
// change together. Replacing the list without the reset would leave the model asking for positions
// that may no longer exist.
void BookPersonListModel::setPeople(QList<FamilyPerson> people)
{
    m_people = std::move(people);
    reset(
        int(m_people.size()),
        [this](int position) {
            const FamilyPerson &person = m_people.at(position);
            person_rows::Row row;
            // A person without an id is an empty row of no size.
            row.hidden = !person.id.has_value();
            // The early return also protects the end of this callback, where the id is
            // dereferenced to look up the mark. A hidden row still holds its place, so positions
            // keep matching m_people.
            if (row.hidden)
                return row;
            row.title = person.displayName();
            row.subtitle = roleData(position, SubtitleRole).toString();
            // The profile photo shows only while its file exists, tested each time the row is drawn.
            row.photos = {person.profilePhotoPath};
            // Both the path and the id are passed, because one photo can show several people.
            // Without a source of faces the row keeps its default focus, and circularAvatar passes
            // that on to the drawing.
            if (m_faces)
                row.photoFocus = m_faces->focus(person.profilePhotoPath, person.id);
            row.mark = QStringLiteral("check");
            row.selected = m_marked.contains(*person.id);
            return row;
        },
        [this](int position, int role) { return roleData(position, role); });
}

void BookPersonListModel::setFaces(const BookFaceFocus *faces)
{
    // The pointer is kept without ownership, so the source has to stay alive while rows are built;
    // the picker makes both objects children of the dialog. The connection has the model as its
    // context and ends with it. Null switches the focus off for rows built afterwards.
    m_faces = faces;
    if (faces)
        connect(faces, &BookFaceFocus::ready, this, [this] { refreshAll(); });
}

// Replaces the whole set and adds nothing to the old one, so a caller that wants earlier marks
// kept has to pass them again. choosePerson relies on this: passing a single id moves the check
// mark from the old row to the new one. All rows are refreshed because any of them may have gained
// or lost its mark.
void BookPersonListModel::setMarked(QSet<qint64> ids)
{
    m_marked = std::move(ids);
    refreshAll();
}

// The position goes to at() unchecked, so it has to lie inside m_people. A missing id gives an
// invalid QVariant and not zero; the picker's click handler tests for exactly that before it
// chooses a person.
QVariant BookPersonListModel::roleData(int position, int role) const
{
    const FamilyPerson &person = m_people.at(position);
    switch (role) {
    case PersonIdRole:
        return person.id ? QVariant(*person.id) : QVariant();
    case SubtitleRole: {
        // Only filled parts are joined, so the bullet stands between two parts and not at an end.
        // A span "1884 – 1950" with the birth place "Riga" gives "1884 – 1950 • Riga", the place
        // alone gives "Riga", and with neither the line is empty.
        QStringList parts;
        // "1884 – " for a person without a death year: its trailing blank would double the
        // one before the bullet.
        if (const QString span = person.lifeSpan().trimmed(); !span.isEmpty())
            parts.append(span);
        if (!person.birthPlace.isEmpty())
            parts.append(person.birthPlace);
        return parts.join(QStringLiteral(" \u2022 "));
    }
    case PhotoPathRole:
        return person.profilePhotoPath;
    case MarkedRole:
        return person.id && m_marked.contains(*person.id);
    default:
        return {};
    }
}

namespace {

// One small cache of avatars for every picker open at a time; decodes run off the UI thread.
PhotoThumbnailCache &avatarCache()
{
    // Allocated once and not deleted, so no destructor runs at program exit, when the application
    // object may already be gone. Being a function-local static, it is built at the first use and
    // not at program start.
    static PhotoThumbnailCache *cache = new PhotoThumbnailCache(16ll * 1024 * 1024);
    return *cache;
}

constexpr qreal kPixelRatio = 2.0;

// The size is logical: 40 gives an image of 80 by 80 pixels, and with the ratio set to 2 painters
// still work in coordinates from 0 to 40. The transparent fill is needed because a new QPixmap
// starts with undefined content, and the corners around a circle have to stay see-through.
QPixmap blankPixmap(int size)
{
    QPixmap pixmap(int(size * kPixelRatio), int(size * kPixelRatio));
    pixmap.setDevicePixelRatio(kPixelRatio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap circularAvatar(const QImage &image, int size, std::optional<QPointF> focus)
{
    QPixmap pixmap = blankPixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(0, 0, size, size);
    // A clip affects only what is painted after it, so it has to be set before the image. The
    // image itself is drawn over the full square, and the circle cuts off the corners.
    painter.setClipPath(circle);
    drawImageCover(painter, QRectF(0, 0, size, size), image, focus);
    return pixmap;
}

QPixmap outlineAvatar(int size)
{
    QPixmap pixmap = blankPixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(role(quenmoor::kPanel));
    painter.drawEllipse(QRectF(0, 0, size, size));
    // The icon keeps a border of 9 on each side: a size of 40 leaves 40 - 18 = 22, and 9 + 22 + 9
    // fills the circle's box again. The two nines in the rectangle and the 18 here have to change
    // together.
    const int inner = size - 18;
    painter.drawPixmap(QRect(9, 9, inner, inner),
                       pageIconPixmap(PageIcon::Person, inner, role(quenmoor::kSecondaryText), kPixelRatio));
    return pixmap;
}

// Falls back to the outline in two cases: no photo file exists, or the cache has no image to give.
// The second can be temporary, because the view is repainted when the cache reports a thumbnail,
// and this function then runs again and finds the image.
QPixmap avatarFor(const person_rows::Row &row, int size)
{
    const QString photo = person_rows::firstExisting(row.photos);
    const QImage image = photo.isEmpty() ? QImage() : avatarCache().thumbnail(photo);
    if (!image.isNull())
        return circularAvatar(image, size, row.photoFocus);
    // Drawn once, at the size of the first call, and reused for every later one. This holds as
    // long as all rows ask for the same size, which bookPersonLook fixes at 40; a second avatar
    // size would need its own outline.
    static const QPixmap outline = outlineAvatar(size);
    return outline;
}

// The trailing marks: a ticked or empty checkbox, or the chosen row's gold check circle.
QPixmap markFor(bool checkboxes, bool marked, int size)
{
    QPixmap pixmap = blankPixmap(size);
    // An unmarked row without checkboxes still gets a pixmap of the full size, only an empty one,
    // so the caller needs no special case for a missing mark.
    if (!checkboxes && !marked)
        return pixmap;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box(0, 0, size, size);
    if (checkboxes) {
        painter.setPen(QPen(marked ? QColor(quenmoor::kGold) : role(quenmoor::kSecondaryText), 1.6));
        painter.setBrush(marked ? QColor(quenmoor::kGold) : Qt::transparent);
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 3, 3);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(quenmoor::kGold));
        painter.drawEllipse(box);
    }
    // Shared by both shapes: the tick lies over the filled box or the filled circle. The inset of
    // 3 on each side leaves size - 6, so at 22 the icon is drawn at 16 and fills its target
    // without scaling.
    if (marked)
        painter.drawPixmap(box.adjusted(3, 3, -3, -3),
                           pageIconPixmap(PageIcon::Check, size - 6, role(quenmoor::kOnGold), kPixelRatio));
    return pixmap;
}

// Collects the measures, fonts, colours and drawing functions of a row. The heights have to fit
// together: a row of 60 less the margins of 8 above and below leaves 44, enough for the avatar of
// 40. With checkboxes no selected fill is set, so there a ticked row differs by its box alone.
person_rows::Look bookPersonLook(bool checkboxes)
{
    person_rows::Look look;
    look.rowHeight = BookPersonRowDelegate::kRowHeight;
    look.margins = QMargins(14, 8, 15, 8);
    look.avatarSize = 40;
    look.textGap = 14;
    look.trailing = QSize(22, 22);
    look.markSize = 22;
    look.textTrailGap = 21;
    look.titleFont.setPixelSize(14);
    look.titleFont.setBold(true);
    look.subtitleFont.setPixelSize(12);
    look.titleColor = role(quenmoor::kTitleText);
    look.subtitleColor = role(quenmoor::kSecondaryText);
    look.hoverFill = role(quenmoor::kPanelHover);
    if (!checkboxes)
        look.selectedFill = gold(0.14);
    look.divider = person_rows::Look::Divider::Below;
    look.dividerColor = gold(0.14);
    look.avatar = avatarFor;
    look.markPixmap = [checkboxes](const person_rows::Row &row, int size) {
        // The static belongs to the lambda's body and is shared by every copy of it, whichever
        // checkboxes value that copy captured. That is why all four combinations are drawn at once
        // and then picked by index: a ticked checkbox row is marks[1][1], a plain unmarked row
        // marks[0][0]. The size of the first call, 22 from the look above, counts for all later
        // ones.
        static const QPixmap marks[2][2] = {{markFor(false, false, size), markFor(false, true, size)},
                                            {markFor(true, false, size), markFor(true, true, size)}};
        return marks[checkboxes ? 1 : 0][row.selected ? 1 : 0];
    };
    return look;
}

} // namespace

// Pass the list view as the parent. With another parent, or none, the cast gives null and the rows
// are not repainted when a thumbnail arrives. The parent also owns the delegate, which
// setItemDelegate does not do.
BookPersonRowDelegate::BookPersonRowDelegate(bool checkboxes, QObject *parent)
    : person_rows::Delegate(bookPersonLook(checkboxes), parent)
{
    // A list of these rows repaints when an avatar it asked for has been decoded.
    if (auto *view = qobject_cast<QAbstractItemView *>(parent))
        connect(&avatarCache(), &PhotoThumbnailCache::thumbnailReady, view->viewport(), qOverload<>(&QWidget::update));
}

// ---- the picker

namespace {

struct DirectionText {
    PageIcon icon;
    int rotate; // degrees applied to the icon (the arrows point up or down)
    QString title;
    QString text;
};

// The order of the entries is part of the contract. The index of an entry becomes m_direction,
// which explanation() and the users of the choice cast to a direction enum, so entries may only be
// moved together with those enums. In the first list 0 means ancestors and 1 descendants; the
// second adds 2 for both.
QList<DirectionText> directionTexts(BookTreePickerDialog::Kind kind)
{
    if (kind == BookTreePickerDialog::Kind::Generations)
        return {{PageIcon::ArrowForward, -90, QStringLiteral("Ancestor generations"),
                 QStringLiteral("Start with this person and move backward through parents, grandparents, and earlier "
                                "generations.")},
                {PageIcon::ArrowForward, 90, QStringLiteral("Descendant generations"),
                 QStringLiteral("Start with this person and move forward through children, grandchildren, and later "
                                "generations.")}};
    return {{PageIcon::AccountTree, 0, QStringLiteral("Ancestors"),
             QStringLiteral("Parents, grandparents, and earlier generations.")},
            {PageIcon::Groups, 0, QStringLiteral("Descendants"),
             QStringLiteral("Children, grandchildren, and later generations.")},
            {PageIcon::Layers, 0, QStringLiteral("Both directions"),
             QStringLiteral("Follow this person both backward and forward in the tree.")}};
}

QLabel *iconOf(PageIcon icon, int rotate, int size, const QColor &color)
{
    auto *label = new QLabel;
    QPixmap pixmap = pageIconPixmap(icon, size, color, label->devicePixelRatioF());
    // The rotations in use are quarter turns, which leave a square pixmap square, so the result
    // still fits the label's fixed size. Other angles would enlarge the pixmap's bounding box.
    if (rotate != 0)
        pixmap = pixmap.transformed(QTransform().rotate(rotate), Qt::SmoothTransformation);
    label->setPixmap(pixmap);
    label->setFixedSize(size, size);
    return label;
}

} // namespace

BookTreePickerDialog::BookTreePickerDialog(Kind kind, QList<FamilyPerson> people, QWidget *parent)
    : QDialog(parent), m_kind(kind), m_index(std::move(people))
{
    // From here on the persons are read through m_index: the initialiser list has moved them out
    // of the people argument.
    const bool generations = kind == Kind::Generations;
    setObjectName(generations ? QStringLiteral("bookGenerationPicker") : QStringLiteral("bookBranchPicker"));
    setWindowTitle(generations ? QStringLiteral("Choose Generations") : QStringLiteral("Choose a Family Branch"));
    setModal(true);
    resize(900, 760);
    // The object name has to be set before this line, since it goes into the selector. Naming the
    // dialog keeps the background from spreading to child widgets, which inherit a parent's style
    // sheet.
    setStyleSheet(QStringLiteral("QDialog#%1 { background: %2; }").arg(objectName(), css(role(quenmoor::kCanvas))));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 20);
    outer->setSpacing(16);

    // Header
    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(iconOf(generations ? PageIcon::Layers : PageIcon::AccountTree, 0, 28, QColor(kGold)), 0,
                      Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(label(windowTitle(), 22, QFont::DemiBold, role(quenmoor::kTitleText)));
    titles->addWidget(label(generations ? QStringLiteral("Choose a starting person, a direction, and how many "
                                                         "generations should be included.")
                                        : QStringLiteral("Choose one person, then decide which direction and how many "
                                                         "generations Veyra Book should follow."),
                            13, QFont::Normal, role(quenmoor::kSecondaryText)));
    header->addLayout(titles, 1);
    QToolButton *close = page_kit::iconButton(pageIcon(PageIcon::Clear, role(quenmoor::kBodyText)),
                                              QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("pickerClose"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    outer->addLayout(header);

    auto *panes = new QHBoxLayout;
    panes->setSpacing(18);
    outer->addLayout(panes, 1);

    // Left pane: the search and the matching persons.
    QFrame *left = card();
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(16, 16, 16, 16);
    leftLayout->setSpacing(10);
    leftLayout->addWidget(
        label(generations ? QStringLiteral("Choose the starting person") : QStringLiteral("Find the starting person"),
              13, QFont::DemiBold, role(quenmoor::kBodyText)));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search your Family Tree..."));
    m_search->addAction(pageIcon(PageIcon::Search, role(quenmoor::kSecondaryText)), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(page_kit::inputSheet());
    leftLayout->addWidget(m_search);

    m_model = new BookPersonListModel(this);
    // The avatars keep each person's confirmed face, read once for the whole tree.
    m_faces = new BookFaceFocus(this);
    // Connected before read() is called below, so the model is already listening when the faces
    // are reported ready.
    m_model->setFaces(m_faces);
    {
        QStringList photos;
        for (const FamilyPerson &person : m_index.people())
            photos.append(person.profilePhotoPath);
        // Persons without a photo add an empty path, and relatives may share one. The paths "a",
        // "", "a", "b" become "a", "b", so each file is listed once.
        photos.removeAll(QString());
        photos.removeDuplicates();
        m_faces->read(photos, m_index.people());
    }
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("pickerPeople"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new BookPersonRowDelegate(false, m_list));
    // Rows differ in height because a person without an id takes no space; with uniform sizes the
    // view would measure one row and use that for all.
    m_list->setUniformItemSizes(false);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        const QVariant id = index.data(BookPersonListModel::PersonIdRole);
        if (id.isValid())
            choosePerson(id.toLongLong());
    });
    m_empty = label(QStringLiteral("No matching people found."), 14, QFont::Normal, role(quenmoor::kSecondaryText));
    m_empty->setObjectName(QStringLiteral("pickerEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_listStack = new QStackedWidget;
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(m_empty);
    leftLayout->addWidget(m_listStack, 1);
    panes->addWidget(left, 5);

    // Right pane: the settings.
    QFrame *right = card();
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(16, 16, 16, 16);
    rightLayout->setSpacing(12);
    rightLayout->addWidget(
        heading(generations ? QStringLiteral("Generation Settings") : QStringLiteral("Branch Settings")));
    // Page 0 is the hint and page 1 the card of the chosen person. refreshSettings switches by
    // these numbers, so the order in which the pages are added matters.
    m_startStack = new QStackedWidget;
    m_startStack->addWidget(label(QStringLiteral("Select a starting person from the Family Tree."), 13, QFont::Normal,
                                  role(quenmoor::kSecondaryText)));
    QFrame *startCard = card(nullptr, 6, role(quenmoor::kPanel));
    auto *startLayout = new QHBoxLayout(startCard);
    startLayout->setContentsMargins(12, 10, 12, 10);
    startLayout->addWidget(iconOf(PageIcon::Person, 0, 26, QColor(kGold)));
    auto *startTexts = new QVBoxLayout;
    startTexts->setSpacing(2);
    m_startName = label({}, 15, QFont::DemiBold, role(quenmoor::kTitleText));
    m_startName->setObjectName(QStringLiteral("pickerStartName"));
    startTexts->addWidget(m_startName);
    startTexts->addWidget(label(generations ? QStringLiteral("Generation 1") : QStringLiteral("Starting person"), 12,
                                QFont::Normal, role(quenmoor::kSecondaryText)));
    startLayout->addLayout(startTexts, 1);
    m_startStack->addWidget(startCard);
    m_startStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    rightLayout->addWidget(m_startStack);

    rightLayout->addWidget(label(QStringLiteral("Direction"), 14, QFont::DemiBold, role(quenmoor::kBodyText)));
    const QList<DirectionText> directions = directionTexts(kind);
    // Marks and rows are appended in the same pass, so entry i of both lists belongs to direction
    // i, as refreshSettings expects. The index is captured by value because the loop variable is
    // gone when the click comes.
    for (int i = 0; i < directions.size(); ++i) {
        auto *row = new ClickableFrame;
        row->setObjectName(QStringLiteral("pickerDirection%1").arg(i));
        row->setCursor(Qt::PointingHandCursor);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, 8, 10, 8);
        rowLayout->setSpacing(12);
        rowLayout->addWidget(iconOf(directions.at(i).icon, directions.at(i).rotate, 22, QColor(kGold)), 0,
                             Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(directions.at(i).title, 14, QFont::DemiBold, role(quenmoor::kTitleText)));
        texts->addWidget(label(directions.at(i).text, 12, QFont::Normal, role(quenmoor::kSecondaryText)));
        rowLayout->addLayout(texts, 1);
        auto *mark = new QLabel;
        mark->setFixedSize(20, 20);
        rowLayout->addWidget(mark, 0, Qt::AlignVCenter);
        m_directionMarks.append(mark);
        m_directionRows.append(row);
        connect(row, &ClickableFrame::clicked, this, [this, i] { chooseDirection(i); });
        rightLayout->addWidget(row);
    }

    auto *countRow = new QHBoxLayout;
    countRow->addWidget(label(generations ? QStringLiteral("Generations in the book")
                                          : QStringLiteral("Generation depth"),
                              14, QFont::DemiBold, role(quenmoor::kBodyText)),
                        1);
    m_count = label({}, 14, QFont::DemiBold, QColor(kGold), false);
    m_count->setObjectName(QStringLiteral("pickerCount"));
    countRow->addWidget(m_count);
    rightLayout->addLayout(countRow);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("pickerGenerations"));
    m_slider->setRange(1, 5);
    m_slider->setPageStep(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(1);
    // Set before the signal is connected. Moving from the minimum 1 to the default 3 emits
    // valueChanged, and refreshSettings would then use m_explanation and m_use before they exist.
    m_slider->setValue(m_generations);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        m_generations = value;
        refreshSettings();
    });
    rightLayout->addWidget(m_slider);
    m_explanation = label({}, 13, QFont::Normal, role(quenmoor::kSecondaryText));
    m_explanation->setObjectName(QStringLiteral("pickerExplanation"));
    rightLayout->addWidget(m_explanation);
    rightLayout->addStretch(1);
    panes->addWidget(right, 4);

    // Footer
    auto *footerNote = label(generations ? QStringLiteral("The starting person counts as generation 1.")
                                         : QStringLiteral("The starting person is always included in the book."),
                             12, QFont::Normal, role(quenmoor::kSecondaryText), false);
    auto *cancel = page_kit::outlinedButton({}, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("pickerCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_use = page_kit::filledButton(pageIcon(generations ? PageIcon::Layers : PageIcon::AccountTree,
                                            role(quenmoor::kOnGold)),
                                   generations ? QStringLiteral("Use These Generations")
                                               : QStringLiteral("Use This Branch"));
    m_use->setObjectName(QStringLiteral("pickerUse"));
    connect(m_use, &QPushButton::clicked, this, [this] {
        // The button is disabled while nobody is chosen; this test keeps the dereference below
        // valid on its own. The choice is stored before accept(), so it is ready when the caller's
        // exec() returns.
        if (!m_selectedPersonId)
            return;
        m_choice = Choice{*m_selectedPersonId, m_direction, m_generations};
        accept();
    });
    outer->addLayout(dialogButtons(cancel, m_use, footerNote));

    connect(m_search, &QLineEdit::textChanged, this, [this] { refilter(); });
    // Nothing has been typed or changed yet, so both refreshes are called by hand to fill the list
    // and the settings. They come last because they use widgets from both panes and the footer.
    refilter();
    refreshSettings();
    m_search->setFocus();
}

void BookTreePickerDialog::refilter()
{
    // The index returns positions in the whole tree, not persons, so each is turned into a copy of
    // its person. The model then numbers its rows anew: matches 4 and 9 become rows 0 and 1, which
    // is why clicks are resolved by id and not by row.
    const QList<int> matches = m_index.matches(m_search->text());
    QList<FamilyPerson> rows;
    rows.reserve(matches.size());
    for (const int i : matches)
        rows.append(m_index.people().at(i));
    m_model->setPeople(std::move(rows));
    m_listStack->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget *>(m_empty) : m_list);
}

void BookTreePickerDialog::choosePerson(qint64 personId)
{
    m_selectedPersonId = personId;
    m_model->setMarked({personId});
    refreshSettings();
}

void BookTreePickerDialog::chooseDirection(int direction)
{
    m_direction = direction;
    refreshSettings();
}

QString BookTreePickerDialog::explanation() const
{
    // The stored direction is a plain number whose meaning depends on the kind, so it is cast only
    // here, in the branch for generations. The branch line needs the depth alone.
    return m_kind == Kind::Generations ? bookGenerationExplanation(BookGenerationDirection(m_direction), m_generations)
                                       : bookBranchDepthLine(m_generations);
}

QString BookTreePickerDialog::emptyText() const
{
    return m_empty->text();
}

bool BookTreePickerDialog::showsEmptyText() const
{
    return m_listStack->currentWidget() == m_empty;
}

// Rebuilds all that depends on the person, the direction or the count, so every method that
// changes one of them ends with this call. It holds no state of its own and may run any number of
// times.
void BookTreePickerDialog::refreshSettings()
{
    // The starting person is looked up in the whole tree, so a search that hides it keeps it.
    const FamilyPerson *start = m_selectedPersonId ? m_index.person(*m_selectedPersonId) : nullptr;
    m_startStack->setCurrentIndex(start ? 1 : 0);
    if (start)
        m_startName->setText(start->displayName());
    for (int i = 0; i < m_directionMarks.size(); ++i) {
        const bool on = i == m_direction;
        // The pixmap has physical pixels and the drawing logical ones: at a ratio of 1.5 it is 30
        // pixels wide, yet the ring of 16 and the dot of 8 are both centred on 10, 10.
        QPixmap mark(20 * devicePixelRatioF(), 20 * devicePixelRatioF());
        mark.setDevicePixelRatio(devicePixelRatioF());
        mark.fill(Qt::transparent);
        QPainter painter(&mark);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(on ? QColor(kGold) : role(quenmoor::kSecondaryText), 1.8));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(2, 2, 16, 16));
        if (on) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(kGold));
            painter.drawEllipse(QRectF(6, 6, 8, 8));
        }
        // The painter outlives this point in the loop body, so painting is ended by hand before
        // the label takes its copy of the pixmap.
        painter.end();
        m_directionMarks.at(i)->setPixmap(mark);
        m_directionRows.at(i)->setStyleSheet(
            on ? QStringLiteral("ClickableFrame { background: %1; border-radius: 6px; }").arg(css(gold(0.12)))
               : QStringLiteral("ClickableFrame { background: transparent; }"));
    }
    m_count->setText(QString::number(m_generations));
    m_explanation->setText(explanation());
    m_use->setEnabled(m_selectedPersonId.has_value());
}
