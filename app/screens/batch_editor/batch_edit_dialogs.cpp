/*
 * Builds the batch editor's dialogs and runs them modally for BatchEditDialogs. The functions in
 * batch_edit_dialogs only construct a dialog and wire its buttons; a choice is written into a
 * dynamic property of the box ("answer", "personIndex" or "faceId") just before accept(). The
 * BatchEditDialogs methods pass the new box to ask(), which runs it, lets a small reader turn the
 * property into the return value and then deletes the box. The property name set by a builder must
 * therefore match the one its reader asks for, since a misspelt name yields an invalid QVariant
 * and no compile error.
 */
#include "screens/batch_editor/batch_edit_dialogs.h"

#include "screens/common/page_icons.h"
#include "screens/common/page_style.h"
#include "vision/refused_photo.h"

#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;

namespace {

// Shared frame of the dialogs: makes the box with its title and hands back the main layout through
// column, to which the caller adds its own widgets below the title. The caller owns the returned
// box; ask() deletes it when it runs one.
QDialog *dialog(QWidget *parent, const QString &title, QVBoxLayout *&column, int width = 460)
{
    auto *box = new QDialog(parent);
    // The box has to outlive its closing, because ask() reads the answer property after exec() has
    // returned and deletes the box itself.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setWindowTitle(title);
    box->setMinimumWidth(width);
    box->setObjectName(QStringLiteral("batchEditDialog"));
    column = new QVBoxLayout(box);
    column->setContentsMargins(22, 20, 22, 18);
    column->setSpacing(12);
    column->addWidget(label(title, 18, 700, QColor(kCream)));
    return box;
}

QPushButton *button(const QString &text, bool primary)
{
    auto *b = new QPushButton(text);
    b->setCursor(Qt::PointingHandCursor);
    b->setDefault(primary);
    // Qt makes push buttons inside a dialog autoDefault unless told otherwise, so without this a
    // Cancel button could become the one that Enter presses. Only a primary button may answer
    // Enter.
    b->setAutoDefault(primary);
    return b;
}

// A text field dialog that closes with its trimmed text, never with an empty one.
QDialog *nameDialog(QWidget *parent, const QString &title, QWidget *intro, const QString &fieldName,
                    const QString &hint, const QString &name, const QString &saveText)
{
    QVBoxLayout *column = nullptr;
    QDialog *box = dialog(parent, title, column);
    if (intro)
        column->addWidget(intro);
    auto *field = new QLineEdit(name);
    field->setObjectName(QStringLiteral("nameField"));
    field->setPlaceholderText(hint);
    field->setAccessibleName(fieldName);
    column->addWidget(label(fieldName, 12, 600, QColor(kGreyBlue)));
    column->addWidget(field);
    QPushButton *cancel = button(QStringLiteral("Cancel"), false);
    QPushButton *save = button(saveText, true);
    column->addLayout(dialogButtons(cancel, save));
    const auto update = [field, save] { save->setEnabled(!field->text().trimmed().isEmpty()); };
    // Called once by hand because textChanged reports only later edits; a dialog opened with an
    // empty or blank name would otherwise start with its save button enabled.
    update();
    QObject::connect(field, &QLineEdit::textChanged, box, update);
    const auto accept = [box, field] {
        const QString text = field->text().trimmed();
        // Enter in the field reaches this handler directly, without regard to the disabled save
        // button, so the empty check is needed here as well. Typing three spaces and pressing
        // Enter leaves the dialog open.
        if (text.isEmpty())
            return;
        // Stored before accept(), so the text is in place as soon as the dialog counts as
        // accepted.
        box->setProperty("answer", text);
        box->accept();
    };
    QObject::connect(save, &QPushButton::clicked, box, accept);
    QObject::connect(field, &QLineEdit::returnPressed, box, accept);
    QObject::connect(cancel, &QPushButton::clicked, box, &QDialog::reject);
    field->setFocus();
    // The suggested name is selected as a whole, so typing replaces it while Enter takes it as it
    // stands.
    field->selectAll();
    return box;
}

// A circular crop of the face's thumbnail, or nothing when it cannot be read.
QPixmap roundThumbnail(const QString &path, int size)
{
    if (path.isEmpty() || !QFile::exists(path))
        return {};
    const QImage image = refused_photo::decode(path, QSize(size, size), Qt::KeepAspectRatioByExpanding);
    if (image.isNull())
        return {};
    QPixmap out(size, size);
    // A new QPixmap has undefined contents, and the clip path below keeps the painter out of the
    // corners, so they must be made transparent first.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(0, 0, size, size);
    painter.setClipPath(circle);
    painter.drawImage(QRect(0, 0, size, size),
                      image.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    return out;
}

} // namespace

namespace batch_edit_dialogs {

// Sets no property: being accepted is the whole answer. The update button is the default one, so
// Enter confirms.
QDialog *bulkUpdate(QWidget *parent, int count)
{
    QVBoxLayout *column = nullptr;
    QDialog *box = dialog(parent, QStringLiteral("Confirm bulk photo update"), column);
    column->addWidget(label(QStringLiteral("You are about to update %1 photos. The selected metadata fields will be "
                                           "applied to every photo. Continue?")
                                .arg(count),
                            13, 400, QColor(kIvory)));
    QPushButton *cancel = button(QStringLiteral("Cancel"), false);
    QPushButton *update = button(QStringLiteral("Update %1 photos").arg(count), true);
    column->addLayout(dialogButtons(cancel, update));
    QObject::connect(cancel, &QPushButton::clicked, box, &QDialog::reject);
    QObject::connect(update, &QPushButton::clicked, box, &QDialog::accept);
    return box;
}

QDialog *familyPersonSearch(QWidget *parent, const QString &title, const QList<FamilyPerson> &people, bool personIcons)
{
    QVBoxLayout *column = nullptr;
    QDialog *box = dialog(parent, title, column, 480);
    auto *search = new QLineEdit;
    search->setObjectName(QStringLiteral("familySearch"));
    search->setPlaceholderText(QStringLiteral("Search family tree"));
    search->addAction(pageIcon(PageIcon::Search, gold()), QLineEdit::LeadingPosition);
    column->addWidget(search);
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("familyPeople"));
    list->setMinimumHeight(320);
    column->addWidget(list, 1);
    QPushButton *cancel = button(QStringLiteral("Cancel"), false);
    column->addLayout(dialogButtons(cancel, nullptr));

