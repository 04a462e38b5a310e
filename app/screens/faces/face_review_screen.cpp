/*
 * Shows one face group of a FaceReviewState at a time and turns clicks into calls on that state.
 * The constructor builds the fixed widgets once; refresh then fills them from the state whenever
 * it emits changed, and remakes the face tiles each time. The click handlers leave the widgets
 * alone: they call the state, and its signal brings the redraw. Naming a group runs a
 * FaceNameDialog and ends in confirmCurrentGroup, as does confirming the suggested person. When no
 * group is left, a closing panel takes the place of the review.
 */
#include "screens/faces/face_review_screen.h"

#include "screens/common/flow_grid.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/faces/face_name_dialog.h"
#include "screens/faces/face_page_parts.h"
#include "theme/quenmoor_widgets.h"
#include "vision/refused_photo.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;

namespace {

constexpr int kTileWidth = 220;
constexpr int kTileSpacing = 14;
// The height comes from dividing by this: 220 / 0.85 is 258.8, cut to 258 pixels.
constexpr double kTileAspect = 0.85; // width to height

QToolButton *iconButton(PageIcon icon, const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setIcon(pageIcon(icon, QColor(kCream)));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The state groups the faces while it is being constructed, so the title and the first refresh
// already have groups to read.
FaceReviewScreen::FaceReviewScreen(const QList<DetectedFaceRecord> &faces, FaceAnalysisSteps steps, QWidget *parent)
    : QWidget(parent), m_state(faces, std::move(steps)),
      m_runDialog([](FaceNameDialog &dialog) { return dialog.exec(); })
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_bar = face_pages::appBar(this, m_state.title(), [this] { emit closed(); });
    page->addWidget(m_bar);

    // Page 0 of the stack is the closing panel and page 1 the review. refresh selects them by
    // these numbers, so the order of the two addWidget calls must stay.
    m_body = new QStackedWidget;
    auto *done = new QWidget;
    auto *doneLayout = new QVBoxLayout(done);
    doneLayout->addStretch();
    doneLayout->addWidget(iconLabel(PageIcon::Check, 72, gold()), 0, Qt::AlignHCenter);
    QLabel *doneText = label(QStringLiteral("No face groups left to review."), 22, 700, QColor(kCream), false);
    doneLayout->addWidget(doneText, 0, Qt::AlignHCenter);
    doneLayout->addStretch();
    m_body->addWidget(done);

    auto *review = new QWidget;
    auto *reviewLayout = new QVBoxLayout(review);
    reviewLayout->setContentsMargins(0, 0, 0, 0);
    reviewLayout->setSpacing(0);

    auto *headerPanel = new QWidget;
    auto *headerLayout = new QVBoxLayout(headerPanel);
    headerLayout->setContentsMargins(24, 18, 24, 14);
    headerLayout->setSpacing(12);
    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(12);
    headerRow->addWidget(iconLabel(PageIcon::Groups, 28, gold()));
    m_header = label(QString(), 15, 500, QColor(kIvory));
    headerRow->addWidget(m_header, 1);
    m_name = face_pages::primaryButton(QStringLiteral("Name Person"));
    headerRow->addWidget(m_name);
    headerLayout->addLayout(headerRow);

    QFrame *suggestion = card();
    auto *suggestionRow = new QHBoxLayout(suggestion);
    suggestionRow->setContentsMargins(16, 12, 16, 12);
    suggestionRow->addWidget(iconLabel(PageIcon::Person, 26, gold()), 0, Qt::AlignTop);
    auto *suggestionTexts = new QVBoxLayout;
    m_suggestionTitle = label(QString(), 15, 400, QColor(kCream));
    // Rich text makes the name bold, which is why refresh has to escape the name before it goes
    // in.
    m_suggestionTitle->setTextFormat(Qt::RichText);
    m_suggestionSubtitle = label(QString(), 13, 400, QColor(kIvory));
    suggestionTexts->addWidget(m_suggestionTitle);
    suggestionTexts->addWidget(m_suggestionSubtitle);
    suggestionRow->addLayout(suggestionTexts, 1);
    m_confirmSuggestion = face_pages::secondaryButton(QStringLiteral("Confirm"));
    suggestionRow->addWidget(m_confirmSuggestion, 0, Qt::AlignVCenter);
    m_suggestionCard = suggestion;
    headerLayout->addWidget(suggestion);
    m_noMatch = label(QStringLiteral("No confident match to a known person."), 13, 400, QColor(kGreyBlue));
    headerLayout->addWidget(m_noMatch);
    reviewLayout->addWidget(headerPanel);
    reviewLayout->addWidget(new QuenmoorDivider);

    auto *gridBox = new QWidget;
    auto *gridLayout = new QVBoxLayout(gridBox);
    gridLayout->setContentsMargins(24, 18, 24, 18);
    // n tiles need n * 220 + (n - 1) * 14 pixels, so adding one spacing before the division gives
    // the columns that fit: 688 gives 702 / 234 = 3, while 687 gives 2. The lower bound of 1 keeps
    // a column in a very narrow window.
    m_grid = new FlowGrid(kTileSpacing,
                          [](int width) { return std::max(1, (width + kTileSpacing) / (kTileWidth + kTileSpacing)); });
    m_grid->setPackedAtStart(true);
    gridLayout->addWidget(m_grid);
    gridLayout->addStretch();
    reviewLayout->addWidget(scrollArea(gridBox), 1);

    reviewLayout->addWidget(new QuenmoorDivider);
    auto *bottom = new QWidget;
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(16, 8, 16, 8);
    m_previous = new QPushButton(pageIcon(PageIcon::ArrowBack, QColor(kCream)), QString());
    m_previous->setToolTip(QStringLiteral("Previous group"));
    m_previous->setFlat(true);
    m_next = new QPushButton(pageIcon(PageIcon::ArrowForward, QColor(kCream)), QString());
    m_next->setToolTip(QStringLiteral("Next group"));
    m_next->setFlat(true);
    m_position = label(QString(), 14, 600, QColor(kCream), false);
    bottomRow->addWidget(m_previous);
    bottomRow->addStretch();
    bottomRow->addWidget(m_position);
    bottomRow->addStretch();
    bottomRow->addWidget(m_next);
    reviewLayout->addWidget(bottom);
    m_body->addWidget(review);
    page->addWidget(m_body, 1);

    connect(m_name, &QPushButton::clicked, this, &FaceReviewScreen::nameCurrentGroup);
    // The suggestion is worked out again at the click, so the name belongs to the group on show
    // now and not to an earlier one.
    connect(m_confirmSuggestion, &QPushButton::clicked, this, [this] {
        if (const auto suggestion = m_state.currentSuggestion())
            m_state.confirmCurrentGroup(suggestion->name);
    });
    connect(m_previous, &QPushButton::clicked, &m_state, &FaceReviewState::showPrevious);
    connect(m_next, &QPushButton::clicked, &m_state, &FaceReviewState::showNext);
    connect(&m_state, &FaceReviewState::changed, this, &FaceReviewScreen::refresh);
    connect(&m_state, &FaceReviewState::confirmFailed, this,
            [this](const QString &text) { page_messages::show(this, text); });
    // The first refresh shows the groups without waiting for the known faces. Loading starts after
    // changed is connected, so its result brings a second refresh that can add the suggestion.
    refresh();
    m_state.loadKnownFaces();
}

QString FaceReviewScreen::title() const
{
    return m_bar->title();
}

// The index is the face's position in the current group and is stored in the remove button's
// handler. It holds just until the group changes, which is why refresh remakes the tiles instead
// of updating them.
QWidget *FaceReviewScreen::faceTile(const DetectedFaceRecord &face, int index, bool removable)
{
    auto *tile = new QFrame;
    // The style sheet selects by this name, so the border and background stay off the labels
    // inside, which are QFrames too.
    tile->setObjectName(QStringLiteral("faceTile"));
    tile->setFixedSize(kTileWidth, int(kTileWidth / kTileAspect));
    tile->setStyleSheet(QStringLiteral("QFrame#faceTile { background: %1; border: 1px solid %2; border-radius: 3px; }")
                            .arg(css(QColor::fromRgba(0xF0081E33)), css(gold(0.28))));
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    auto *image = new QLabel;
    image->setAlignment(Qt::AlignCenter);
    image->setMinimumSize(1, 1);
    // 16 is the left and right margin of 8 each, which leaves a square of 204 pixels.
    const int side = kTileWidth - 16;
    // A path that is not a file skips decoding. The null pixmap then leads to the person icon, as
    // does a picture that cannot be decoded.
    const QPixmap crop = QFileInfo(face.thumbnailPath).isFile()
                             ? QPixmap::fromImage(refused_photo::decode(face.thumbnailPath, QSize(side, side),
                                                                        Qt::KeepAspectRatioByExpanding))
                             : QPixmap();
    // Expanding makes the shorter side 204 and lets the longer one run over; copy then keeps the
    // top left square. A 400 x 200 picture becomes 408 x 204 and loses its right half.
    if (!crop.isNull())
        image->setPixmap(
            crop.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation).copy(0, 0, side, side));
    else
        image->setPixmap(pageIconPixmap(PageIcon::Person, 72, gold(0.7)));
    layout->addWidget(image, 1);
    auto *row = new QHBoxLayout;
    // The score is a fraction shown as a whole percentage: 0.874 reads "87% face".
    row->addWidget(label(QString::number(qRound(face.detectionScore * 100)) + QStringLiteral("% face"), 13, 600,
                         QColor(kCream), false),
                   1);
    if (removable) {
        QToolButton *remove = iconButton(PageIcon::Clear, QStringLiteral("Not this person"));
        connect(remove, &QToolButton::clicked, this, [this, index] { m_state.removeFace(index); });
        row->addWidget(remove);
    }
    layout->addLayout(row);
    return tile;
}

