/*
 * Builds the batch edit form and keeps its widgets in step with a BatchEditState, which holds the
 * values and does the catalog work. Input travels from widget signals to the state's setters and
 * actions; the state answers with its changed signal, and refresh() copies check marks, enabling,
 * rewritten People text, chips and progress back into the widgets. The constructor relies on an
 * order: the state first, then the cards, then the signal connections, and only then the first
 * refresh() and start(). Thumbnails follow a separate path, decoded in background batches and
 * placed by their index in the photo list.
 */
#include "screens/batch_editor/batch_edit_screen.h"

#include "core/async.h"
#include "screens/common/elided_text.h"
#include "screens/common/image_cover.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "theme/flow_layout.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"
#include "vision/image_decoding.h"
#include "vision/refused_photo.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStringListModel>
#include <QToolButton>

using namespace page_style;
using Field = BatchEditState::Field;

namespace {

// Photos decoded per background job, so a long selection fills in step by step: 95 photos load as
// batches of 40, 40 and 15.
constexpr int kThumbnailBatch = 40;

// Lays its two children side by side from 500 pixels of width, stacked below that.
class ResponsiveRow : public QWidget {
public:
    // The layout takes both widgets over as children of this row. The second has the stretch, so
    // in the wide arrangement it takes the width the first one leaves.
    ResponsiveRow(QWidget *first, QWidget *second)
    {
        m_layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(10);
        m_layout->addWidget(first);
        m_layout->addWidget(second, 1);
        m_first = first;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The choice is made from the new width at each resize. At 640 pixels the row is wide: the
        // first widget gets 190, the spacing 10, and the second the remaining 440. At 499 pixels
        // the two are stacked.
        const bool wide = event->size().width() >= 500;
        m_layout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        if (wide) {
            m_first->setFixedWidth(190);
        } else {
            // setFixedWidth() sets both the minimum and the maximum, so both must be released
            // here; otherwise the first widget would stay 190 pixels wide after the row has gone
            // back to stacking.
            m_first->setMinimumWidth(0);
            m_first->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        QWidget::resizeEvent(event);
    }

private:
    QBoxLayout *m_layout = nullptr;
    QWidget *m_first = nullptr;
};

// Returns a QImage, not a QPixmap, because it is called in the worker step of loadThumbnails() and
// pixmaps belong to the UI thread. A null image stands for a photo that gave no picture.
QImage thumbnail(const QString &path)
{
    return refused_photo::decode(path, vision::widthBound(150));
}

// Turns a decoded image into a list thumbnail. Called on the UI thread, both for the first
// placeholder and for the loaded picture.
QPixmap coverPixmap(const QImage &image)
{
    // The same 54 by 42 as the fixed size of the labels in buildPhotoList() and the rectangle
    // drawn below; the three have to change together.
    QPixmap out(54, 42);
    out.fill(QColor(kPanel));
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawImageCover(painter, QRectF(0, 0, 54, 42), image);
    return out;
}

QLineEdit *textField(const QString &name, const QString &hint)
{
    auto *field = new QLineEdit;
    field->setAccessibleName(name);
    field->setPlaceholderText(hint);
    return field;
}

} // namespace

// Everything the widgets show comes from m_state, so the builders called here may read it freely,
// but it has to exist before the first of them runs.
BatchEditScreen::BatchEditScreen(QList<CofraPhoto> photos, BatchEditServices services, BatchEditPrompts *prompts,
                                 QWidget *parent)
    : QWidget(parent), m_dialogs(this)
{
    // The state keeps a plain pointer to the prompts. m_dialogs is a member while the state is a
    // child object, so on destruction m_dialogs goes first; the state's destructor must therefore
    // not ask anything through it. Prompts passed by the caller have to outlive their use by the
    // state.
    m_state = new BatchEditState(std::move(photos), prompts ? prompts : &m_dialogs, std::move(services), this);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *bar = new QuenmoorAppBar(m_state->title());
    auto *back = new QPushButton;
    back->setIcon(pageIcon(PageIcon::ArrowBack, QColor(kGreyBlue)));
    back->setToolTip(QStringLiteral("Back"));
    back->setFlat(true);
    connect(back, &QPushButton::clicked, this, [this] { close(false); });
    bar->setLeading(back);
    page->addWidget(bar);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(buildPhotoList());
    body->addWidget(new QuenmoorDivider(Qt::Vertical));
    body->addWidget(scrollArea(buildCards()), 1);
    page->addLayout(body, 1);

    auto *foot = new QFrame;
    foot->setObjectName(QStringLiteral("batchEditFoot"));
    auto *footRow = new QHBoxLayout(foot);
    footRow->setContentsMargins(20, 12, 20, 12);
    m_status = label(QString(), 13, 600, QColor(kIvory), false);
    footRow->addWidget(m_status, 1);
    m_spinner = new CircularProgressIndicator;
    m_spinner->setFixedSize(18, 18);
    footRow->addWidget(m_spinner);
    m_apply = new QPushButton(pageIcon(PageIcon::Check, QColor(quenmoor::kOnGold)),
                              QStringLiteral("Apply to Selected"));
    m_apply->setObjectName(QStringLiteral("batchEditApply"));
    m_apply->setCursor(Qt::PointingHandCursor);
    m_apply->setMinimumHeight(38);
    m_apply->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 3px;"
                                          " padding: 8px 18px; font-weight: 700; }"
                                          "QPushButton:disabled { background: %3; }")
                               .arg(css(gold()), css(QColor(quenmoor::kOnGold)), css(gold(0.35))));
    connect(m_apply, &QPushButton::clicked, m_state, &BatchEditState::applyChanges);
    footRow->addWidget(m_apply);
    page->addWidget(new QuenmoorDivider);
    page->addWidget(foot);

    // Connected before start() is called, so that the results of the first loads reach the screen.
    connect(m_state, &BatchEditState::changed, this, &BatchEditScreen::refresh);
    connect(m_state, &BatchEditState::message, this, [this](const QString &text) { page_messages::show(this, text); });
    connect(m_state, &BatchEditState::finished, this, [this](bool applied) { close(applied); });
    // Puts the state's initial values into the widgets before any load has come back. It uses all
    // five entries of m_cards, so buildCards() must have run by now.
    refresh();
    m_state->start();
    loadThumbnails(0);
}

