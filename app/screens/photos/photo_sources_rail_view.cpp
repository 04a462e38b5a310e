/*
 * Shows the photo sources as collapsible groups of clickable rows, with the dialogs for adding and
 * removing them. The constructor builds a fixed header and an empty content layout, and refresh()
 * fills that layout from m_rail.railGroups(). Rows and headers are snapshots: scan state, active
 * filter and counts are read while they are built, so a change shows only after another refresh().
 * Clicks are handed to the PhotoSourcesRail, which does the work. The dialogs open without
 * blocking and deliver their outcome later through a callback or signal.
 */
#include "screens/photos/photo_sources_rail_view.h"

#include "platform/file_selection.h"
#include "platform/plugin_registry.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/elided_text.h"
#include "screens/common/page_style.h"
#include "screens/common/photo_source_brand_icon.h"
#include "screens/photos/photos_screen_state.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// fromRgba keeps the alpha of the value, which the QColor constructor taking a QRgb would ignore.
const QColor kIvoryColour = QColor::fromRgba(page_style::kIvory);
const QColor kGreyColour = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGoldColour = QColor::fromRgba(page_style::kGold);

// The small drawn icons of the rail that the shared icon set lacks.
enum class RailIcon { CloudDownload, CloudSync, Plus, Unlink };

// Drawn on the 24 by 24 grid that railIcon() scales. The curves run from (6.5, 18) over the top to
// (18, 18), and closing the path adds the flat base.
QPainterPath cloudPath()
{
    QPainterPath cloud(QPointF(6.5, 18));
    cloud.cubicTo(QPointF(3.5, 18), QPointF(2, 16), QPointF(2, 13.8));
    cloud.cubicTo(QPointF(2, 11.6), QPointF(3.8, 10), QPointF(5.8, 10));
    cloud.cubicTo(QPointF(6.6, 7), QPointF(9, 5), QPointF(12, 5));
    cloud.cubicTo(QPointF(15.3, 5), QPointF(17.8, 7.4), QPointF(18.2, 10.3));
    cloud.cubicTo(QPointF(20.4, 10.6), QPointF(22, 12.3), QPointF(22, 14.3));
    cloud.cubicTo(QPointF(22, 16.4), QPointF(20.3, 18), QPointF(18, 18));
    cloud.closeSubpath();
    return cloud;
}

QPixmap railIcon(RailIcon icon, int size, const QColor &colour, qreal ratio)
{
    // Allocated in device pixels: size 20 at ratio 1.5 gives 30 by 30 pixels.
    QPixmap pixmap(QSize(size, size) * ratio);
    // Set before the painter is created, so that drawing uses logical units and the pixmap still
    // displays at the requested size.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it must be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit grid to the requested size. The pen scales along: 1.8 units at size 20 are
    // 1.5 logical pixels wide.
    painter.scale(size / 24.0, size / 24.0);
    QPen pen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    switch (icon) {
    case RailIcon::CloudDownload:
        painter.drawPath(cloudPath());
        painter.drawLine(QPointF(12, 9.5), QPointF(12, 15.5));
        painter.drawPolyline(QPolygonF({QPointF(9.5, 13), QPointF(12, 15.5), QPointF(14.5, 13)}));
        break;
    case RailIcon::CloudSync:
        painter.drawPath(cloudPath());
        // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. The
        // two arcs cover 30 to 180 and 210 to 360 degrees, leaving two gaps of 30 degrees in the
        // circle.
        painter.drawArc(QRectF(9, 9.5, 6, 6), 30 * 16, 150 * 16);
        painter.drawArc(QRectF(9, 9.5, 6, 6), 210 * 16, 150 * 16);
        painter.drawPolyline(QPolygonF({QPointF(14.6, 9.8), QPointF(14.8, 11.6), QPointF(13.1, 11.4)}));
        break;
    case RailIcon::Plus:
        painter.drawLine(QPointF(12, 5), QPointF(12, 19));
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case RailIcon::Unlink:
        // The left half of an ellipse, from 90 to 270 degrees; the arc further down draws the
        // right half from 270 on. The space between them and the short strokes make the broken
        // link.
        painter.drawArc(QRectF(3, 7, 9, 10), 90 * 16, 180 * 16);
        painter.drawLine(QPointF(7.5, 7), QPointF(9.5, 7));
        painter.drawLine(QPointF(7.5, 17), QPointF(9.5, 17));
        painter.drawArc(QRectF(12, 7, 9, 10), 270 * 16, 180 * 16);
        painter.drawLine(QPointF(14.5, 7), QPointF(16.5, 7));
        painter.drawLine(QPointF(14.5, 17), QPointF(16.5, 17));
        painter.drawLine(QPointF(10, 3), QPointF(11, 5));
        painter.drawLine(QPointF(14, 3), QPointF(13, 5));
        painter.drawLine(QPointF(10, 21), QPointF(11, 19));
        painter.drawLine(QPointF(14, 21), QPointF(13, 19));
        break;
    }
    return pixmap;
}

