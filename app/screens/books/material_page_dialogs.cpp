/*
 * Builds two modal forms for book pages: one edits the texts, design and paper of a page, the
 * other collects a document image with its title and story. Both take their scrolling column from
 * dialogFrame(), fill it, and place their buttons in the outer layout below it. Input stays in the
 * widgets, or in the key members for the chips, until the confirming button gathers it into a
 * result and accepts the dialog. Cancel rejects without storing anything.
 */
#include "screens/books/material_page_dialogs.h"

#include "book_pages/material_page.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_kit_forms.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace page_style;

namespace {

// The dialog's frame: a title, a scrolling column of the given width, and the buttons.
QVBoxLayout *dialogFrame(QDialog *dialog, const QString &objectName, const QString &title, int width,
                         QVBoxLayout *&outer)
{
    // Hands back two layouts: the returned column takes the form's fields and scrolls, while
    // outer, set through the reference, takes the button row. Callers add that row to outer after
    // this call, which puts it under the scroll area and keeps it in view.
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    // The object name serves as the selector, so the background applies to the dialog itself and
    // is not passed on to the widgets inside it.
    dialog->setStyleSheet(
        QStringLiteral("QDialog#%1 { background: %2; }").arg(objectName, css(role(quenmoor::kCanvas))));
    outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(24, 20, 24, 20);
    outer->setSpacing(14);
    outer->addWidget(label(title, 18, QFont::DemiBold, role(quenmoor::kTitleText)));
    auto *scroll = new QScrollArea;
    // Lets the content grow to the height of the view, while its fixed width below keeps the
    // column from stretching.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("dialogContent"));
    content->setStyleSheet(QStringLiteral("QWidget#dialogContent { background: transparent; }"));
    content->setFixedWidth(width);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    scroll->setWidget(content);
    // Keeps the view 16 pixels wider than the content: a column of 640 gets at least 656.
    scroll->setMinimumWidth(width + 16);
    outer->addWidget(scroll, 1);
    return column;
}

QPushButton *chip(const QString &text, const QString &objectName)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    // Needed for the checked colours in the style sheet below. The chips are not grouped, so
    // nothing here makes them exclusive; showChoices() does that.
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                         "border-radius: 14px; padding: 4px 12px; }"
                                         "QPushButton:checked { background: %3; color: %4; }")
                              .arg(css(role(quenmoor::kBodyText)), css(gold(0.4)), css(QColor(quenmoor::kGold)),
                                   css(role(quenmoor::kOnGold))));
    return button;
}

QWidget *smallTitle(const QString &text)
{
    return label(text, 14, 800, role(quenmoor::kTitleText));
}

} // namespace

// ---------------------------------------------------------------- MaterialPageEditDialog

MaterialPageEditDialog::MaterialPageEditDialog(const QString &title, const QString &subtitle, const QString &body,
                                               const QString &designKey, const QString &paperKey, QWidget *parent)
    : QDialog(parent), m_designKey(designKey), m_paperKey(paperKey)
{
    // Filled in by dialogFrame() and used at the end for the buttons.
    QVBoxLayout *outer = nullptr;
    QVBoxLayout *column = dialogFrame(this, QStringLiteral("materialPageEditDialog"), QStringLiteral("Edit Book Page"),
                                      640, outer);

    const page_kit::TextField titleField = page_kit::textField(QStringLiteral("Page title"), {}, title, 1,
                                                               QStringLiteral("materialPageTitle"));
    const page_kit::TextField subtitleField = page_kit::textField(QStringLiteral("Subtitle"), {}, subtitle, 1,
                                                                  QStringLiteral("materialPageSubtitle"));
    const page_kit::TextField bodyField = page_kit::textField(QStringLiteral("Page text / caption"), {}, body, 6,
                                                              QStringLiteral("materialPageBody"));
    // The one-line fields are reached through line and the six-line field through box. These
    // pointers are kept for reading the texts on saving.
    m_title = titleField.line;
    m_subtitle = subtitleField.line;
    m_body = bodyField.box;
    // Six to fourteen lines high.
    const int line = m_body->fontMetrics().lineSpacing();
    // The limits follow the font: with a line spacing of 16 pixels the box is between 116 and 244
    // pixels high.
    m_body->setMinimumHeight(line * 6 + 20);
    m_body->setMaximumHeight(line * 14 + 20);
    column->addWidget(titleField.widget);
    column->addSpacing(12);
    column->addWidget(subtitleField.widget);
    column->addSpacing(12);
    column->addWidget(bodyField.widget);
    column->addSpacing(20);

    // Builds one row of chips for either kind of choice. The current argument must be a member of
    // the dialog, because the click handlers keep a reference to it and run long after the
    // constructor has returned.
    const auto chipRow = [&](const auto &choices, QList<QPushButton *> &chips, QString &current,
                             const QString &objectName) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        for (const material_page::Choice &choice : choices) {
            QPushButton *button = chip(QString::fromLatin1(choice.label), objectName);
            // Stores the key on the button so that showChoices() can compare it with the current
            // one without a separate table.
            button->setProperty("choiceKey", QString::fromLatin1(choice.key));
            // The key is copied into each handler, while current is written through the reference.
            // A click on the chip already chosen would uncheck it, as the button is checkable; the
            // call to showChoices() checks it again, so a row can't be cleared by clicking.
            connect(button, &QPushButton::clicked, this, [this, &current, key = QString::fromLatin1(choice.key)] {
                current = key;
                showChoices();
            });
            chips.append(button);
            row->addWidget(button);
        }
        row->addStretch(1);
        return row;
    };
    column->addWidget(smallTitle(QStringLiteral("Page Design")));
    column->addSpacing(10);
    column->addLayout(chipRow(material_page::designs(), m_designChips, m_designKey, QStringLiteral("designChip")));
    column->addSpacing(16);
    column->addWidget(smallTitle(QStringLiteral("Paper")));
    column->addSpacing(10);
    column->addLayout(chipRow(material_page::papers(), m_paperChips, m_paperKey, QStringLiteral("paperChip")));
    column->addStretch(1);
    // Marks the chips for the keys passed in. A key that matches no choice leaves its row unmarked
    // and is returned unchanged unless a chip is clicked.
    showChoices();

    auto *cancel = page_kit::outlinedButton({}, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("materialPageCancel"));
    auto *save = page_kit::filledButton({}, QStringLiteral("Save Page"));
    save->setObjectName(QStringLiteral("materialPageSave"));
    // Enter in a one-line field presses this button; in the text box it starts a new line.
    save->setDefault(true);
    outer->addLayout(dialogButtons(cancel, save));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, [this] {
        // Reads the widgets only now and stores the result before accept(), so it is ready when
        // the caller continues. Blanks around the texts are dropped, but blank texts are allowed.
        m_result = MaterialPageEditResult{m_title->text().trimmed(), m_subtitle->text().trimmed(),
                                          m_body->toPlainText().trimmed(), m_designKey, m_paperKey};
        accept();
    });
    resize(700, 640);
}

