/*
 * Shows the exact duplicate review as a window over an ExactDuplicatesDialogState, which decides
 * everything about keepers, selection, moves and cloud scans. Clicks call into the state; the
 * state answers with its repaint, message and finished signals, and rebuild() then reads it again,
 * refreshes the fixed controls and replaces the body with one card or notice. Questions and
 * results go the other way, from the state through DialogPrompts, as dialogs that answer later by
 * callback. Thumbnails are decoded in the background and kept by path, so a rebuilt card reuses
 * them instead of decoding again.
 */
#include "screens/duplicates/photo_exact_review_dialog.h"

#include "core/async.h"
#include "screens/common/elided_text.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/common/photo_thumbnail_cache.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGold = QColor::fromRgba(page_style::kGold);
const QColor kGreen(0x66, 0xBB, 0x6A);
const QColor kOrange(0xFF, 0xA7, 0x26);
const QColor kRed(0xEF, 0x53, 0x50);
constexpr int kThumbWidth = 116;
constexpr int kThumbHeight = 90;
// The decode asks for 240, a little over twice the 116 wide box, so cropped() normally scales down
// rather than up.
constexpr int kDecodeWidth = 240;

QPushButton *button(const QString &text, QWidget *parent, std::optional<PageIcon> icon = std::nullopt)
{
    auto *b = new QPushButton(text, parent);
    if (icon)
        b->setIcon(pageIcon(*icon, kIvory));
    return b;
}

