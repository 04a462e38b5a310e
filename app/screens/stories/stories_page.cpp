/*
 * Shows stories as a scrolling list of cards, each with a cover preview, and opens the dialogs
 * that edit or delete them. The page holds no story data of its own: it rebuilds its list whenever
 * StoriesState signals a change, and a saved edit or a finished delete asks that state to load
 * again. Cards are built in batches as the user scrolls, which also delays the work of rendering
 * their covers. Each cover starts its own load, receives an image or a null one, and paints itself
 * from that result.
 */
#include "screens/stories/stories_page.h"

#include "catalog_edits/story_edits.h"
#include "core/async.h"
#include "platform/pdf_rendering.h"
#include "platform/plugin_registry.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/image_cover.h"
#include "screens/common/page_style.h"
#include "screens/stories/story_editor_dialog.h"
#include "services/story_repository.h"
#include "vision/image_decoding.h"
#include "vision/refused_photo.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace stories {

using namespace page_style;

namespace {

constexpr QRgb kPaper = 0xFFF3EEE2;

// Returns a null image for a document without pages or for any exception, which showImage() treats
// as a failed preview. Page numbers passed to the renderer start at 0.
QImage renderFirstPage(const QString &pdf)
{
    try {
        if (nativePlugins::pdfRendering()->pageCount(pdf) < 1)
            return {};
        return nativePlugins::pdfRendering()->renderPage(pdf, 0, 500);
    } catch (...) {
        return {};
    }
}

// Catches nothing here, unlike renderFirstPage(); an exception is left to the error handler in
// showRendered(), which also ends in a null image.
QImage decodePhoto(const QString &path)
{
    return refused_photo::decode(path, vision::widthBound(500));
}

// Names not listed fall through to the open book, so an unfamiliar icon name still draws
// something.
PageIcon iconFor(const QString &name)
{
    if (name == QLatin1String("broken_link"))
        return PageIcon::BrokenImage;
    if (name == QLatin1String("pdf") || name == QLatin1String("document") || name == QLatin1String("article"))
        return PageIcon::Document;
    return PageIcon::OpenBook;
}

} // namespace

// ---------------------------------------------------------------- StoryCoverView

StoryCoverView::StoryCoverView(const CoverPreview &cover, QWidget *parent) : QWidget(parent), m_cover(cover)
{
    // The height matches the fixed card height in StoriesPage::card(), and paintEvent() places its
    // placeholder text at fixed offsets, so change these together.
    setFixedSize(250, 214);
    // A placeholder has no file to render, so no load starts and paintEvent() goes straight to the
    // ruled paper.
    if (m_cover.kind == CoverPreview::Kind::Placeholder)
        return;
    // Set before the request because showImage() clears it; setting it afterwards could undo a
    // result that had already arrived.
    m_pending = true;
    const CoverPreview c = m_cover;
    // Photos get an empty badge, which paintEvent() takes to mean that none is drawn.
    m_badge = c.kind == CoverPreview::Kind::Pdf    ? QStringLiteral("PDF")
              : c.kind == CoverPreview::Kind::Word ? QStringLiteral("WORD")
                                                   : QString();
    if (c.kind == CoverPreview::Kind::Word) {
        // The conversion waits on the previews' own worker; only its PDF is drawn here.
        WordPreviews::instance().requestPreviewPdf(this, c.path, [this](std::optional<QString> pdf) {
            // A missing PDF means the conversion gave nothing; the null image ends the waiting
            // state and brings up the placeholder.
            if (pdf)
                showRendered(*pdf);
            else
                showImage(QImage());
        });
        return;
    }
    showRendered(c.path);
}

void StoryCoverView::showRendered(const QString &path)
{
    // Copied so the work lambda does not reach into the widget. Word covers arrive here with the
    // path of their converted PDF, so everything except a photo goes through renderFirstPage().
    const CoverPreview::Kind kind = m_cover.kind;
    async::run(
        this,
        [kind, path] {
            if (kind == CoverPreview::Kind::Photo)
                return decodePhoto(path);
            return renderFirstPage(path);
        },
        [this](QImage image) { showImage(image); }, [this](std::exception_ptr) { showImage(QImage()); });
}

// Success and failure both end here. A null image leaves m_pending false with nothing to draw,
// which selects the placeholder; settled() is emitted in either case.
void StoryCoverView::showImage(const QImage &image)
{
    m_pending = false;
    m_image = image;
    update();
    emit settled();
}

