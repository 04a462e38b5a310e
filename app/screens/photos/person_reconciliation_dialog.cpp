/*
 * Shows what a people cleanup would change and lets the user accept it, decline it or look at the
 * unclear cases first. PersonReconciliationDialog displays a finished Preview and changes no data;
 * its result reaches the caller as the bool given to answer. PeopleReconciliationDialogs opens
 * that dialog and the review queue, and links them through m_preview: the queue goes over the
 * preview, which loses its modality while the queue is up and is hidden while a page opened from
 * the queue is showing.
 */
#include "screens/photos/person_reconciliation_dialog.h"

#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/faces/face_page_parts.h"
#include "screens/family_tree/family_tree_link_review_screen.h"
#include "screens/photos/person_review_queue_dialog.h"
#include "theme/flow_layout.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGold = QColor::fromRgba(page_style::kGold);
constexpr int kContentWidth = 620;
constexpr int kCardWidth = 175;

QLabel *line(const QString &text, QWidget *parent, int weight = QFont::Normal, const QColor &color = kGrey)
{
    QLabel *label = page_style::label(text, 14, weight, color, true, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The count fills %1 and the ending fills %2: 1 gives "1 missing People tag", while 0 and 3 give
// "tags".
QString PersonReconciliationDialog::missingTagsLine(int count)
{
    return QStringLiteral("%1 missing People tag%2 can be added from confirmed faces.")
        .arg(count)
        .arg(count == 1 ? "" : "s");
}

QString PersonReconciliationDialog::normalizedLine(int count)
{
    return QStringLiteral("%1 linked name occurrence%2 can be normalized to the established Photos display name.")
        .arg(count)
        .arg(count == 1 ? "" : "s");
}

// The word is completed by its ending: 1 gives "identity", 2 gives "identities".
QString PersonReconciliationDialog::identitiesLine(int count)
{
    return QStringLiteral("%1 Family Tree identit%2 can be kept unified.").arg(count).arg(count == 1 ? "y" : "ies");
}

QString PersonReconciliationDialog::reviewButtonText(int count)
{
    return QStringLiteral("Review %1 Items").arg(count);
}

QWidget *PersonReconciliationDialog::statCard(const QString &label, int value, PageIcon icon, QWidget *parent)
{
    QFrame *card = page_style::card(parent, 12);
    card->setFixedWidth(kCardWidth);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);
    layout->addWidget(page_style::iconLabel(icon, 24, kGold, card));
    QLabel *number = page_style::label(QString::number(value), 28, QFont::Bold, kIvory, false, card);
    number->setObjectName(QStringLiteral("statValue"));
    layout->addWidget(number);
    QLabel *caption = page_style::label(label, 13, QFont::Normal, kGrey, true, card);
    caption->setObjectName(QStringLiteral("statLabel"));
    layout->addWidget(caption);
    return card;
}

// The preview is read during construction and no reference to it is kept, so the caller's object
// may go away afterwards.
PersonReconciliationDialog::PersonReconciliationDialog(const people_reconciliation::Preview &preview, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("personReconciliationDialog"));
    setWindowTitle(QStringLiteral("Person Reconciliation"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(12);
    layout->addWidget(page_style::label(QStringLiteral("Person Reconciliation"), 20, QFont::Bold, kIvory, false, this));

    auto *content = new QWidget(this);
    // The fixed width makes the long lines wrap and holds the cards in one row: 3 * 175 + 2 * 12 =
    // 549 fits into 620, while a fourth card would need 736 and move to a new row.
    content->setFixedWidth(kContentWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(line(QStringLiteral("Preview only. Keldmark Veyra will apply only changes supported by confirmed "
                                          "faces or an existing Family Tree identity link."),
                           content));

    auto *cards = new QWidget(content);
    auto *flow = new FlowLayout(cards, 12, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(statCard(QStringLiteral("Safe fixes"), int(preview.proposals.size()), PageIcon::Shield, cards));
    flow->addWidget(statCard(QStringLiteral("Needs review"), preview.needsReview(), PageIcon::Review, cards));
    flow->addWidget(statCard(QStringLiteral("Already consistent"), preview.alreadyConsistent, PageIcon::Check, cards));
    column->addWidget(cards);

    column->addWidget(line(missingTagsLine(preview.missingTagsAdded), content));
    column->addWidget(line(normalizedLine(preview.linkedNamesNormalized), content));
    column->addWidget(line(identitiesLine(int(preview.established.persons.size())), content));

    if (preview.needsReview() > 0) {
        column->addWidget(line(QStringLiteral("Needs Review is left untouched. A People tag never assigns an "
                                              "unidentified face automatically."),
                               content, QFont::Bold, kIvory));
        auto *review = new QPushButton(pageIcon(PageIcon::Review, kGold), reviewButtonText(preview.needsReview()),
                                       content);
        review->setObjectName(QStringLiteral("reconciliationReview"));
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter would press one.
        // With it off for all three, applying takes a deliberate click or Space on the button.
        review->setAutoDefault(false);
        connect(review, &QPushButton::clicked, this, &PersonReconciliationDialog::reviewRequested);
        column->addWidget(review, 0, Qt::AlignLeft);
    }
    layout->addWidget(content);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("reconciliationCancel"));
    auto *apply = new QPushButton(QStringLiteral("Apply Safe Fixes"), this);
    apply->setObjectName(QStringLiteral("reconciliationApply"));
    apply->setProperty("filled", true);
    apply->setEnabled(preview.canApply());
    cancel->setAutoDefault(false);
    apply->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    layout->addSpacing(4);
    layout->addLayout(page_style::dialogButtons(cancel, apply));
}

// If the page is gone the answer is false, so the caller still gets its reply. Otherwise the
// method returns at once and the answer comes when the dialog finishes.
void PeopleReconciliationDialogs::showPreview(const people_reconciliation::Preview &preview,
                                              std::function<void()> openReview, std::function<void(bool)> answer)
{
    if (!m_page) {
        answer(false);
        return;
    }
    auto *dialog = new PersonReconciliationDialog(preview, m_page->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // A weak pointer: it becomes null by itself when the closed dialog is deleted, and
    // showReviewQueue then falls back to the page's window.
    m_preview = dialog;
    QObject::connect(dialog, &PersonReconciliationDialog::reviewRequested, dialog, openReview);
    // The finished signal covers both outcomes: Apply gives true; Cancel, Escape and the window's
    // close button give false.
    QObject::connect(dialog, &QDialog::finished, dialog, [answer](int result) { answer(result == QDialog::Accepted); });
    dialog->open();
}

void PeopleReconciliationDialogs::showReviewQueue(std::shared_ptr<PersonReviewQueueState> queue,
                                                  OpenDetails openDetails, std::function<void()> closed)
{
    // The parent chosen here also decides which windows count as lying under the queue for its
    // outside-press handling. With neither window left, closed is called at once.
    QWidget *over = m_preview ? static_cast<QWidget *>(m_preview) : (m_page ? m_page->window() : nullptr);
    if (!over) {
        closed();
        return;
    }
    auto *dialog = new PersonReviewQueueDialog(std::move(queue), over);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A press beside it closes it, so it does not block the windows under it.
    dialog->setClosesOnOutsidePress(true);
    // The pages opened from the queue go over the preview, which waits hidden until they close.
    QPointer<QDialog> preview = m_preview;
    // Both lambdas hold a weak copy of the pointer by value; they outlive this call, and the
    // preview may be deleted before they run.
    const auto hidePreview = [preview] {
        if (preview)
            preview->hide();
    };
    const auto showPreview = [preview] {
        if (preview)
            preview->show();
    };
    // The queue has already rejected itself when it emits this, so the finished handler below has
    // run and the preview is modal again before it is hidden. openDetails receives showPreview to
    // call once its page closes.
    QObject::connect(dialog, &PersonReviewQueueDialog::detailsRequested, dialog,
                     [openDetails, hidePreview, showPreview](int index) {
                         hidePreview();
                         openDetails(index, showPreview);
                     });
    QPointer<QWidget> photos = m_page;
    QObject::connect(dialog, &PersonReviewQueueDialog::nameLinksRequested, dialog, [photos, hidePreview, showPreview] {
        // Looked up at the click, since the page may have gone by then. Without a route stack the
        // preview is left as it is and a message is shown.
        RouteStack *routes = photos ? RouteStack::of(photos) : nullptr;
        if (!routes) {
            page_messages::show(photos, QStringLiteral("The family tree link review is not available here."));
            return;
        }
        hidePreview();
        // The review screen as a page of its own, with the way back.
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(face_pages::appBar(page, QString(), {}));
        column->addWidget(new FamilyTreeLinkReviewScreen(page), 1);
        routes->push(page, [showPreview](const QVariant &) { showPreview(); });
    });
    // While the queue is up the preview does not block the window under it, so that a press
    // there reaches the queue's outside-press handling (blocked windows get no events).
    const auto setPreviewModal = [preview](bool modal) {
        if (!preview)
            return;
        // Qt applies a changed modality to a window when it is shown, so a visible preview is
        // hidden and shown again around the change. A hidden one stays hidden.
        const bool shown = preview->isVisible();
        if (shown)
            preview->hide();
        preview->setWindowModality(modal ? Qt::WindowModal : Qt::NonModal);
        if (shown)
            preview->show();
    };
    // Modality comes back before closed runs, so the caller finds the preview blocking its window
    // as before.
    QObject::connect(dialog, &QDialog::finished, dialog, [closed, setPreviewModal] {
        setPreviewModal(true);
        closed();
    });
    setPreviewModal(false);
    dialog->show(); // not open(): that would make it window-modal
}
