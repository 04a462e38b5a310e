/*
 * Asks the user for a photo location, or for consent to clear one. Text typed into the field goes
 * to a suggest function supplied by the caller, and its results fill a list below the field.
 * Clicking a row writes its label back into the field, which runs the same path again when the
 * text changes. Saving needs text that is not blank, and the trimmed text is the answer. The
 * wrapper class shows both dialogs over the page and turns a cancel, or a page that no longer
 * exists, into an empty optional or false.
 */
#include "screens/locations/photo_location_review_dialogs.h"

#include "screens/common/page_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGold = QColor::fromRgba(page_style::kGold);

QString fieldStyle()
{
    return QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 6px 8px; }")
        .arg(page_style::css(page_style::gold(0.55)));
}

// One suggestion row: the history mark, the place, how often it is used, "Unverified".
QWidget *suggestionRow(const photo_location_review::LocationSuggestion &suggestion, QWidget *parent)
{
    auto *row = new QWidget(parent);
    // typed() reads this height back for the list item's size hint, so it has to be set before the
    // row is ever laid out.
    row->setFixedHeight(46);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(10);
    layout->addWidget(page_style::iconLabel(PageIcon::Reset, 16, kGrey, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(page_style::label(suggestion.label, 13, QFont::DemiBold, kIvory, false, row));
    // A count of 1 gives "Used on 1 photo", a count of 3 "Used on 3 photos".
    texts->addWidget(page_style::label(QStringLiteral("Used on %1 photo%2 · not verified")
                                           .arg(suggestion.count)
                                           .arg(suggestion.count == 1 ? QString() : QStringLiteral("s")),
                                       11, QFont::Normal, kGrey, false, row));
    // The stretch gives the spare width to the texts and so pushes the mark to the right edge.
    layout->addLayout(texts, 1);
    QLabel *mark = page_style::label(QStringLiteral("Unverified"), 11, QFont::DemiBold, kGold, false, row);
    mark->setStyleSheet(QStringLiteral("border: 1px solid %1; border-radius: 8px; padding: 1px 6px;")
                            .arg(page_style::css(page_style::gold(0.6))));
    layout->addWidget(mark, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// The count only selects wording: 1 gives "Change Photo Location" with "Save & Confirm", 12 gives
// "Change Location for 12 Photos" with "Apply to All & Confirm". The starting text is kept, so
// that typed() can tell an untouched field from an edited one.
PhotoLocationReviewDialog::PhotoLocationReviewDialog(int count, const QString &initialText,
                                                     PhotoLocationReviewPrompts::Suggest suggest, QWidget *parent)
    : QDialog(parent), m_initial(initialText), m_suggest(std::move(suggest))
{
    const QString title = count == 1 ? QStringLiteral("Change Photo Location")
                                     : QStringLiteral("Change Location for %1 Photos").arg(count);
    setObjectName(QStringLiteral("locationReviewDialog"));
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(10);
    layout->addWidget(page_style::label(title, 18, QFont::Bold, kIvory, false, this));
    layout->addWidget(
        page_style::label(QStringLiteral("Keldmark Veyra location"), 12, QFont::Normal, kGrey, false, this));
    m_field = new QLineEdit(initialText, this);
    m_field->setObjectName(QStringLiteral("locationReviewField"));
    m_field->setPlaceholderText(QStringLiteral("City, State or place"));
    // The dialog has no fixed width of its own; this field holds it open at 520 plus the margins,
    // and the list below is limited to the same width.
    m_field->setFixedWidth(520);
    m_field->setStyleSheet(fieldStyle());
    layout->addWidget(m_field);
    layout->addWidget(
        page_style::label(QStringLiteral("Choose a suggestion or enter a new location. Original GPS is retained."), 12,
                          QFont::Normal, kGrey, true, this));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("locationReviewSuggestions"));
    m_list->setMaximumSize(520, 300);
    m_list->setVisible(false);
    layout->addWidget(m_list);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *save = new QPushButton(page_style::buttonText(count == 1 ? QStringLiteral("Save & Confirm")
                                                                   : QStringLiteral("Apply to All & Confirm")),
                                 this);
    save->setObjectName(QStringLiteral("locationReviewSave"));
    save->setIcon(pageIcon(PageIcon::Check, QColor(0x1B, 0x1B, 0x1B)));
    save->setProperty("filled", true);
    // A default button would react to Enter in the field as well. With none, Enter reaches save()
    // through returnPressed and cannot press Cancel.
    cancel->setAutoDefault(false);
    save->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &PhotoLocationReviewDialog::save);
    layout->addSpacing(6);
    layout->addLayout(page_style::dialogButtons(cancel, save));

    connect(m_field, &QLineEdit::textChanged, this, &PhotoLocationReviewDialog::typed);
    connect(m_field, &QLineEdit::returnPressed, this, &PhotoLocationReviewDialog::save);
    // setText() runs typed(), which clears the list and deletes this item. The label is therefore
    // read first, and the item is not used afterwards.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        m_field->setText(item->data(Qt::UserRole).toString());
        m_field->setFocus();
    });
    // The starting text was set before textChanged was connected, so this call is made by hand.
    // The text equals m_initial, so the list stays hidden and the dialog gets its first size.
    typed(initialText);
    m_field->setFocus();
}