// Text for the current state: none over an image, a notice while a Word file is being prepared,
// none while another kind loads, otherwise the placeholder's caption.
QString StoryCoverView::caption() const
{
    if (!m_image.isNull())
        return {};
    if (m_pending && m_cover.kind == CoverPreview::Kind::Word)
        return QStringLiteral("PREPARING WORD PREVIEW");
    if (m_pending)
        return {};
    // The second argument is true when a real preview failed to load, or when a placeholder's file
    // exists. A failed PDF passes true; a placeholder whose file is absent passes false.
    return placeholderFor(m_cover.extension, m_cover.kind != CoverPreview::Kind::Placeholder || m_cover.exists).caption;
}

QString StoryCoverView::extensionLine() const
{
    return m_cover.extension.toUpper();
}

// Tests the states in order, finished image, then waiting, then placeholder, and the first two
// return early. The order matters because a null image alone does not tell waiting from failure.
void StoryCoverView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    if (!m_image.isNull()) {
        if (m_cover.kind == CoverPreview::Kind::Photo) {
            p.setClipRect(area);
            drawImageCover(p, area, m_image);
        } else {
            p.fillRect(area, QColor::fromRgba(kPaper));
            // Fits the whole page inside an 8 pixel margin instead of cropping it as for photos.
            // In the 250 by 214 area the limit is 234 by 198, so a 500 by 647 page becomes about
            // 153 by 198, centred with its left edge near 48.
            const QSizeF fitted = QSizeF(m_image.size()).scaled(area.size() - QSizeF(16, 16), Qt::KeepAspectRatio);
            p.drawImage(QRectF(area.center().x() - fitted.width() / 2, area.center().y() - fitted.height() / 2,
                               fitted.width(), fitted.height()),
                        m_image);
        }
        if (!m_badge.isEmpty()) {
            QFont f = font();
            f.setPixelSize(10);
            f.setBold(true);
            p.setFont(f);
            // PDF badges sit 10 pixels from the left edge and Word badges 10 from the right: at
            // width 250 the latter spans 192 to 240. Both end 10 pixels above the bottom.
            const QRectF badge = m_badge == QLatin1String("PDF") ? QRectF(10, height() - 30, 40, 20)
                                                                 : QRectF(width() - 58, height() - 30, 48, 20);
            p.setBrush(role(quenmoor::kNavyDeep));
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(badge, 3, 3);
            p.setPen(gold());
            p.drawText(badge, Qt::AlignCenter, m_badge);
        }
        return;
    }
    if (m_pending) {
        p.fillRect(area, m_cover.kind == CoverPreview::Kind::Photo ? role(quenmoor::kPanel) : QColor::fromRgba(kPaper));
        p.setPen(QPen(gold(), 2));
        // Qt measures arcs in sixteenths of a degree, with negative spans running clockwise. This
        // starts at twelve o'clock and sweeps 270 degrees to nine o'clock, a ring with one quarter
        // open.
        p.drawArc(QRectF(area.center().x() - 9, area.center().y() - 20, 18, 18), 90 * 16, -270 * 16);
        if (m_cover.kind == CoverPreview::Kind::Word) {
            QFont f = font();
            f.setPixelSize(11);
            f.setBold(true);
            p.setFont(f);
            p.setPen(QColor(0x55, 0x48, 0x30));
            p.drawText(QRectF(0, area.center().y() + 6, width(), 20), Qt::AlignCenter, caption());
        }
        return;
    }
    // The ruled-paper placeholder.
    p.fillRect(area, QColor(0x0A, 0x1C, 0x2E));
    p.setPen(QPen(gold(0.07), 1));
    // Rules fall at 18, 40, 62 and so on up to 194; the next, 216, lies past the 214 pixel height.
    for (double y = 18; y < height(); y += 22)
        p.drawLine(QPointF(0, y), QPointF(width(), y));
    p.setPen(QPen(gold(0.18), 1));
    p.drawRect(area.adjusted(12, 12, -12, -12));
    // Uses the same arguments as caption(), so the painted words and the reported caption agree;
    // change both together.
    const Placeholder ph = placeholderFor(m_cover.extension,
                                          m_cover.kind != CoverPreview::Kind::Placeholder || m_cover.exists);
    // Subtracting 24, half of the 48 pixel icon, centres it: at width 250 it starts at 101.
    p.drawPixmap(int(area.center().x()) - 24, 52, pageIconPixmap(iconFor(ph.icon), 48, gold(0.85)));
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    p.setFont(f);
    p.setPen(gold());
    p.drawText(QRectF(16, 112, width() - 32, 22), Qt::AlignCenter, ph.caption);
    if (!m_cover.extension.isEmpty()) {
        // The same font object is reused, so the extension keeps the bold weight and letter
        // spacing and only gets smaller.
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(role(quenmoor::kSecondaryText));
        p.drawText(QRectF(16, 136, width() - 32, 18), Qt::AlignCenter, extensionLine());
    }
}

