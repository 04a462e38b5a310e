/*
 * Builds the Documents page and ties it to DocumentsState, which holds the list, the filters and
 * the selection. Control runs in a circle: widgets call the state's setters, the state emits
 * changed(), and rebuild() writes the new state back into the widgets. Edits and trash moves run
 * on worker threads; afterwards reload() fetches the list, hands it to the state and emits
 * reloaded(), which pending success messages wait for. Callbacks hold the page through a QPointer
 * because it may close before they run.
 */
#include "screens/documents/documents_page.h"

#include "catalog_edits/document_edits.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/document_store.h"
#include "database/person_link_store.h"
#include "platform/file_selection.h"
#include "platform/plugin_registry.h"
#include "platform/url_launching.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/documents/document_dialogs.h"
#include "screens/documents/document_previews.h"
#include "trash/document_trash.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>

namespace documents {

using namespace page_style;

namespace {

// One organisation ring: the share filled in its band colour, the figure inside, the label below.
class GaugeRing : public QWidget {
public:
    GaugeRing(const QString &text, bool large, QWidget *parent) : QWidget(parent), m_text(text), m_large(large)
    {
        // The extra 22 pixels hold the label, which starts 4 below the ring and is 16 high. The
        // large ring's widget is therefore 84 by 82, the small one's 76 by 76.
        setFixedSize(large ? 84 : 76, (large ? 60 : 54) + 22);
    }
    void setValue(int value)
    {
        m_value = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int d = m_large ? 60 : 54;
        const double w = m_large ? 5 : 4;
        // Qt centres a stroke on its outline, so the ring is inset by half the pen width to keep
        // the stroke inside the widget. For the large ring, x is 12 + 2.5 = 14.5 and the size 55,
        // so the stroke covers 12 to 72, exactly 60 pixels.
        const QRectF ring((width() - d) / 2.0 + w / 2, w / 2, d - w, d - w);
        p.setPen(QPen(role(quenmoor::kProgressTrack), w));
        p.drawEllipse(ring);
        p.setPen(QPen(QColor::fromRgba(gaugeColor(m_value)), w, Qt::SolidLine, Qt::RoundCap));
        // drawArc() counts in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 90 * 16 puts the beginning at the top, and the minus sign fills clockwise: a
        // value of 25 gives a span of -1440, a quarter turn ending at three o'clock.
        p.drawArc(ring, 90 * 16, -int(360 * 16 * m_value / 100.0));
        QFont f = font();
        f.setPixelSize(m_large ? 15 : 13);
        f.setBold(true);
        p.setFont(f);
        p.setPen(role(quenmoor::kTitleText));
        p.drawText(QRectF(0, 0, width(), d), Qt::AlignCenter, QStringLiteral("%1%").arg(m_value));
        f.setPixelSize(11);
        f.setBold(m_large);
        p.setFont(f);
        p.setPen(m_large ? gold() : role(quenmoor::kSecondaryText));
        p.drawText(QRectF(0, d + 4, width(), 16), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    bool m_large;
    int m_value = 0;
};

// Makes the page's two button looks: filled gold for the main action and outlined for the rest.
// The outline has 7 pixels of vertical padding plus a 1 pixel border, which equals the 8 pixels of
// the filled one, so both line up in a row. Just the outlined style has its own look when
// disabled.
QPushButton *button(const QString &text, bool filled, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(filled ? QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: "
                                             "4px; padding: 8px 16px; font-weight: bold; }")
                                  .arg(css(gold()), css(role(quenmoor::kOnGold)))
                            : QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                             "border-radius: 4px; padding: 7px 14px; } QPushButton:disabled { color: "
                                             "%3; border-color: %3; }")
                                  .arg(css(gold()), css(gold(0.6)), css(gold(0.3))));
    return b;
}

// Returns the framed panel and hands its layout back through body, so the caller can append rows
// below the heading.
QFrame *sidePanel(const QString &title, QVBoxLayout **body, QWidget *parent)
{
    QFrame *panel = card(parent);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(2);
    layout->addWidget(heading(title, panel));
    *body = layout;
    return panel;
}

// Builds one row of a side panel. An empty action makes it inert: grey text, no chevron, no hand
// cursor and no click connection. An empty value leaves out the figure on the right.
QWidget *sideRow(const QString &text, std::function<void()> action, bool selected, const QString &value,
                 QWidget *parent)
{
    auto *row = new ClickableFrame(parent);
    // The name is what the style sheet selects. A plain QFrame rule would also reach the labels
    // inside, since QLabel is a QFrame, and paint the background again behind each.
    row->setObjectName(QStringLiteral("sideRow"));
    row->setProperty("rowText", text);
    row->setStyleSheet(
        selected ? QStringLiteral("QFrame#sideRow { background: %1; border-radius: 4px; }").arg(css(gold(0.16)))
                 : QStringLiteral("QFrame#sideRow { background: transparent; }"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(6, 6, 6, 6);
    h->addWidget(label(QStringLiteral("•"), 13, QFont::Bold, gold(), false, row));
    h->addWidget(label(text, 13, selected ? QFont::Bold : QFont::Normal,
                       action ? role(quenmoor::kBodyText) : role(quenmoor::kSecondaryText), false, row),
                 1);
    if (!value.isEmpty())
        h->addWidget(label(value, 13, QFont::Normal, role(quenmoor::kSecondaryText), false, row));
    if (action) {
        h->addWidget(iconLabel(PageIcon::ChevronRight, 14, gold(0.8), row));
        // The lambda keeps its own copy of the action, which lives as long as the row does.
        QObject::connect(row, &ClickableFrame::clicked, row, [action] { action(); });
        row->setCursor(Qt::PointingHandCursor);
    }
    return row;
}

} // namespace

// ---------------------------------------------------------------- DocumentCardList

DocumentCardList::DocumentCardList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("documentCards"));
    setMouseTracking(true);
    // A finished preview repaints the list whatever its path; paintEvent() limits the work to the
    // rows that are exposed.
    connect(&DocumentPreviews::instance(), &DocumentPreviews::ready, this, [this] { update(); });
}

// Takes the documents and selected ids to paint. The set is a copy for display: a click on a check
// box just emits toggled(), and the mark changes when the state sends a new set back through here.
void DocumentCardList::setDocuments(QList<DocumentRecord> documents, QSet<qint64> selected)
{
    m_documents = std::move(documents);
    m_selected = std::move(selected);
    // The list does not scroll by itself. It takes the full height of its rows and the page's
    // scroll area does the scrolling.
    setFixedHeight(int(sizeHint().height()));
    update();
}

QSize DocumentCardList::sizeHint() const
{
    const int n = int(m_documents.size());
    // Gaps lie between rows only, so three rows have two. Zero rows are a case of their own
    // because the formula would give a negative height.
    return {400, n == 0 ? 0 : n * kRowHeight + (n - 1) * kGap};
}

// The single source of geometry for painting and for hit testing, so a button is clicked where it
// is drawn. The buttons are placed from the right edge: in a list 400 wide, right is 388 and Open,
// Edit and Trash start at 284, 320 and 356, each 32 wide with 4 pixels between them.
QRect DocumentCardList::partRect(int row, Part part) const
{
    const int top = row * (kRowHeight + kGap);
    const int right = width() - 12;
    switch (part) {
    case Part::Check:
        return {10, top + kRowHeight / 2 - 10, 20, 20};
    case Part::Trash:
        return {right - 32, top + kRowHeight / 2 - 16, 32, 32};
    case Part::Edit:
        return {right - 68, top + kRowHeight / 2 - 16, 32, 32};
    case Part::Open:
        return {right - 104, top + kRowHeight / 2 - 16, 32, 32};
    default:
        return {0, top, width(), kRowHeight};
    }
}

DocumentCardList::Part DocumentCardList::partAt(const QPoint &point, int *row) const
{
    // Dividing by row height plus gap gives the row, and the remainder tells whether the point
    // lies in the gap below it, which belongs to no card. row is written only when a part other
    // than None is returned, so callers must check the part first.
    const int index = point.y() / (kRowHeight + kGap);
    if (index < 0 || index >= m_documents.size() || point.y() - index * (kRowHeight + kGap) >= kRowHeight)
        return Part::None;
    *row = index;
    for (Part part : {Part::Check, Part::Open, Part::Edit, Part::Trash})
        if (partRect(index, part).contains(point)) {
            // No trash button is painted for a record without an id, so its place acts as plain
            // card.
            if (part == Part::Trash && !m_documents[index].id)
                return Part::Body;
            return part;
        }
    return Part::Body;
}

void DocumentCardList::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Just the rows that meet the exposed rectangle are painted, which keeps a long list cheap to
    // scroll. With no documents last is -1 and the loop does not run.
    const int first = std::max(0, event->rect().top() / (kRowHeight + kGap));
    const int last = std::min<int>(int(m_documents.size()) - 1, event->rect().bottom() / (kRowHeight + kGap));
    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    QFont small = font();
    small.setPixelSize(12);
    for (int i = first; i <= last; ++i) {
        const DocumentRecord &d = m_documents[i];
        // A record without an id cannot be selected; its check box is drawn faint for the same
        // reason.
        const bool selected = d.id && m_selected.contains(*d.id);
        // The half pixel inset puts the thin border on pixel centres and keeps it within the row.
        const QRectF box = QRectF(partRect(i, Part::Body)).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        p.fillPath(path, selected ? gold(0.12) : role(quenmoor::kCardFill));
        p.setPen(QPen(selected ? gold() : gold(0.28), selected ? 2 : 0.8));
        p.drawPath(path);
        const QRect check = partRect(i, Part::Check);
        p.setPen(QPen(d.id ? gold() : gold(0.3), 1.5));
        p.setBrush(selected ? gold() : Qt::transparent);
        p.drawRoundedRect(QRectF(check).adjusted(2, 2, -2, -2), 3, 3);
        if (selected) {
            p.setPen(QPen(role(quenmoor::kOnGold), 2));
            p.drawPolyline(
                QPolygonF({QPointF(check.left() + 6, check.center().y()), QPointF(check.left() + 9, check.bottom() - 6),
                           QPointF(check.right() - 5, check.top() + 6)}));
        }
        // The check box may have left a gold brush. Without this reset the next row's drawPath()
        // would fill the whole card with it instead of drawing just the border.
        p.setBrush(Qt::NoBrush);
        const int top = int(box.top());
        DocumentThumbnail::paintPreview(p, QRectF(40, top + 9, 64, 78), d.filePath);
        const int textLeft = 118;
        // Text runs from the right of the thumbnail, which ends at 104, to 8 pixels before the
        // Open button. In a list 400 wide that is 284 - 118 - 8 = 158 pixels; the minimum of 40
        // keeps the width positive in a very narrow one.
        const int textWidth = std::max(40, partRect(i, Part::Open).left() - textLeft - 8);
        p.setFont(titleFont);
        p.setPen(role(quenmoor::kTitleText));
        p.drawText(QRect(textLeft, top + 14, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(titleFont).elidedText(d.title, Qt::ElideRight, textWidth));
        p.setFont(small);
        // y moves down by 20 only if there is a detail line, so without one the file name takes
        // its place instead of leaving a hole.
        int y = top + 38;
        const QString detail = DocumentsState::cardDetailLine(d);
        if (!detail.isEmpty()) {
            p.setPen(gold());
            p.drawText(QRect(textLeft, y, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(small).elidedText(detail, Qt::ElideRight, textWidth));
            y += 20;
        }
        p.setPen(role(quenmoor::kSecondaryText));
        // The file name is shortened in the middle so that its extension stays readable, unlike
        // the title, which loses its end.
        p.drawText(QRect(textLeft, y, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(small).elidedText(DocumentsState::cardFileName(d.filePath), Qt::ElideMiddle,
                                                  textWidth));
        const PageIcon icons[3] = {PageIcon::FolderOpen, PageIcon::Pencil, PageIcon::SweepDelete};
        const Part parts[3] = {Part::Open, Part::Edit, Part::Trash};
        // The trash icon is third so that a record without an id can skip it by shortening the
        // loop, matching partAt().
        for (int b = 0; b < (d.id ? 3 : 2); ++b) {
            const QRect r = partRect(i, parts[b]);
            // Centres the 20 pixel icon in its 32 pixel hit area.
            p.drawPixmap(r.center().x() - 10, r.center().y() - 10, pageIconPixmap(icons[b], 20, gold()));
        }
    }
}

void DocumentCardList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    int row = -1;
    const Part part = partAt(event->position().toPoint(), &row);
    if (part == Part::None)
        return;
    // A copy, because a slot may lead to setDocuments(), which replaces the list while the record
    // is still in use.
    const DocumentRecord d = m_documents[row];
    switch (part) {
    case Part::Check:
        // The wanted new state is sent, not a bare toggle, so the receiver does not need to know
        // what was painted.
        if (d.id)
            emit toggled(*d.id, !m_selected.contains(*d.id));
        break;
    case Part::Edit:
        emit editRequested(d);
        break;
    case Part::Trash:
        emit trashRequested(d);
        break;
    // A click on the card itself does the same as its Open button.
    default:
        emit openRequested(d);
        break;
    }
}

bool DocumentCardList::event(QEvent *event)
{
    // The buttons are painted, not child widgets, so they cannot carry tooltips of their own; the
    // tip is worked out from the point under the cursor. Over other parts of the list an earlier
    // tip is hidden.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        int row = -1;
        const Part part = partAt(help->pos(), &row);
        const QString tip = part == Part::Open    ? QStringLiteral("Open document")
                            : part == Part::Edit  ? QStringLiteral("Edit details")
                            : part == Part::Trash ? QStringLiteral("Move to Document Trash")
                                                  : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

// ---------------------------------------------------------------- DocumentsPage

DocumentsPage::DocumentsPage(QWidget *parent) : QWidget(parent), m_state(new DocumentsState(this))
{
    setObjectName(QStringLiteral("DocumentsPage"));
    // The order of adding fixes the indexes rebuild() relies on: 0 is the busy indicator, 1 the
    // content.
    m_stack = new QStackedLayout(this);
    auto *progressHost = new QWidget(this);
    auto *pl = new QVBoxLayout(progressHost);
    auto *progress = new QProgressBar(progressHost);
    // An empty range makes the bar show endless activity, as the length of a load is not known.
    progress->setRange(0, 0);
    progress->setFixedWidth(160);
    pl->addWidget(progress, 0, Qt::AlignCenter);
    m_stack->addWidget(progressHost);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 24);
    column->setSpacing(14);
    column->addWidget(buildBanner());
    auto *healthHost = new QWidget(content);
    // A QBoxLayout and not a QHBoxLayout, here and for the main row, because resizeEvent() turns
    // it from side by side to stacked.
    m_healthRow = new QBoxLayout(QBoxLayout::LeftToRight, healthHost);
    m_healthRow->setContentsMargins(0, 0, 0, 0);
    m_healthRow->setSpacing(14);
    // Stretch factors: when side by side, the health panel gets seven parts of the spare width and
    // the search panel four.
    m_healthRow->addWidget(buildHealth(), 7);
    m_healthRow->addWidget(buildSearch(), 4);
    column->addWidget(healthHost);

    auto *mainHost = new QWidget(content);
    m_mainRow = new QBoxLayout(QBoxLayout::LeftToRight, mainHost);
    m_mainRow->setContentsMargins(0, 0, 0, 0);
    m_mainRow->setSpacing(14);
    m_side = new QWidget(mainHost);
    m_sideLayout = new QVBoxLayout(m_side);
    m_sideLayout->setContentsMargins(0, 0, 0, 0);
    m_sideLayout->setSpacing(14);
    m_mainRow->addWidget(m_side, 0, Qt::AlignTop);

    QFrame *library = card(mainHost);
    auto *ll = new QVBoxLayout(library);
    ll->setContentsMargins(14, 12, 14, 14);
    ll->setSpacing(10);
    auto *lh = new QHBoxLayout;
    m_libraryHeading = heading(QString(), library);
    m_libraryCount = label(QString(), 12, QFont::Normal, role(quenmoor::kSecondaryText), false, library);
    lh->addWidget(m_libraryHeading);
    lh->addWidget(m_libraryCount);
    lh->addStretch(1);
    ll->addLayout(lh);
    m_libraryButtons = new QWidget(library);
    // Installed empty; fillLibraryHeader() fills it and casts it back to this type, so the two
    // must stay the same.
    new QHBoxLayout(m_libraryButtons);
    m_libraryButtons->layout()->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(m_libraryButtons);
    m_cards = new DocumentCardList(library);
    ll->addWidget(m_cards);
    // Takes the place of the cards whenever no document is shown, so it also appears when a search
    // or filter matches nothing.
    m_empty = new QWidget(library);
    auto *el = new QVBoxLayout(m_empty);
    el->addWidget(iconLabel(PageIcon::Document, 40, gold(0.7), m_empty), 0, Qt::AlignHCenter);
    el->addWidget(label(QStringLiteral("No documents cataloged yet"), 16, QFont::Bold, role(quenmoor::kTitleText),
                        false, m_empty),
                  0, Qt::AlignHCenter);
    el->addWidget(label(QStringLiteral("Add a PDF, Word document, image, or scan."), 13, QFont::Normal,
                        role(quenmoor::kSecondaryText), false, m_empty),
                  0, Qt::AlignHCenter);
    auto *emptyAdd = button(QStringLiteral("Add Document"), false, m_empty);
    connect(emptyAdd, &QPushButton::clicked, this, &DocumentsPage::pickAndAddDocument);
    el->addWidget(emptyAdd, 0, Qt::AlignHCenter);
    ll->addWidget(m_empty);
    ll->addStretch(1);
    m_mainRow->addWidget(library, 1);
    column->addWidget(mainHost);

    auto *note = new QHBoxLayout;
    note->addWidget(iconLabel(PageIcon::Shield, 18, gold(), content));
    note->addWidget(label(QStringLiteral("Your collection is yours. Not ours. Documents stay in their original "
                                         "locations. Keldmark Veyra catalogs them in place."),
                          12, QFont::Normal, role(quenmoor::kSecondaryText), true, content),
                    1);
    column->addLayout(note);
    column->addStretch(1);
    m_stack->addWidget(scrollArea(content, this));

    // Card signals go to the state when they change the selection and to the page when they need a
    // dialog, a file or a worker.
    connect(m_cards, &DocumentCardList::toggled, m_state, &DocumentsState::setSelected);
    connect(m_cards, &DocumentCardList::openRequested, this, &DocumentsPage::openDocument);
    connect(m_cards, &DocumentCardList::editRequested, this,
            [this](const DocumentRecord &d) { showDocumentEditor(d); });
    connect(m_cards, &DocumentCardList::trashRequested, this, &DocumentsPage::deleteDocument);
    connect(m_state, &DocumentsState::changed, this, &DocumentsPage::rebuild);
    connect(m_state, &DocumentsState::loadFailed, this, [this](const QString &text) { message(text); });
    // Documents written elsewhere (another page, a sync) show up without leaving the page.
    connect(&DatabaseHelper::instance().changes(), &CatalogChangeNotifier::changed, this,
            [this](const CatalogChanges &changes) {
                if (!m_state->loading() && touches(changes, CatalogEntity::Document))
                    reload();
            });
    // The first rebuild fills the widgets from the state as it stands. The load starts last, when
    // the connections to changed() and loadFailed() are in place to receive its outcome.
    rebuild();
    m_state->load();
}

DocumentsPage::~DocumentsPage() = default;

DocumentTrash &DocumentsPage::trash()
{
    return *sharedTrash();
}

// Created on first use and shared by pointer: a worker that holds its own copy can finish a move
// even if the page is closed meanwhile.
std::shared_ptr<DocumentTrash> DocumentsPage::sharedTrash()
{
    if (!m_trash)
        m_trash = std::make_shared<DocumentTrash>(StandardFolders::documents(), DatabaseHelper::instance());
    return m_trash;
}

void DocumentsPage::message(const QString &text, int milliseconds)
{
    page_messages::show(this, text, milliseconds);
}

QWidget *DocumentsPage::buildBanner()
{
    QFrame *banner = card(this, 6);
    auto *h = new QHBoxLayout(banner);
    h->setContentsMargins(20, 18, 20, 18);
    h->setSpacing(16);
    h->addWidget(iconLabel(PageIcon::Document, 44, gold(), banner));
    auto *texts = new QVBoxLayout;
    texts->addWidget(label(QStringLiteral("Documents"), 26, QFont::Bold, role(quenmoor::kTitleText), false, banner));
    texts->addWidget(
        label(QStringLiteral("Preserve the records behind the story."), 15, QFont::DemiBold, gold(), false, banner));
    texts->addWidget(label(QStringLiteral("Letters, certificates, military papers, newspapers, scans, and family "
                                          "records — cataloged without moving the originals."),
                           13, QFont::Normal, role(quenmoor::kSecondaryText), true, banner));
    h->addLayout(texts, 1);
    auto *add = button(QStringLiteral("ADD DOCUMENT"), true, banner);
    add->setObjectName(QStringLiteral("addDocument"));
    add->setIcon(pageIcon(PageIcon::Add, role(quenmoor::kOnGold)));
    connect(add, &QPushButton::clicked, this, &DocumentsPage::pickAndAddDocument);
    h->addWidget(add, 0, Qt::AlignVCenter);
    return banner;
}

QWidget *DocumentsPage::buildHealth()
{
    QFrame *panel = card(this);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(16, 14, 16, 14);
    v->addWidget(heading(QStringLiteral("DOCUMENT COLLECTION"), panel));
    auto *figures = new QHBoxLayout;
    // Both figures are built alike; the loop keeps their value labels in members so that rebuild()
    // can update the numbers.
    for (int i = 0; i < 2; ++i) {
        auto *f = new QVBoxLayout;
        QLabel *value = label(QStringLiteral("0"), 26, QFont::Bold, role(quenmoor::kTitleText), false, panel);
        f->addWidget(value);
        QLabel *caption = label(i == 0 ? QStringLiteral("DOCUMENTS") : QStringLiteral("DOCUMENT TYPES"), 11,
                                QFont::Normal, role(quenmoor::kSecondaryText), false, panel);
        f->addWidget(caption);
        figures->addLayout(f);
        (i == 0 ? m_docCount : m_typeCount) = value;
    }
    figures->addStretch(1);
    v->addLayout(figures);
    v->addWidget(heading(QStringLiteral("ORGANIZATION"), panel));
    auto *rings = new QHBoxLayout;
    // The order of these names has to match the values array in rebuild(), which fills the rings
    // by index. The first one is the large ring.
    const QStringList names = {QStringLiteral("OVERALL"), QStringLiteral("People"), QStringLiteral("Dates"),
                               QStringLiteral("Sources"), QStringLiteral("Descriptions")};
    for (int i = 0; i < 5; ++i) {
        m_rings[i] = new GaugeRing(names[i], i == 0, panel);
        rings->addWidget(m_rings[i]);
    }
    rings->addStretch(1);
    v->addLayout(rings);
    return panel;
}

QWidget *DocumentsPage::buildSearch()
{
    QFrame *panel = card(this);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(10);
    m_search = new QLineEdit(panel);
    m_search->setObjectName(QStringLiteral("documentSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search your documents…"));
    m_search->addAction(pageIcon(PageIcon::Search, gold()), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                           "border-radius: 4px; padding: 8px; }")
                                .arg(css(role(quenmoor::kInputFill)), css(role(quenmoor::kBodyText)), css(gold(0.35))));
    // textChanged also fires when code changes the text, so clearing the field from a side panel
    // row resets the query in the state as well.
    connect(m_search, &QLineEdit::textChanged, m_state, &DocumentsState::setSearchQuery);
    v->addWidget(m_search);
    v->addWidget(
        label(QStringLiteral("Document Type"), 12, QFont::Normal, role(quenmoor::kSecondaryText), false, panel));
    m_typeBox = new QComboBox(panel);
    m_typeBox->setObjectName(QStringLiteral("documentTypeFilter"));
    // rebuild() refills this box, which emits the same signal as a user's choice. m_filling keeps
    // those changes from coming back as a new filter, and the check for empty text covers the
    // moment when the box has no entry.
    connect(m_typeBox, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (!m_filling && !text.isEmpty())
            m_state->setTypeFilter(text);
    });
    v->addWidget(m_typeBox);
    v->addStretch(1);
    return panel;
}