// Redraws everything that depends on the state. It may run at any time after the constructor has
// made the widgets, and it reads the state without changing it.
void FaceReviewScreen::refresh()
{
    m_bar->setTitle(m_state.title());
    const QList<DetectedFaceRecord> group = m_state.currentGroup();
    m_body->setCurrentIndex(group.isEmpty() ? 0 : 1);
    // With no group left, the review widgets keep their old content; they are on the hidden page.
    if (group.isEmpty())
        return;
    m_header->setText(m_state.headerText());
    m_name->setEnabled(!m_state.saving());
    const auto suggestion = m_state.currentSuggestion();
    m_suggestionCard->setVisible(suggestion.has_value());
    // The name is free text, so it is escaped: a name with < or & would otherwise be read as
    // markup.
    if (suggestion) {
        m_suggestionTitle->setText(QStringLiteral("Possible match: <b>%1</b>").arg(suggestion->name.toHtmlEscaped()));
        m_suggestionSubtitle->setText(FaceReviewState::suggestionSubtitle(suggestion->similarity));
    }
    // Both ways to confirm are off during a save. The remove buttons stay enabled, but the state
    // ignores them until the save ends.
    m_confirmSuggestion->setEnabled(!m_state.saving());
    // This line and the suggestion card exclude each other. Neither shows while the known faces
    // are loading or when there are none.
    m_noMatch->setVisible(m_state.showsNoMatchLine());

    m_grid->clear();
    // A group of one gets no remove buttons, matching removeFace, which refuses to split a single
    // face.
    for (int i = 0; i < group.size(); ++i)
        m_grid->addWidget(faceTile(group[i], i, group.size() >= 2));
    const int count = int(m_state.groups().size());
    // The index counts from 0: with 4 groups, index 3 reads "4 of 4", and Next is off because 3 +
    // 1 is not below 4.
    m_position->setText(QStringLiteral("%1 of %2").arg(m_state.groupIndex() + 1).arg(count));
    m_previous->setEnabled(m_state.groupIndex() > 0);
    m_next->setEnabled(m_state.groupIndex() + 1 < count);
}

// The suggested name, if there is one, is filled in as the dialog's initial choice. Cancelling
// leaves the state untouched.
void FaceReviewScreen::nameCurrentGroup()
{
    if (m_state.currentGroup().isEmpty())
        return;
    const auto suggestion = m_state.currentSuggestion();
    FaceNameDialog dialog(m_state.knownNames(), suggestion ? suggestion->name : QString(), this);
    if (m_runDialog(dialog) == QDialog::Accepted && !dialog.chosenName().isEmpty())
        m_state.confirmCurrentGroup(dialog.chosenName());
}
