/*
 * Builds the page for one coin and keeps it in step with its CoinDetailState. The status and image
 * path live in the state and change as soon as the user picks them, while storage, grade and notes
 * stay in their input widgets until save() reads them. Whenever the state emits changed, the photo
 * area and the save button are drawn again from it. A successful save closes the route with the
 * updated coin; a failed one shows a message and leaves the page open with its input.
 */
#include "screens/coins/coin_detail_screen.h"

#include "screens/coins/coin_widgets.h"
#include "screens/common/flow_grid.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace page_style;
using namespace page_kit;

namespace {

// A value of only white space shows as a dash, so an empty field is still visible as such. The
// label text also forms the object name, for example field_Mint, so rewording a label changes the
// name the value is found by.
QWidget *readOnlyField(const QString &labelText, const QString &value)
{
    auto *field = new QWidget;
    field->setFixedWidth(200);
    auto *column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(text(labelText, 12, 500, role(quenmoor::kSecondaryText)));
    QLabel *shown = text(value.trimmed().isEmpty() ? QStringLiteral("—") : value, 16, 600, role(quenmoor::kCream));
    shown->setObjectName(QStringLiteral("field_") + labelText);
    column->addWidget(shown);
    return field;
}

// Returns the card and points body at its new layout. The constructor passes the same variable for
// each section, so a section's widgets must be added before the next call moves body on. An empty
// title leaves out the heading.
QFrame *sectionCard(const QString &title, QVBoxLayout *&body)
{
    QFrame *frame = card();
    body = new QVBoxLayout(frame);
    body->setContentsMargins(18, 16, 18, 18);
    body->setSpacing(12);
    if (!title.isEmpty())
        body->addWidget(text(title, 17, 700, role(quenmoor::kCream)));
    return frame;
}

// Adds a label and an input below it, and returns the input so that save() can read its text
// later.
QLineEdit *lineField(QVBoxLayout *into, const QString &labelText, const QString &value, const QString &name)
{
    into->addWidget(text(labelText, 12, 500, role(quenmoor::kSecondaryText)));
    auto *edit = new QLineEdit(value);
    edit->setObjectName(name);
    edit->setStyleSheet(inputSheet());
    into->addWidget(edit);
    return edit;
}

} // namespace

// An empty picker is replaced by the system one, so m_picker can be called without a check. The
// state is created first because the app bar already needs its title.
CoinDetailScreen::CoinDetailScreen(const ImportedCoin &coin, ImagePicker picker, QWidget *parent)
    : QWidget(parent), m_picker(picker ? std::move(picker) : systemImagePicker(QStringLiteral("Choose Coin Image")))
{
    setObjectName(QStringLiteral("CoinDetailScreen"));
    m_state = new CoinDetailState(coin, this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(appBar(this, m_state->title()));
    QVBoxLayout *column = page_style::centredScrollColumn(outer, 760, 16);

    QVBoxLayout *body = nullptr;
    column->addWidget(sectionCard(QString(), body));
    // Each field is 200 wide with a gap of 16, and n fields need only n - 1 gaps, hence the added
    // 16: a width of 632 gives 648 / 216 = 3 columns, while 631 gives 2. The minimum of 1 covers
    // widths too small for even one field.
    auto *fields = new FlowGrid(16, [](int width) { return std::max(1, (width + 16) / 216); });
    fields->setPackedAtStart(true);
    fields->addWidget(readOnlyField(QStringLiteral("Category"), coin.category));
    fields->addWidget(readOnlyField(QStringLiteral("Series"), coin.series));
    fields->addWidget(readOnlyField(QStringLiteral("Year"), coin.year));
    fields->addWidget(readOnlyField(QStringLiteral("Mint"), coin.mint));
    fields->addWidget(readOnlyField(QStringLiteral("Variety"), coin.variety));
    body->addWidget(fields);

    column->addWidget(sectionCard(QStringLiteral("Coin Photo"), body));
    m_photoArea = new QVBoxLayout;
    body->addLayout(m_photoArea);
    // Left without text here; renderPhoto sets it to suit whether there is a photo.
    m_chooseImage = outlinedButton(pageIcon(PageIcon::Image, role(quenmoor::kCream)), QString());
    m_chooseImage->setObjectName(QStringLiteral("chooseImageButton"));
    // No value from the picker means nothing was chosen, and the current photo stays. Otherwise
    // the state takes the path and its changed signal redraws the photo.
    connect(m_chooseImage, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> path = m_picker(this))
            m_state->chooseImage(*path);
    });
    body->addWidget(m_chooseImage, 0, Qt::AlignLeft);

    column->addWidget(sectionCard(QStringLiteral("Collection Information"), body));
    body->addWidget(text(QStringLiteral("Status"), 12, 500, role(quenmoor::kSecondaryText)));
    m_status = new QComboBox;
    m_status->setObjectName(QStringLiteral("statusField"));
    m_status->setStyleSheet(inputSheet());
    m_status->addItems({QStringLiteral("Need"), QStringLiteral("Owned"), QStringLiteral("Untracked")});
    m_status->setCurrentIndex(m_status->findText(m_state->status())); // another stored status shows empty
    // activated fires only when the user picks an entry, not when the code sets the index. A
    // stored status outside the three choices therefore stays in the state, and is saved back as
    // it was, until the user picks another.
    connect(m_status, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_state->setStatus(m_status->itemText(index));
    });
    body->addWidget(m_status);
    m_storage = lineField(body, QStringLiteral("Binder / storage location"), coin.storageLocation,
                          QStringLiteral("storageField"));
    m_grade = lineField(body, QStringLiteral("Grade"), coin.grade, QStringLiteral("gradeField"));
    body->addWidget(text(QStringLiteral("Notes"), 12, 500, role(quenmoor::kSecondaryText)));
    m_notes = new QPlainTextEdit(coin.notes);
    m_notes->setObjectName(QStringLiteral("notesField"));
    m_notes->setStyleSheet(inputSheet());
    // Keeps the notes between four and eight text lines high, with 18 extra pixels around them: a
    // line spacing of 16 gives 82 to 146.
    const int line = m_notes->fontMetrics().lineSpacing();
    m_notes->setMinimumHeight(line * 4 + 18);
    m_notes->setMaximumHeight(line * 8 + 18);
    body->addWidget(m_notes);

    m_save = filledButton(QIcon(), QString());
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_save, &QPushButton::clicked, this, &CoinDetailScreen::save);
    column->addWidget(m_save);
    column->addStretch(1);

    connect(m_state, &CoinDetailState::changed, this, [this] {
        renderPhoto();
        renderSaving();
    });
    // The state emits nothing when it is created, so the first drawing is done by hand. Both calls
    // need the buttons above to exist.
    renderPhoto();
    renderSaving();
}

