/*
 * Shows one card for editing: images at the left, collection fields, catalog data, family links
 * and notes at the right. The constructor fills the widgets from a copy of the card; the status
 * and the two image paths live in members, while the other edits stay in their widgets until
 * updatedCard() gathers them. Saving first writes the family links on a worker, when they can be
 * written, and only then puts the updated card in m_result and accepts. The card itself isn't
 * stored here; m_result carries it out.
 */
#include "screens/sports_cards/card_detail_dialog.h"

#include "catalog_edits/keepsake_edits.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "screens/common/page_style.h"
#include "screens/family_connections/family_connections_section.h"
#include "screens/keepsakes/family_connections_state.h"
#include "screens/sports_cards/card_detail_rules.h"
#include "vision/refused_photo.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Tells only that something exists at the path, not that it can be read as an image.
bool shown(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    return page_style::label(text, 12, 600, page_style::role(quenmoor::kSecondaryText), false, parent);
}

// The label column is fixed at 105 pixels so that the values line up across rows, and an empty
// value shows a dash rather than a gap.
QWidget *detailLine(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    QLabel *name = page_style::label(label, 13, 700, page_style::role(quenmoor::kCream), false, row);
    name->setFixedWidth(105);
    QLabel *text = page_style::label(value.isEmpty() ? QStringLiteral("\u2014") : value, 13, 400,
                                     page_style::role(quenmoor::kBodyText), true, row);
    // QLabel guesses rich text by default; as plain text, a card value that contains markup is
    // shown as it is written.
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(name, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

// The card is copied, so nothing edited here reaches the caller's object. An empty pickImage falls
// back to the system picker, and the back image's path is taken out of the notes, where a marker
// holds it.
CardDetailDialog::CardDetailDialog(const SportsCard &card, std::function<void()> searchEbay, ImagePicker pickImage,
                                   QWidget *parent)
    : QDialog(parent), m_card(card), m_searchEbay(std::move(searchEbay)),
      m_pickImage(pickImage ? std::move(pickImage) : systemImagePicker(QStringLiteral("Choose Card Image"))),
      m_status(card.status), m_imagePath(card.imagePath), m_backImagePath(card_detail::extractBackImagePath(card.notes))
{
    setObjectName(QStringLiteral("CardDetailDialog"));
    setWindowTitle(card.player);
    resize(980, 720);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 16);
    layout->setSpacing(14);

    // Header
    auto *header = new QHBoxLayout;
    header->addWidget(page_style::iconLabel(PageIcon::Baseball, 30, page_style::gold(0.9), this), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    QLabel *title = page_style::label(card.player, 22, 700, page_style::role(quenmoor::kTitleText), false, this);
    title->setTextFormat(Qt::PlainText);
    QLabel *line = page_style::label(card.year + QLatin1Char(' ') + card.brand + QLatin1Char(' ') + card.setName
                                         + QStringLiteral(" \u2022 #") + card.cardNumber,
                                     13, 500, page_style::role(quenmoor::kSecondaryText), false, this);
    line->setTextFormat(Qt::PlainText);
    titles->addWidget(title);
    titles->addWidget(line);
    header->addLayout(titles, 1);
    auto *close = new QToolButton(this);
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);

    // Body: images at the left, the fields at the right.
    auto *body = new QHBoxLayout;
    body->setSpacing(20);
    auto *left = new QWidget(this);
    left->setFixedWidth(310);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget(left);
    m_front = new QLabel(m_tabs);
    m_back = new QLabel(m_tabs);
    for (QLabel *image : {m_front, m_back}) {
        image->setAlignment(Qt::AlignCenter);
        image->setMinimumHeight(380);
        image->setStyleSheet(QStringLiteral("background: %1; color: %2;")
                                 .arg(quenmoor::css(page_style::role(quenmoor::kPanel)),
                                      quenmoor::css(page_style::role(quenmoor::kSecondaryText))));
    }
    m_tabs->addTab(m_front, QStringLiteral("Front"));
    m_tabs->addTab(m_back, QStringLiteral("Back"));
    leftLayout->addWidget(m_tabs, 1);
    auto *chooseRow = new QHBoxLayout;
    m_chooseFront = new QPushButton(left);
    m_chooseBack = new QPushButton(left);
    chooseRow->addWidget(m_chooseFront);
    chooseRow->addWidget(m_chooseBack);
    leftLayout->addLayout(chooseRow);
    auto *removeRow = new QHBoxLayout;
    m_removeFront = new QPushButton(QStringLiteral("Remove Front"), left);
    m_removeBack = new QPushButton(QStringLiteral("Remove Back"), left);
    removeRow->addWidget(m_removeFront);
    removeRow->addWidget(m_removeBack);
    leftLayout->addLayout(removeRow);
    auto *research = new QPushButton(QStringLiteral("Research on eBay"), left);
    research->setObjectName(QStringLiteral("researchEbay"));
    leftLayout->addWidget(research);
    body->addWidget(left);
    connect(m_chooseFront, &QPushButton::clicked, this, [this] { chooseImage(false); });
    connect(m_chooseBack, &QPushButton::clicked, this, [this] { chooseImage(true); });
    // Removal only empties the path held by the dialog; the file stays where it is, and Cancel
    // leaves the card as it was.
    connect(m_removeFront, &QPushButton::clicked, this, [this] {
        m_imagePath.clear();
        refreshImages();
    });
    connect(m_removeBack, &QPushButton::clicked, this, [this] {
        m_backImagePath.clear();
        refreshImages();
    });
    connect(research, &QPushButton::clicked, this, [this] {
        if (m_searchEbay)
            m_searchEbay();
    });

    auto *right = new QWidget;
    auto *fields = new QVBoxLayout(right);
    fields->setContentsMargins(0, 0, 8, 0);
    fields->setSpacing(8);
    fields->addWidget(page_style::heading(QStringLiteral("Collection Details"), right));
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_statusGroup = new QButtonGroup(this);
    // The group isn't exclusive because the click handler below sets the buttons itself. A status
    // outside the three leaves them all unchecked and is kept in m_status until one is clicked.
    m_statusGroup->setExclusive(false);
    for (const QString &status : {QStringLiteral("Owned"), QStringLiteral("Need"), QStringLiteral("Untracked")}) {
        auto *segment = new QPushButton(status, right);
        segment->setObjectName(QStringLiteral("status") + status);
        segment->setCheckable(true);
        segment->setChecked(status == m_status);
        segment->setStyleSheet(QStringLiteral("QPushButton:checked { background-color: %1; color: %2; }")
                                   .arg(quenmoor::css(page_style::role(quenmoor::kGold)),
                                        quenmoor::css(page_style::role(quenmoor::kOnGold))));
        m_statusGroup->addButton(segment);
        segments->addWidget(segment);
        // A click on the checked button would switch it off, so the handler checks the one whose
        // text equals m_status and unchecks the others. This relies on each label being the status
        // value itself. setChecked() doesn't emit clicked, so the handler doesn't trigger itself.
        connect(segment, &QPushButton::clicked, this, [this, status] {
            m_status = status;
            for (QAbstractButton *button : m_statusGroup->buttons())
                button->setChecked(button->text() == m_status);
        });
    }
    fields->addLayout(segments);
    auto *pair = new QGridLayout;
    m_quantity = new QLineEdit(QString::number(card.quantityOwned), right);
    m_quantity->setObjectName(QStringLiteral("quantityField"));
    // Input hints only advise on-screen keyboards and don't check typed text; quantity and value
    // reach buildUpdatedCard() as the raw strings.
    m_quantity->setInputMethodHints(Qt::ImhDigitsOnly);
    m_grade = new QLineEdit(card.grade, right);
    m_grade->setPlaceholderText(QStringLiteral("Raw, PSA 8, SGC 9..."));
    pair->addWidget(fieldLabel(QStringLiteral("Quantity"), right), 0, 0);
    pair->addWidget(fieldLabel(QStringLiteral("Grade"), right), 0, 1);
    pair->addWidget(m_quantity, 1, 0);
    pair->addWidget(m_grade, 1, 1);
    fields->addLayout(pair);
    fields->addWidget(fieldLabel(QStringLiteral("Storage location"), right));
    m_storage = new QLineEdit(card.storageLocation, right);
    m_storage->setPlaceholderText(QStringLiteral("Binder 2, Box A..."));
    fields->addWidget(m_storage);
    fields->addWidget(fieldLabel(QStringLiteral("Recorded value"), right));
    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(
        page_style::label(QStringLiteral("$ "), 14, 600, page_style::role(quenmoor::kCream), false, right));
    m_value = new QLineEdit(card_detail::valueFieldText(card), right);
    m_value->setObjectName(QStringLiteral("valueField"));
    m_value->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    valueRow->addWidget(m_value, 1);
    fields->addLayout(valueRow);
    QLabel *source = page_style::label(card.valueSource.isEmpty()
                                           ? QStringLiteral("Enter your own current value.")
                                           : QStringLiteral("Current source: ") + card.valueSource,
                                       12, 400, page_style::role(quenmoor::kSecondaryText), true, right);
    source->setTextFormat(Qt::PlainText);
    fields->addWidget(source);
    fields->addSpacing(6);
    // These rows are for reading only: updatedCard() takes nothing back from them and passes on
    // m_card as it was opened.
    fields->addWidget(page_style::heading(QStringLiteral("Catalog Information"), right));
    fields->addWidget(detailLine(QStringLiteral("Sport"), card.sport, right));
    fields->addWidget(detailLine(QStringLiteral("Year"), card.year, right));
    fields->addWidget(detailLine(QStringLiteral("Brand"), card.brand, right));
    fields->addWidget(detailLine(QStringLiteral("Set"), card.setName, right));
    fields->addWidget(detailLine(QStringLiteral("Card #"), card.cardNumber, right));
    fields->addWidget(detailLine(QStringLiteral("Player"), card.player, right));
    if (!card.team.isEmpty())
        fields->addWidget(detailLine(QStringLiteral("Team"), card.team, right));
    if (!card.attributes.isEmpty())
        fields->addWidget(detailLine(QStringLiteral("Attributes"), card.attributes, right));
    fields->addSpacing(6);
    // save() asks this object too, through linksKnown() and selection(). The kind "sports_card"
    // and the Difference mode are repeated there; the two places must agree, or links would be
    // written under another kind or mode than the one they were loaded with.
    m_family = new FamilyConnectionsState(
        {QStringLiteral("sports_card"), QStringLiteral("Family Connections"),
         QStringLiteral("Connect this card to a family member whose collection, memory, gift, or story it belongs to."),
         QStringLiteral("Open Family Tree person"), catalog_edits::FamilyLinkMode::Difference},
        card.id, this);
    fields->addWidget(new FamilyConnectionsSection(m_family, right));
    if (card.id) // a card without an id loads no links and saves none
        m_family->load();
    fields->addSpacing(6);
    fields->addWidget(fieldLabel(QStringLiteral("Notes"), right));
    // The back-image marker is left out of the editable text, so typing can't damage it;
    // updatedCard() passes the path beside the notes.
    m_notes = new QPlainTextEdit(card_detail::notesWithoutBackImageMarker(card.notes), right);
    m_notes->setObjectName(QStringLiteral("notesField"));
    // The field is between four and seven lines high, plus 12 pixels. With a line spacing of 17
    // that is 17 * 4 + 12 = 80 to 17 * 7 + 12 = 131 pixels.
    const int lineHeight = m_notes->fontMetrics().lineSpacing();
    m_notes->setMinimumHeight(lineHeight * 4 + 12);
    m_notes->setMaximumHeight(lineHeight * 7 + 12);
    fields->addWidget(m_notes);
    fields->addStretch(1);
    body->addWidget(page_style::scrollArea(right, this), 1);
    layout->addLayout(body, 1);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *save = new QPushButton(QStringLiteral("Save Card"), this);
    save->setObjectName(QStringLiteral("saveCard"));
    save->setDefault(true);
    m_save = save;
    auto *footer = new QHBoxLayout;
    footer->addWidget(cancel);
    footer->addStretch(1);
    footer->addWidget(save);
    layout->addLayout(footer);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &CardDetailDialog::save);
    // The choose buttons were made without text; this call gives them their captions and hides the
    // remove button of a side without an image, so it must follow the creation of those widgets.
    refreshImages();
}

