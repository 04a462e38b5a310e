/*
 * Lets the user enter or edit one life event, and pick the photos and documents linked to it. The
 * constructor fills the fields from the existing event or from defaults; from then on the edits
 * live in the dialog's widgets and members, and values() gathers them when save() runs. Saving and
 * deleting go through the state and report back by callback, and the dialog closes only after a
 * success. The two pickers run as dialogs on top of this one and replace the linked lists when
 * they are accepted.
 */
#include "screens/family_person/life_event_editor_dialog.h"

#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/family_person/event_photo_picker_dialog.h"
#include "screens/family_person/event_photo_tiles.h"
#include "screens/family_tree/family_tree_look.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace family_tree_look;

namespace {

QLabel *caption(const QString &text)
{
    return page_style::label(text, 12, 700, QColor(quenmoor::kSecondaryText), false);
}

QString segmentSheet()
{
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; padding: 5px 14px;"
                          " font-weight: 600; } QPushButton:checked { background: %3; color: %4; }")
        .arg(page_style::css(cream()), page_style::css(gold(0.6)), page_style::css(gold(0.25)),
             page_style::css(gold()));
}

// The part of a path after its last "/" or "\".
QString fileNameOf(const QString &path)
{
    // lastIndexOf() gives -1 when a separator is absent, so a path without any starts at 0 and is
    // returned whole. For "C:\docs/a.pdf" the positions are 2 and 7; the larger one wins and
    // mid(8) gives "a.pdf". A path that ends in a separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace

// An empty existing means a new event, and m_existing may be read only when it is set; each use
// below is guarded by adding. The state is kept by reference and must outlive the dialog.
LifeEventEditorDialog::LifeEventEditorDialog(FamilyPersonState &state, std::optional<FamilyLifeEvent> existing,
                                             QWidget *parent)
    : QDialog(parent), m_state(state), m_existing(std::move(existing))
{
    setObjectName(QStringLiteral("lifeEventEditorDialog"));
    const bool adding = !m_existing;
    setWindowTitle(adding ? QStringLiteral("Add Life Event") : QStringLiteral("Edit Life Event"));
    m_type = adding ? QStringLiteral("College Graduation") : m_existing->eventType;
    m_importance = adding ? QStringLiteral("major") : m_existing->importance;
    if (!adding) {
        // Working copies: the pickers change these lists, and the stored event keeps its links
        // until save() succeeds.
        m_photos = m_existing->linkedPhotoPaths;
        m_documents = m_existing->linkedDocumentPaths;
    }
    const bool hasPhotos = !m_state.data().photoPaths.isEmpty();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(22, 18, 22, 16);
    outer->setSpacing(12);
    outer->addWidget(page_style::label(windowTitle(), 20, 800, cream(), false));
    auto *content = new QWidget;
    content->setFixedWidth(620);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    column->addWidget(caption(QStringLiteral("Event type")));
    m_typeBox = new QComboBox;
    m_typeBox->setObjectName(QStringLiteral("eventTypeBox"));
    m_typeBox->addItems(family_life_events::eventTypes());
    // A stored type that is not in the list shows the last entry, while m_type keeps the stored
    // text. Saving without touching the box therefore leaves the event's type as it was.
    const qsizetype shown = family_life_events::eventTypes().indexOf(m_type);
    m_typeBox->setCurrentIndex(shown >= 0 ? int(shown) : int(family_life_events::eventTypes().size()) - 1);
    // activated fires for a choice by the user and not for setCurrentIndex(), so showing the last
    // entry for an unknown type does not overwrite m_type.
    connect(m_typeBox, &QComboBox::activated, this, [this](int index) { m_type = m_typeBox->itemText(index); });
    column->addWidget(m_typeBox);

    // Appends a caption and its field to the column, so the order of the calls below is the order
    // on the page.
    const auto line = [&](const QString &label, const QString &hint, const QString &text, const QString &name) {
        column->addWidget(caption(label));
        auto *field = new QLineEdit(text);
        field->setObjectName(name);
        field->setPlaceholderText(hint);
        column->addWidget(field);
        return field;
    };
    m_title = line(QStringLiteral("Title"), QStringLiteral("Graduated from Lincoln High School"),
                   adding ? QString() : m_existing->title, QStringLiteral("eventTitleField"));
    m_date = line(QStringLiteral("Date"), QStringLiteral("MAY 2005, 2005, or ABT 2005"),
                  adding ? QString() : m_existing->eventDate, QStringLiteral("eventDateField"));
    m_place = line(QStringLiteral("Place"), QStringLiteral("Springfield, Illinois"),
                   adding ? QString() : m_existing->place, QStringLiteral("eventPlaceField"));
    column->addWidget(caption(QStringLiteral("Description")));
    m_description = new QPlainTextEdit(adding ? QString() : m_existing->description);
    m_description->setPlaceholderText(QStringLiteral("Bachelor of Science in Nursing"));
    // Allows 22 pixels per text line plus 12: the field is between 56 pixels (two lines) and 100
    // pixels (four lines) high.
    m_description->setMinimumHeight(2 * 22 + 12);
    m_description->setMaximumHeight(4 * 22 + 12);
    column->addWidget(m_description);

    column->addWidget(caption(QStringLiteral("Importance")));
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    const QStringList labels{QStringLiteral("Major"), QStringLiteral("Normal"), QStringLiteral("Detail")};
    // The labels, importanceValues() and m_importanceButtons are matched by index, so a change to
    // the order or number of one has to be made in all of them.
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(labels[i]);
        b->setObjectName(QStringLiteral("importance_") + family_life_events::importanceValues()[i]);
        b->setCheckable(true);
        b->setStyleSheet(segmentSheet());
        const QString value = family_life_events::importanceValues()[i];
        // The buttons are in no exclusive group; setImportance() keeps at most one of them
        // checked.
        connect(b, &QPushButton::clicked, this, [this, value] { setImportance(value); });
        segments->addWidget(b);
        m_importanceButtons.append(b);
    }
    segments->addStretch(1);
    column->addLayout(segments);
    // Has to come after the loop, since it marks the button in m_importanceButtons. An importance
    // outside the three values leaves all buttons unchecked and is saved unchanged unless the user
    // picks one.
    setImportance(m_importance);

    column->addWidget(caption(QStringLiteral("Event media")));
    auto *media = new QHBoxLayout;
    // Both link buttons start without text; refreshMedia() at the end of the constructor fills it
    // in from the linked lists.
    m_linkPhotos = button(QString(), ButtonKind::Outlined);
    m_linkPhotos->setObjectName(QStringLiteral("linkPhotosButton"));
    // With no photos to choose from the picker cannot be opened, but photos the event already
    // links stay in m_photos and are saved again.
    m_linkPhotos->setEnabled(hasPhotos);
    connect(m_linkPhotos, &QPushButton::clicked, this, &LifeEventEditorDialog::openPhotoPicker);
    m_linkDocuments = button(QString(), ButtonKind::Outlined);
    m_linkDocuments->setObjectName(QStringLiteral("linkDocumentsButton"));
    m_linkDocuments->setEnabled(!m_state.data().documentPaths.isEmpty());
    connect(m_linkDocuments, &QPushButton::clicked, this, &LifeEventEditorDialog::openDocumentPicker);
    media->addWidget(m_linkPhotos);
    media->addWidget(m_linkDocuments);
    media->addStretch(1);
    column->addLayout(media);
    if (hasPhotos) {
        auto *note = page_style::label(
            QStringLiteral(
                "Suggested Photos ranks this person’s photos by event date and event-specific clues such as "
                "graduation, military, wedding, baby, sports, and award terms already stored with the photo."),
            12, 500, QColor(quenmoor::kSecondaryText));
        note->setObjectName(QStringLiteral("suggestedPhotosNote"));
        column->addWidget(note);
    }
    m_timeline = new QCheckBox(QStringLiteral("Show on Life Timeline"));
    m_timeline->setObjectName(QStringLiteral("showOnTimelineSwitch"));
    // A new event starts with the box ticked. The || stops at adding, so m_existing is not read
    // when it is empty.
    m_timeline->setChecked(adding || m_existing->showOnTimeline);
    column->addWidget(m_timeline);
    m_book = new QCheckBox(QStringLiteral("Available for Veyra Book"));
    m_book->setObjectName(QStringLiteral("veyraBookSwitch"));
    m_book->setChecked(adding || m_existing->includeInVeyraBook);
    column->addWidget(m_book);
    column->addWidget(page_style::label(QStringLiteral("Veyra Book can choose from these events later."), 12, 500,
                                        QColor(quenmoor::kSecondaryText)));
    outer->addWidget(page_style::scrollArea(content), 1);

    // Stays null for a new event, which has nothing to delete; the button row is then made without
    // it.
    QPushButton *deleteButton = nullptr;
    if (!adding) {
        m_delete = button(QStringLiteral("Delete"), ButtonKind::Text);
        m_delete->setObjectName(QStringLiteral("deleteLifeEventButton"));
        connect(m_delete, &QPushButton::clicked, this, &LifeEventEditorDialog::deleteEvent);
        deleteButton = m_delete;
    }
    auto *cancel = button(QStringLiteral("Cancel"), ButtonKind::Text);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_save = button(QStringLiteral("Save"), ButtonKind::Filled);
    m_save->setObjectName(QStringLiteral("saveLifeEventButton"));
    connect(m_save, &QPushButton::clicked, this, &LifeEventEditorDialog::save);
    outer->addLayout(page_style::dialogButtons(cancel, m_save, deleteButton));
    // Sets the texts of both link buttons, so it must run after they have been created.
    refreshMedia();
    // The content is 620 wide, and the left and right margins of 22 add the other 44.
    resize(620 + 44, 720);
}