    // Rebuilds all rows for a query. It holds its own copy of people because it runs on later
    // keystrokes, after this function has returned and its reference parameter may be gone.
    const auto fill = [list, people, personIcons](const QString &query) {
        list->clear();
        // Answers at most 100 people, so in a larger tree the remaining ones are reached only by
        // typing a narrower query.
        const QList<FamilyPerson> found = batch_edit::searchFamilyPeople(people, query);
        qsizetype index = 0;
        for (const FamilyPerson &person : found) {
            // Search keeps the order of people, so the row's person is found further on.
            while (index < people.size() && people.at(index).id != person.id)
                ++index;
            const QString span = person.lifeSpan().trimmed();
            auto *item = new QListWidgetItem(span.isEmpty() ? person.displayName()
                                                            : person.displayName() + QLatin1Char('\n') + span);
            if (personIcons)
                item->setIcon(pageIcon(PageIcon::Person, gold()));
            // Stores the position in people, not the row number, as the two differ once a query
            // filters the list. With ids 4, 7 and 9 and a query matching 7 and 9, the rows are 0
            // and 1 but the stored indexes 1 and 2. The increment moves past the person just used,
            // so the search for the next row starts behind it.
            item->setData(Qt::UserRole, index++);
            list->addItem(item);
        }
    };
    // Fills the list with the empty query first, so people can be picked without typing.
    fill(QString());
    QObject::connect(search, &QLineEdit::textChanged, box, fill);
    QObject::connect(list, &QListWidget::itemClicked, box, [box](QListWidgetItem *item) {
        box->setProperty("personIndex", item->data(Qt::UserRole));
        box->accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, box, &QDialog::reject);
    search->setFocus();
    return box;
}

// Puts the tree name and an explanation above the name field; intro gets its parent when
// nameDialog adds it to the column. The name argument is only the starting text, which the user
// may change.
QDialog *photosName(QWidget *parent, const FamilyPerson &person, const QString &name)
{
    auto *intro = new QWidget;
    auto *column = new QVBoxLayout(intro);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(label(QStringLiteral("Family Tree: ") + person.displayName(), 14, 700, QColor(kCream)));
    column->addWidget(label(QStringLiteral("This person does not have a Photos identity yet. Choose the everyday name "
                                           "once; Keldmark Veyra will reuse it."),
                            13, 400, QColor(kIvory)));
    return nameDialog(parent, QStringLiteral("Name shown in Photos"), intro, QStringLiteral("Photos name"),
                      QStringLiteral("Example: Ansel Pruitt"), name, QStringLiteral("Use Name"));
}

QDialog *renameName(QWidget *parent, const QString &name)
{
    return nameDialog(parent, QStringLiteral("Change name shown in Photos"), nullptr,
                      QStringLiteral("Photos display name"), QString(), name, QStringLiteral("Save Name"));
}

QDialog *identifiedPerson(QWidget *parent, const QList<BatchEditPrompts::IdentifiedRow> &rows)
{
    QVBoxLayout *column = nullptr;
    QDialog *box = dialog(parent, QStringLiteral("Choose identified person"), column, 480);
    auto *list = new QListWidget;
    list->setMinimumHeight(260);
    for (const BatchEditPrompts::IdentifiedRow &row : rows) {
        auto *item = new QListWidgetItem(pageIcon(PageIcon::Person, gold()), row.name + QLatin1Char('\n') + row.detail);
        // The row's text has the detail appended on a second line, so the bare name is kept
        // separately as the answer.
        item->setData(Qt::UserRole, row.name);
        item->setToolTip(row.linked ? QStringLiteral("Linked") : QStringLiteral("Not linked"));
        list->addItem(item);
        auto *trailing = iconLabel(row.linked ? PageIcon::Check : PageIcon::AccountTree, 18, gold());
        auto *holder = new QWidget;
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 8, 0);
        line->addStretch();
        line->addWidget(trailing);
        // Works only after addItem, because the list must already know the item to place a widget
        // on it. The list takes ownership of holder, and the stretch inside pushes the icon to the
        // right edge, clear of the row's own text.
        list->setItemWidget(item, holder);
        item->setSizeHint(QSize(0, 46));
    }
    column->addWidget(list, 1);
    QPushButton *cancel = button(QStringLiteral("Cancel"), false);
    column->addLayout(dialogButtons(cancel, nullptr));
    QObject::connect(list, &QListWidget::itemClicked, box, [box](QListWidgetItem *item) {
        box->setProperty("answer", item->data(Qt::UserRole));
        box->accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, box, &QDialog::reject);
    return box;
}

QDialog *whichFace(QWidget *parent, const batch_edit::FaceOffer &offer)
{
    QVBoxLayout *column = nullptr;
    QDialog *box = dialog(parent, QStringLiteral("Which face is %1?").arg(offer.name), column, 480);
    column->addWidget(label(QStringLiteral("%1 was added to this photo. Choose the matching face to connect the People "
                                           "tag with facial recognition.")
                                .arg(offer.name),
                            13, 400, QColor(kIvory)));
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(14);
    for (const DetectedFaceRecord &face : offer.faces) {
        auto *tile = new QToolButton;
        tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tile->setText(QStringLiteral("This face"));
        const QPixmap thumbnail = roundThumbnail(face.thumbnailPath, 72);
        // A face whose thumbnail is missing or unreadable still gets a tile, with the generic
        // person icon, so it can be chosen all the same.
        tile->setIcon(thumbnail.isNull() ? pageIcon(PageIcon::Person, gold()) : QIcon(thumbnail));
        tile->setIconSize(QSize(72, 72));
        tile->setCursor(Qt::PointingHandCursor);
        // Copied out of the record because the click comes after the loop reference has ended.
        // faceOffers takes in only faces that have an id, so the fallback 0 does not arise for
        // offers made there.
        const qint64 id = face.id.value_or(0);
        QObject::connect(tile, &QToolButton::clicked, box, [box, id] {
            box->setProperty("faceId", id);
            box->accept();
        });
        tiles->addWidget(tile);
    }
    tiles->addStretch();
    column->addLayout(tiles);
    QPushButton *notSure = button(QStringLiteral("Not sure"), false);
    column->addLayout(dialogButtons(notSure, nullptr));
    // Declining counts as a rejection, so chooseFace answers nullopt and no face id is reported.
    QObject::connect(notSure, &QPushButton::clicked, box, &QDialog::reject);
    return box;
}

} // namespace batch_edit_dialogs

namespace {

// Runs the dialog modally and deletes it; read gets the accepted dialog.
template <typename Read>
auto ask(QDialog *made, Read read) -> decltype(read(made))
{
    // exec() runs a nested event loop, during which the parent window may be destroyed and take
    // the box with it. The QPointer then turns null, which keeps the code below from reading or
    // deleting a dead dialog.
    QPointer<QDialog> box(made);
    const bool accepted = box->exec() == QDialog::Accepted;
    // The type comes from what read returns; decltype does not call it. The std::optional answers
    // start out empty, so a cancelled or vanished dialog gives nullopt.
    decltype(read(made)) answer;
    if (box && accepted)
        answer = read(box.data());
    // Comes after read, which needs the box's properties; deleting a null pointer does nothing.
    delete box.data();
    return answer;
}

} // namespace

bool BatchEditDialogs::confirmBulkUpdate(int count)
{
    return ask(batch_edit_dialogs::bulkUpdate(m_parent, count), [](QDialog *) { return true; });
}

std::optional<FamilyPerson> BatchEditDialogs::chooseFamilyPerson(const QString &title,
                                                                 const QList<FamilyPerson> &people, bool personIcons)
{
    // The reader may capture people by reference because ask() finishes with it before this call
    // returns. The index refers to this same list, which familyPersonSearch was given unfiltered,
    // and the chosen person is returned as a copy.
    return ask(batch_edit_dialogs::familyPersonSearch(m_parent, title, people, personIcons),
               [&people](QDialog *box) -> std::optional<FamilyPerson> {
                   const qsizetype index = box->property("personIndex").toLongLong();
                   if (index < 0 || index >= people.size())
                       return std::nullopt;
                   return people.at(index);
               });
}

std::optional<QString> BatchEditDialogs::askPhotosName(const FamilyPerson &person, const QString &name)
{
    // An accepted box carries trimmed, non-empty text, since nameDialog refuses to accept
    // otherwise; nullopt therefore means that the user backed out.
    return ask(batch_edit_dialogs::photosName(m_parent, person, name),
               [](QDialog *box) { return std::optional<QString>(box->property("answer").toString()); });
}

std::optional<QString> BatchEditDialogs::askRenamedName(const QString &name)
{
    return ask(batch_edit_dialogs::renameName(m_parent, name),
               [](QDialog *box) { return std::optional<QString>(box->property("answer").toString()); });
}

std::optional<QString> BatchEditDialogs::chooseIdentifiedPerson(const QList<IdentifiedRow> &rows)
{
    return ask(batch_edit_dialogs::identifiedPerson(m_parent, rows),
               [](QDialog *box) { return std::optional<QString>(box->property("answer").toString()); });
}

std::optional<qint64> BatchEditDialogs::chooseFace(const batch_edit::FaceOffer &offer)
{
    return ask(batch_edit_dialogs::whichFace(m_parent, offer),
               [](QDialog *box) { return std::optional<qint64>(box->property("faceId").toLongLong()); });
}
