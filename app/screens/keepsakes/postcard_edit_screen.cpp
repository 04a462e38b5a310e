/*
 * Builds the postcard form once and then keeps only its changeable parts up to date. The text
 * fields hold what the user types, while PostcardEditorState holds the chosen images, the record's
 * id and the saving flag. Each changed() from the state refills the two image panels and refreshes
 * the save button, leaving the fields alone. On save the field texts are gathered by form() and
 * handed to the state, which checks and stores them and reports back through callbacks that close
 * the screen or show the failure.
 */
#include "screens/keepsakes/postcard_edit_screen.h"

#include "screens/common/page_kit.h"
#include "screens/common/page_kit_forms.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/family_connections/family_connections_section.h"
#include "screens/keepsakes/keepsake_rules.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;
using namespace page_kit;

// An empty picker falls back to the system image chooser; passing one replaces that dialog.
PostcardEditScreen::PostcardEditScreen(std::optional<Postcard> postcard, ImagePicker picker, QWidget *parent)
    : QWidget(parent), m_picker(picker ? std::move(picker) : systemImagePicker(QStringLiteral("Choose Image")))
{
    setObjectName(QStringLiteral("PostcardEditScreen"));
    // Created before the widgets because the app bar, the field texts and the family section all
    // read from it. The screen is its QObject parent and so deletes it.
    m_state = new PostcardEditorState(std::move(postcard), this);
    const PostcardForm f = PostcardForm::of(m_state->postcard());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QuenmoorAppBar *bar = page_kit::appBar(this, m_state->openedForEdit() ? QStringLiteral("Edit Postcard")
                                                                          : QStringLiteral("Add Postcard"));
    bar->setObjectName(QStringLiteral("editorAppBar"));
    // openedForEdit() is fixed at construction, unlike isEditing(), which turns true once a new
    // postcard has been given an id. The title and the delete button therefore keep matching how
    // the screen was opened.
    if (m_state->openedForEdit()) {
        QToolButton *del = page_kit::iconButton(pageIcon(PageIcon::Delete, role(quenmoor::kCream)),
                                                QStringLiteral("Delete Postcard"));
        del->setObjectName(QStringLiteral("deleteButton"));
        connect(del, &QToolButton::clicked, this, &PostcardEditScreen::remove);
        bar->addAction(del);
    }
    outer->addWidget(bar);

    QVBoxLayout *column = page_style::centredScrollColumn(outer, 1000);

    auto *images = new QWidget;
    images->setFixedHeight(340);
    auto *imageRow = new QHBoxLayout(images);
    imageRow->setContentsMargins(0, 0, 0, 0);
    imageRow->setSpacing(16);
    // Index 0 is the front and 1 the back, here and in renderImages().
    for (int side = 0; side < 2; ++side) {
        QVBoxLayout *body = nullptr;
        QWidget *panel = card(body);
        panel->setObjectName(side == 0 ? QStringLiteral("frontPanel") : QStringLiteral("backPanel"));
        // The card's inner layout is kept so that renderImages() can empty and refill it without
        // rebuilding the card.
        m_panels[side] = body;
        imageRow->addWidget(panel, 1);
    }
    column->addWidget(images);

    m_title = textField(QStringLiteral("Title"), QStringLiteral("Optional short name"), f.title, 1,
                        QStringLiteral("titleField"));
    column->addWidget(m_title.widget);
    m_description = textField(QStringLiteral("Description"), {}, f.description, 4, QStringLiteral("descriptionField"));
    column->addWidget(m_description.widget);
    m_year = textField(QStringLiteral("Year / Date"), QStringLiteral("1912, c. 1910, Unknown..."), f.year, 1,
                       QStringLiteral("yearField"));
    m_acquiredFrom = textField(QStringLiteral("Where Acquired"), QStringLiteral("Antique shop, estate sale, family..."),
                               f.acquiredFrom, 1, QStringLiteral("acquiredFromField"));
    column->addWidget(sideBySide(m_year.widget, m_acquiredFrom.widget));
    // Prices use amount fields, which save() can mark as invalid through showValid().
    m_purchasePrice = amountField(QStringLiteral("Purchase Price"), f.purchasePrice,
                                  QStringLiteral("purchasePriceField"));
    m_estimatedValue = amountField(QStringLiteral("Estimated Value"), f.estimatedValue,
                                   QStringLiteral("estimatedValueField"));
    column->addWidget(sideBySide(m_purchasePrice.widget, m_estimatedValue.widget));
    column->addWidget(new FamilyConnectionsSection(m_state->family()));
    m_notes = textField(QStringLiteral("Notes"), {}, f.notes, 4, QStringLiteral("notesField"));
    column->addWidget(m_notes.widget);

    // Made without text or icon, since renderSaving() sets both along with the enabled state.
    m_save = page_kit::filledButton(QIcon(), QString());
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_save, &QPushButton::clicked, this, &PostcardEditScreen::save);
    column->addWidget(m_save, 0, Qt::AlignRight);
    column->addStretch(1);

    // The state also passes on the family connections' changes, so this runs when their loading
    // ends and the save button can become available.
    connect(m_state, &PostcardEditorState::changed, this, [this] {
        renderImages();
        renderSaving();
    });
    // Nothing has been announced yet, so the first drawing is done by hand.
    renderImages();
    renderSaving();
    // Started last, after the connection above, so that no change it announces is missed.
    m_state->family()->load();
}