// Runs after a checkable button has already toggled itself. Clicking the checked one would leave
// it unchecked; comparing each button with the chosen value checks it again, so one choice stays
// marked.
void LifeEventEditorDialog::setImportance(const QString &importance)
{
    m_importance = importance;
    for (int i = 0; i < m_importanceButtons.size(); ++i)
        m_importanceButtons[i]->setChecked(family_life_events::importanceValues()[i] == importance);
}

void LifeEventEditorDialog::refreshMedia()
{
    m_linkPhotos->setText(m_photos.isEmpty() ? QStringLiteral("Link Photos")
                                             : QStringLiteral("%1 Photos Linked").arg(m_photos.size()));
    m_linkDocuments->setText(m_documents.isEmpty() ? QStringLiteral("Link Documents")
                                                   : QStringLiteral("%1 Documents Linked").arg(m_documents.size()));
}

// Replaces the whole list instead of adding to it, so an empty list removes the links.
void LifeEventEditorDialog::setLinkedPhotos(const QStringList &paths)
{
    m_photos = paths;
    refreshMedia();
}

void LifeEventEditorDialog::setLinkedDocuments(const QStringList &paths)
{
    m_documents = paths;
    refreshMedia();
}

// Title and date are trimmed, which makes a field of blanks count as empty in save(). Place and
// description are passed on as typed.
FamilyLifeEventValues LifeEventEditorDialog::values() const
{
    FamilyLifeEventValues v;
    // Taken from m_type and not from the box, because the box may be showing a substitute for a
    // type it does not list.
    v.eventType = m_type;
    v.title = m_title->text().trimmed();
    v.eventDate = m_date->text().trimmed();
    v.place = m_place->text();
    v.description = m_description->toPlainText();
    v.importance = m_importance;
    v.showOnTimeline = m_timeline->isChecked();
    v.includeInVeyraBook = m_book->isChecked();
    v.linkedPhotoPaths = m_photos;
    v.linkedDocumentPaths = m_documents;
    return v;
}

