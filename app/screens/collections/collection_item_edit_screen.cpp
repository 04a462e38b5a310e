/*
 * Lays out an editor for one collection item from the collection's enabled fields and passes the
 * edits to CollectionItemEditorState. Text stays in the input widgets until save() gathers it
 * through inputs(), while photo and document paths go into the state at once and come back as rows
 * through renderLists(). That split lets the rows be rebuilt on a changed signal without touching
 * typed text. Saving needs a title, which the state checks; success closes the route with true,
 * and a failure is shown as a message.
 */
#include "screens/collections/collection_item_edit_screen.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "platform/file_selection.h"
#include "platform/plugin_registry.h"
#include "screens/collections/collection_rules.h"
#include "screens/common/image_picker.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_kit_forms.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/family_connections/family_connections_section.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;

namespace {

// The fallback FilesPicker for a constructor call with an empty one, which lets addFiles() call
// m_picker without a check.
QStringList systemFiles(QWidget *parent, bool imagesOnly)
{
    return systemFilePicks(parent, imagesOnly ? QStringLiteral("Add Photos") : QStringLiteral("Add Documents"),
                           imagesOnly);
}

} // namespace

CustomCollectionItemEditScreen::CustomCollectionItemEditScreen(CustomCollection collection,
                                                               std::optional<CustomCollectionItem> item,
                                                               FilesPicker picker, QWidget *parent)
    : QWidget(parent), m_picker(picker ? std::move(picker) : FilesPicker(systemFiles))
{
    setObjectName(QStringLiteral("CustomCollectionItemEditScreen"));
    m_state = new CollectionItemEditorState(std::move(collection), std::move(item), this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(
        page_kit::appBar(this, m_state->openedForEdit() ? QStringLiteral("Edit Item") : QStringLiteral("Add Item")));
    QVBoxLayout *column = page_style::centredScrollColumn(outer, 820);

    QStringList shown;
    for (const QString &key : m_state->collection().enabledFields) {
        // A key listed twice gets one control. A second photos section would take over m_photoRows
        // and leave the first without rows, and a second text input would put the same key into
        // inputs() twice.
        if (shown.contains(key))
            continue;
        shown.append(key);
        if (key == QLatin1String("photos") || key == QLatin1String("documents")) {
            const bool photos = key == QLatin1String("photos");
            QVBoxLayout *body = nullptr;
            QWidget *section = page_kit::card(body);
            section->setObjectName(photos ? QStringLiteral("photosSection") : QStringLiteral("documentsSection"));
            auto *header = new QHBoxLayout;
            header->addWidget(page_kit::text(photos ? QStringLiteral("Photos")
                                                    : QStringLiteral("Documents / Attachments"),
                                             16, 700, role(quenmoor::kCream)),
                              1);
            QPushButton *add = page_kit::outlinedButton(pageIcon(PageIcon::Add, role(quenmoor::kCream)),
                                                        QStringLiteral("Add"));
            add->setObjectName(photos ? QStringLiteral("addPhotos") : QStringLiteral("addDocuments"));
            connect(add, &QPushButton::clicked, this, [this, photos] { addFiles(photos); });
            header->addWidget(add);
            body->addLayout(header);
            // Kept in a member below so that renderLists() can refill it. The member of a section
            // that isn't enabled stays null.
            auto *rows = new QVBoxLayout;
            rows->setSpacing(4);
            body->addLayout(rows);
            (photos ? m_photoRows : m_documentRows) = rows;
            column->addWidget(section);
            continue;
        }
        const bool box = key == QLatin1String("description") || key == QLatin1String("notes");
        // Description and notes get four lines, the others one. The starting text is the stored
        // value, which is empty for a key the item has no value for.
        page_kit::TextField field = page_kit::textField(CustomCollectionField::label(key), QString(),
                                                        m_state->item().values.value(key), box ? 4 : 1,
                                                        QStringLiteral("input_") + key);
        // This is a hint for on-screen keyboards, not a check: "about 20" typed on a hardware
        // keyboard is kept as it is.
        if (field.line && (key == QLatin1String("value") || key == QLatin1String("quantity")))
            field.line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        column->addWidget(field.widget);
        m_inputs.append({key, field});
    }
    column->addWidget(new FamilyConnectionsSection(m_state->family()));
    m_save = page_kit::filledButton(QIcon(), QString());
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_save, &QPushButton::clicked, this, &CustomCollectionItemEditScreen::save);
    column->addWidget(m_save, 0, Qt::AlignLeft);
    column->addStretch(1);

    // The save button must exist by now, since renderLists() sets its text and enabled state. The
    // family load comes last because its changed signal is passed on by the state and ends in
    // renderLists() too.
    connect(m_state, &CollectionItemEditorState::changed, this, &CustomCollectionItemEditScreen::renderLists);
    renderLists();
    m_state->family()->load();
}

