/*
 * Builds the dialogs of the document catalog (choosing linked people, adding or editing one
 * document, changing many at once, handling the trash) and the small preview tile the trash rows
 * use. The dialogs share the field, button and style helpers at the top. The editor opens the
 * people chooser, keeps the chosen persons itself and stores them with the record in one
 * asynchronous save. The batch dialog only collects values for its caller, and the trash dialog
 * hands the work to two callbacks it was given. Replies that come later reach the editor and the
 * trash dialog through a QPointer, since either may be gone by then.
 */
#include "screens/documents/document_dialogs.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/documents/document_previews.h"
#include "screens/documents/documents_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace documents {

using namespace page_style;

namespace {

// The sheet for the input fields; styleDialog adds it to the dialog's own sheet, from where it
// reaches the fields inside.
QString fieldSheet()
{
    return QStringLiteral("QLineEdit, QPlainTextEdit, QComboBox { background: %1; color: %2; border: 1px solid %3;"
                          " border-radius: 4px; padding: 6px; } QLineEdit:focus, QPlainTextEdit:focus { border: 1px "
                          "solid %4; }")
        .arg(css(role(quenmoor::kInputFill)), css(role(quenmoor::kBodyText)), css(gold(0.35)), css(gold()));
}

// Puts a caption above the field and returns the box around both. The layout makes the field a
// child of that box, so a caller that wants to hide the field together with its caption hides the
// box, as the batch dialog does.
QWidget *labelled(const QString &text, QWidget *field, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(label(text, 12, QFont::Normal, role(quenmoor::kSecondaryText), false, box));
    layout->addWidget(field);
    return box;
}

QPushButton *filledButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 4px;"
                                         " padding: 8px 16px; font-weight: bold; } QPushButton:disabled { background: "
                                         "%3; }")
                              .arg(css(gold()), css(role(quenmoor::kOnGold)), css(gold(0.4))));
    return button;
}

QPushButton *outlinedButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                       " border-radius: 4px; padding: 7px 14px; } QPushButton:disabled { color: %3; }")
            .arg(css(gold()), css(gold(0.6)), css(gold(0.35))));
    return button;
}

// Sets one sheet on the dialog that its child widgets inherit. A child with a sheet of its own,
// such as the buttons above, adds to it or overrides it.
void styleDialog(QDialog *dialog)
{
    dialog->setStyleSheet(
        QStringLiteral("QDialog { background: %1; }").arg(css(role(quenmoor::kNavyDeep))) + fieldSheet()
        + QStringLiteral(" QCheckBox { color: %1; font-weight: bold; }").arg(css(role(quenmoor::kBodyText))));
}

} // namespace

// ---------------------------------------------------------------- DocumentThumbnail

DocumentThumbnail::DocumentThumbnail(const QString &filePath, QWidget *parent) : QWidget(parent), m_path(filePath)
{
    setFixedSize(64, 78);
    // The preview store is shared and announces every finished path, so each tile answers only to
    // its own. The repaint then finds the preview ready.
    connect(&DocumentPreviews::instance(), &DocumentPreviews::ready, this, [this](const QString &path) {
        if (path == m_path)
            update();
    });
}