void MaterialPageEditDialog::showChoices()
{
    // Sets every chip from the stored key, which makes the key the only source of the choice.
    // setChecked() does not emit clicked, so the chips' handlers don't run again from here.
    for (QPushButton *button : std::as_const(m_designChips))
        button->setChecked(button->property("choiceKey").toString() == m_designKey);
    for (QPushButton *button : std::as_const(m_paperChips))
        button->setChecked(button->property("choiceKey").toString() == m_paperKey);
}

// ---------------------------------------------------------------- DocumentPageCreateDialog

DocumentPageCreateDialog::DocumentPageCreateDialog(const QList<BookGatherItem> &documents, QWidget *parent)
    : QDialog(parent), m_documents(documents)
{
    QVBoxLayout *outer = nullptr;
    QVBoxLayout *column = dialogFrame(this, QStringLiteral("documentPageCreateDialog"),
                                      QStringLiteral("Add Document Page"), 650, outer);

    // Without connected documents the whole block is left out, and the path field is the only way
    // to name a file.
    if (!m_documents.isEmpty()) {
        column->addWidget(label(QStringLiteral("Choose a document already connected to this book:"), 13, QFont::Normal,
                                role(quenmoor::kBodyText)));
        column->addSpacing(8);
        column->addWidget(label(QStringLiteral("Saved document"), 12, 500, role(quenmoor::kSecondaryText)));
        m_saved = new QComboBox;
        m_saved->setObjectName(QStringLiteral("savedDocument"));
        m_saved->setStyleSheet(page_kit::inputSheet());
        // Rows are added in the order of m_documents, so a row number is also the index of its
        // document.
        for (const BookGatherItem &document : std::as_const(m_documents))
            m_saved->addItem(document.title);
        // Adding the first item to an empty combo box selects it. Left that way, picking the first
        // document would change no index and so would not fill in the fields.
        m_saved->setCurrentIndex(-1); // nothing chosen at first
        // The width follows the minimum of 20 characters set below instead of the longest title,
        // so a long title can't push the column wider.
        m_saved->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_saved->setMinimumContentsLength(20);
        column->addWidget(m_saved);
        column->addSpacing(14);
    }

    const page_kit::TextField pathField = page_kit::textField(QStringLiteral("Document file path"), {}, {}, 1,
                                                              QStringLiteral("documentPath"));
    m_path = pathField.line;
    column->addWidget(pathField.widget);
    column->addWidget(
        label(QStringLiteral("Paste a local JPG, PNG, or other image path. PDF display is not supported yet."), 11,
              QFont::Normal, role(quenmoor::kSecondaryText)));
    column->addSpacing(12);
    const page_kit::TextField titleField = page_kit::textField(QStringLiteral("Document title"), {}, {}, 1,
                                                               QStringLiteral("documentTitle"));
    m_title = titleField.line;
    column->addWidget(titleField.widget);
    column->addSpacing(12);
    const page_kit::TextField subtitleField = page_kit::textField(QStringLiteral("Date / source (optional)"), {}, {}, 1,
                                                                  QStringLiteral("documentSubtitle"));
    m_subtitle = subtitleField.line;
    column->addWidget(subtitleField.widget);
    column->addSpacing(12);

    auto *switchRow = new QWidget;
    auto *switchLayout = new QHBoxLayout(switchRow);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    auto *switchTexts = new QVBoxLayout;
    switchTexts->setSpacing(2);
    switchTexts->addWidget(label(QStringLiteral("Document + Story"), 14, QFont::DemiBold, role(quenmoor::kTitleText)));
    switchTexts->addWidget(label(QStringLiteral("Show the full scan alongside your transcription or notes."), 12,
                                 QFont::Normal, role(quenmoor::kSecondaryText)));
    switchLayout->addLayout(switchTexts, 1);
    m_withStory = new QCheckBox;
    m_withStory->setObjectName(QStringLiteral("documentWithStory"));
    // Starts on, matching the story field, which is visible at first. The handler that shows and
    // hides the field reacts only to changes.
    m_withStory->setChecked(true);
    m_withStory->setAccessibleName(QStringLiteral("Document + Story"));
    switchLayout->addWidget(m_withStory, 0, Qt::AlignVCenter);
    column->addWidget(switchRow);

    const page_kit::TextField bodyField = page_kit::textField(QStringLiteral("Transcription / story"), {}, {}, 3,
                                                              QStringLiteral("documentBody"));
    // Keeps the whole field, label included, for hiding, and the box inside it for reading the
    // text.
    m_storyField = bodyField.widget;
    m_body = bodyField.box;
    const int line = m_body->fontMetrics().lineSpacing();
    // Between three and seven lines plus 20 pixels: with a line spacing of 16 that is 68 to 132.
    m_body->setMinimumHeight(line * 3 + 20);
    m_body->setMaximumHeight(line * 7 + 20);
    column->addSpacing(12);
    column->addWidget(m_storyField);
    column->addStretch(1);
    // Turning the switch off only hides the field; its text stays and is back when the switch is
    // turned on again.
    connect(m_withStory, &QCheckBox::toggled, m_storyField, &QWidget::setVisible);

    if (m_saved) {
        connect(m_saved, &QComboBox::currentIndexChanged, this, [this](int index) {
            // The index is -1 when nothing is chosen, which must not reach at().
            if (index < 0 || index >= m_documents.size())
                return;
            const BookGatherItem &document = m_documents.at(index);
            // The document's key is used as its file path and replaces whatever was typed. It gets
            // the same checks in tryAdd() as a path entered by hand.
            m_path->setText(document.key);
            // A title already present is kept, including one filled in by an earlier choice:
            // picking "Letter" and then "Will" changes the path but leaves the title "Letter".
            if (m_title->text().trimmed().isEmpty())
                m_title->setText(document.title);
        });
    }

    auto *cancel = page_kit::outlinedButton({}, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("documentPageCancel"));
    auto *add = page_kit::filledButton({}, QStringLiteral("Add Document Page"));
    add->setObjectName(QStringLiteral("documentPageAdd"));
    add->setDefault(true);
    outer->addLayout(dialogButtons(cancel, add));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Goes through tryAdd() instead of accept(), so the dialog closes this way only with a usable
    // path.
    connect(add, &QPushButton::clicked, this, &DocumentPageCreateDialog::tryAdd);
    resize(710, 620);
}

