#include "screens/people/person_match_dialogs.h"

#include "screens/common/flow_grid.h"
#include "screens/common/page_style.h"
#include "screens/faces/face_page_parts.h"
#include "screens/people/known_people_screen.h"
#include "screens/people/people_widgets.h"
#include "screens/people/person_match_queue_state.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;
using namespace people_widgets;

QString similarityText(double similarity)
{
    return QString::number(similarity * 100, 'f', 1) + QStringLiteral("% similarity");
}

namespace {

constexpr int kSpacing = 14;

FlowGrid *cardGrid(int cardWidth)
{
    auto *grid = new FlowGrid(kSpacing, [cardWidth](int width) {
        return std::max(1, (width + kSpacing) / (cardWidth + kSpacing));
    });
    grid->setPackedAtStart(true);
    return grid;
}

QFrame *faceCard(const PersonMatchCandidate &candidate, int width, double aspect, const QColor &scoreColor)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("matchCard"));
    card->setFixedSize(width, int(width / aspect));
    card->setStyleSheet(QStringLiteral("#matchCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(css(role(quenmoor::kCardFill)), css(gold(0.28))));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    const QString thumb = candidate.face.thumbnailPath;
    layout->addWidget(faceImage(QFileInfo::exists(thumb) ? thumb : QString(), QSize(width - 16, width - 70), false,
                                PageIcon::Person),
                      0, Qt::AlignHCenter);
    layout->addWidget(label(similarityText(candidate.similarity), 14, 700, scoreColor, false));
    layout->addWidget(label(QFileInfo(candidate.face.photoFilePath).fileName(), 12, 400, QColor(kIvory), false));
    return card;
}

QHBoxLayout *dialogHeader(QDialog *dialog, PageIcon icon, const QColor &color, const QString &title, QLabel *subtitle,
                          QWidget *extra = nullptr)
{
    auto *header = new QHBoxLayout;
    header->addWidget(iconLabel(icon, 28, color));
    auto *texts = new QVBoxLayout;
    texts->addWidget(label(title, 20, 700, QColor(kCream), false));
    texts->addWidget(subtitle);
    header->addLayout(texts, 1);
    if (extra)
        header->addWidget(extra);
    QToolButton *close = iconButton(PageIcon::Clear, QStringLiteral("Close"));
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::accept);
    header->addWidget(close);
    return header;
}

} // namespace

PossibleMatchesDialog::PossibleMatchesDialog(KnownPeopleScreen *screen, const QString &name,
                                             const QList<PersonMatchCandidate> &candidates, QWidget *parent)
    : QDialog(parent), m_screen(screen), m_name(name), m_candidates(candidates)
{
    setObjectName(QStringLiteral("possibleMatches"));
    setFixedSize(1050, 760);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    m_subtitle = label(QString(), 13, 400, QColor(kIvory), false);
    layout->addLayout(
        dialogHeader(this, PageIcon::SearchList, gold(), QStringLiteral("Possible Matches for ") + name, m_subtitle));
    layout->addWidget(label(QStringLiteral("These are suggestions only. Confirm a face only when you recognize the "
                                           "person."),
                            13, 400, QColor(kGreyBlue)));
    m_body = new QStackedWidget;
    auto *gridBox = new QWidget;
    auto *gridLayout = new QVBoxLayout(gridBox);
    m_grid = cardGrid(240);
    gridLayout->addWidget(m_grid);
    gridLayout->addStretch();
    m_body->addWidget(scrollArea(gridBox));
    QLabel *none = label(QStringLiteral("No more candidates in this search."), 15, 400, QColor(kIvory));
    none->setAlignment(Qt::AlignCenter);
    m_body->addWidget(none);
    layout->addWidget(m_body, 1);
    rebuild();
}

void PossibleMatchesDialog::rebuild()
{
    m_subtitle->setText(KnownPeopleState::possibleMatchesSubtitle(int(m_candidates.size())));
    m_grid->clear();
    for (const PersonMatchCandidate &candidate : m_candidates) {
        QFrame *card = faceCard(candidate, 240, 0.76, gold());
        QPushButton *confirm = face_pages::primaryButton(QStringLiteral("Confirm Match"));
        const qint64 id = candidate.face.id.value_or(0);
        connect(confirm, &QPushButton::clicked, this, [this, candidate, id] {
            if (!m_screen)
                return;
            QPointer<PossibleMatchesDialog> self(this);
            m_screen->state().confirmPossibleMatch(candidate, m_name, [self, id] {
                if (!self)
                    return;
                self->m_candidates.removeIf(
                    [id](const PersonMatchCandidate &c) { return c.face.id.value_or(0) == id; });
                self->m_changed = true;
                self->rebuild();
            });
        });
        static_cast<QVBoxLayout *>(card->layout())->addWidget(confirm);
        m_grid->addWidget(card);
    }
    m_body->setCurrentIndex(m_candidates.isEmpty() ? 1 : 0);
}

