/*
 * Builds the widgets of the photo's details pane, turning the photo state and plain strings into
 * styled labels, rows and cards. Nothing is kept between calls: a builder reads what it needs,
 * makes new widgets and leaves their placement to the caller. The embedded metadata block and the
 * date evidence card are put together from the smaller rows, which take their type and colour from
 * text(). Rows and cards come back without a parent, so the caller owns them until it adds them to
 * a layout. clearLayout() is the counterpart that takes such widgets out again before a rebuild.
 */
#include "screens/photo_detail/photo_detail_panels.h"

#include "screens/common/clickable_frame.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_style.h"
#include "screens/photo_detail/photo_detail_fields.h"
#include "screens/photo_detail/photo_detail_icons.h"
#include "screens/photo_detail/photo_detail_state.h"
#include "theme/flow_layout.h"
#include "theme/quenmoor_theme.h"

#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace photo_detail_panels {

namespace {

QLabel *iconOf(const QPixmap &pixmap)
{
    auto *label = new QLabel;
    label->setPixmap(pixmap);
    // A pixmap's size is in device pixels and a label's in logical ones, hence the division: 40x40
    // pixels at a ratio of 2 give a 20x20 label. Without it the icon would take twice its room on
    // such a screen.
    label->setFixedSize(pixmap.size() / pixmap.devicePixelRatio());
    return label;
}

// Styles the frame in place and returns it as a plain QFrame. The rule is bound to the object name
// because QLabel is itself a QFrame: a bare QFrame rule would also draw a border around each label
// in the card. Renaming the frame afterwards would lose the style.
QFrame *cardFrame(QFrame *frame)
{
    frame->setObjectName(QStringLiteral("detailCard"));
    frame->setStyleSheet(
        QStringLiteral("QFrame#detailCard { background: %1; border: 1px solid %2; border-radius: 6px; }")
            .arg(quenmoor::css(quenmoor::role(quenmoor::kPanel)), quenmoor::css(quenmoor::gold(0.22))));
    return frame;
}

} // namespace

QVBoxLayout *dialogLayout(QDialog *dialog, const QString &title)
{
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    // Constructing the layout on the dialog installs it there and makes the dialog its owner. Call
    // this once per dialog, as a widget takes only one layout.
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(page_style::label(title, 20, QFont::Bold, quenmoor::role(quenmoor::kTitleText)));
    return layout;
}

void clearLayout(QLayout *layout)
{
    // takeAt(0) removes the item from the layout, so the loop ends at nullptr once the layout is
    // empty, and each item taken belongs to this function.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // The widget may be the sender of a signal that is still being handled, so it is not
            // deleted on the spot. Until the event loop deletes it, it remains a child of its old
            // parent and would stay visible under the new content if it were not hidden.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner);
        }
        // A widget's item does not own the widget, so this frees only the wrapper. For a nested
        // layout the item is the layout itself, which the recursion has already emptied, and a
        // spacer simply goes away here.
        delete item;
    }
}

QLabel *text(const QString &content, int pixelSize, int weight, bool secondary, bool selectable)
{
    QLabel *label = page_style::label(content, pixelSize, weight,
                                      quenmoor::role(secondary ? quenmoor::kSecondaryText : quenmoor::kBodyText), true);
    // This replaces the whole set of interaction flags: the text can be selected and copied with
    // the mouse, but a link in it would no longer react to clicks.
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QWidget *detailEditRow(const QIcon &icon, const QString &label, const QString &value, std::function<void()> onTap)
{
    auto *row = cardFrame(new ClickableFrame);
    row->setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);
    layout->addWidget(iconOf(icon.pixmap(22, 22)));
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(text(label, 14, QFont::Bold));
    QLabel *shown = text(value.isEmpty() ? QStringLiteral("Not set") : value, 13, QFont::Normal, true);
    shown->setObjectName(QStringLiteral("detailEditRowValue"));
    // At most two lines; a longer value ends in an ellipsis.
    const QFontMetrics metrics(shown->font());
    // With a line spacing of 16 pixels the limit is 34: two lines and 2 pixels of slack.
    shown->setMaximumHeight(metrics.lineSpacing() * 2 + 2);
    column->addWidget(shown);
    layout->addLayout(column, 1);
    layout->addWidget(iconOf(pageIconPixmap(PageIcon::Pencil, 18, quenmoor::gold(0.9))));
    // cardFrame() returns a QFrame, so the cast back to the type created above is needed to reach
    // the clicked signal. The row is also the context object, so the callback is dropped together
    // with the row.
    QObject::connect(static_cast<ClickableFrame *>(row), &ClickableFrame::clicked, row, std::move(onTap));
    return row;
}

QWidget *embeddedRow(const QString &label, const QString &value)
{
    // Trimming serves the test alone: a value of nothing but spaces yields no row, while other
    // values are shown with their spaces as they are. Callers have to expect the nullptr.
    if (value.trimmed().isEmpty())
        return nullptr;
    auto *row = new QWidget;
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(2);
    layout->addWidget(text(label, 13, QFont::Bold));
    layout->addWidget(text(value, 13, QFont::Normal, true, true));
    return row;
}