// Rebuilds the three side panels from the state. It first joins everything that affects a row or
// its figure into one signature and returns early if that equals the last one. A new row that
// depends on other state needs that state added to the signature, or it will keep showing an old
// value.
void DocumentsPage::fillSidePanels()
{
    // The panels change with the list and the filters only; a keystroke that changes
    // neither their rows nor their values keeps them.
    QStringList signature = {m_state->typeFilter(), QString::number(int(m_state->reviewFilter())),
                             QString::number(m_state->searchQuery().isEmpty()),
                             QString::number(m_state->documents().size())};
    const QMap<QString, int> typeCounts = m_state->typeCounts();
    for (auto it = typeCounts.begin(); it != typeCounts.end(); ++it)
        signature << it.key() << QString::number(it.value());
    for (ReviewFilter f :
         {ReviewFilter::NoPeople, ReviewFilter::NoDate, ReviewFilter::NoSource, ReviewFilter::NoDescription})
        signature << QString::number(m_state->missingCount(f));
    // The control character between the parts keeps neighbours from running together: without it
    // the counts 1 and 12 would read the same as 11 and 2.
    const QString joined = signature.join(QChar(0x1F));
    if (joined == m_sideSignature)
        return;
    m_sideSignature = joined;
    // takeAt() hands over the layout item, so it is deleted here. Its widget is deleted later,
    // because this can run inside a click on one of these very rows, which must survive until its
    // signal handler has returned.
    while (QLayoutItem *item = m_sideLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    DocumentsState *s = m_state;
    // Each sidePanel() call points body at the new panel's layout, so the rows that follow a call
    // belong to that panel.
    QVBoxLayout *body = nullptr;
    QFrame *types = sidePanel(QStringLiteral("DOCUMENT TYPES"), &body, m_side);
    body->addWidget(sideRow(
        QStringLiteral("All Documents"), [s] { s->setTypeFilter(QStringLiteral("All")); },
        s->typeFilter() == QLatin1String("All"), QString::number(s->documents().size()), types));
    // value() gives 0 for a type the panel lists but no document has.
    const QMap<QString, int> counts = s->typeCounts();
    for (const QString &key : s->typePanelKeys())
        body->addWidget(sideRow(
            key, [s, key] { s->setTypeFilter(key); }, s->typeFilter() == key, QString::number(counts.value(key)),
            types));
    m_sideLayout->addWidget(types);

    QFrame *review = sidePanel(QStringLiteral("REVIEW & ORGANIZE"), &body, m_side);
    const std::pair<QString, ReviewFilter> rows[4] = {{QStringLiteral("No People"), ReviewFilter::NoPeople},
                                                      {QStringLiteral("No Date"), ReviewFilter::NoDate},
                                                      {QStringLiteral("No Source"), ReviewFilter::NoSource},
                                                      {QStringLiteral("No Description"), ReviewFilter::NoDescription}};
    for (const auto &[text, filter] : rows) {
        // A plain copy, because C++17 lambdas cannot capture a structured binding.
        const ReviewFilter f = filter;
        body->addWidget(sideRow(
            text, [s, f] { s->toggleReviewFilter(f); }, s->reviewFilter() == f, QString::number(s->missingCount(f)),
            review));
    }
    m_sideLayout->addWidget(review);

    QFrame *quick = sidePanel(QStringLiteral("QUICK ACTIONS"), &body, m_side);
    body->addWidget(sideRow(
        QStringLiteral("Add Document"), [this] { pickAndAddDocument(); }, false, {}, quick));
    body->addWidget(sideRow(
        QStringLiteral("Document Trash"), [this] { openDocumentTrash(); }, false, {}, quick));
    // This row exists just while a review filter is on. The filter is part of the signature, so
    // switching it adds or removes the row.
    if (s->reviewFilter() != ReviewFilter::None)
        body->addWidget(sideRow(
            QStringLiteral("Clear Review Filter"), [s] { s->clearReviewFilter(); }, false, {}, quick));
    // With no query the row gets an empty function and is drawn inert. The signature records only
    // whether the query is empty, which is all this row needs.
    body->addWidget(sideRow(
        QStringLiteral("Clear Search"),
        s->searchQuery().isEmpty() ? std::function<void()>() : [this] { m_search->clear(); }, false, {}, quick));
    body->addWidget(sideRow(
        QStringLiteral("Show All Documents"),
        [this, s] {
            // Clearing the field can already cause a rebuild that replaces this row. The deferred
            // deletion above keeps the lambda and its captures alive for the call to showAll().
            m_search->clear();
            s->showAll();
        },
        false, {}, quick));
    m_sideLayout->addWidget(quick);
}

// Refreshes the heading, the count and the cards on each call, but recreates the button row only
// when its signature changes, so the buttons are not replaced at every keystroke in the search
// field.
void DocumentsPage::fillLibraryHeader()
{
    const QList<DocumentRecord> shown = m_state->filteredDocuments();
    m_libraryHeading->setText(m_state->libraryHeading());
    m_libraryCount->setText(m_state->shownCountText());
    m_cards->setDocuments(shown, m_state->selectedIds());
    m_cards->setVisible(!shown.isEmpty());
    m_empty->setVisible(shown.isEmpty());
    // These three facts decide the buttons: whether Select All or Deselect All is offered, whether
    // it is enabled, and the number beside Edit Selected. Going from three selected documents to
    // four changes the last part and rebuilds the row.
    const QString signature = QStringLiteral("%1/%2/%3")
                                  .arg(m_state->allShownSelected())
                                  .arg(shown.isEmpty())
                                  .arg(m_state->selectedIds().size());
    if (signature == m_headerSignature)
        return;
    m_headerSignature = signature;
    QLayout *row = m_libraryButtons->layout();
    while (QLayoutItem *item = row->takeAt(0)) {
        // The stretch is a layout item without a widget, hence the test. Widgets go through
        // deleteLater() because the button being clicked may be among them.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // The stretch comes first and takes the spare width, which pushes the buttons to the right.
    static_cast<QHBoxLayout *>(row)->addStretch(1);
    const bool deselect = m_state->allShownSelected();
    auto *all = button(deselect ? QStringLiteral("Deselect All") : QStringLiteral("Select All"), false,
                       m_libraryButtons);
    all->setObjectName(QStringLiteral("selectAll"));
    all->setEnabled(!shown.isEmpty());
    // The slot is chosen together with the caption, so a button made for one state never performs
    // the other's action.
    connect(all, &QPushButton::clicked, m_state,
            deselect ? &DocumentsState::deselectAllShown : &DocumentsState::selectAllShown);
    row->addWidget(all);
    const int m = int(m_state->selectedIds().size());
    // The count, Edit Selected and Clear appear only with a selection; Add Document follows in
    // either case.
    if (m > 0) {
        row->addWidget(label(QStringLiteral("%1 selected").arg(m), 13, QFont::Bold, gold(), false, m_libraryButtons));
        auto *edit = button(QStringLiteral("Edit Selected"), true, m_libraryButtons);
        edit->setObjectName(QStringLiteral("editSelected"));
        connect(edit, &QPushButton::clicked, this, &DocumentsPage::editSelectedDocuments);
        row->addWidget(edit);
        auto *clear = button(QStringLiteral("Clear"), false, m_libraryButtons);
        connect(clear, &QPushButton::clicked, m_state, &DocumentsState::clearSelection);
        row->addWidget(clear);
    }
    auto *add = button(QStringLiteral("Add Document"), false, m_libraryButtons);
    connect(add, &QPushButton::clicked, this, &DocumentsPage::pickAndAddDocument);
    row->addWidget(add);
}

// Writes the whole state into the widgets and runs after each change of it. Since it also sets
// input widgets, which emit their own signals, it must not let those signals look like user input:
// the type box is covered by m_filling, the search field by a comparison.
void DocumentsPage::rebuild()
{
    m_stack->setCurrentIndex(m_state->loading() ? 0 : 1);
    m_docCount->setText(QString::number(m_state->documents().size()));
    m_typeCount->setText(QString::number(m_state->typeCounts().size()));
    const Gauges g = m_state->gauges();
    // Same order as the ring names in buildHealth(), which also guarantees that each pointer cast
    // below is a GaugeRing.
    const int values[5] = {g.overall, g.people, g.dates, g.sources, g.descriptions};
    for (int i = 0; i < 5; ++i)
        static_cast<GaugeRing *>(m_rings[i])->setValue(values[i]);
    m_filling = true;
    const QStringList entries = m_state->typeDropDownEntries();
    // The entries are replaced only when they differ, so an ordinary update leaves the box's items
    // alone.
    if (entries != m_typeEntries) {
        m_typeEntries = entries;
        m_typeBox->clear();
        m_typeBox->addItems(entries);
    }
    // Set after the entries, since the text has to be among them to be selected.
    m_typeBox->setCurrentText(m_state->typeDropDownCurrent());
    m_filling = false;
    // setText() moves the cursor to the end. Skipping it when the texts agree lets the user type
    // in the middle of a query without the cursor jumping away.
    if (m_search->text() != m_state->searchQuery())
        m_search->setText(m_state->searchQuery());
    fillSidePanels();
    fillLibraryHeader();
}

// Switches both rows between side by side and stacked by width. The 28 pixels are the content's
// left and right margins. For a page 1000 wide, available is 972: the health row stacks because
// that is below 980, the main row stays side by side, and the side column becomes (972 - 14) / 3 =
// 319 wide.
void DocumentsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int available = width() - 28;
    m_healthRow->setDirection(available >= 980 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    const bool wide = available >= 900;
    m_mainRow->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (wide)
        m_side->setFixedWidth((available - 14) / 3);
    else {
        // setFixedWidth() sets both the minimum and the maximum, so both have to be released
        // before the stacked column can use the full width.
        m_side->setMinimumWidth(0);
        m_side->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

// Reads the list on a worker and passes it to the state. It is used after the editor saves, after
// batch edits and trash moves, when the trash dialog closes and when the catalog reports changed
// documents.
void DocumentsPage::reload()
{
    QPointer<DocumentsPage> self(this);
    async::run(
        this, [] { return DatabaseHelper::instance().documents().getDocuments(); },
        [self](QList<DocumentRecord> documents) {
            if (!self)
                return;
            self->m_state->setDocuments(std::move(documents));
            // Emitted after setDocuments(), so a message waiting for it appears over the updated
            // list. A failed read shows its own message and does not emit it.
            emit self->reloaded();
        },
        [self](std::exception_ptr error) {
            if (self)
                self->message(QStringLiteral("Could not load documents: ") + errorText(error));
        });
}

void DocumentsPage::pickAndAddDocument()
{
    FileSelectionOptions options;
    options.title = QStringLiteral("Add Document");
    options.typeGroups = {{QStringLiteral("Documents"), pickableExtensions()}};
    // No value means the picker was cancelled; a blank path is treated the same way.
    const std::optional<QString> picked = nativePlugins::fileSelection()->openFile(this, options);
    if (!picked || picked->trimmed().isEmpty())
        return;
    showDocumentEditor(std::nullopt, *picked);
}

// Opens the editor for an existing record, or for a new one when document has no value. The linked
// people are fetched first, on a worker, because the dialog takes them in its constructor.
void DocumentsPage::showDocumentEditor(std::optional<DocumentRecord> document, const QString &initialFilePath)
{
    // A freshly picked path wins over the record's own; with neither, the path is empty.
    const QString path = !initialFilePath.isEmpty() ? initialFilePath : document ? document->filePath : QString();
    QPointer<DocumentsPage> self(this);
    async::run(
        this,
        [path] {
            // Links are keyed by path, so without one there is nothing to look up and the catalog
            // is not asked.
            return path.trimmed().isEmpty()
                       ? QList<FamilyPerson>()
                       : DatabaseHelper::instance().personLinks().getFamilyPeopleForItem(QStringLiteral("document"),
                                                                                         path);
        },
        [self, document, path](QList<FamilyPerson> linked) {
            if (!self)
                return;
            auto *editor = new DocumentEditorDialog(document, path, std::move(linked), self);
            // The dialog deletes itself on closing; open() returns at once, so nothing here waits
            // for it or may delete it.
            editor->setAttribute(Qt::WA_DeleteOnClose);
            connect(editor, &DocumentEditorDialog::saved, self, &DocumentsPage::reload);
            connect(editor, &DocumentEditorDialog::saveFailed, self, [self](const QString &text) {
                if (self)
                    self->message(text);
            });
            editor->open();
        },
        [self](std::exception_ptr error) {
            if (self)
                self->message(QStringLiteral("Could not read the linked people: ") + errorText(error));
        });
}

void DocumentsPage::editSelectedDocuments()
{
    // A snapshot taken before the dialog opens. The edit applies to these records, and the
    // dialog's count matches them, even if the selection changes later.
    const QList<DocumentRecord> selected = m_state->selectedDocuments();
    if (selected.isEmpty())
        return;
    auto *dialog = new DocumentBatchEditDialog(int(selected.size()), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, selected] {
        // Copied while the dialog still exists, because the worker may run after it has deleted
        // itself.
        const catalog_edits::DocumentBatchEdit edit = dialog->result();
        // One time for the whole batch, so all its documents carry the same value however long the
        // writes take.
        const qint64 now = Clock::milliseconds();
        QPointer<DocumentsPage> self(this);
        async::run(
            this,
            [selected, edit, now] {
                return catalog_edits::updateDocumentsInBatch(DatabaseHelper::instance(), selected, edit, now);
            },
            [self, n = int(selected.size())](int) {
                if (!self)
                    return;
                self->m_state->clearSelection();
                QPointer<DocumentsPage> page(self);
                // Connected before reload() starts, and for a single emission, so the message
                // appears once, when the new list is in place, and not again at later reloads.
                connect(
                    self.data(), &DocumentsPage::reloaded, self.data(),
                    [page, n] {
                        if (page)
                            page->message(batchUpdatedMessage(n));
                    },
                    Qt::SingleShotConnection);
                self->reload();
            },
            [self](std::exception_ptr error) {
                if (self)
                    self->message(QStringLiteral("Could not update documents: ") + errorText(error));
            });
    });
    dialog->open();
}

void DocumentsPage::openDocument(const DocumentRecord &document)
{
    const QString path = document.filePath.trimmed();
    if (path.isEmpty()) {
        message(QStringLiteral("No file location is saved for this document."));
        return;
    }
    // Checked here so that a moved or deleted file gets a message with its path instead of a
    // general failure to open; a folder at that path is refused too.
    if (!QFileInfo(path).isFile()) {
        message(QStringLiteral("The document file could not be found:\n") + path);
        return;
    }
    try {
        // The launcher can report failure in two ways, by returning false or by throwing, and each
        // gets its own message.
        if (!nativePlugins::urlLaunching()->openFile(path))
            message(QStringLiteral("Windows could not open this document."));
    } catch (...) {
        message(QStringLiteral("Could not open document: ") + errorText(std::current_exception()));
    }
}

void DocumentsPage::deleteDocument(const DocumentRecord &document)
{
    const QString path = document.filePath.trimmed();
    // The trash stores the file itself, so a record whose file is missing cannot go there. It
    // stays in the catalog and the user is told why.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        message(QStringLiteral("The original file could not be found, so it was not moved to Document Trash."));
        return;
    }
    QPointer<DocumentsPage> self(this);
    // The answer arrives later through the callback, which therefore carries its own copy of the
    // record and tests whether the page still exists.
    askConfirmation(
        this,
        {QStringLiteral("moveDocumentToTrash"), QStringLiteral("Move Document to Trash?"),
         QStringLiteral("Move \"%1\" to Keldmark Veyra Document Trash?\n\nThe physical file will be moved from its "
                        "current folder. You can restore it later. Permanent deletion is only available from "
                        "Document Trash.")
             .arg(document.title),
         QStringLiteral("Move to Document Trash"), QStringLiteral("confirmMoveToTrash"), 420},
        [self, document](bool yes) {
            if (!yes || !self)
                return;
            // The worker captures this pointer and not the page, so the move can finish after the
            // page is gone.
            std::shared_ptr<DocumentTrash> trash = self->sharedTrash();
            async::run(
                self.data(), [trash, document] { return trash->moveToTrash(document); },
                [self, document](QString) {
                    if (!self)
                        return;
                    // Uses the path as catalogued, untrimmed, because the cards hand their
                    // previews that same text. Forgetting it makes a different file placed there
                    // later render anew.
                    DocumentPreviews::instance().clear(document.filePath);
                    connect(
                        self.data(), &DocumentsPage::reloaded, self.data(),
                        [self] {
                            if (self)
                                self->message(QStringLiteral("Document moved to Document Trash."));
                        },
                        Qt::SingleShotConnection);
                    self->reload();
                },
                [self](std::exception_ptr error) {
                    if (self)
                        self->message(QStringLiteral("Could not move document to trash: ") + errorText(error));
                });
        });
}

// Prunes the manifest on a worker before showing the dialog, so entries whose file has disappeared
// are not offered.
void DocumentsPage::openDocumentTrash()
{
    std::shared_ptr<DocumentTrash> trash = sharedTrash();
    QPointer<DocumentsPage> self(this);
    async::run(
        this, [trash] { return trash->pruneAndRead(); },
        [self, trash](QList<TrashEntry> entries) {
            if (!self)
                return;
            // Builds the two callbacks of the dialog from one piece of code: step(true) restores,
            // step(false) deletes for good. The dialog calls one with an entry and gets its answer
            // through done, as the work runs on a worker.
            auto step = [self, trash](bool restore) {
                return [self, trash, restore](const TrashEntry &entry, std::function<void(bool)> done) {
                    async::run(
                        self.data(),
                        [trash, entry, restore] {
                            return restore ? trash->restore(entry) : trash->deletePermanently(entry);
                        },
                        [entry, done](bool ok) {
                            // A trash name that becomes free can be given to the next file of the
                            // same name, so its cached picture must go. It is dropped after a
                            // failure too, which costs no more than another render.
                            DocumentPreviews::instance().clear(entryText(entry, QStringLiteral("trashPath")));
                            done(ok);
                        },
                        [done](std::exception_ptr) { done(false); });
                };
            };
            auto *dialog = new DocumentTrashDialog(std::move(entries), step(true), step(false), self);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // finished() fires however the dialog is closed, so restored documents show up in the
            // list without a separate step.
            connect(dialog, &QDialog::finished, self, &DocumentsPage::reload);
            dialog->open();
        },
        [self](std::exception_ptr error) {
            if (self)
                self->message(QStringLiteral("Could not open Document Trash: ") + errorText(error));
        });
}

} // namespace documents