// ---------------------------------------------------------------- StoriesPage

StoriesPage::StoriesPage(QWidget *parent)
    : QWidget(parent), m_state(new StoriesState(StoryRepository::instance(), this))
{
    setObjectName(QStringLiteral("StoriesPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(14);
    auto *bar = new QHBoxLayout;
    bar->addWidget(label(QStringLiteral("Stories"), 24, QFont::Bold, role(quenmoor::kTitleText), false, this), 1);
    auto *newStory = new QPushButton(pageIcon(PageIcon::EditNote, role(quenmoor::kOnGold)), QStringLiteral("NEW STORY"),
                                     this);
    newStory->setObjectName(QStringLiteral("newStory"));
    newStory->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 4px; "
                                           "padding: 8px 16px; font-weight: bold; }")
                                .arg(css(gold()), css(role(quenmoor::kOnGold))));
    // The lambda drops the button's checked flag and calls edit() without a story, which opens the
    // editor for a new one.
    connect(newStory, &QPushButton::clicked, this, [this] { edit(); });
    bar->addWidget(newStory);
    layout->addLayout(bar);

    QFrame *banner = page_style::card(this, 6);
    auto *bl = new QHBoxLayout(banner);
    bl->setContentsMargins(20, 16, 20, 16);
    bl->addWidget(iconLabel(PageIcon::OpenBook, 40, gold(), banner));
    auto *bt = new QVBoxLayout;
    bt->addWidget(
        label(QStringLiteral("Family Story Archive"), 22, QFont::Bold, role(quenmoor::kTitleText), false, banner));
    bt->addWidget(label(QStringLiteral("Preserve the memories behind the people and things."), 14, QFont::Normal,
                        gold(), false, banner));
    bl->addLayout(bt, 1);
    layout->addWidget(banner);

    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("storySearch"));
    m_search->setPlaceholderText(QStringLiteral("Search stories, places, dates, or text..."));
    m_search->addAction(pageIcon(PageIcon::Search, gold()), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    // The clear action exists only after setClearButtonEnabled(true), and it is found by a name
    // internal to Qt. The null test means that a Qt without that name costs only the tooltip.
    if (auto *clear = m_search->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setToolTip(QStringLiteral("Clear search"));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                           "border-radius: 4px; padding: 8px; }")
                                .arg(css(role(quenmoor::kInputFill)), css(role(quenmoor::kBodyText)), css(gold(0.35))));
    connect(m_search, &QLineEdit::textChanged, m_state, &StoriesState::setSearch);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(label(QStringLiteral("Type"), 12, QFont::Normal, role(quenmoor::kSecondaryText), false, this));
    auto *type = new QComboBox(this);
    type->addItem(QStringLiteral("All"));
    searchRow->addWidget(type);
    layout->addLayout(searchRow);

    // The order in which pages are added is a contract with rebuild(), which selects them by
    // number: 0 for progress, 1 for the empty archive, 2 for the list.
    m_stack = new QStackedLayout;
    auto *progressHost = new QWidget(this);
    auto *pl = new QVBoxLayout(progressHost);
    auto *progress = new QProgressBar(progressHost);
    // Equal minimum and maximum of 0 put the bar in Qt's busy mode, as there is no known amount of
    // work to measure.
    progress->setRange(0, 0);
    progress->setFixedWidth(160);
    pl->addWidget(progress, 0, Qt::AlignCenter);
    m_stack->addWidget(progressHost);
    auto *emptyHost = new QWidget(this);
    auto *eh = new QVBoxLayout(emptyHost);
    QFrame *empty = page_style::card(emptyHost, 6);
    empty->setMaximumWidth(620);
    auto *el = new QVBoxLayout(empty);
    el->setContentsMargins(28, 24, 28, 24);
    el->addWidget(iconLabel(PageIcon::OpenBook, 44, gold(), empty), 0, Qt::AlignHCenter);
    el->addWidget(label(QStringLiteral("Your story archive is ready."), 18, QFont::Bold, role(quenmoor::kTitleText),
                        false, empty),
                  0, Qt::AlignHCenter);
    el->addWidget(label(QStringLiteral("Record a memory, oral history, or the story behind an keldmark."), 13,
                        QFont::Normal, role(quenmoor::kSecondaryText), true, empty),
                  0, Qt::AlignHCenter);
    eh->addWidget(empty, 0, Qt::AlignCenter);
    m_stack->addWidget(emptyHost);
    m_listHost = new QWidget;
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(10);
    m_scroll = scrollArea(m_listHost, this);
    m_stack->addWidget(m_scroll);
    // Builds ahead once the position is within two viewport heights of the end. With a maximum of
    // 3000 and a viewport of 600, that begins at 1800, so new cards are usually in place before
    // the user reaches them.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= m_scroll->verticalScrollBar()->maximum() - 2 * m_scroll->viewport()->height())
            buildMore(12);
    });
    layout->addLayout(m_stack, 1);

    // Connected before load() so that a change signalled during the load is not missed.
    connect(m_state, &StoriesState::changed, this, &StoriesPage::rebuild);
    m_state->load();
}