// Paints one of three things inside a rounded frame: a ring while the preview is being made, the
// preview itself, or a document icon with a short label. The label is the fallback both for a kind
// without previews and for a preview that turned out empty. The painter's state is restored at the
// end.
void DocumentThumbnail::paintPreview(QPainter &painter, const QRectF &rect, const QString &path)
{
    DocumentPreviews &previews = DocumentPreviews::instance();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(rect, 3, 3);
    painter.fillPath(frame, QColor(0x06, 0x12, 0x1E));
    painter.setClipPath(frame);
    const DocumentPreviews::Kind kind = DocumentPreviews::kindFor(path);
    bool drawn = false;
    if (kind != DocumentPreviews::Kind::None) {
        // Asked for on each paint, so a tile's preview is not requested until the tile is first
        // drawn.
        previews.request(path);
        if (!previews.isReady(path)) {
            const QRectF ring(rect.center().x() - 9, rect.center().y() - 9, 18, 18);
            painter.setPen(QPen(gold(), 2));
            // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
            // The arc starts at the top and runs 270 degrees clockwise, ending at nine o'clock.
            painter.drawArc(ring, 90 * 16, -270 * 16);
            drawn = true;
        } else {
            const QImage image = previews.image(path);
            // Ready with a null image means that no preview could be had; drawn stays false and
            // the icon below is painted instead.
            if (!image.isNull()) {
                // The larger ratio fills the frame and lets the clip cut the rest. In a frame of
                // 63 by 77, an image of 200 by 100 has ratios 0.315 and 0.77, is drawn 154 by 77,
                // and loses 45.5 at each side.
                const double scale = std::max(rect.width() / image.width(), rect.height() / image.height());
                const QSizeF size(image.width() * scale, image.height() * scale);
                painter.drawImage(QRectF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2,
                                         size.width(), size.height()),
                                  image);
                drawn = true;
            }
        }
    }
    if (!drawn) {
        const QPixmap icon = pageIconPixmap(PageIcon::Document, 29, gold());
        // Icon and label form one block centred in height: the icon starts 22 above the middle and
        // the label ends 22 below it (10 + 12). Half the icon's 29 is the 14.5 that centres it
        // across.
        painter.drawPixmap(QPointF(rect.center().x() - 14.5, rect.top() + rect.height() / 2 - 22), icon);
        QFont font = painter.font();
        font.setPixelSize(8);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(gold());
        const QRectF textRect(rect.left() + 2, rect.top() + rect.height() / 2 + 10, rect.width() - 4, 12);
        painter.drawText(textRect, Qt::AlignCenter,
                         QFontMetrics(font).elidedText(DocumentPreviews::fallbackLabel(path), Qt::ElideRight,
                                                       int(textRect.width())));
    }
    // The clip follows the frame's own line, so with it on only the inner half of the outline
    // would show.
    painter.setClipping(false);
    painter.setPen(QPen(gold(0.5), 0.8));
    painter.drawPath(frame);
    painter.restore();
}

void DocumentThumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The outline is 0.8 wide and reaches 0.4 beyond its path; moving the frame in by 0.5 keeps
    // the whole line inside the widget.
    paintPreview(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_path);
}

// ---------------------------------------------------------------- FamilyPeopleChooserDialog

FamilyPeopleChooserDialog::FamilyPeopleChooserDialog(QList<FamilyPerson> everyone, const QList<FamilyPerson> &chosen,
                                                     QWidget *parent)
    : QDialog(parent), m_everyone(std::move(everyone))
{
    setObjectName(QStringLiteral("familyPeopleChooser"));
    setWindowTitle(QStringLiteral("Link Family Tree People"));
    resize(720, 680);
    styleDialog(this);
    // The choice is kept as ids, so a person without an id cannot be part of it.
    for (const FamilyPerson &person : chosen)
        if (person.id)
            m_chosen.insert(*person.id);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    auto *header = new QHBoxLayout;
    header->addWidget(iconLabel(PageIcon::Groups, 24, gold(), this));
    header->addWidget(
        label(QStringLiteral("Link Family Tree People"), 18, QFont::Bold, role(quenmoor::kTitleText), false, this));
    header->addStretch(1);
    m_count = label(QString(), 13, QFont::Normal, gold(), false, this);
    header->addWidget(m_count);
    auto *close = new QToolButton(this);
    close->setIcon(pageIcon(PageIcon::Clear, role(quenmoor::kSecondaryText)));
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search Family Tree..."));
    m_search->addAction(pageIcon(PageIcon::Search, gold()), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this] { refresh(); });
    layout->addWidget(m_search);
    m_rowsHost = new QWidget;
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    layout->addWidget(scrollArea(m_rowsHost, this), 1);
    m_clearAll = outlinedButton(QStringLiteral("Clear All"), this);
    connect(m_clearAll, &QPushButton::clicked, this, &FamilyPeopleChooserDialog::clearAll);
    auto *cancel = outlinedButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *use = filledButton(QStringLiteral("Use Selected People"), this);
    use->setObjectName(QStringLiteral("useSelectedPeople"));
    connect(use, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(dialogButtons(cancel, use, m_clearAll));
    m_search->setFocus();
    // Comes last because it uses the count label, the rows' layout and the Clear All button made
    // above.
    refresh();
}

// Looks for the trimmed, lower-case search text in the names, places and life span; one field that
// contains it is enough. " Oslo " finds a birth place of "Oslo, Norway", and an empty search
// matches everyone. The order of m_everyone is kept.
QList<FamilyPerson> FamilyPeopleChooserDialog::matching() const
{
    const QString q = m_search->text().trimmed().toLower();
    QList<FamilyPerson> shown;
    for (const FamilyPerson &p : m_everyone) {
        if (q.isEmpty() || p.displayName().toLower().contains(q) || p.birthName.toLower().contains(q)
            || p.birthPlace.toLower().contains(q) || p.deathPlace.toLower().contains(q)
            || p.lifeSpan().toLower().contains(q))
            shown.append(p);
    }
    return shown;
}