BatchEditScreen::~BatchEditScreen() = default;

// The common exit for the back button and for the state's finished signal. Listeners hear closed
// before the route is taken off the stack; a screen shown without a RouteStack only emits the
// signal.
void BatchEditScreen::close(bool applied)
{
    emit closed(applied);
    if (auto *stack = RouteStack::of(this))
        stack->close(this);
}

// Adds one row per photo and records its image label in m_thumbnails, which loadThumbnails() later
// addresses by photo index.
QWidget *BatchEditScreen::buildPhotoList()
{
    auto *panel = new QWidget;
    panel->setFixedWidth(250);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 16, 10, 12);
    column->setSpacing(10);
    column->addWidget(
        label(QStringLiteral("Selected Photos (%1)").arg(m_state->photos().size()), 15, 700, QColor(kCream), false));
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    for (const CofraPhoto &photo : m_state->photos()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *image = new QLabel;
        image->setFixedSize(54, 42);
        image->setPixmap(coverPixmap(QImage()));
        // Appended for each photo without exception, so that entry i stays the label of photo i.
        // Skipping a photo here would shift all later thumbnails by one row.
        m_thumbnails.append(image);
        row->addWidget(image, 0, Qt::AlignTop);
        row->addWidget(new ElidedLabel(photo.fileName, 12, 500, QColor(kIvory), 2), 1);
        rows->addLayout(row);
    }
    rows->addStretch();
    column->addWidget(scrollArea(list), 1);
    return panel;
}