// Finds only the covers of cards built so far; stories in later batches have none yet.
QList<StoryCoverView *> StoriesPage::coverViews() const
{
    return m_listHost->findChildren<StoryCoverView *>();
}

void StoriesPage::rebuild()
{
    // takeAt() hands over ownership, so both the item and its widget must be deleted here. The
    // closing stretch has no widget, and deleting a null pointer does nothing.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Tested before the empty list, since otherwise the empty archive message would appear while
    // stories are still loading.
    if (m_state->loading()) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_state->storiesList().isEmpty()) {
        m_stack->setCurrentIndex(1);
        return;
    }
    m_built = 0;
    // The stretch must be in place before buildMore() runs, because that method inserts at the
    // position just before the last item. It also keeps a short list at the top.
    m_list->addStretch(1);
    m_stack->setCurrentIndex(2);
    buildMore(12);
}

// m_built is both the number of cards made and the index of the next story. With 30 stories,
// successive calls for 12 stop at 12, 24 and 30, and further calls return at once.
void StoriesPage::buildMore(int count)
{
    const QList<QuenmoorStory> &all = m_state->storiesList();
    if (m_built >= all.size())
        return;
    const int end = std::min<int>(int(all.size()), m_built + count);
    // With only the stretch present the count is 1 and the first card goes to index 0; after 12
    // cards the next goes to index 12. This keeps the stories in list order.
    for (; m_built < end; ++m_built)
        m_list->insertWidget(m_list->count() - 1, card(all[m_built])); // before the closing stretch
}