// Called when a row's check box is toggled. The box already shows its new state, so only the count
// and the Clear All button are brought up to date and the rows stay as they are.
void FamilyPeopleChooserDialog::setChosen(qint64 id, bool chosen)
{
    if (chosen)
        m_chosen.insert(id);
    else
        m_chosen.remove(id);
    m_count->setText(QStringLiteral("%1 selected").arg(m_chosen.size()));
    m_clearAll->setVisible(!m_chosen.isEmpty());
}

// Clears the choices hidden by the search as well. The rows have to be built again, since the
// check boxes on show would otherwise stay ticked.
void FamilyPeopleChooserDialog::clearAll()
{
    m_chosen.clear();
    refresh();
}

// Walks the full list and not the rows on show, so a person chosen before the search was narrowed
// is still returned. The result follows the order of m_everyone, not the order of clicking, and an
// id that is not in that list is left out.
QList<FamilyPerson> FamilyPeopleChooserDialog::result() const
{
    QList<FamilyPerson> chosen;
    for (const FamilyPerson &p : m_everyone)
        if (p.id && m_chosen.contains(*p.id))
            chosen.append(p);
    return chosen;
}

// Builds the rows anew for the current search text and choice. It runs at the start, after each
// change of the search and after Clear All.
void FamilyPeopleChooserDialog::refresh()
{
    // A layout owns its items but not their widgets, so both are deleted. The stretch at the end
    // has no widget, and deleting the null pointer it returns does nothing.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<FamilyPerson> shown = matching();
    // An empty family tree also gives no matches; the text tells the two cases apart.
    if (m_everyone.isEmpty() || shown.isEmpty()) {
        m_rows->addWidget(label(m_everyone.isEmpty() ? QStringLiteral("There are no people in the Family Tree yet.")
                                                     : QStringLiteral("No matching Family Tree people."),
                                14, QFont::Normal, role(quenmoor::kSecondaryText), true, m_rowsHost));
    }
    for (const FamilyPerson &person : shown) {
        auto *row = new QFrame(m_rowsHost);
        row->setStyleSheet(QStringLiteral("QFrame { border-bottom: 1px solid %1; }").arg(css(gold(0.15))));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(6, 8, 6, 8);
        QPixmap avatar;
        const QString photo = person.profilePhotoPath.trimmed();
        // Scales until both sides are at least 36: a photo of 400 by 200 becomes 72 by 36. A file
        // that cannot be loaded leaves the pixmap null, and the row shows the person icon as it
        // does without a photo.
        if (!photo.isEmpty() && QFileInfo::exists(photo))
            avatar = QPixmap(photo).scaled(36, 36, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        auto *icon = avatar.isNull() ? iconLabel(PageIcon::Person, 30, gold(), row) : new QLabel(row);
        if (!avatar.isNull())
            icon->setPixmap(avatar);
        // QLabel is a QFrame, so it would inherit the row's bottom line from the sheet above; the
        // labels in the row switch it off for themselves.
        icon->setStyleSheet(QStringLiteral("border: none;"));
        h->addWidget(icon);
        auto *texts = new QVBoxLayout;
        QLabel *name = label(person.displayName(), 14, QFont::DemiBold, role(quenmoor::kBodyText), false, row);
        // Appended, because setting a sheet replaces the old one and would lose what label() had
        // put there.
        name->setStyleSheet(name->styleSheet() + QStringLiteral(" border: none;"));
        keepInkInside(name);
        texts->addWidget(name);
        // Life span and birth place are joined by a bullet when both are known; with neither, the
        // second line is left out.
        QStringList second;
        if (!person.lifeSpan().isEmpty())
            second.append(person.lifeSpan());
        if (!person.birthPlace.isEmpty())
            second.append(person.birthPlace);
        if (!second.isEmpty()) {
            QLabel *line = label(second.join(QStringLiteral(" • ")), 12, QFont::Normal, role(quenmoor::kSecondaryText),
                                 false, row);
            line->setStyleSheet(line->styleSheet() + QStringLiteral(" border: none;"));
            texts->addWidget(line);
        }
        h->addLayout(texts, 1);
        auto *box = new QCheckBox(row);
        box->setStyleSheet(QStringLiteral("border: none;"));
        box->setEnabled(person.id.has_value());
        // Set before the signal is connected, so that building a row does not count as a choice by
        // the user.
        box->setChecked(person.id && m_chosen.contains(*person.id));
        if (person.id) {
            // Copied for the handler: person refers to an element of a local list that is gone
            // when the box is clicked.
            const qint64 id = *person.id;
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) { setChosen(id, on); });
        }
        h->addWidget(box);
        m_rows->addWidget(row);
    }
    // Takes up the spare height so that a few rows stay together at the top.
    m_rows->addStretch(1);
    // Repeated from setChosen, because the first filling and Clear All do not pass through it.
    m_count->setText(QStringLiteral("%1 selected").arg(m_chosen.size()));
    m_clearAll->setVisible(!m_chosen.isEmpty());
}