// Hands the same label back, so it can wrap a label inside an addWidget call.
QLabel *selectable(QLabel *label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A question with selectable lines; the card's cleanup question puts the keeper's path and
// the warning in bold and scrolls when the list of copies is long.
void askWithLines(QWidget *parent, const QString &title, const QString &text, const QString &confirmLabel,
                  std::function<void(bool)> answer, int width, const QSet<int> &boldLines)
{
    // Without a parent there is nothing to show the question over, so it counts as declined; the
    // callback still runs, and the caller is not left waiting.
    if (!parent) {
        answer(false);
        return;
    }
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("exactDuplicateQuestion"));
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(12);
    layout->addWidget(page_style::label(title, 18, QFont::Bold, kIvory, false, dialog));
    auto *content = new QWidget;
    auto *lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 8, 0);
    lines->setSpacing(6);
    // The position of a line in this list is what boldLines refers to, so adding a line at the top
    // of a question moves the bold one.
    const QStringList parts = text.split(QLatin1Char('\n'));
    for (int i = 0; i < parts.size(); ++i) {
        // boldLines holds line numbers counted from 0, and -1 is a flag instead of a number: it
        // makes lines that start with "WARNING:" bold wherever they stand. With {1, -1} the second
        // line and the warnings are bold and the rest stay grey.
        const bool bold = boldLines.contains(i)
                          || (boldLines.contains(-1) && parts.at(i).startsWith(QLatin1String("WARNING:")));
        QLabel *line = page_style::label(parts.at(i), 14, bold ? QFont::Bold : QFont::Normal, bold ? kIvory : kGrey,
                                         true, content);
        // File names may hold characters such as & or <, which automatic format detection could
        // take for markup.
        line->setTextFormat(Qt::PlainText);
        lines->addWidget(selectable(line));
    }
    lines->addStretch(1);
    auto *scroll = page_style::scrollArea(content, dialog);
    scroll->setMinimumWidth(width);
    // As tall as the wrapped lines at the dialog's width, up to 420; longer lists scroll.
    const int wanted = lines->hasHeightForWidth() ? lines->heightForWidth(width - 8) : content->sizeHint().height();
    // The 4 extra pixels are added before the limits apply: wanted 30 becomes 34 and is raised to
    // 60, 200 gives 204, and 500 becomes 504 and is cut to 420, where scrolling starts.
    scroll->setFixedHeight(std::clamp(wanted + 4, 60, 420));
    layout->addWidget(scroll, 1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    auto *action = new QPushButton(confirmLabel, dialog);
    action->setObjectName(QStringLiteral("exactDuplicateConfirm"));
    action->setProperty("filled", true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(action, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addLayout(page_style::dialogButtons(cancel, action));
    // QDialog emits finished for accept and for reject alike, Escape included, so one connection
    // covers the ways of closing, and anything but Accepted answers false.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [answer = std::move(answer)](int result) { answer(result == QDialog::Accepted); });
    // open() returns at once, so the answer arrives after askWithLines has returned; the callback
    // must not refer to locals of its caller.
    dialog->open();
}

// Gives the state its questions and results without tying it to widgets. The owner is a QPointer,
// so once the window is gone confirm() answers false through askWithLines and showResults() does
// nothing.
struct DialogPrompts final : ExactReviewPrompts {
    QPointer<QWidget> owner;
    void confirm(const QString &title, const QString &text, const QString &confirmLabel,
                 std::function<void(bool)> answer) override
    {
        // The layout is chosen by the exact title text. A title that matches neither string still
        // works, but gets the plain 620 wide form with no bold lines, so a reworded title has to
        // be changed here too.
        if (title == QLatin1String("Confirm exact duplicate cleanup"))
            askWithLines(owner, title, text, confirmLabel, std::move(answer), 560, {1, -1});
        else if (title == QLatin1String("Confirm duplicate cleanup"))
            askWithLines(owner, title, text, confirmLabel, std::move(answer), 580, {1, -1});
        else
            askWithLines(owner, title, text, confirmLabel, std::move(answer), 620, {});
    }
    void showResults(const QString &title, const QString &text) override
    {
        // Results carry no callback, so nothing has to be told when they cannot be shown.
        if (!owner)
            return;
        auto *dialog = new QDialog(owner);
        dialog->setObjectName(QStringLiteral("exactDuplicateResults"));
        dialog->setWindowTitle(title);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(22, 18, 22, 18);
        layout->setSpacing(12);
        layout->addWidget(page_style::label(title, 18, QFont::Bold, kIvory, false, dialog));
        QLabel *body = page_style::label(text, 14, QFont::Normal, kGrey, true, dialog);
        body->setTextFormat(Qt::PlainText);
        body->setMinimumWidth(480);
        layout->addWidget(selectable(body));
        auto *done = new QPushButton(QStringLiteral("Done"), dialog);
        done->setObjectName(QStringLiteral("exactDuplicateResultsDone"));
        done->setProperty("filled", true);
        QObject::connect(done, &QPushButton::clicked, dialog, &QDialog::accept);
        layout->addLayout(page_style::dialogButtons(nullptr, done));
        dialog->open();
    }
};

// "Google sign-in: " and the sign-in text, its link shown as a short link (a long address
// cannot wrap) with the address as its tooltip.
QString signInHtml(const QString &text)
{
    // Static, so the pattern is built once. The address runs from its scheme to the next white
    // space, and only the first one in the text becomes a link.
    static const QRegularExpression address(QStringLiteral("https?://\\S+"));
    const QRegularExpressionMatch found = address.match(text);
    QString html = QStringLiteral("Google sign-in: ");
    // Without an address the whole text is shown, escaped because the label that receives it is
    // rich text.
    if (!found.hasMatch())
        return html + text.toHtmlEscaped();
    const QString link = found.captured(0);
    // Text before the address, the address itself and the text after it are escaped separately, so
    // only the anchor written here acts as markup. Both values go into a single arg() call, which
    // replaces the markers in one pass; chained calls would take a percent code inside the
    // address, such as %2F, for another marker.
    return html + text.left(found.capturedStart(0)).toHtmlEscaped()
           + QStringLiteral("<a href=\"%1\" title=\"%1\" style=\"color: %2;\">the Google sign-in page</a>")
                 .arg(link.toHtmlEscaped(), kGold.name())
           + text.mid(found.capturedEnd(0)).toHtmlEscaped();
}

} // namespace

// Scales the picture until it covers the box, then cuts the overhang equally from both sides. A
// 400 by 300 picture for a 116 by 90 box needs factors 0.29 and 0.30; the larger wins, giving 120
// by 90, and the copy starts (120 - 116) / 2 = 2 pixels from the left. The box is filled
// completely and proportions are kept.
QPixmap exact_review_view::cropped(const QImage &image, int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage fill = image.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawImage(QPoint(0, 0), fill,
                      QRect((fill.width() - width) / 2, (fill.height() - height) / 2, width, height));
    return pixmap;
}

ExactDuplicatesDialog::ExactDuplicatesDialog(const ExactDuplicateReview &review, QWidget *parent) : QDialog(parent)
{
    auto prompts = std::make_unique<DialogPrompts>();
    // The owner is set while the pointer still has its concrete type, since ExactReviewPrompts is
    // all that m_prompts exposes afterwards. m_prompts must be filled before the next line
    // dereferences it for the state.
    prompts->owner = this;
    m_prompts = std::move(prompts);
    m_state = std::make_unique<ExactDuplicatesDialogState>(review, *m_prompts);
    setObjectName(QStringLiteral("exactDuplicatesDialog"));
    setWindowTitle(QStringLiteral("Exact Duplicate Review"));
    setFixedSize(980, 720);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(page_style::iconLabel(PageIcon::Layers, 28, kGold, this));
    header->addWidget(page_style::label(QStringLiteral("Exact Duplicate Review"), 20, QFont::Bold, kIvory, false, this),
                      1);
    m_rescan = button(QStringLiteral("Rescan Cloud"), this, PageIcon::Reset);
    m_rescan->setObjectName(QStringLiteral("exactRescanCloud"));
    m_rescan->setToolTip(QStringLiteral("Compare the library with the photos in your Google Drive (read only)."));
    connect(m_rescan, &QPushButton::clicked, this, [this] { m_state->scanDirectGoogleDrive(); });
    header->addWidget(m_rescan);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("exactClose"));
    close->setIcon(pageIcon(PageIcon::Clear, kIvory));
    close->setIconSize(QSize(20, 20));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, this, [this] { m_state->finish(); });
    header->addWidget(close);
    column->addLayout(header);

    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    m_preview = button(QStringLiteral("Preview Recommended Selection"), this);
    m_preview->setObjectName(QStringLiteral("exactPreviewRecommended"));
    connect(m_preview, &QPushButton::clicked, this, [this] { m_state->selectAllRecommendedExact(); });
    toolbar->addWidget(m_preview);
    m_review = button(QStringLiteral("Review Recommended Cleanup"), this);
    m_review->setObjectName(QStringLiteral("exactReviewRecommended"));
    connect(m_review, &QPushButton::clicked, this, [this] { m_state->reviewRecommendedCleanup(); });
    toolbar->addWidget(m_review);
    m_includeSynced = new QCheckBox(QStringLiteral("Include synced folders"), this);
    m_includeSynced->setObjectName(QStringLiteral("exactIncludeSynced"));
    m_includeSynced->setToolTip(
        QStringLiteral("When enabled, recommended cleanup includes duplicates in locally synced OneDrive/iCloud/Google "
                       "Drive folders. Cloud deletions may propagate."));
    // clicked fires for the user's own clicks only. rebuild() calls setChecked() with the state's
    // value, and with toggled that would feed back into the state.
    connect(m_includeSynced, &QCheckBox::clicked, this,
            [this](bool checked) { m_state->setIncludeSyncedFolders(checked); });
    toolbar->addStretch(1);
    m_selected = page_style::label(QString(), 13, QFont::Normal, kGrey, false, this);
    m_selected->setObjectName(QStringLiteral("exactSelectedCount"));
    toolbar->addWidget(m_selected);
    m_clear = button(QStringLiteral("Clear"), this);
    m_clear->setObjectName(QStringLiteral("exactClear"));
    m_clear->setFlat(true);
    connect(m_clear, &QPushButton::clicked, this, [this] { m_state->clearSelection(); });
    toolbar->addWidget(m_clear);
    m_delete = button(QString(), this, PageIcon::Delete);
    m_delete->setObjectName(QStringLiteral("exactDeleteSelected"));
    connect(m_delete, &QPushButton::clicked, this, [this] { m_state->moveAllSelectedExact(); });
    toolbar->addWidget(m_delete);
    column->addLayout(toolbar);
    // The check box is made along with the toolbar buttons but gets a row of its own beneath them.
    column->addWidget(m_includeSynced);

    m_cloudProgress = new QProgressBar(this);
    m_cloudProgress->setObjectName(QStringLiteral("exactCloudProgress"));
    // Equal limits of 0 turn the bar into a moving busy indicator, as no amount of progress is
    // known.
    m_cloudProgress->setRange(0, 0);
    m_cloudProgress->setTextVisible(false);
    m_cloudProgress->setFixedHeight(4);
    column->addWidget(m_cloudProgress);
    m_cloudStatus = page_style::label(QString(), 12, QFont::Normal, kGrey, true, this);
    m_cloudStatus->setObjectName(QStringLiteral("exactCloudStatus"));
    column->addWidget(m_cloudStatus);
    m_cloudError = selectable(page_style::label(QString(), 13, QFont::Normal, kRed, true, this));
    m_cloudError->setObjectName(QStringLiteral("exactCloudError"));
    m_cloudError->setTextFormat(Qt::PlainText);
    column->addWidget(m_cloudError);
    m_signIn = page_style::label(QString(), 12, QFont::Normal, kIvory, true, this);
    m_signIn->setObjectName(QStringLiteral("exactGoogleSignIn"));
    m_signIn->setTextFormat(Qt::RichText);
    m_signIn->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // QLabel emits linkActivated only while openExternalLinks is off; turning that on would open
    // the address without the state hearing of it.
    connect(m_signIn, &QLabel::linkActivated, this, [this](const QString &link) { m_state->openSignInLink(link); });
    column->addWidget(m_signIn);

    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 6, 0);
    m_bodyLayout->setSpacing(10);
    column->addWidget(page_style::scrollArea(m_body, this), 1);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    m_previous = button(QStringLiteral("Previous duplicate"), this, PageIcon::ArrowBack);
    m_previous->setObjectName(QStringLiteral("exactPrevious"));
    connect(m_previous, &QPushButton::clicked, this, [this] { m_state->previous(); });
    footer->addWidget(m_previous);
    m_position = page_style::label(QString(), 13, QFont::DemiBold, kIvory, false, this);
    m_position->setObjectName(QStringLiteral("exactPosition"));
    footer->addWidget(m_position);
    m_next = button(QStringLiteral("Next duplicate"), this, PageIcon::ArrowForward);
    m_next->setObjectName(QStringLiteral("exactNext"));
    connect(m_next, &QPushButton::clicked, this, [this] { m_state->next(); });
    footer->addWidget(m_next);
    footer->addStretch(1);
    footer->addWidget(
        page_style::label(QStringLiteral("Cloud originals are protected. Synced file moves may propagate."), 11,
                          QFont::Normal, kGrey, false, this));
    auto *doneButton = button(QStringLiteral("Done"), this);
    doneButton->setObjectName(QStringLiteral("exactDone"));
    doneButton->setProperty("filled", true);
    connect(doneButton, &QPushButton::clicked, this, [this] { m_state->finish(); });
    footer->addWidget(doneButton);
    column->addLayout(footer);

    // Queued, because the state may ask for a repaint while handling a click on a card button, and
    // rebuild() removes that very card. The handler finishes first and the rebuild runs from the
    // event loop. Calls still waiting when the dialog is destroyed are dropped by Qt.
    connect(m_state.get(), &ExactDuplicatesDialogState::repaint, this, &ExactDuplicatesDialog::rebuild,
            Qt::QueuedConnection);
    connect(m_state.get(), &ExactDuplicatesDialogState::message, this,
            [this](const QString &text, int milliseconds) { page_messages::show(this, text, milliseconds); });
    connect(m_state.get(), &ExactDuplicatesDialogState::finished, this, [this](bool changed) {
        // A second finished signal is ignored, so closedWith is emitted at most once for a window.
        if (m_finished)
            return;
        m_finished = true;
        // Listeners hear the result before done() closes the window, since closing may also delete
        // it through WA_DeleteOnClose. done() is used rather than reject(), which is overridden to
        // call back into the state.
        emit closedWith(changed);
        done(changed ? QDialog::Accepted : QDialog::Rejected);
    });
    // Called directly for the first fill, so the window has its content before it is shown and
    // does not depend on a repaint signal.
    rebuild();
}