// Loads one batch starting at photo index from, then calls itself for the next one. Only paths are
// handed to the worker; the labels are touched in the callback.
void BatchEditScreen::loadThumbnails(int from)
{
    QStringList paths;
    for (int i = from; i < m_state->photos().size() && paths.size() < kThumbnailBatch; ++i)
        paths.append(m_state->photos().at(i).filePath);
    // The end of the chain: once from has reached the number of photos there is nothing left to
    // collect. An empty selection stops here at once.
    if (paths.isEmpty())
        return;
    async::run(
        this,
        [paths] {
            // Each path yields exactly one image, null ones included, so the position in this list
            // still matches the position in the batch.
            QList<QImage> images;
            for (const QString &path : paths)
                images.append(thumbnail(path));
            return images;
        },
        [this, from](QList<QImage> images) {
            for (int i = 0; i < images.size(); ++i) {
                // Maps the batch position back to the photo: image 3 of the batch that starts at
                // 40 belongs to label 43. value() gives null for an index outside the list.
                QLabel *target = m_thumbnails.value(from + i);
                if (!target)
                    continue;
                if (images.at(i).isNull())
                    target->setPixmap(pageIcon(PageIcon::BrokenImage, QColor(kGreyBlue)).pixmap(24, 24));
                else
                    target->setPixmap(coverPixmap(images.at(i)));
                // Matters for the broken-image icon, which at 24 by 24 is smaller than its label;
                // a cover pixmap fills the label exactly.
                target->setAlignment(Qt::AlignCenter);
            }
            // Advances by the number of images received, which equals the number of paths sent.
            // The next batch starts only now, so one screen has at most one decoding job running.
            loadThumbnails(from + int(images.size()));
        },
        [](std::exception_ptr) {});
}

// Creates the five cards in display order. Each input is wrapped by withRemoveCurrent() on its way
// into fieldCard(), and between them these two fill the m_cards entry of the field.
QWidget *BatchEditScreen::buildCards()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(14);
    column->addWidget(label(QStringLiteral("Apply Shared Metadata"), 20, 700, QColor(kCream)));
    column->addWidget(label(QStringLiteral("Nothing changes unless you check a field. People and Tags are added to "
                                           "existing values; the other checked fields replace existing values."),
                            13, 400, QColor(kGreyBlue)));

    column->addWidget(fieldCard(Field::People, QStringLiteral("People"),
                                QStringLiteral("Add these people to every selected photo."), peopleRow()));
    m_tags = textField(QStringLiteral("Tags to add"), QStringLiteral("Christmas, Family, 1960s"));
    connect(m_tags, &QLineEdit::textChanged, m_state, &BatchEditState::setTagsText);
    column->addWidget(fieldCard(Field::Tags, QStringLiteral("Tags"),
                                QStringLiteral("Add these tags without removing existing tags."),
                                withRemoveCurrent(Field::Tags, m_tags)));
    column->addWidget(fieldCard(Field::Date, QStringLiteral("Date"),
                                QStringLiteral("Set the date the selected photos were taken."), dateRow()));

    m_location = textField(QStringLiteral("Location"), QStringLiteral("Rome, New York"));
    m_locationModel = new QStringListModel(this);
    m_locationCompleter = new QCompleter(m_locationModel, this);
    // The model already holds only the state's suggestions for the typed text, so the completer
    // must show it whole instead of filtering it again by prefix.
    m_locationCompleter->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_location->setCompleter(m_locationCompleter);
    // textEdited fires for the user's typing but not for text set by the program, so choosing a
    // suggestion does not rebuild the list it was chosen from.
    connect(m_location, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_locationModel->setStringList(m_state->locationSuggestions(text));
        if (!m_locationModel->stringList().isEmpty())
            m_locationCompleter->complete();
    });
    // textChanged also covers a chosen suggestion, so the form receives the location whichever way
    // it got into the field.
    connect(m_location, &QLineEdit::textChanged, m_state, &BatchEditState::setLocationText);
    column->addWidget(fieldCard(Field::Location, QStringLiteral("Location"),
                                QStringLiteral("Replace the location on all selected photos."),
                                withRemoveCurrent(Field::Location, m_location)));

    m_description = new QPlainTextEdit;
    m_description->setAccessibleName(QStringLiteral("Shared description"));
    m_description->setPlaceholderText(QStringLiteral("Shared description"));
    // Room for four lines of text plus 16 pixels: with a line spacing of 17 the editor is 84
    // pixels high.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 4 + 16);
    // QPlainTextEdit's textChanged carries no text, so the slot has to read it from the editor.
    connect(m_description, &QPlainTextEdit::textChanged, this,
            [this] { m_state->setDescriptionText(m_description->toPlainText()); });
    column->addWidget(fieldCard(Field::Description, QStringLiteral("Description"),
                                QStringLiteral("Replace the description on all selected photos."),
                                withRemoveCurrent(Field::Description, m_description)));
    column->addStretch();
    return content;
}