// ---------------------------------------------------------------- DocumentEditorDialog

DocumentEditorDialog::DocumentEditorDialog(std::optional<DocumentRecord> document, const QString &path,
                                           QList<FamilyPerson> linked, QWidget *parent)
    : QDialog(parent), m_document(std::move(document)), m_path(path), m_chosen(std::move(linked))
{
    setObjectName(QStringLiteral("documentEditor"));
    const bool adding = !m_document.has_value();
    setWindowTitle(adding ? QStringLiteral("Add Document") : QStringLiteral("Edit Document"));
    resize(650, 720);
    styleDialog(this);
    // A new document starts from an empty record, so the fields below are filled the same way for
    // adding and editing.
    const DocumentRecord start = m_document.value_or(DocumentRecord{});
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 16);
    outer->addWidget(label(windowTitle(), 20, QFont::Bold, role(quenmoor::kTitleText), false, this));
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(12);

    auto *summary = card(content);
    auto *sl = new QHBoxLayout(summary);
    sl->addWidget(iconLabel(PageIcon::Document, 22, gold(), summary));
    auto *names = new QVBoxLayout;
    names->addWidget(label(fileName(m_path), 14, QFont::Bold, role(quenmoor::kBodyText), false, summary));
    names->addWidget(label(m_path, 12, QFont::Normal, role(quenmoor::kSecondaryText), true, summary));
    sl->addLayout(names, 1);
    layout->addWidget(summary);

    // A blank title is replaced by the file's name without its extension, for a stored document as
    // well as a new one.
    m_title = new QLineEdit(start.title.trimmed().isEmpty() ? fileStem(m_path) : start.title, content);
    layout->addWidget(labelled(QStringLiteral("Title"), m_title, content));
    auto *pair = new QHBoxLayout;
    m_date = new QLineEdit(start.documentDate, content);
    pair->addWidget(labelled(QStringLiteral("Date"), m_date, content), 1);
    m_type = new QComboBox(content);
    m_type->addItems(documentTypes());
    // The type is guessed from the path only when none is stored.
    const QString type = start.documentType.trimmed().isEmpty() ? guessDocumentType(m_path) : start.documentType;
    if (!documentTypes().contains(type))
        m_type->addItem(type); // a type written elsewhere stays as stored unless changed
    // A combo box that cannot be edited ignores a text that is not among its items, so an unlisted
    // type has to be added first.
    m_type->setCurrentText(type);
    pair->addWidget(labelled(QStringLiteral("Document Type"), m_type, content), 1);
    layout->addLayout(pair);

    auto *peopleBox = card(content);
    auto *pl = new QVBoxLayout(peopleBox);
    auto *ph = new QHBoxLayout;
    ph->addWidget(heading(QStringLiteral("FAMILY TREE PEOPLE"), peopleBox));
    ph->addStretch(1);
    // Has no text yet; refreshPeople sets it according to whether anyone is linked.
    m_linkButton = outlinedButton(QString(), peopleBox);
    ph->addWidget(m_linkButton);
    pl->addLayout(ph);
    m_noPeople = label(QStringLiteral("No Family Tree people linked yet."), 13, QFont::Normal,
                       role(quenmoor::kSecondaryText), false, peopleBox);
    pl->addWidget(m_noPeople);
    m_chips = new QWidget(peopleBox);
    // The layout installs itself on m_chips, and refreshPeople reaches it again through
    // m_chips->layout().
    new QVBoxLayout(m_chips);
    m_chips->layout()->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(m_chips);
    layout->addWidget(peopleBox);
    connect(m_linkButton, &QPushButton::clicked, this, [this] {
        QPointer<DocumentEditorDialog> self(this);
        // The people are loaded at each click, so the chooser offers the tree as it is now. A
        // failed load opens no chooser and leaves the dialog as it was.
        async::run(
            this, [] { return DatabaseHelper::instance().familyTree().getFamilyPeople(); },
            [self](QList<FamilyPerson> everyone) {
                if (!self)
                    return;
                // Starts from the people linked when the list arrives, not from those linked at
                // the time of the click.
                auto *chooser = new FamilyPeopleChooserDialog(std::move(everyone), self->m_chosen, self);
                // The chooser goes away once it is closed, so its result is read in the accepted
                // handler. Cancelling it leaves the linked people unchanged.
                chooser->setAttribute(Qt::WA_DeleteOnClose);
                connect(chooser, &QDialog::accepted, self, [self, chooser] {
                    if (self)
                        self->setChosenPeople(chooser->result());
                });
                chooser->open();
            },
            [](std::exception_ptr) {});
    });

    m_people = new QLineEdit(start.people, content);
    layout->addWidget(labelled(QStringLiteral("Other People / Names (not linked to Family Tree)"), m_people, content));
    m_source = new QLineEdit(start.source, content);
    layout->addWidget(labelled(QStringLiteral("Source / Provenance"), m_source, content));
    m_description = new QPlainTextEdit(start.description, content);
    // Four lines of text plus a fixed 18 pixels: a line spacing of 17 gives a height of 86.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 4 + 18);
    layout->addWidget(labelled(QStringLiteral("Description / Notes"), m_description, content));
    layout->addWidget(label(QStringLiteral("Keldmark Veyra stores this file location and catalog information. The "
                                           "original file is not moved or deleted."),
                            12, QFont::Normal, role(quenmoor::kSecondaryText), true, content));
    layout->addStretch(1);
    outer->addWidget(scrollArea(content, this), 1);

    auto *cancel = outlinedButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *saveButton = filledButton(QStringLiteral("Save Document"), this);
    saveButton->setObjectName(QStringLiteral("saveDocument"));
    saveButton->setIcon(pageIcon(PageIcon::Check, role(quenmoor::kOnGold)));
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    outer->addLayout(dialogButtons(cancel, saveButton));
    // Sets the button's text, the note and the chips, which the code above only created.
    refreshPeople();
}