// Pairs follow the order of the enabled fields. Photos and documents have no entry here, as the
// state holds their paths.
QList<QPair<QString, QString>> CustomCollectionItemEditScreen::inputs() const
{
    QList<QPair<QString, QString>> result;
    for (const auto &[key, field] : m_inputs)
        result.append({key, field.text()});
    return result;
}

void CustomCollectionItemEditScreen::setInput(const QString &key, const QString &text)
{
    // A key without an input matches nothing and is ignored. Fields that have no line edit are
    // written through their multi-line box.
    for (auto &[k, field] : m_inputs)
        if (k == key) {
            if (field.line)
                field.line->setText(text);
            else
                field.box->setPlainText(text);
        }
}

// Rebuilds both file lists from the state and refreshes the save button, so it is safe to run for
// any changed signal, including one that came from the family connections.
void CustomCollectionItemEditScreen::renderLists()
{
    const auto fill = [this](QVBoxLayout *rows, const QStringList &paths, bool photos) {
        if (!rows)
            return;
        // Old rows must go first, or each run would add the whole list again below the previous
        // one.
        page_kit::clearLayout(rows);
        for (const QString &path : paths) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("fileRow"));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(2, 2, 2, 2);
            line->addWidget(iconLabel(photos ? PageIcon::Image : PageIcon::Document, 20, role(quenmoor::kGold)));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            QLabel *name = page_kit::text(collection_rules::fileNameOf(path), 14, 600, role(quenmoor::kCream), false);
            name->setObjectName(QStringLiteral("fileName"));
            // By default QLabel guesses the format, so a file name that contains tags could be
            // drawn as rich text.
            name->setTextFormat(Qt::PlainText);
            QLabel *full = page_kit::text(path, 12, 400, role(quenmoor::kSecondaryText), false);
            full->setTextFormat(Qt::PlainText);
            // A label's minimum width normally follows its text, so a long path would force the
            // row wider than the column. A minimum of one pixel lets the layout shrink the label
            // and clip the text.
            name->setMinimumWidth(1);
            full->setMinimumWidth(1);
            texts->addWidget(name);
            texts->addWidget(full);
            line->addLayout(texts, 1);
            QToolButton *remove = page_kit::iconButton(pageIcon(PageIcon::Clear, role(quenmoor::kCream)),
                                                       QStringLiteral("Remove"));
            remove->setObjectName(QStringLiteral("removeFile"));
            // The path is captured by value, so each button removes its own file. The state's
            // changed signal then rebuilds the rows.
            connect(remove, &QToolButton::clicked, this, [this, path, photos] {
                if (photos)
                    m_state->removePhoto(path);
                else
                    m_state->removeDocument(path);
            });
            line->addWidget(remove);
            rows->addWidget(row);
        }
    };
    fill(m_photoRows, m_state->photos(), true);
    fill(m_documentRows, m_state->documents(), false);
    m_save->setEnabled(m_state->canSave());
    m_save->setText(m_state->isSaving() ? QStringLiteral("Saving...") : QStringLiteral("Save Item"));
    m_save->setIcon(m_state->isSaving() ? QIcon() : pageIcon(PageIcon::Check, role(quenmoor::kOnGold)));
}

void CustomCollectionItemEditScreen::addFiles(bool photos)
{
    // An empty choice adds nothing but still redraws the rows, because the state signals changed
    // either way. Blank and already listed paths are dropped there too.
    const QStringList chosen = m_picker(this, photos);
    if (photos)
        m_state->addPhotos(chosen);
    else
        m_state->addDocuments(chosen);
}

void CustomCollectionItemEditScreen::save()
{
    // The returned bool can be ignored: a missing title is reported through the failure callback,
    // and a call made while canSave() is false does nothing.
    m_state->save(inputs(), page_kit::closeWithTrue(this), page_kit::showFailure(this));
}