QWidget *embeddedGpsLocation(const PhotoDetailState &state)
{
    // The text made from the embedded position decides whether there is a row at all; a place name
    // without it shows nothing.
    const QString fallback = photo_detail::embeddedGpsFallback(state.embeddedMetadata());
    if (fallback.isEmpty())
        return nullptr;
    const QString place = state.gpsPlaceLabel().trimmed();
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("gpsLocationRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    QLabel *pin = iconOf(detailIconPixmap(DetailIcon::LocationPin, 20, quenmoor::gold()));
    layout->addWidget(pin, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(text(QStringLiteral("GPS Location"), 13, QFont::Black));
    QString main = place;
    // There are three cases. A known place is the main line, with the position in small type below
    // it. While the place is being looked up, the waiting text stands alone. With neither, the
    // position itself moves up to the main line, and the second line is left out so that it does
    // not appear twice.
    if (main.isEmpty())
        main = state.resolvingGpsPlace() ? QStringLiteral("Finding city and state\u2026") : fallback;
    column->addWidget(text(main, 13, QFont::Normal, false, true));
    if (!place.isEmpty())
        column->addWidget(text(fallback, 11, QFont::Normal, true, true));
    layout->addLayout(column, 1);
    return row;
}

QWidget *embeddedMetadataBlock(const PhotoDetailState &state)
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("embeddedMetadataBlock"));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(text(QStringLiteral("Embedded Photo Metadata"), 15, QFont::Bold));
    const std::optional<PhotoMetadata> &metadata = state.embeddedMetadata();
    // Without metadata the block is still returned, holding just its heading, so the caller never
    // gets nullptr from here.
    if (!metadata)
        return block;
    // The list is built before the loop starts, so all three rows exist by then, in display order.
    // The builders return nullptr for a missing value, and those entries are skipped.
    for (QWidget *row : {embeddedRow(QStringLiteral("Date"), metadata->dateTaken), embeddedGpsLocation(state),
                         embeddedRow(QStringLiteral("Description"), metadata->description)})
        if (row)
            layout->addWidget(row);
    if (!metadata->keywords.isEmpty()) {
        layout->addWidget(text(QStringLiteral("Embedded Tags"), 13, QFont::Black));
        auto *chips = new QWidget;
        auto *flow = new FlowLayout(chips, 6, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QString &keyword : metadata->keywords) {
            QLabel *chip = text(keyword, 12, QFont::Normal);
            // A wrapping label may trade width for height in its size hint. With wrapping off, a
            // chip asks for the full width of its keyword, and the flow layout moves whole chips
            // to the next line.
            chip->setWordWrap(false);
            chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 10px;"
                                               " padding: 3px 10px; color: %3; }")
                                    .arg(quenmoor::css(quenmoor::role(quenmoor::kButtonFill)),
                                         quenmoor::css(quenmoor::gold(0.35)),
                                         quenmoor::css(quenmoor::role(quenmoor::kBodyText))));
            flow->addWidget(chip);
        }
        layout->addWidget(chips);
    }
    return block;
}

QWidget *dateEvidenceRow(const QString &label, const QString &value, const QString &explanation)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(10);
    QLabel *name = text(label, 13, QFont::Bold);
    // The same width in every row makes the values line up in one column, although each row has a
    // layout of its own.
    name->setFixedWidth(145);
    layout->addWidget(name, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    const QString shown = value.trimmed().isEmpty() ? QStringLiteral("Not available") : value.trimmed();
    column->addWidget(text(shown, 13, QFont::Normal, false, true));
    column->addWidget(text(explanation, 11, QFont::Normal, true));
    layout->addLayout(column, 1);
    return row;
}

// Lists five clues in a fixed order and neither compares them nor picks one. A clue without a
// value keeps its row, since dateEvidenceRow() fills in a text for it. The file times are asked
// for anew at each call, so the card shows them as they were when it was built.
QWidget *dateEvidenceCard(const PhotoDetailState &state)
{
    auto *card = cardFrame(new QFrame);
    card->setObjectName(QStringLiteral("detailCard"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(iconOf(detailIconPixmap(DetailIcon::CalendarNote, 20, quenmoor::gold())));
    header->addWidget(text(QStringLiteral("Date Evidence"), 15, QFont::Black), 1);
    layout->addLayout(header);
    layout->addWidget(
        text(QStringLiteral("These dates are clues. File created/modified dates may reflect scanning, "
                            "copying, downloading, or editing rather than when the photograph was taken."),
             12, QFont::Normal, true));
    const CofraPhoto &photo = state.photo();
    const photo_detail::FileTimes times = photo_detail::fileTimes(photo.filePath);
    // Both kinds of metadata can be absent, so each is tested before it is read; an empty string
    // then stands for the missing date.
    const QString catalogDate = state.catalogMetadata() ? state.catalogMetadata()->approximateDate.trimmed()
                                                        : QString();
    const QString embeddedDate = state.embeddedMetadata() ? state.embeddedMetadata()->dateTaken.trimmed() : QString();
    // A photo without a stored name takes the last part of its path: "/scans/1962 picnic.jpg"
    // gives "1962 picnic.jpg".
    const QString fileName = photo.fileName.isEmpty() ? QFileInfo(photo.filePath).fileName() : photo.fileName;
    layout->addWidget(dateEvidenceRow(QStringLiteral("Keldmark Veyra date"), catalogDate,
                                      QStringLiteral("The archival date currently used by Keldmark Veyra.")));
    layout->addWidget(dateEvidenceRow(QStringLiteral("Embedded date taken"), embeddedDate,
                                      QStringLiteral("Date stored inside the image metadata.")));
    layout->addWidget(dateEvidenceRow(QStringLiteral("Filename suggests"),
                                      photo_detail::filenameDateSuggestion(fileName),
                                      QStringLiteral("A conservative date found at the beginning of the filename.")));
    layout->addWidget(
        dateEvidenceRow(QStringLiteral("File created"), times.created,
                        QStringLiteral("Filesystem creation/change timestamp; not necessarily the photo date.")));
    layout->addWidget(
        dateEvidenceRow(QStringLiteral("File modified"), times.modified,
                        QStringLiteral("Filesystem last-modified timestamp; not necessarily the photo date.")));
    return card;
}

} // namespace photo_detail_panels