// With links to write, the dialog stays open until the worker succeeds; after a failure it remains
// open with the edits in place, so the user can save again. Without an id or known links it
// accepts at once and leaves the stored links alone.
void CardDetailDialog::save()
{
    // Links are written only once the stored ones are known: writing a selection read
    // from nothing would remove them all.
    if (!m_card.id || !m_family->linksKnown()) {
        m_result = updatedCard();
        accept();
        return;
    }
    // Blocks a second save while the first is running; the failure handler turns the button on
    // again.
    m_save->setEnabled(false);
    // Key and selection are copied here so that the worker doesn't read m_card or m_family, which
    // belong to the UI thread. The id was tested above, so it can be dereferenced.
    const QString itemKey = QString::number(*m_card.id);
    const QList<qint64> selection = m_family->selection();
    async::run(
        this,
        [itemKey, selection] {
            catalog_edits::saveFamilyConnections(DatabaseHelper::instance(), catalog_edits::FamilyLinkMode::Difference,
                                                 QStringLiteral("sports_card"), itemKey, selection);
        },
        [this] {
            // The result is set only after the links are stored, so a failed write never yields
            // one.
            m_result = updatedCard();
            accept();
        },
        [this](const std::exception_ptr &error) {
            m_save->setEnabled(true);
            diagnostics::print(QStringLiteral("SPORTS CARDS"),
                               QStringLiteral("Saving the card's family connections failed: ") + errorText(error));
        });
}