QLabel *pixmapLabel(const QPixmap &pixmap, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(pixmap);
    // Uses the logical size, so a pixmap of 30 pixels at ratio 1.5 takes 20 units of layout on any
    // screen.
    label->setFixedSize(pixmap.deviceIndependentSize().toSize());
    return label;
}

QString photoCountText(qint64 count)
{
    // Plain digits without group separators: 12345 stays "12345".
    return QString::number(count);
}

} // namespace

// ---- dialogs ----------------------------------------------------------------------------

void PhotoSourceWidgetDialogs::chooseFolder(const QString &title, std::function<void(std::optional<QString>)> answer)
{
    std::optional<QString> folder;
    try {
        folder = nativePlugins::fileSelection()->chooseFolder(m_page, title);
    } catch (const std::exception &) {
        folder.reset(); // no picker in this build: nothing is chosen
    }
    // Called outside the try block, so an exception thrown by the callback itself is not mistaken
    // for a missing picker. The callback runs whether or not a folder was chosen.
    answer(folder);
}

void PhotoSourceWidgetDialogs::confirmRemoval(const QString &title, const QString &text,
                                              std::function<void(bool)> answer)
{
    // Without a page there is nothing to ask over; the caller still gets its reply, and it is a
    // refusal.
    if (!m_page) {
        answer(false);
        return;
    }
    auto *dialog = new QDialog(m_page);
    dialog->setObjectName(QStringLiteral("photoSourceRemoveDialog"));
    dialog->setWindowTitle(title);
    // The dialog lives on the heap and nobody keeps a pointer to it, so closing it has to delete
    // it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(page_style::label(title, 18, QFont::Bold, kIvoryColour, true, dialog));
    auto *body = page_style::label(text, 14, QFont::Normal, kGreyColour, true, dialog);
    body->setMinimumWidth(460);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(body);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    auto *remove = new QPushButton(QStringLiteral("Remove Source"), dialog);
    remove->setObjectName(QStringLiteral("photoSourceRemoveConfirm"));
    remove->setIcon(QIcon(railIcon(RailIcon::Unlink, 18, kIvoryColour, dialog->devicePixelRatioF())));
    remove->setProperty("filled", true);
    layout->addLayout(page_style::dialogButtons(cancel, remove));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(remove, &QPushButton::clicked, dialog, &QDialog::accept);
    // One connection covers every way of closing: finished also follows Escape and the window's
    // close button, and only the remove button yields Accepted. The callback is moved into the
    // lambda and must not be used here afterwards.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [answer = std::move(answer)](int result) { answer(result == QDialog::Accepted); });
    // Returns at once with the dialog window-modal, so the answer arrives after this method has
    // ended and whatever the callback refers to must still exist then.
    dialog->open();
}

// ---- the rail ---------------------------------------------------------------------------