QWidget *StoriesPage::card(const QuenmoorStory &story)
{
    auto *frame = new ClickableFrame(m_listHost);
    frame->setObjectName(QStringLiteral("storyCard"));
    frame->setFixedHeight(214);
    // The selector names this frame because QLabel is itself a QFrame; a plain QFrame rule would
    // put the border around the labels too.
    frame->setStyleSheet(
        QStringLiteral("QFrame#storyCard { background: %1; border: 0.8px solid %2; border-radius: 4px; }")
            .arg(css(role(quenmoor::kCardFill)), css(gold(0.28))));
    // The story is copied into this handler and the menu's, so they do not depend on the reference
    // passed in once this method has returned.
    connect(frame, &ClickableFrame::clicked, this, [this, story] { edit(story); });
    auto *h = new QHBoxLayout(frame);
    h->setContentsMargins(0, 0, 16, 0);
    h->setSpacing(18);
    // Worked out once and used for both the picture and the footer, so the two describe the same
    // file.
    const CoverPreview cover = coverPreview(story, m_state->covers());
    h->addWidget(new StoryCoverView(cover, frame));
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 14, 0, 14);
    texts->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    QLabel *title = label(story.title, 18, QFont::Bold, role(quenmoor::kTitleText), false, frame);
    // Ignoring the title's preferred width lets a long title shrink to the space in its row
    // instead of forcing the card wider.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(title, 1);
    auto *menuButton = new QToolButton(frame);
    menuButton->setToolTip(QStringLiteral("Story actions"));
    menuButton->setText(QStringLiteral("⋮"));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    // Parented to the button because setMenu() does not take ownership; the menu is thus deleted
    // with its card on the next rebuild.
    auto *menu = new QMenu(menuButton);
    menu->addAction(QStringLiteral("Edit"), this, [this, story] { edit(story); });
    menu->addAction(QStringLiteral("Delete"), this, [this, story] { remove(story); });
    menuButton->setMenu(menu);
    titleRow->addWidget(menuButton);
    texts->addLayout(titleRow);
    const QString meta = StoriesState::metaLine(story);
    if (!meta.isEmpty())
        texts->addWidget(label(meta, 13, QFont::Normal, gold(), false, frame));
    // The people lookup needs an id, so a story without one skips the row, as does a story with
    // nobody attached.
    if (story.id) {
        const QList<FamilyPerson> people = m_state->peopleOf(*story.id);
        if (!people.isEmpty()) {
            QStringList names;
            for (const FamilyPerson &p : people)
                names.append(p.displayName());
            auto *row = new QHBoxLayout;
            row->addWidget(iconLabel(PageIcon::Groups, 16, gold(), frame));
            row->addWidget(label(QStringLiteral("People: ") + names.join(QStringLiteral(" • ")), 13, QFont::Normal,
                                 role(quenmoor::kBodyText), false, frame),
                           1);
            texts->addLayout(row);
        }
    }
    QLabel *excerpt = label(StoriesState::excerpt(story), 13, QFont::Normal, role(quenmoor::kSecondaryText), true,
                            frame);
    // Caps the text at four lines of the label's own font: a line spacing of 17 gives 68 pixels.
    // Top alignment below keeps the opening lines in view when the text is longer.
    excerpt->setMaximumHeight(excerpt->fontMetrics().lineSpacing() * 4);
    excerpt->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    texts->addWidget(excerpt, 1);
    auto *footer = new QHBoxLayout;
    footer->addWidget(iconLabel(PageIcon::OpenBook, 16, gold(), frame));
    footer->addWidget(label(QStringLiteral("READ STORY"), 12, QFont::Bold, gold(), false, frame));
    const QString fileLabel = cover.footerLabel();
    // An empty label leaves out the icon and the spacing as well, so no gap is left behind.
    if (!fileLabel.isEmpty()) {
        footer->addSpacing(16);
        footer->addWidget(iconLabel(cover.isPhoto() ? PageIcon::Image : PageIcon::Document, 16, gold(), frame));
        footer->addWidget(label(fileLabel, 12, QFont::Bold, gold(), false, frame));
    }
    footer->addStretch(1);
    texts->addLayout(footer);
    h->addLayout(texts, 1);
    return frame;
}

void StoriesPage::edit(std::optional<QuenmoorStory> story)
{
    // Allocated on the heap because open() returns while the dialog is still showing;
    // WA_DeleteOnClose then frees it. Only acceptance triggers a reload, so cancelling leaves the
    // list alone.
    auto *editor = new StoryEditorDialog(std::move(story), m_state->repository(), this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &QDialog::accepted, m_state, &StoriesState::load);
    editor->open();
}

void StoriesPage::openStory(qint64 storyId)
{
    // The callback may run after the page is gone, so it holds a guarded pointer that turns null
    // and tests it before reloading.
    QPointer<StoriesPage> self(this);
    openStoryEditor(this, storyId, [self](bool saved) {
        if (self && saved)
            self->m_state->load();
    });
}

void StoriesPage::remove(const QuenmoorStory &story)
{
    QPointer<StoriesPage> self(this);
    askConfirmation(this,
                    {QStringLiteral("deleteStory"), QStringLiteral("Delete Story?"),
                     QStringLiteral("Delete “%1”?").arg(story.title), QStringLiteral("Delete"),
                     QStringLiteral("confirmDeleteStory")},
                    [self, story](bool yes) {
                        // Stops when the user declines, when the page was destroyed while the
                        // question was open, or when the story has no id to delete by.
                        if (!yes || !self || !story.id)
                            return;
                        // The catalog's address and the id are read while the page is known to
                        // exist, so the work lambda needs neither. The catalog must outlive that
                        // work, because only a raw pointer is held.
                        SqlExecutor *catalog = &self->m_state->repository().catalog();
                        const qint64 id = *story.id;
                        async::run(
                            self.data(), [catalog, id] { catalog_edits::deleteStory(*catalog, id); },
                            [self] {
                                // Tested again because the page may have been destroyed since the
                                // delete began.
                                if (self)
                                    self->m_state->load();
                            },
                            [](std::exception_ptr) {});
                    });
}

} // namespace stories
