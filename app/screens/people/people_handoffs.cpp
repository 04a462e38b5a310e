#include "screens/people/people_handoffs.h"

#include "database/database_helper.h"
#include "database/face_identity_store.h"
#include "database/family_tree_store.h"
#include "database/photo_person_name_store.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/faces/face_page_parts.h"
#include "screens/people/people_widgets.h"

#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace page_style;

namespace {

// A plain naming dialog standing in for the shared person identity dialog: a name field
// with the known names, and the tree persons whose display name matches the text.
std::optional<PersonIdentityChoice> askWithPlainDialog(QWidget *context, const PeopleHandoffs::IdentityRequest &request)
{
    const QList<FamilyPerson> people = FamilyTreeStore(DatabaseHelper::instance()).getFamilyPeople();
    QDialog dialog(context);
    const QString current = request.currentPersonName.trimmed();
    const QString title = request.familyTreeOnly ? QStringLiteral("Link %1 to Family Tree")
                                                       .arg(current.isEmpty() ? QStringLiteral("person") : current)
                                                 : QStringLiteral("Who is this?");
    dialog.setWindowTitle(title);
    dialog.setMinimumSize(520, 460);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(label(title, 20, 700, QColor(kCream)));
    auto *field = new QLineEdit(request.recognitionSuggestion.trimmed());
    field->setPlaceholderText(QStringLiteral("Name or alias"));
    auto *completer = new QCompleter(request.knownNames, &dialog);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    field->setCompleter(completer);
    layout->addWidget(field);
    auto *list = new QListWidget;
    layout->addWidget(label(QStringLiteral("Family Tree"), 13, 700, gold()));
    layout->addWidget(list, 1);
    std::optional<PersonIdentityChoice> chosen;
    const auto refresh = [&] {
        list->clear();
        const QString query = field->text().trimmed().toLower();
        for (const FamilyPerson &person : people)
            if (person.id && (query.isEmpty() || person.displayName().toLower().contains(query))) {
                auto *item = new QListWidgetItem(person.displayName(), list);
                item->setData(Qt::UserRole, *person.id);
            }
    };
    QObject::connect(field, &QLineEdit::textChanged, &dialog, refresh);
    QObject::connect(list, &QListWidget::itemActivated, &dialog, [&](QListWidgetItem *item) {
        chosen = PersonIdentityChoice{item->text(), item->data(Qt::UserRole).toLongLong(),
                                      field->text().trimmed().isEmpty() ? item->text() : field->text().trimmed()};
        dialog.accept();
    });
    refresh();
    QPushButton *cancel = face_pages::secondaryButton(QStringLiteral("Cancel"));
    QPushButton *use = face_pages::primaryButton(QStringLiteral("Use name"));
    use->setVisible(!request.familyTreeOnly);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(use, &QPushButton::clicked, &dialog, [&] {
        const QString name = field->text().trimmed();
        if (name.isEmpty())
            return;
        chosen = PersonIdentityChoice{name, std::nullopt, name};
        dialog.accept();
    });
    layout->addLayout(dialogButtons(cancel, use));
    if (people_widgets::runDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return chosen;
}

} // namespace

PeopleHandoffs PeopleHandoffs::installed()
{
    PeopleHandoffs handoffs;
    handoffs.askIdentity = [](QWidget *context, const IdentityRequest &request, Chosen onChosen) {
        onChosen(askWithPlainDialog(context, request));
    };
    handoffs.applyToFace = [](const DetectedFaceRecord &face, const PersonIdentityChoice &choice) {
        DatabaseHelper &db = DatabaseHelper::instance();
        const QString name = choice.name.trimmed();
        FaceIdentityStore(db).persistConfirmedIdentity(name, face, choice.familyPersonId, choice.enteredLabel);
        if (choice.familyPersonId)
            PhotoPersonNameStore(db).setPhotoPersonAlias(name, *choice.familyPersonId);
    };
    handoffs.openPhotoDetail = [](QWidget *context, const CofraPhoto &, std::function<void()> onClosed) {
        page_messages::show(context, QStringLiteral("The photo screen is not built yet."));
        if (onClosed)
            onClosed();
    };
    return handoffs;
}