PostcardForm PostcardEditScreen::form() const
{
    // The order must follow the members of PostcardForm. All seven are strings, so swapping two
    // would still compile and would store the texts in the wrong fields.
    return {m_title.text(),        m_description.text(),         m_year.text(),
            m_acquiredFrom.text(), m_purchasePrice.edit->text(), m_estimatedValue.edit->text(),
            m_notes.text()};
}

void PostcardEditScreen::renderImages()
{
    for (int side = 0; side < 2; ++side) {
        QVBoxLayout *body = m_panels[side];
        // Without clearing, each changed() would add another picture, caption and button below the
        // old ones.
        page_kit::clearLayout(body);
        const QString path = side == 0 ? m_state->frontImagePath() : m_state->backImagePath();
        // A stored path whose file no longer exists is drawn like an unset image, with the
        // placeholder symbol and "Choose Image". The path itself stays in the state and is still
        // saved.
        const bool shown = !path.trimmed().isEmpty() && QFileInfo::exists(path);
        auto *picture = new page_kit::PictureBox;
        picture->setObjectName(QStringLiteral("postcardPicture"));
        picture->setSymbol(PageIcon::Image);
        if (shown)
            picture->setImageFile(path);
        body->addWidget(picture, 1);
        body->addWidget(page_kit::text(side == 0 ? QStringLiteral("Front") : QStringLiteral("Back"), 15, 700,
                                       role(quenmoor::kCream)));
        QPushButton *choose = page_kit::outlinedButton(pageIcon(PageIcon::Image, role(quenmoor::kCream)),
                                                       shown ? QStringLiteral("Replace")
                                                             : QStringLiteral("Choose Image"));
        choose->setObjectName(side == 0 ? QStringLiteral("chooseFront") : QStringLiteral("chooseBack"));
        // Captured by value for the click handler, which runs long after the loop has moved on.
        const auto which = side == 0 ? PostcardEditorState::Side::Front : PostcardEditorState::Side::Back;
        connect(choose, &QPushButton::clicked, this, [this, which] { pickImage(which); });
        body->addWidget(choose, 0, Qt::AlignLeft);
    }
}

void PostcardEditScreen::renderSaving()
{
    const bool saving = m_state->isSaving();
    // canSave() is false during a save and also while the family connections are loading. The text
    // below changes only for a save, so during loading the button reads "Save Postcard" but is
    // disabled.
    m_save->setEnabled(m_state->canSave());
    m_save->setText(saving ? QStringLiteral("Saving...") : QStringLiteral("Save Postcard"));
    m_save->setIcon(saving ? QIcon() : pageIcon(PageIcon::Check, role(quenmoor::kOnGold)));
}

void PostcardEditScreen::pickImage(PostcardEditorState::Side side)
{
    // An empty result from the picker leaves the current image alone.
    if (const std::optional<QString> path = m_picker(this))
        m_state->chooseImage(side, *path);
}

void PostcardEditScreen::save()
{
    const PostcardForm f = form();
    // Both fields are marked before the state is asked to save, so two bad prices show up
    // together. The state repeats the check and does not start on invalid amounts; its return
    // value can be ignored here because the fields already show the reason. Blank prices count as
    // valid.
    m_purchasePrice.showValid(keepsake_rules::isValidAmount(f.purchasePrice));
    m_estimatedValue.showValid(keepsake_rules::isValidAmount(f.estimatedValue));
    m_state->save(f, page_kit::closeWithTrue(this), page_kit::showFailure(this));
}

void PostcardEditScreen::remove()
{
    // A postcard without an id has no stored record to delete.
    if (!m_state->isEditing())
        return;
    // The answer arrives through a callback, and the screen may have been destroyed by then. The
    // QPointer turns null in that case, where a plain this would dangle.
    QPointer<PostcardEditScreen> self(this);
    askConfirmation(this,
                    {QStringLiteral("deleteDialog"), QStringLiteral("Delete postcard?"),
                     QStringLiteral("This removes the postcard record from Keldmark Veyra. Copied image files will "
                                    "remain in the Postcards image folder."),
                     QStringLiteral("Delete"), QStringLiteral("deleteConfirm")},
                    [self](bool confirmed) {
                        if (!self || !confirmed)
                            return;
                        self->m_state->remove(page_kit::closeWithTrue(self));
                    });
}