PhotoSourcesRailView::PhotoSourcesRailView(PhotosScreenState &state, PhotoSourcesRail &rail, QWidget *parent)
    : QFrame(parent), m_state(state), m_rail(rail)
{
    setObjectName(QStringLiteral("photoSourcesRail"));
    // The selector names this object, which keeps the border and background from spreading to the
    // child frames.
    setStyleSheet(QStringLiteral("#photoSourcesRail { background: %1; border: 1px solid rgba(201, 166, 90, 0.28); "
                                 "border-radius: 4px; }")
                      .arg(page_style::css(page_style::role(quenmoor::kCardFill))));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 14);
    layout->setSpacing(10);

    // The header bar: a short gold rule, the title in small capitals, the action.
    auto *header = new QHBoxLayout;
    auto *rule = new QFrame(this);
    rule->setFixedSize(22, 2);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(page_style::css(kGoldColour)));
    header->addWidget(rule, 0, Qt::AlignVCenter);
    header->addWidget(page_style::heading(QStringLiteral("PHOTO SOURCES"), this));
    header->addStretch(1);
    // Kept as a member because refresh() switches it with the scan state.
    m_add = new QPushButton(QStringLiteral("Add Source"), this);
    m_add->setObjectName(QStringLiteral("photoSourcesAdd"));
    m_add->setIcon(QIcon(railIcon(RailIcon::Plus, 16, kIvoryColour, devicePixelRatioF())));
    connect(m_add, &QPushButton::clicked, this, &PhotoSourcesRailView::showAddPhotoSourceDialog);
    header->addWidget(m_add);
    layout->addLayout(header);

    // A layout of its own lets refresh() empty the groups and rows without touching the header
    // above.
    m_content = new QVBoxLayout;
    m_content->setSpacing(6);
    layout->addLayout(m_content);
    layout->addStretch(1);
    // Has to come last, as it uses both m_add and m_content.
    refresh();
}