// Wraps a field's input in a card with the check box that decides whether the field takes part.
// The check box does not show or hide fieldRow itself: it sets the flag in the state, and
// refresh() then sets the visibility.
QWidget *BatchEditScreen::fieldCard(Field field, const QString &title, const QString &subtitle, QWidget *fieldRow)
{
    QFrame *frame = card();
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 12, 16, 14);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    auto *check = new QCheckBox;
    check->setAccessibleName(title);
    head->addWidget(check, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(title, 15, 700, QColor(kCream)));
    texts->addWidget(label(subtitle, 12, 400, QColor(kGreyBlue)));
    head->addLayout(texts, 1);
    column->addLayout(head);
    column->addWidget(fieldRow);
    connect(check, &QCheckBox::toggled, m_state, [this, field](bool on) { m_state->setApply(field, on); });
    // operator[] creates the entry when it is missing and otherwise keeps it, so the removeCurrent
    // pointer that withRemoveCurrent() stored earlier under the same key survives.
    m_cards[int(field)].check = check;
    m_cards[int(field)].body = fieldRow;
    return frame;
}

// Puts a Remove current check box beside the input and registers it for refresh(). Each card needs
// one, since refresh() uses the pointer without a null check.
QWidget *BatchEditScreen::withRemoveCurrent(Field field, QWidget *input)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(input, 1);
    auto *remove = new QCheckBox(QStringLiteral("Remove current"));
    remove->setFixedWidth(165);
    // Ticking it leaves the typed text alone; the state announces a change and refresh() disables
    // the input through inputEnabled().
    connect(remove, &QCheckBox::toggled, m_state, [this, field](bool on) { m_state->setRemoveCurrent(field, on); });
    line->addWidget(remove, 0, Qt::AlignTop);
    m_cards[int(field)].removeCurrent = remove;
    return row;
}

// Builds the names input, the two family tree buttons and the strip for the chips. The strip
// starts empty and is filled by refreshChips().
QWidget *BatchEditScreen::peopleRow()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_people = textField(QStringLiteral("People to add"), QStringLiteral("Wendell Pruitt, Mara Pruitt"));
    connect(m_people, &QLineEdit::textChanged, m_state, &BatchEditState::setPeopleText);
    column->addWidget(withRemoveCurrent(Field::People, m_people));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_addFromTree = new QPushButton(pageIcon(PageIcon::AccountTree, gold()), QStringLiteral("Add from Family Tree"));
    // Created without text because its label carries the number of identified people, which
    // refresh() takes from linkButtonText().
    m_linkIdentified = new QPushButton(pageIcon(PageIcon::Person, gold()), QString());
    connect(m_addFromTree, &QPushButton::clicked, m_state, &BatchEditState::addPersonFromFamilyTree);
    connect(m_linkIdentified, &QPushButton::clicked, m_state, &BatchEditState::linkRecognizedPersonToFamilyTree);
    buttons->addWidget(m_addFromTree);
    buttons->addWidget(m_linkIdentified);
    buttons->addStretch();
    column->addLayout(buttons);
    m_chips = new QWidget;
    m_chipLayout = new FlowLayout(m_chips, 8, 8);
    column->addWidget(m_chips);
    return box;
}

QWidget *BatchEditScreen::dateRow()
{
    m_dateType = new QComboBox;
    m_dateType->setAccessibleName(QStringLiteral("Date type"));
    m_dateType->addItems(batch_edit::dateTypes());
    m_dateType->setCurrentText(m_state->form().dateCertainty);
    // Connected only after the items and the current text are set. addItems() on an empty combo
    // box selects the first item, which would otherwise overwrite the form's date certainty.
    connect(m_dateType, &QComboBox::currentTextChanged, m_state, &BatchEditState::setDateCertainty);
    m_date = textField(QStringLiteral("Date"), QStringLiteral("2026 \u2022 2026.09 \u2022 2026.09.22"));
    connect(m_date, &QLineEdit::textChanged, m_state, &BatchEditState::setDateText);
    return withRemoveCurrent(Field::Date, new ResponsiveRow(m_dateType, m_date));
}