// Rebuilds the photo area from scratch on each change of the state, including the start and end of
// a save. The choose button sits outside m_photoArea, so clearing that layout does not remove it.
void CoinDetailScreen::renderPhoto()
{
    clearLayout(m_photoArea);
    const QString path = m_state->imagePath();
    if (path.isEmpty()) {
        QLabel *none = text(QStringLiteral("No photo attached."), 14, 400, role(quenmoor::kSecondaryText));
        none->setObjectName(QStringLiteral("noPhoto"));
        m_photoArea->addWidget(none);
    } else {
        auto *picture = new PictureBox;
        picture->setObjectName(QStringLiteral("coinPhoto"));
        picture->setFixedHeight(260);
        picture->setSymbol(PageIcon::BrokenImage);
        // When the file is gone no image is set and the box is left with its broken-image symbol.
        // The path still counts as a photo, so the button reads Change Image.
        if (QFileInfo::exists(path))
            picture->setImageFile(path);
        m_photoArea->addWidget(picture);
    }
    m_chooseImage->setText(path.isEmpty() ? QStringLiteral("Choose Image") : QStringLiteral("Change Image"));
}

// The disabled button shows that a save is running; the state itself also ignores a second save
// until the first has ended.
void CoinDetailScreen::renderSaving()
{
    const bool saving = m_state->isSaving();
    m_save->setEnabled(!saving);
    m_save->setText(saving ? QStringLiteral("Saving...") : QStringLiteral("Save Changes"));
    m_save->setIcon(saving ? QIcon() : svgIcon(QStringLiteral("check_mark"), role(quenmoor::kOnGold)));
}

void CoinDetailScreen::save()
{
    // The save ends later, when the page may already have been closed and deleted. The QPointer
    // then turns null and both callbacks do nothing.
    QPointer<CoinDetailScreen> self(this);
    m_state->save(
        m_storage->text(), m_grade->text(), m_notes->toPlainText(),
        [self](const ImportedCoin &saved) {
            if (!self)
                return;
            // With no route stack around the page, the save still counts but the page stays open.
            if (RouteStack *routes = RouteStack::of(self))
                routes->close(self, QVariant::fromValue(saved));
        },
        [self](const QString &message) {
            if (self)
                page_messages::show(self, message);
        });
}