QWidget *PhotoSourcesRailView::groupHeader(const PhotoSourcesRail::RailGroup &group, QWidget *parent)
{
    auto *frame = new ClickableFrame(parent);
    frame->setObjectName(QStringLiteral("photoSourceGroup_") + group.group.key);
    frame->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(2, 6, 2, 4);
    const qreal ratio = devicePixelRatioF();
    QPixmap icon;
    if (group.group.key == QLatin1String("imports"))
        icon = railIcon(RailIcon::CloudDownload, 20, kGoldColour, ratio);
    else if (group.group.key == QLatin1String("windows_cloud"))
        icon = railIcon(RailIcon::CloudSync, 20, kGoldColour, ratio);
    else
        icon = pageIconPixmap(PageIcon::Folder, 20, kGoldColour, ratio);
    row->addWidget(pixmapLabel(icon, frame), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(page_style::label(group.group.header, 12, QFont::Bold, kIvoryColour, false, frame));
    texts->addWidget(page_style::label(group.group.subtitle, 11, QFont::Normal, kGreyColour, false, frame));
    row->addLayout(texts, 1);
    // The number of sources in the group, shown on the header so that it stays visible while the
    // group is collapsed.
    row->addWidget(
        page_style::label(QString::number(group.sources.size()), 12, QFont::Bold, kGoldColour, false, frame));
    row->addWidget(pixmapLabel(pageIconPixmap(group.collapsed ? PageIcon::ChevronRight : PageIcon::ExpandMore, 18,
                                              kGreyColour, ratio),
                               frame));
    // Copied for the click handler: group refers to a list local to refresh(), which is gone by
    // the time of a click.
    const QString key = group.group.key;
    connect(frame, &ClickableFrame::clicked, this, [this, key] { m_rail.toggleGroup(key); });
    return frame;
}

QWidget *PhotoSourcesRailView::sourceRow(const SqlRow &source, QWidget *parent)
{
    // Decides the highlight here and the filter icon further down; both are fixed until the row is
    // built again.
    const bool active = m_rail.isActiveFilter(source);
    auto *frame = new ClickableFrame(parent);
    frame->setObjectName(QStringLiteral("photoSourceRow"));
    frame->setProperty("sourceId", QVariant::fromValue(source.integer(u"id")));
    frame->setCursor(Qt::PointingHandCursor);
    frame->setStyleSheet(
        active ? QStringLiteral("#photoSourceRow { background: rgba(201, 166, 90, 0.16); border: 1px solid "
                                "rgba(201, 166, 90, 0.55); border-radius: 4px; }")
               : QStringLiteral("#photoSourceRow { background: rgba(11, 39, 66, 0.55); border: 1px solid "
                                "rgba(201, 166, 90, 0.12); border-radius: 4px; }"));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 6, 4, 6);
    row->setSpacing(8);
    // A missing column and a null value both become an empty optional, while an empty string is
    // still passed on as a name.
    const std::optional<QString> name = source.contains(u"display_name") && !source.value(u"display_name").isNull()
                                            ? std::optional<QString>(source.text(u"display_name"))
                                            : std::nullopt;
    row->addWidget(new PhotoSourceBrandIcon(source.text(u"source_type"), name, 18, frame), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *label = new ElidedLabel(photo_sources::rowLabel(source), 13, QFont::DemiBold, kIvoryColour, 1, frame);
    label->setObjectName(QStringLiteral("photoSourceLabel"));
    texts->addWidget(label);
    // Marks only sources of the imports group, using the same key that picks the header icon in
    // groupHeader().
    if (photo_sources::groupForSource(source) == QLatin1String("imports")) {
        auto *tag = page_style::label(QStringLiteral("DOWNLOADED COPY"), 9, QFont::Bold, kGoldColour, false, frame);
        tag->setObjectName(QStringLiteral("photoSourceDownloadedTag"));
        QFont font = tag->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        tag->setFont(font);
        texts->addWidget(tag);
    }
    // A root path that is empty or only blanks adds no line, so the row stays shorter.
    if (const QString root = source.text(u"root_path").trimmed(); !root.isEmpty())
        texts->addWidget(new ElidedLabel(root, 10, QFont::Normal, kGreyColour, 1, frame));
    row->addLayout(texts, 1);

    const qreal ratio = devicePixelRatioF();
    row->addWidget(pixmapLabel(pageIconPixmap(PageIcon::Check, 14, QColor(0x8F, 0xCB, 0x78), ratio), frame));
    // A row read without the photo_count column shows 0.
    auto *count = page_style::label(photoCountText(source.contains(u"photo_count") ? source.integer(u"photo_count")
                                                                                   : 0),
                                    12, QFont::Bold, kIvoryColour, false, frame);
    count->setObjectName(QStringLiteral("photoSourceCount"));
    row->addWidget(count);
    if (active)
        row->addWidget(pixmapLabel(pageIconPixmap(PageIcon::Filter, 14, kGoldColour, ratio), frame));
    auto *options = new QToolButton(frame);
    options->setObjectName(QStringLiteral("photoSourceOptions"));
    options->setToolTip(QStringLiteral("Photo source options"));
    options->setText(QStringLiteral("⋮"));
    options->setAutoRaise(true);
    // Opens the menu on the press itself. The button takes that press, so it does not travel up to
    // the frame and count as a click on the row.
    options->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow Qt draws for a button with a menu; the dots already serve as the sign.
    options->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // Parented to the button because setMenu() does not take ownership; the menu is then deleted
    // with the row.
    auto *menu = new QMenu(options);
    QAction *rescan = menu->addAction(QStringLiteral("Scan / Refresh Source"));
    // The data string identifies the action independently of its visible text.
    rescan->setData(QStringLiteral("rescan"));
    // Evaluated when the row is built, so the menu follows the start or end of a scan only through
    // refresh().
    rescan->setEnabled(!m_state.scan.scanning);
    QAction *remove = menu->addAction(QStringLiteral("Remove Source"));
    remove->setData(QStringLiteral("remove"));
    // A source is not removed under its own scan (the rail is rebuilt when the scan ends).
    remove->setEnabled(!m_state.scan.scanning);
    options->setMenu(menu);
    // Each handler holds its own copy of the row data, since the reference passed in belongs to
    // the list in refresh() and does not last until a click.
    connect(rescan, &QAction::triggered, this, [this, source] { m_rail.refreshPhotoSource(source); });
    connect(remove, &QAction::triggered, this, [this, source] { m_rail.removePhotoSource(source); });
    row->addWidget(options);
    connect(frame, &ClickableFrame::clicked, this, [this, source] { m_rail.toggleSourceFilter(source); });
    return frame;
}

// Rebuilds the whole content instead of updating rows in place, so it can be called after any
// change, also from within a click on one of the rows it replaces.
void PhotoSourcesRailView::refresh()
{
    m_add->setEnabled(!m_state.scan.scanning);
    // takeAt(0) gives up ownership of the item and returns null once the layout is empty, which
    // ends the loop.
    while (QLayoutItem *item = m_content->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // Hidden at once because the deletion waits for the event loop; until then the old
            // widget would stay visible outside the layout.
            old->hide();
            old->deleteLater(); // the row or header whose tap led here is still in its handler
        }
        // Deleting the layout item does not delete its widget, which is why the widget is dealt
        // with separately above.
        delete item;
    }
    const QList<PhotoSourcesRail::RailGroup> groups = m_rail.railGroups();
    if (groups.isEmpty()) {
        auto *none = page_style::label(QStringLiteral("No sources connected yet."), 13, QFont::Normal, kGreyColour,
                                       true, this);
        none->setObjectName(QStringLiteral("photoSourcesNone"));
        m_content->addWidget(none);
        return;
    }
    for (const PhotoSourcesRail::RailGroup &group : groups) {
        m_content->addWidget(groupHeader(group, this));
        // A collapsed group keeps its header, so a click can open it again, and its rows are not
        // created at all.
        if (group.collapsed)
            continue;
        for (const SqlRow &source : group.sources)
            m_content->addWidget(sourceRow(source, this));
    }
}