void LifeEventEditorDialog::save()
{
    // A write is under way, and further clicks on Save are ignored until its callback has run.
    // deleteEvent() uses the same flag, so the two cannot overlap.
    if (m_writing)
        return;
    const FamilyLifeEventValues v = values();
    // Returns before m_writing is set, so the user can complete the fields and save again.
    if (v.title.isEmpty() || v.eventDate.isEmpty()) {
        page_messages::show(this, QStringLiteral("Enter an event title and date."), 4000);
        return;
    }
    // Set before the call, so that a callback running before saveLifeEvent() returns would still
    // leave the flag cleared.
    m_writing = true;
    // An id means the existing event is changed; no id means a new one.
    m_state.saveLifeEvent(m_existing ? std::optional<qint64>(m_existing->id) : std::nullopt, v,
                          [guard = QPointer<LifeEventEditorDialog>(this)](bool ok) {
                              // The dialog may be destroyed before the write finishes. The guarded
                              // pointer is then null and the answer is dropped.
                              if (!guard)
                                  return;
                              // Cleared on failure too: the dialog stays open with the user's
                              // input and Save works again.
                              guard->m_writing = false;
                              if (ok)
                                  guard->accept();
                          });
}

// Follows the same path as save(). Success ends in accept() as well, so the dialog's result code
// does not tell a deletion from a save.
void LifeEventEditorDialog::deleteEvent()
{
    if (!m_existing || m_writing)
        return;
    m_writing = true;
    m_state.deleteLifeEvent(m_existing->id, [guard = QPointer<LifeEventEditorDialog>(this)](bool ok) {
        if (!guard)
            return;
        guard->m_writing = false;
        if (ok)
            guard->accept();
    });
}