// Resetting in the body destroys the state while the prompts, the thumbnails and the child widgets
// still exist; left to member destruction, the thumbnail tables would go before it.
ExactDuplicatesDialog::~ExactDuplicatesDialog()
{
    // The state goes first: its pending steps see it gone and touch nothing.
    m_state.reset();
}

// Escape and the title bar's close button end up here in Qt. The base method is deliberately not
// called: the window stays open until the state emits finished, and the handler made in the
// constructor closes it.
void ExactDuplicatesDialog::reject()
{
    m_state->finish();
}

const QImage *ExactDuplicatesDialog::decoded(const QString &path, QWidget *owner,
                                             std::function<void(const QImage &)> fill)
{
    // A null image in the table is a hit too: it records a failed decode, so the file is not tried
    // again in this window. The returned pointer refers into the hash and must not be kept past
    // the next insert.
    const auto cached = m_thumbnails.constFind(path);
    if (cached != m_thumbnails.constEnd())
        return &cached.value();
    // Filled in place when the decode lands: the rest of the dialog is not built again.
    m_waitingThumbnails.insert(path, {QPointer<QWidget>(owner), std::move(fill)});
    // One decode serves everybody waiting for a path. If a rebuild makes a new box while the file
    // is still being decoded, the box only joins the waiting list.
    if (!m_decoding.contains(path)) {
        m_decoding.insert(path);
        // Shared by success and failure: an exception lands as a null image, so waiting boxes get
        // the unavailable icon instead of staying empty.
        const auto landed = [this, path](const QImage &image) {
            m_decoding.remove(path);
            // Stored before any fill runs, because showThumbnail() reads the picture from
            // m_thumbnails and not from the argument.
            m_thumbnails.insert(path, image);
            // The waiting entries are copied out and removed first, so a fill that asks for
            // another picture cannot disturb the loop. Boxes deleted by a rebuild in the meantime
            // have a null owner and are skipped.
            const QList<WaitingThumbnail> waiting = m_waitingThumbnails.values(path);
            m_waitingThumbnails.remove(path);
            for (const WaitingThumbnail &tile : waiting)
                if (tile.owner)
                    tile.fill(image);
        };
        async::run(
            this, [path] { return PhotoThumbnailCache::decode(path, kDecodeWidth); }, landed,
            [landed](const std::exception_ptr &) { landed(QImage()); });
    }
    return nullptr;
}