// Replaces the whole list of linked people, it does not add to it. Nothing is stored before save.
void DocumentEditorDialog::setChosenPeople(QList<FamilyPerson> people)
{
    m_chosen = std::move(people);
    refreshPeople();
}

// Unlinks the person in this dialog only; the stored links are touched by the next save. Comparing
// an optional id with a number is false when it is unset, so persons without an id stay.
void DocumentEditorDialog::removePerson(qint64 id)
{
    m_chosen.removeIf([id](const FamilyPerson &p) { return p.id == id; });
    refreshPeople();
}

// Makes the button, the note and the chips follow m_chosen. Each change of the list has to be
// followed by a call, since nothing else keeps them in step.
void DocumentEditorDialog::refreshPeople()
{
    m_linkButton->setText(m_chosen.isEmpty() ? QStringLiteral("Link People") : QStringLiteral("Change"));
    m_noPeople->setVisible(m_chosen.isEmpty());
    QLayout *chips = m_chips->layout();
    // Empties the layout first, widgets included, or the new chips would be added below the old
    // ones.
    while (QLayoutItem *item = chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const FamilyPerson &person : m_chosen) {
        auto *chip = new QPushButton(pageIcon(PageIcon::Person, gold()), person.displayName() + QStringLiteral("  ✕"),
                                     m_chips);
        chip->setToolTip(QStringLiteral("Remove"));
        chip->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: "
                           "12px; padding: 4px 10px; text-align: left; }")
                .arg(css(role(quenmoor::kButtonFill)), css(role(quenmoor::kBodyText)), css(gold(0.4))));
        // The handler keeps its own copy of the id and not a reference into m_chosen, whose
        // elements move or vanish when the list changes.
        const std::optional<qint64> id = person.id;
        connect(chip, &QPushButton::clicked, this, [this, id] {
            if (id)
                removePerson(*id);
        });
        chips->addWidget(chip);
    }
}

// Builds the record from the fields as they stand, with the typed texts trimmed. The caller passes
// the time, so the creation and update times of a new document are exactly equal.
DocumentRecord DocumentEditorDialog::recordToSave(qint64 now) const
{
    DocumentRecord record;
    // The id of an earlier save from this dialog comes first, then that of the document being
    // edited. With neither, the id stays unset, which marks a new document.
    record.id = m_savedId ? m_savedId : (m_document ? m_document->id : std::nullopt);
    record.title = m_title->text().trimmed();
    record.documentDate = m_date->text().trimmed();
    record.people = m_people->text().trimmed();
    record.description = m_description->toPlainText().trimmed();
    record.source = m_source->text().trimmed();
    record.documentType = m_type->currentText();
    record.filePath = m_path;
    record.createdAtMilliseconds = m_document ? m_document->createdAtMilliseconds : now;
    // A new document saved a second time keeps the time of its first save. Saved at 1000 and again
    // at 5000, it has 1000 as its creation time and 5000 as its update time.
    if (m_savedId && !m_document)
        record.createdAtMilliseconds = m_savedCreated;
    record.updatedAtMilliseconds = now;
    return record;
}