RecommendationQueueDialog::RecommendationQueueDialog(PersonMatchQueueState *queue, QWidget *parent)
    : QDialog(parent), m_queue(queue)
{
    setObjectName(QStringLiteral("matchQueue"));
    setFixedSize(1050, 760);
    const QColor color = queue->likely() ? kLikelyGreen : kPossibleAmber;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    m_subtitle = label(QString(), 13, 400, QColor(kIvory), false);
    QToolButton *refresh = iconButton(PageIcon::Reset, QStringLiteral("Refresh matches"));
    connect(refresh, &QToolButton::clicked, queue, &PersonMatchQueueState::refreshQueue);
    layout->addLayout(
        dialogHeader(this, queue->likely() ? PageIcon::Check : PageIcon::SearchList, color,
                     (queue->likely() ? QStringLiteral("Likely Matches") : QStringLiteral("Possible Matches"))
                         + QStringLiteral(" for ") + queue->name(),
                     m_subtitle, refresh));
    auto *actions = new QHBoxLayout;
    m_selected = label(QString(), 13, 600, QColor(kCream), false);
    actions->addWidget(m_selected);
    m_selectAll = new QPushButton(QStringLiteral("Select All"));
    m_clear = new QPushButton(QStringLiteral("Clear"));
    actions->addWidget(m_selectAll);
    actions->addWidget(m_clear);
    actions->addStretch();
    m_reject = face_pages::secondaryButton(QString());
    m_confirm = face_pages::primaryButton(QString());
    actions->addWidget(m_reject);
    actions->addWidget(m_confirm);
    layout->addLayout(actions);
    connect(m_selectAll, &QPushButton::clicked, queue, &PersonMatchQueueState::selectAll);
    connect(m_clear, &QPushButton::clicked, queue, &PersonMatchQueueState::clearSelection);
    connect(m_reject, &QPushButton::clicked, queue, &PersonMatchQueueState::rejectSelected);
    connect(m_confirm, &QPushButton::clicked, queue, &PersonMatchQueueState::confirmSelected);

    m_body = new QStackedWidget;
    auto *gridBox = new QWidget;
    auto *gridLayout = new QVBoxLayout(gridBox);
    m_grid = cardGrid(250);
    gridLayout->addWidget(m_grid);
    gridLayout->addStretch();
    m_body->addWidget(scrollArea(gridBox));
    auto *done = new QWidget;
    auto *doneLayout = new QVBoxLayout(done);
    doneLayout->addStretch();
    doneLayout->addWidget(iconLabel(PageIcon::Check, 72, color), 0, Qt::AlignHCenter);
    doneLayout->addWidget(label(QStringLiteral("No additional matches right now."), 18, 700, QColor(kCream), false), 0,
                          Qt::AlignHCenter);
    doneLayout->addWidget(label(QStringLiteral("If another confirmation changes the model consensus, new matches will "
                                               "appear here automatically."),
                                13, 400, QColor(kIvory), false),
                          0, Qt::AlignHCenter);
    doneLayout->addStretch();
    m_body->addWidget(done);
    layout->addWidget(m_body, 1);
    // Redrawn after the signal's sender is done: a card's own check box may have changed it.
    connect(queue, &PersonMatchQueueState::changed, this, &RecommendationQueueDialog::rebuild, Qt::QueuedConnection);
    rebuild();
}

void RecommendationQueueDialog::rebuild()
{
    if (!m_queue)
        return;
    const QColor color = m_queue->likely() ? kLikelyGreen : kPossibleAmber;
    const qsizetype k = m_queue->selection().size();
    m_subtitle->setText(m_queue->subtitle());
    m_selected->setText(QStringLiteral("%1 selected").arg(k));
    m_selectAll->setEnabled(!m_queue->candidates().isEmpty());
    m_clear->setEnabled(k > 0);
    m_reject->setText(QStringLiteral("Not This Person (%1)").arg(k));
    m_confirm->setText(QStringLiteral("Confirm Selected (%1)").arg(k));
    m_reject->setEnabled(k > 0);
    m_confirm->setEnabled(k > 0);
    m_grid->clear();
    for (const PersonMatchCandidate &candidate : m_queue->candidates()) {
        QFrame *card = faceCard(candidate, 250, 0.74, color);
        auto *check = new QCheckBox(card);
        check->setChecked(candidate.face.id && m_queue->selection().contains(*candidate.face.id));
        check->setEnabled(candidate.face.id.has_value());
        check->move(card->width() - 28, 8);
        QPointer<PersonMatchQueueState> queue = m_queue;
        const DetectedFaceRecord face = candidate.face;
        connect(check, &QCheckBox::toggled, this, [queue, face] {
            if (queue)
                queue->toggle(face);
        });
        auto *buttons = new QHBoxLayout;
        QPushButton *confirm = face_pages::primaryButton(QStringLiteral("Confirm Match"));
        QPushButton *reject = face_pages::secondaryButton(QStringLiteral("Not This Person"));
        connect(confirm, &QPushButton::clicked, this, [queue, candidate] {
            if (queue)
                queue->confirmOne(candidate);
        });
        connect(reject, &QPushButton::clicked, this, [queue, candidate] {
            if (queue)
                queue->rejectOne(candidate);
        });
        buttons->addWidget(confirm);
        buttons->addWidget(reject);
        static_cast<QVBoxLayout *>(card->layout())->addLayout(buttons);
        m_grid->addWidget(card);
    }
    m_body->setCurrentIndex(m_queue->candidates().isEmpty() ? 1 : 0);
}