// Passes the date, title and type as they stand in the dialog, saved or not, so the picker works
// with what the user has just typed.
void LifeEventEditorDialog::openPhotoPicker()
{
    auto *picker = new EventPhotoPickerDialog(m_state.data().photoPaths, m_date->text(), m_title->text(), m_type,
                                              m_photos, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    m_lastPicker = picker;
    // The result is read inside the accepted handler, while the picker still exists; it deletes
    // itself once closed. Cancelling does not reach this handler, so the linked photos stay as
    // they were.
    connect(picker, &QDialog::accepted, this, [this, picker] {
        if (picker->result())
            setLinkedPhotos(*picker->result());
    });
    // open() returns at once instead of waiting for the answer, so the handler must be connected
    // before it.
    picker->open();
}

void LifeEventEditorDialog::openDocumentPicker()
{
    auto *picker = new EventDocumentPickerDialog(m_state.data().documentPaths, m_documents, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    m_lastPicker = picker;
    connect(picker, &QDialog::accepted, this, [this, picker] {
        if (picker->result())
            setLinkedDocuments(*picker->result());
    });
    picker->open();
}

// Returns null when none of the paths exists on disk, so the caller has to test the result. The
// dialog is returned without being shown.
QDialog *LifeEventEditorDialog::linkedPhotosDialog(const QStringList &paths, QWidget *parent)
{
    QStringList existing;
    for (const QString &path : paths)
        if (QFileInfo::exists(path))
            existing.append(path);
    if (existing.isEmpty())
        return nullptr;
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("eventPhotosDialog"));
    dialog->setWindowTitle(QStringLiteral("Event Photos"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 18, 22, 16);
    column->addWidget(page_style::label(QStringLiteral("Event Photos"), 20, 800, cream(), false));
    auto *host = new QWidget;
    auto *grid = new QGridLayout(host);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    // Four columns with three gaps of 8, less 20 more: (760 - 24 - 20) / 4 = 179 pixels per square
    // tile.
    constexpr int kTile = (760 - 3 * 8 - 20) / 4;
    for (int i = 0; i < existing.size(); ++i)
        grid->addWidget(new EventPhotoTile(existing[i], 360, QSize(kTile, kTile)), i / 4, i % 4);
    // Gives the spare height to an empty row below the last tile, so the tiles stay together at
    // the top. With 5 photos the tiles fill rows 0 and 1 and row 2 stretches; with 8 it is row 3.
    grid->setRowStretch(int(existing.size()) / 4 + 1, 1);
    column->addWidget(page_style::scrollArea(host), 1);
    auto *close = button(QStringLiteral("Close"), ButtonKind::Filled);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addLayout(page_style::dialogButtons(nullptr, close));
    dialog->resize(760 + 44, 500 + 110);
    return dialog;
}

// The selection is a set of paths, so duplicates in selected count once. A selected path that is
// not among the documents gets no box but stays in the set, is counted on the button and is
// returned with the rest.
EventDocumentPickerDialog::EventDocumentPickerDialog(const QStringList &documents, const QStringList &selected,
                                                     QWidget *parent)
    : QDialog(parent), m_selected(selected.begin(), selected.end())
{
    setObjectName(QStringLiteral("eventDocumentPickerDialog"));
    setWindowTitle(QStringLiteral("Link Documents to Life Event"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 18, 22, 16);
    column->addWidget(page_style::label(windowTitle(), 20, 800, cream(), false));
    auto *host = new QWidget;
    auto *list = new QVBoxLayout(host);
    list->setContentsMargins(0, 0, 0, 0);
    if (documents.isEmpty())
        list->addWidget(page_style::label(QStringLiteral("No documents are linked to this person."), 14, 500,
                                          QColor(quenmoor::kSecondaryText)));
    for (const QString &path : documents) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        auto *box = new QCheckBox;
        box->setObjectName(QStringLiteral("documentBox"));
        box->setProperty("path", path);
        box->setChecked(m_selected.contains(path));
        // Connected after the box got its first state: setChecked() writes to m_link, which is not
        // created until further down.
        connect(box, &QCheckBox::toggled, this, [this, path](bool on) { setChecked(path, on); });
        line->addWidget(box);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(page_style::label(fileNameOf(path), 14, 700, cream(), false));
        texts->addWidget(page_style::label(path, 12, 500, QColor(quenmoor::kSecondaryText), false));
        line->addLayout(texts, 1);
        list->addWidget(row);
    }
    list->addStretch(1);
    column->addWidget(page_style::scrollArea(host), 1);
    auto *cancel = button(QStringLiteral("Cancel"), ButtonKind::Text);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_link = button(QString(), ButtonKind::Filled);
    m_link->setObjectName(QStringLiteral("linkSelectedButton"));
    connect(m_link, &QPushButton::clicked, this, [this] {
        // A set has no defined order, so the paths are sorted to give the same list for the same
        // selection.
        QStringList paths(m_selected.begin(), m_selected.end());
        std::sort(paths.begin(), paths.end());
        // Must be stored before accept(), whose accepted signal makes the editor read the result.
        // With nothing ticked an empty list is stored.
        m_result = paths;
        accept();
    });
    column->addLayout(page_style::dialogButtons(cancel, m_link));
    m_link->setText(QStringLiteral("Link %1 Selected").arg(m_selected.size()));
    resize(620 + 44, 460 + 110);
}

// Both set operations do nothing when the path is already in the wanted state, so the count on the
// button matches the set after every call.
void EventDocumentPickerDialog::setChecked(const QString &path, bool checked)
{
    if (checked)
        m_selected.insert(path);
    else
        m_selected.remove(path);
    m_link->setText(QStringLiteral("Link %1 Selected").arg(m_selected.size()));
}