// Returns false when the title is blank or a save is still running. True means only that a save
// has started; how it ended is told by the saved or saveFailed signal.
bool DocumentEditorDialog::save()
{
    if (m_title->text().trimmed().isEmpty() || m_saving)
        return false;
    // Held until one of the two replies below, so a second click cannot start another save of the
    // same document.
    m_saving = true;
    // The record and the ids are taken here and copied into the task, which therefore reads no
    // widgets and is not affected by later typing.
    const DocumentRecord record = recordToSave(Clock::milliseconds());
    QList<qint64> ids;
    // Persons without an id cannot be linked and are passed over.
    for (const FamilyPerson &person : m_chosen)
        if (person.id)
            ids.append(*person.id);
    QPointer<DocumentEditorDialog> self(this);
    async::run(
        this, [record, ids] { return catalog_edits::saveDocumentWithPeople(DatabaseHelper::instance(), record, ids); },
        [self, record](qint64 id) {
            if (!self)
                return;
            self->m_saving = false;
            // The id and creation time are noted before the signal goes out, so a later
            // recordToSave describes the stored document and not another new one.
            self->m_savedId = id;
            self->m_savedCreated = record.createdAtMilliseconds;
            // Sent before the dialog is accepted, so listeners hear of the save first.
            emit self->saved();
            self->accept();
        },
        [self](std::exception_ptr error) {
            if (!self)
                return;
            // The dialog stays open with everything that was typed, and clearing the flag lets the
            // user try again.
            self->m_saving = false;
            emit self->saveFailed(QStringLiteral("Could not save document: ") + errorText(error));
        });
    return true;
}

// ---------------------------------------------------------------- DocumentBatchEditDialog

DocumentBatchEditDialog::DocumentBatchEditDialog(int documentCount, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("documentBatchEdit"));
    setWindowTitle(batchDialogTitle(documentCount));
    resize(650, 640);
    styleDialog(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 16);
    // Taken from the window title, so the heading and the title bar show the same text and count.
    outer->addWidget(label(windowTitle(), 20, QFont::Bold, role(quenmoor::kTitleText), false, this));
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setSpacing(10);
    layout->addWidget(label(QStringLiteral("Check only the fields you want to change. Unchecked fields stay exactly as "
                                           "they are. A checked field left blank will clear that field."),
                            13, QFont::Normal, role(quenmoor::kSecondaryText), true, content));
    m_type = new QComboBox(content);
    m_type->addItems(documentTypes());
    // Only a starting value; it has no effect unless the box for the type is checked.
    m_type->setCurrentText(QStringLiteral("Other"));
    m_date = new QLineEdit(content);
    m_peopleText = new QLineEdit(content);
    m_source = new QLineEdit(content);
    m_description = new QPlainTextEdit(content);
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 4 + 18);
    // Names, inputs and m_toggles go by the same index, and result() reads the toggles by number.
    // A field moved here has to be moved in all of them: 0 is the type, 1 the date, 2 the people,
    // 3 the source and 4 the description.
    const QStringList names = {QStringLiteral("Document Type"), QStringLiteral("Date"), QStringLiteral("People"),
                               QStringLiteral("Source / Provenance"), QStringLiteral("Description / Notes")};
    QWidget *inputs[5] = {m_type, m_date, m_peopleText, m_source, m_description};
    for (int i = 0; i < 5; ++i) {
        m_toggles[i] = new QCheckBox(names[i], content);
        layout->addWidget(m_toggles[i]);
        QWidget *input = labelled(names[i], inputs[i], content);
        // Matches the unchecked toggle above it. The signal below fires only on a change, so the
        // first state has to be set by hand.
        input->setVisible(false);
        layout->addWidget(input);
        // Shows or hides the caption and the field together. A text typed before unchecking is
        // kept and comes back when the box is checked again.
        connect(m_toggles[i], &QCheckBox::toggled, input, &QWidget::setVisible);
    }
    layout->addStretch(1);
    outer->addWidget(scrollArea(content, this), 1);
    auto *cancel = outlinedButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *applyButton = filledButton(QStringLiteral("Apply Changes"), this);
    applyButton->setObjectName(QStringLiteral("applyChanges"));
    connect(applyButton, &QPushButton::clicked, this, &DocumentBatchEditDialog::apply);
    outer->addLayout(dialogButtons(cancel, applyButton));
}