// Rebuilds all chips from the state's pending persons. It runs on every refresh(), so a chip
// widget must hold no state of its own.
void BatchEditScreen::refreshChips()
{
    // Later, as the chip's own button may be the one that asked for this.
    while (QLayoutItem *item = m_chipLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // The old chip remains a child of m_chips until the event loop deletes it, so it is
            // hidden to keep it from showing among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the layout item over to the caller, and deleting the item does not delete
        // its widget, which is why the two are disposed of separately.
        delete item;
    }
    for (const auto &[name, id] : m_state->pendingFamilyPersonIds()) {
        auto *chip = new QFrame;
        chip->setObjectName(QStringLiteral("batchEditChip"));
        chip->setStyleSheet(
            QStringLiteral("#batchEditChip { background: %1; border: 1px solid %2; border-radius: 14px; }")
                .arg(css(QColor(quenmoor::kButtonFill)), css(gold(0.5))));
        auto *line = new QHBoxLayout(chip);
        line->setContentsMargins(10, 2, 4, 2);
        line->setSpacing(4);
        auto *rename = new QToolButton;
        rename->setText(page_style::buttonText(m_state->chipLabel(name)));
        rename->setIcon(pageIcon(PageIcon::Pencil, gold()));
        rename->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        rename->setAutoRaise(true);
        rename->setToolTip(QStringLiteral("Click to change the Photos display name"));
        rename->setEnabled(!m_state->applying());
        // A plain copy for the two lambdas: before C++20 a structured binding cannot be captured,
        // and the click comes after this loop has ended.
        const QString chipName = name;
        connect(rename, &QToolButton::clicked, m_state, [this, chipName] { m_state->renamePendingPerson(chipName); });
        auto *remove = new QToolButton;
        remove->setIcon(pageIcon(PageIcon::Clear, QColor(kGreyBlue)));
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("Remove %1 from this bulk edit").arg(name));
        remove->setEnabled(!m_state->applying());
        connect(remove, &QToolButton::clicked, m_state, [this, chipName] { m_state->removePendingPerson(chipName); });
        line->addWidget(rename);
        line->addWidget(remove);
        m_chipLayout->addWidget(chip);
    }
    // Hiding the empty strip also saves the column spacing it would take up.
    m_chips->setVisible(!m_state->pendingFamilyPersonIds().isEmpty());
}

// Brings the widgets in line with the state after each changed signal. It must not write back to
// the state, or one change would set off the next; hence the signal blockers.
void BatchEditScreen::refresh()
{
    const bool idle = !m_state->applying();
    for (Field field : {Field::People, Field::Tags, Field::Date, Field::Location, Field::Description}) {
        Card &card = m_cards[int(field)];
        // Without the blocker, a check mark altered here would emit toggled, call setApply() and
        // start a nested refresh.
        const QSignalBlocker blockCheck(card.check);
        card.check->setChecked(m_state->applies(field));
        card.check->setEnabled(idle);
        card.body->setVisible(m_state->applies(field));
        const QSignalBlocker blockRemove(card.removeCurrent);
        card.removeCurrent->setChecked(m_state->removesCurrent(field));
        card.removeCurrent->setEnabled(idle);
    }
    // Texts the state rewrote (names added from the tree, renames, removed chips).
    if (m_people->text() != m_state->form().peopleText) {
        // Only the widget lags behind here; the form already holds this text. The comparison above
        // matters as well, since setText() moves the cursor to the end and would disturb someone
        // typing in the field.
        const QSignalBlocker block(m_people);
        m_people->setText(m_state->form().peopleText);
    }
    m_people->setEnabled(m_state->inputEnabled(Field::People));
    m_addFromTree->setEnabled(m_state->inputEnabled(Field::People));
    m_linkIdentified->setText(m_state->linkButtonText());
    // Depends on idle alone, unlike the tree button above: linking stores a name in the catalog
    // and leaves the form as it is, so Remove current on the People card does not concern it.
    m_linkIdentified->setEnabled(idle);
    m_tags->setEnabled(m_state->inputEnabled(Field::Tags));
    m_dateType->setEnabled(m_state->inputEnabled(Field::Date));
    // Has a rule of its own, as the date text is also disabled while the date type is Unknown; the
    // type box stays usable so that the user can leave that choice.
    m_date->setEnabled(m_state->dateTextEnabled());
    m_location->setEnabled(m_state->inputEnabled(Field::Location));
    m_description->setEnabled(m_state->inputEnabled(Field::Description));
    m_status->setText(m_state->statusText());
    m_apply->setEnabled(idle);
    // The check icon gives way to the spinner while an apply runs and returns with the next
    // refresh afterwards.
    m_apply->setIcon(idle ? pageIcon(PageIcon::Check, QColor(quenmoor::kOnGold)) : QIcon());
    m_spinner->setVisible(!idle);
    refreshChips();
}