// Rebuilds the list from nothing on every change. The suggest function is asked only if the text,
// trimmed and in lower case, is not empty and differs from the starting text: with "Oslo" at the
// start, " oslo " shows nothing, while "Osl" is looked up. An unset function gives no suggestions.
void PhotoLocationReviewDialog::typed(const QString &text)
{
    m_list->clear();
    const QString typedKey = text.trimmed().toLower();
    if (!typedKey.isEmpty() && typedKey != m_initial.trimmed().toLower() && m_suggest) {
        // The function receives the text as typed, not the trimmed lower-case key used for the
        // comparison.
        for (const photo_location_review::LocationSuggestion &suggestion : m_suggest(text)) {
            auto *item = new QListWidgetItem(m_list);
            item->setData(Qt::UserRole, suggestion.label);
            QWidget *row = suggestionRow(suggestion, m_list);
            // The list does not measure a row widget by itself, so the item must carry the height;
            // without it the row would be squeezed into a plain text line.
            item->setSizeHint(QSize(0, row->height()));
            m_list->setItemWidget(item, row);
        }
    }
    m_list->setVisible(m_list->count() > 0);
    if (m_list->count() > 0) {
        // Three rows need 3 * 46 + 4 = 142 pixels. Seven would need 326 and are held at 300, from
        // where the list scrolls.
        int height = 4;
        for (int i = 0; i < m_list->count(); ++i)
            height += m_list->item(i)->sizeHint().height();
        m_list->setFixedHeight(std::min(height, 300));
    }
    // Lets the dialog grow or shrink with the list, which may just have appeared, vanished or
    // changed its height.
    adjustSize();
}

// Serves both the button and Enter. Blank text leaves the dialog open without a message.
void PhotoLocationReviewDialog::save()
{
    if (result().isEmpty())
        return;
    m_field->clearFocus();
    accept();
}

// Hides QDialog::result(): on this type the name gives the trimmed text, not the dialog code.
// Whether the dialog was accepted must be taken from exec(), as askLocation() does.
QString PhotoLocationReviewDialog::result() const
{
    return m_field->text().trimmed();
}

// An empty optional means that no location was given. A returned text is not blank, because save()
// is the one way to accept the dialog and it refuses blank text.
std::optional<QString> PhotoLocationReviewDialogs::askLocation(int count, const QString &initialText,
                                                               const Suggest &suggest)
{
    if (!m_page)
        return std::nullopt;
    PhotoLocationReviewDialog dialog(count, initialText, suggest, m_page);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.result();
}

// Only asks; clearing the location is up to the caller. Cancel, Escape and a missing page all give
// false.
bool PhotoLocationReviewDialogs::confirmRemoval(const QString &fileName)
{
    if (!m_page)
        return false;
    QDialog dialog(m_page);
    dialog.setObjectName(QStringLiteral("locationReviewRemoveDialog"));
    const QString title = QStringLiteral("Remove assigned location?");
    dialog.setWindowTitle(title);
    dialog.setFixedWidth(440);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(10);
    layout->addWidget(page_style::label(title, 18, QFont::Bold, kIvory, false, &dialog));
    layout->addWidget(page_style::label(QStringLiteral("Clear the assigned location for %1? The photo will not be "
                                                       "deleted. Original embedded GPS data is preserved.")
                                            .arg(fileName),
                                        13, QFont::Normal, kGrey, true, &dialog));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    auto *remove = new QPushButton(QStringLiteral("Remove location"), &dialog);
    remove->setObjectName(QStringLiteral("locationReviewRemoveAction"));
    remove->setStyleSheet(QStringLiteral("QPushButton { color: #E0645A; font-weight: 600; }"));
    // Enter must not remove a location by accident, so neither button may become the default.
    cancel->setAutoDefault(false);
    remove->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(remove, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addSpacing(6);
    layout->addLayout(page_style::dialogButtons(cancel, remove));
    return dialog.exec() == QDialog::Accepted;
}