// Copies every value, checked or not; the change flags say which of them count. A checked text
// field left blank gives a set flag with an empty text, which is how a field is cleared.
catalog_edits::DocumentBatchEdit DocumentBatchEditDialog::result() const
{
    catalog_edits::DocumentBatchEdit edit;
    edit.changeType = m_toggles[0]->isChecked();
    edit.documentType = m_type->currentText();
    edit.changeDate = m_toggles[1]->isChecked();
    edit.documentDate = m_date->text().trimmed();
    edit.changePeople = m_toggles[2]->isChecked();
    edit.people = m_peopleText->text().trimmed();
    edit.changeSource = m_toggles[3]->isChecked();
    edit.source = m_source->text().trimmed();
    edit.changeDescription = m_toggles[4]->isChecked();
    edit.description = m_description->toPlainText().trimmed();
    return edit;
}

// Closes the dialog only when there is something to change; otherwise the click does nothing and
// the dialog stays open.
void DocumentBatchEditDialog::apply()
{
    if (result().anyChange())
        accept();
}

// ---------------------------------------------------------------- DocumentTrashDialog

DocumentTrashDialog::DocumentTrashDialog(QList<TrashEntry> entries, Callback restore, Callback remove, QWidget *parent)
    : QDialog(parent), m_entries(std::move(entries)), m_restore(std::move(restore)), m_remove(std::move(remove))
{
    setObjectName(QStringLiteral("documentTrash"));
    setWindowTitle(QStringLiteral("Document Trash"));
    resize(990, 700);
    styleDialog(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 16);
    auto *title = new QHBoxLayout;
    title->addWidget(label(QStringLiteral("Document Trash"), 20, QFont::Bold, role(quenmoor::kTitleText), false, this));
    title->addStretch(1);
    m_count = label(QString(), 13, QFont::Normal, gold(), false, this);
    title->addWidget(m_count);
    outer->addLayout(title);
    m_listHost = new QWidget;
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    auto *scroll = scrollArea(m_listHost, this);
    // The width of 950 and the two margins of 20 add up to the 990 the dialog is given above.
    scroll->setFixedSize(950, 600);
    outer->addWidget(scroll, 1);
    // Kept as a member because rebuild disables it while a restore or a deletion is running.
    m_close = outlinedButton(QStringLiteral("Close"), this);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    outer->addLayout(dialogButtons(nullptr, m_close));
    rebuild();
}

// Only 1 takes the singular: 0 gives "0 documents", 1 gives "1 document".
QString DocumentTrashDialog::countText(int count)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("document")
                                                             : QStringLiteral("documents"));
}

// Draws the whole list from m_entries and m_busy. It has to run after each change of either,
// because the buttons hold positions in m_entries and take their enabled state from m_busy only
// here.
void DocumentTrashDialog::rebuild()
{
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_count->setText(countText(int(m_entries.size())));
    m_close->setEnabled(!m_busy);
    if (m_entries.isEmpty()) {
        // Together with the stretch after the text, this centres the message in height.
        m_list->addStretch(1);
        auto *icon = iconLabel(PageIcon::Delete, 48, gold(0.6), m_listHost);
        m_list->addWidget(icon, 0, Qt::AlignHCenter);
        m_list->addWidget(label(QStringLiteral("Document Trash is empty."), 15, QFont::Normal,
                                role(quenmoor::kSecondaryText), false, m_listHost),
                          0, Qt::AlignHCenter);
        m_list->addStretch(1);
        return;
    }
    for (int i = 0; i < m_entries.size(); ++i) {
        const TrashEntry &entry = m_entries[i];
        auto *row = new QFrame(m_listHost);
        row->setObjectName(QStringLiteral("trashRow"));
        // The name in the selector keeps the line to the row itself; the labels inside are frames
        // too and would otherwise each get one.
        row->setStyleSheet(QStringLiteral("QFrame#trashRow { border-bottom: 1px solid %1; }").arg(css(gold(0.18))));
        auto *h = new QHBoxLayout(row);
        const QString trashPath = entryText(entry, QStringLiteral("trashPath"));
        h->addWidget(new DocumentThumbnail(trashPath, row));
        auto *texts = new QVBoxLayout;
        const QString title = entryText(entry, QStringLiteral("title")).trimmed();
        // An entry without a title is shown by the name of its file in the trash.
        texts->addWidget(label(title.isEmpty() ? fileName(trashPath) : title, 15, QFont::DemiBold,
                               role(quenmoor::kBodyText), false, row));
        const QString original = entryText(entry, QStringLiteral("originalPath"));
        QLabel *originalLine = label(QStringLiteral("Original: ") + original, 12, QFont::Normal,
                                     role(quenmoor::kSecondaryText), true, row);
        // Room for two lines of the wrapped path: a line spacing of 15 gives 32 pixels. A longer
        // path is cut off here and can be read in full in the tool tip.
        originalLine->setMaximumHeight(originalLine->fontMetrics().lineSpacing() * 2 + 2);
        originalLine->setToolTip(original);
        texts->addWidget(originalLine);
        h->addLayout(texts, 1);
        auto *restore = outlinedButton(QStringLiteral("Restore"), row);
        restore->setIcon(pageIcon(PageIcon::Reset, gold()));
        restore->setEnabled(!m_busy);
        // The position holds as long as the row does, since the rows are built again whenever an
        // entry is removed.
        connect(restore, &QPushButton::clicked, this, [this, i] { restoreEntry(i); });
        auto *remove = outlinedButton(QStringLiteral("Delete Permanently"), row);
        remove->setIcon(pageIcon(PageIcon::Delete, gold()));
        remove->setEnabled(!m_busy);
        connect(remove, &QPushButton::clicked, this, [this, i] { deleteEntry(i); });
        h->addWidget(restore);
        h->addWidget(remove);
        m_list->addWidget(row);
    }
    m_list->addStretch(1);
}