// One text covers the three refusals in tryAdd(): a blank path, a path that is not an existing
// file, and a file that is not accepted as a document image.
QString DocumentPageCreateDialog::refusalMessage()
{
    return QStringLiteral(
        "Choose an existing image document (JPG, PNG, WebP, BMP, or GIF). PDF support is coming later.");
}

void DocumentPageCreateDialog::tryAdd()
{
    const QString path = m_path->text().trimmed();
    // The checks run from left to right, so the image test sees only paths of existing files. A
    // folder fails isFile(). On refusal the dialog stays open with its fields untouched, and the
    // path can be corrected.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !material_page::isDocumentImage(path)) {
        page_messages::show(this, refusalMessage(), 4000);
        return;
    }
    DocumentPageDraft draft;
    draft.path = path;
    draft.title = m_title->text().trimmed();
    // A title of nothing but blanks counts as missing and is replaced by one derived from the
    // path, while a blank subtitle or story is passed on as it is.
    if (draft.title.isEmpty())
        draft.title = material_page::draftTitle(path);
    draft.subtitle = m_subtitle->text().trimmed();
    // The text typed before the switch was turned off goes along.
    draft.body = m_body->toPlainText().trimmed();
    // Tells the receiver whether the story is wanted, since the body may hold text even when this
    // is false.
    draft.withStory = m_withStory->isChecked();
    // Stored only after the checks have passed and before accept(), so a refused attempt leaves no
    // draft behind.
    m_draft = draft;
    accept();
}