// Returns the box straight away, either filled from the table or empty until the decode lands. The
// callback holds its own copy of the photo, because the group it came from may be gone by then.
QWidget *ExactDuplicatesDialog::thumbnail(const CofraPhoto &photo, QWidget *parent)
{
    auto *box = new QLabel(parent);
    box->setFixedSize(kThumbWidth, kThumbHeight);
    box->setAlignment(Qt::AlignCenter);
    box->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.05); border-radius: 4px;"));
    // The pointer is used only as a yes or no. Exactly one of the two ways calls showThumbnail()
    // for a given box.
    if (decoded(photo.filePath, box, [this, box, photo](const QImage &) { showThumbnail(box, photo); }))
        showThumbnail(box, photo);
    return box;
}

// Meant to run once per box: the fallback installs a layout, and a widget can hold only one.
void ExactDuplicatesDialog::showThumbnail(QLabel *box, const CofraPhoto &photo)
{
    // value() gives a null image for a failed decode, which leads to the icon below.
    const QImage image = m_thumbnails.value(photo.filePath);
    if (!image.isNull()) {
        box->setPixmap(exact_review_view::cropped(image, kThumbWidth, kThumbHeight));
        return;
    }
    box->setToolTip(QStringLiteral("Preview unavailable: this platform may not decode HEIC images. The indexed file "
                                   "itself is not changed."));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addStretch(1);
    layout->addWidget(page_style::iconLabel(PageIcon::ImageNotSupported, 28, kGrey, box), 0, Qt::AlignHCenter);
    // The extension is compared with its dot and in lower case, so ".HEIC" matches as well. Other
    // formats get the icon and tooltip without the note.
    if (photo.extension.toLower() == QLatin1String(".heic") || photo.extension.toLower() == QLatin1String(".heif")) {
        QLabel *note = page_style::label(QStringLiteral("HEIC preview unavailable"), 10, QFont::Normal, kGrey, true,
                                         box);
        note->setAlignment(Qt::AlignCenter);
        layout->addWidget(note);
    }
    layout->addStretch(1);
}