// Combines the edits with the card as opened; m_card stays unchanged, so the call can be repeated.
// The braces are filled by position (status, quantity, grade, storage, value, notes, front path,
// back path) with strings, so two swapped entries would still compile.
SportsCard CardDetailDialog::updatedCard() const
{
    return card_detail::buildUpdatedCard(m_card,
                                         {m_status, m_quantity->text(), m_grade->text(), m_storage->text(),
                                          m_value->text(), m_notes->toPlainText(), m_imagePath, m_backImagePath},
                                         Clock::milliseconds());
}

void CardDetailDialog::chooseImage(bool back)
{
    // No path or an empty one means nothing was picked, and the present image stays.
    const std::optional<QString> path = m_pickImage(this);
    if (!path || path->isEmpty())
        return;
    (back ? m_backImagePath : m_imagePath) = *path;
    refreshImages();
}

void CardDetailDialog::refreshImages()
{
    const auto paint = [](QLabel *label, const QString &path, const QString &placeholder) {
        // The size passed for decoding, 600 x 760, is twice the 300 x 380 shown. Scaling keeps the
        // proportions: a 500 x 700 picture is limited by its height, 380 / 700, and becomes about
        // 271 x 380.
        const QImage image = shown(path) ? refused_photo::decode(path, QSize(600, 760)) : QImage();
        if (image.isNull()) {
            // A QLabel holds either text or a pixmap, and setting one clears the other, so what is
            // to be seen is set last in both branches.
            label->setPixmap(QPixmap());
            label->setText(placeholder);
        } else {
            label->setText(QString());
            label->setPixmap(QPixmap::fromImage(image.scaled(300, 380, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
    };
    paint(m_front, m_imagePath, QStringLiteral("No front image yet"));
    paint(m_back, m_backImagePath, QStringLiteral("No back image yet"));
    // Captions and remove buttons follow the file's existence, not the decoding: a file that
    // exists but can't be decoded shows the placeholder, yet still offers Change and Remove.
    const bool front = shown(m_imagePath);
    const bool back = shown(m_backImagePath);
    m_chooseFront->setText(front ? QStringLiteral("Change Front") : QStringLiteral("Choose Front"));
    m_chooseBack->setText(back ? QStringLiteral("Change Back") : QStringLiteral("Choose Back"));
    m_removeFront->setVisible(front);
    m_removeBack->setVisible(back);
}