void PhotoSourcesRailView::showAddPhotoSourceDialog()
{
    // The parent is the top-level window, not this view, so the dialog can outlive the view.
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("addPhotoSourceDialog"));
    dialog->setWindowTitle(QStringLiteral("Add Photo Source"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(560);
    auto *layout = new QVBoxLayout(dialog);
    layout->setSpacing(10);
    layout->addWidget(
        page_style::label(QStringLiteral("Add Photo Source"), 20, QFont::Bold, kIvoryColour, false, dialog));
    layout->addWidget(page_style::label(
        QStringLiteral("Add another photo location. Existing sources and indexed photo work are preserved."), 14,
        QFont::Normal, kGreyColour, true, dialog));
    const QList<photo_sources::AddChoice> &choices = photo_sources::addChoices();
    QPointer<PhotosScreenState> state(&m_state);
    for (int i = 0; i < choices.size(); ++i) {
        const photo_sources::AddChoice &choice = choices[i];
        // Dividers go between choices only: three choices get two.
        if (i > 0) {
            auto *divider = new QFrame(dialog);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: rgba(201, 166, 90, 0.18);"));
            layout->addWidget(divider);
        }
        auto *frame = new ClickableFrame(dialog);
        frame->setObjectName(QStringLiteral("addPhotoSourceChoice"));
        frame->setProperty("sourceType", choice.sourceType);
        frame->setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(frame);
        row->setContentsMargins(4, 8, 4, 8);
        row->setSpacing(12);
        // A local folder gets the general folder icon; the other types get the brand icon for
        // their source type, with no display name to go by.
        if (choice.sourceType == QLatin1String("local_folder"))
            row->addWidget(
                pixmapLabel(pageIconPixmap(PageIcon::Folder, 28, kGoldColour, dialog->devicePixelRatioF()), frame));
        else
            row->addWidget(new PhotoSourceBrandIcon(choice.sourceType, std::nullopt, 28, frame));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(page_style::label(choice.title, 15, QFont::Bold, kIvoryColour, false, frame));
        texts->addWidget(page_style::label(choice.subtitle, 12, QFont::Normal, kGreyColour, true, frame));
        row->addLayout(texts, 1);
        row->addWidget(
            pixmapLabel(pageIconPixmap(PageIcon::ChevronRight, 20, kGreyColour, dialog->devicePixelRatioF()), frame));
        // Guards against the view being destroyed while the dialog is open; the click then closes
        // the dialog and adds nothing.
        QPointer<PhotoSourcesRailView> self(this);
        // The dialog is the connection's context, so the handler is dropped with it. The choice is
        // copied, which makes the handler independent of the loop variable.
        connect(frame, &ClickableFrame::clicked, dialog, [dialog, self, choice] {
            // Closed first, so the dialog is out of the way before the source is added. Deletion
            // on close is deferred to the event loop, so the clicked frame and this handler remain
            // valid for the call that follows.
            dialog->close();
            if (self)
                self->m_rail.addFolderPhotoSource(choice.pickerTitle, choice.displayName, choice.sourceType);
        });
        layout->addWidget(frame);
    }
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // No confirming button is passed, because clicking a choice is itself the confirmation.
    layout->addLayout(page_style::dialogButtons(cancel, nullptr));
    // Returns immediately; the handlers connected above do the rest, and Cancel or Escape leaves
    // the sources as they were.
    dialog->open();
}