QWidget *ExactDuplicatesDialog::photoRow(const ExactDuplicatesDialogState::Group &group, const CofraPhoto &photo,
                                         QWidget *parent)
{
    const auto keeper = m_state->keeperPath(group);
    // When the group has no keeper, every row is drawn as REMOVE; groupCard() then keeps the
    // cleanup button disabled until one is chosen.
    const bool keep = keeper && *keeper == photo.filePath;
    auto *row = new QFrame(parent);
    // The object name doubles as the style sheet selector below, which keeps the border and
    // background on the row itself and off the labels inside it.
    row->setObjectName(keep ? QStringLiteral("exactKeepRow") : QStringLiteral("exactRemoveRow"));
    row->setStyleSheet(
        QStringLiteral("#%1 { border: 1px solid %2; border-radius: 6px; background: %3; }")
            .arg(row->objectName(),
                 keep ? QStringLiteral("rgba(102,187,106,0.55)") : QStringLiteral("rgba(255,167,38,0.55)"),
                 keep ? QStringLiteral("rgba(102,187,106,0.08)") : QStringLiteral("rgba(255,167,38,0.06)")));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(12);
    layout->addWidget(thumbnail(photo, row), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(
        page_style::label(duplicate_source_location::name(photo.filePath), 14, QFont::Bold, kIvory, false, row));
    texts->addWidget(new ElidedLabel(duplicate_source_location::kind(photo.filePath) + QStringLiteral(" • ")
                                         + duplicate_source_location::parent(photo.filePath),
                                     12, QFont::Normal, kGrey, 2, row));
    texts->addWidget(new ElidedLabel(exact_keeper::recommendation(m_state->catalog(), group.photos, photo), 12,
                                     QFont::Normal, keep ? kGreen : kGold, 2, row));
    auto *name = new ElidedLabel(photo.fileName, 12, QFont::Normal, kGrey, 1, row);
    name->setToolTip(page_style::plainToolTip(photo.filePath));
    texts->addWidget(name);
    layout->addLayout(texts, 1);

    auto *mark = new QVBoxLayout;
    mark->setSpacing(4);
    auto *markRow = new QHBoxLayout;
    markRow->setSpacing(6);
    markRow->addWidget(
        page_style::iconLabel(keep ? PageIcon::Check : PageIcon::Clear, 20, keep ? kGreen : kOrange, row));
    markRow->addWidget(page_style::label(keep ? QStringLiteral("KEEP") : QStringLiteral("REMOVE"), 13, QFont::Bold,
                                         keep ? kGreen : kOrange, false, row));
    mark->addLayout(markRow);
    if (keep) {
        // The keeper may come from the user or from the recommendation. Only a path recorded
        // through chooseKeeper for this group is labelled as the user's choice.
        const bool chosen = m_state->chosenKeeper(group.id) == photo.filePath;
        mark->addWidget(page_style::label(chosen ? QStringLiteral("Your choice") : QStringLiteral("Recommended keeper"),
                                          11, QFont::Normal, kGrey, false, row));
    } else {
        auto *instead = button(QStringLiteral("Keep This Instead"), row);
        instead->setObjectName(QStringLiteral("exactKeepInstead"));
        instead->setEnabled(!m_state->cardBusy(group.id));
        // Id and path are captured by value, since the group and photo references end with this
        // call while the button lives on.
        connect(instead, &QPushButton::clicked, this,
                [this, id = group.id, path = photo.filePath] { m_state->chooseKeeper(id, path); });
        mark->addWidget(instead);
    }
    mark->addStretch(1);
    layout->addLayout(mark);
    return row;
}

QWidget *ExactDuplicatesDialog::groupCard(const ExactDuplicatesDialogState::Group &group, QWidget *parent)
{
    QFrame *card = page_style::card(parent, 8);
    card->setObjectName(QStringLiteral("exactGroupCard"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    layout->addWidget(page_style::label(QStringLiteral("%1 verified indexed copies").arg(group.photos.size()), 17,
                                        QFont::Bold, kIvory, false, card));
    layout->addWidget(page_style::label(
        QStringLiteral("Choose which photo to keep. Keldmark Veyra recommends one; the other copies are marked for "
                       "cleanup. To change the choice, click Keep This Instead on an orange photo."),
        13, QFont::Normal, kGrey, true, card));
    for (const CofraPhoto &photo : group.photos)
        layout->addWidget(photoRow(group, photo, card));
    auto *divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(201,162,74,0.25);"));
    layout->addWidget(divider);
    auto *foot = new QHBoxLayout;
    QLabel *summary = page_style::label(m_state->cardFooter(group), 13, QFont::DemiBold, kIvory, false, card);
    summary->setObjectName(QStringLiteral("exactCardFooter"));
    foot->addWidget(summary, 1);
    auto *cleanup = button(QStringLiteral("Review Cleanup"), card, PageIcon::SweepDelete);
    cleanup->setObjectName(QStringLiteral("exactReviewCleanup"));
    cleanup->setProperty("filled", true);
    // Cleanup needs a keeper, otherwise no copy would be marked to stay, and it is locked while
    // work on this card is under way.
    cleanup->setEnabled(m_state->keeperPath(group).has_value() && !m_state->cardBusy(group.id));
    // The whole group is copied into the handler, so a click acts on the copies this card shows
    // even if the state's list has changed since it was built.
    connect(cleanup, &QPushButton::clicked, this, [this, group] { m_state->cleanupCard(group); });
    foot->addWidget(cleanup);
    layout->addLayout(foot);
    return card;
}

// Brings the window in line with the state. The fixed controls are updated in place, while the
// body is thrown away and built anew, so nothing of value may be kept only in its widgets.
void ExactDuplicatesDialog::rebuild()
{
    ExactDuplicatesDialogState &state = *m_state;
    const ExactDuplicatesDialogState::PresenceScope presence(state); // one look at the files
    // Must come before the position, the navigation and the shown group are read, as the list may
    // have become shorter since the last rebuild.
    state.clampIndex();
    // A running move locks the bulk controls. Closing, paging and a cloud rescan are not tied to
    // it here.
    const bool moving = state.moving();
    m_preview->setEnabled(!moving);
    m_review->setEnabled(!moving);
    m_includeSynced->setEnabled(!moving);
    m_includeSynced->setChecked(state.includeSyncedFolders());
    m_selected->setText(state.selectedText());
    m_clear->setEnabled(!moving);
    m_delete->setText(state.deleteLabel());
    m_delete->setEnabled(!moving && !state.selectedPaths().isEmpty());
    m_previous->setEnabled(state.canGoPrevious());
    m_next->setEnabled(state.canGoNext());
    m_position->setText(state.positionText());

    const bool scanning = state.cloudScanRunning();
    m_rescan->setEnabled(!scanning);
    m_cloudProgress->setVisible(scanning);
    m_cloudStatus->setVisible(scanning && !state.cloudScanStatus().isEmpty());
    m_cloudStatus->setText(state.cloudScanStatus());
    m_cloudError->setVisible(state.cloudError().has_value());
    // The text is set even while the label is hidden, so an old error does not linger and reappear
    // later.
    m_cloudError->setText(state.cloudError().value_or(QString()));
    m_signIn->setVisible(scanning && state.googleSignInText().has_value());
    m_signIn->setText(signInHtml(state.googleSignInText().value_or(QString())));

    // takeAt() hands over the layout item but not its widget, so both need clearing up; stretches
    // have no widget. The widget is hidden at once because deleteLater() waits for the event loop,
    // and the old card would otherwise still be drawn under the new one.
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const int shown = state.shownIndex();
    // A negative index means there is nothing to show. The stretches above and below centre the
    // notice, and its wording depends on whether a scan may still bring matches.
    if (shown < 0) {
        QLabel *text = page_style::label(scanning ? QStringLiteral("Scanning cloud matches…")
                                                  : QStringLiteral("No exact duplicates to review."),
                                         15, QFont::Normal, kGrey, false, m_body);
        text->setObjectName(QStringLiteral("exactEmpty"));
        text->setAlignment(Qt::AlignCenter);
        m_bodyLayout->addStretch(1);
        m_bodyLayout->addWidget(text);
        m_bodyLayout->addStretch(1);
        return;
    }
    // A cloud match takes precedence over a local group when both are present.
    if (const auto match = state.cloudDuplicateResults())
        m_bodyLayout->addWidget(cloudMatchView(*match, m_body));
    else if (const auto group = state.shownGroup())
        m_bodyLayout->addWidget(groupCard(*group, m_body));
    m_bodyLayout->addStretch(1);
}

void PhotoDuplicateReviewDialogs::showExactDuplicates(const ExactDuplicateReview &review,
                                                      std::function<void(bool)> closed)
{
    // The page may have been destroyed since this object was made; the caller is then told that
    // nothing changed.
    if (!m_page) {
        closed(false);
        return;
    }
    auto *window = new ExactDuplicatesDialog(review, m_page);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The callback lives in the connection and goes away with the window. It runs from closedWith,
    // before the window closes.
    QObject::connect(window, &ExactDuplicatesDialog::closedWith, window,
                     [closed = std::move(closed)](bool changed) { closed(changed); });
    // Returns without waiting, so the result reaches the caller only through the callback.
    window->open();
}