// Ends a restore or a deletion. On success the entry leaves the list; on failure it stays and can
// be tried again. Either way the user gets a message.
void DocumentTrashDialog::finish(const TrashEntry &entry, bool ok, const QString &good, const QString &bad)
{
    // Cleared before rebuild, which would otherwise leave the new buttons disabled.
    m_busy = false;
    if (ok)
        m_entries.removeIf([&](const TrashEntry &e) {
            // The entry is found by its path in the trash and not by a position, so it does not
            // matter where it stands in the list when the reply comes.
            return entryText(e, QStringLiteral("trashPath")) == entryText(entry, QStringLiteral("trashPath"));
        });
    rebuild();
    page_messages::show(this, ok ? good : bad);
}

// Hands one entry to the restore callback and waits for its answer in finish. A call while another
// action runs, or with a position outside the list, does nothing.
void DocumentTrashDialog::restoreEntry(int index)
{
    if (m_busy || index < 0 || index >= m_entries.size())
        return;
    // Set before the callback is started, so the flag is already in place if the answer comes at
    // once.
    m_busy = true;
    rebuild();
    // A copy, because the callback and its answer may outlast the element in m_entries.
    const TrashEntry entry = m_entries[index];
    QPointer<DocumentTrashDialog> self(this);
    m_restore(entry, [self, entry](bool ok) {
        if (self)
            self->finish(entry, ok, QStringLiteral("Document restored to its original folder."),
                         QStringLiteral("Could not restore document."));
    });
}

// Works like restoreEntry but asks first. Nothing is marked busy while the question is open, and
// answering no leaves the list as it was.
void DocumentTrashDialog::deleteEntry(int index)
{
    if (m_busy || index < 0 || index >= m_entries.size())
        return;
    // Taken before the question, so the answer applies to the entry that was named in it, whatever
    // position it has by then.
    const TrashEntry entry = m_entries[index];
    const QString trashPath = entryText(entry, QStringLiteral("trashPath"));
    // The question needs something to call the document, so an entry without a path is named just
    // "document".
    const QString name = trashPath.isEmpty() ? QStringLiteral("document") : fileName(trashPath);
    QPointer<DocumentTrashDialog> self(this);
    askConfirmation(this,
                    {QStringLiteral("deleteDocumentPermanently"), QStringLiteral("Delete Document Permanently?"),
                     name + QStringLiteral(" will be permanently deleted from this computer. This cannot be undone."),
                     QStringLiteral("Delete Permanently"), QStringLiteral("confirmDeletePermanently")},
                    [self, entry](bool yes) {
                        // The dialog may have been closed while the question was open; then
                        // nothing is deleted.
                        if (!yes || !self)
                            return;
                        self->m_busy = true;
                        self->rebuild();
                        self->m_remove(entry, [self, entry](bool ok) {
                            if (self)
                                self->finish(entry, ok, QStringLiteral("Document permanently deleted."),
                                             QStringLiteral("Could not delete document."));
                        });
                    });
}

} // namespace documents
