#include "screens/family_person/family_relationship_picker_state.h"

#include "core/async.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "database/family_tree_store.h"
#include "screens/family_person/family_person_state.h"

FamilyRelationshipPickerState::FamilyRelationshipPickerState(FamilyPerson person, QString relationshipLabel,
                                                             QObject *parent)
    : QObject(parent), m_person(std::move(person)), m_label(std::move(relationshipLabel))
{}

void FamilyRelationshipPickerState::setSearchText(const QString &text)
{
    m_searchText = text;
    load();
}

void FamilyRelationshipPickerState::load()
{
    const int generation = ++m_generation;
    const QString text = m_searchText;
    const std::optional<qint64> excluded = m_person.id;
    async::run(
        this, [text] { return FamilyTreeStore(FamilyPersonState::catalog()).getFamilyPeople(text); },
        [this, generation, excluded](QList<FamilyPerson> people) {
            if (generation != m_generation)
                return;
            QList<FamilyPerson> shown;
            for (FamilyPerson &p : people)
                if (p.id && p.id != excluded)
                    shown.append(std::move(p));
            m_people = std::move(shown);
            m_loading = false;
            emit changed();
        },
        [](std::exception_ptr error) {
            diagnostics::print(QStringLiteral("PERSON HUB"),
                               QStringLiteral("searching people failed: ") + errorText(error));
        });
}

QString FamilyRelationshipPickerState::subtitle(const FamilyPerson &person)
{
    QStringList parts;
    if (const QString span = person.lifeSpan(); !span.isEmpty())
        parts.append(span);
    if (!person.birthPlace.isEmpty())
        parts.append(person.birthPlace);
    return parts.join(QStringLiteral(" • "));
}

void FamilyRelationshipPickerState::readCreated(qint64 id, std::function<void(std::optional<FamilyPerson>)> found)
{
    async::run(
        this, [id] { return FamilyTreeStore(FamilyPersonState::catalog()).getFamilyPerson(id); },
        [found](std::optional<FamilyPerson> person) { found(std::move(person)); },
        [found](std::exception_ptr) { found(std::nullopt); });
}
