#include "screens/family_person/family_relationship_picker_state.h"

#include "core/async.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "database/family_tree_store.h"
#include "screens/family_person/family_person_state.h"

#include <QRegularExpression>

#include <string_view>

namespace {

// Appends the text as UTF-8 with A-Z lower-cased, the only letters the catalog's search
// compares without case.
void appendAsciiFolded(std::string &out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    for (const char c : bytes)
        out.push_back((c >= 'A' && c <= 'Z') ? char(c + 32) : c);
}

std::string searchKey(const FamilyPerson &person)
{
    std::string key;
    key.reserve(size_t(person.firstName.size() + person.middleName.size() + person.lastName.size()
                       + person.birthName.size() + person.birthPlace.size() + person.deathPlace.size() + 6));
    for (const QString *field : {&person.firstName, &person.middleName, &person.lastName, &person.birthName,
                                 &person.birthPlace, &person.deathPlace}) {
        appendAsciiFolded(key, *field);
        key.push_back('\n');
    }
    return key;
}

} // namespace

FamilyRelationshipPickerState::FamilyRelationshipPickerState(FamilyPerson person, QString relationshipLabel,
                                                             QObject *parent)
    : QObject(parent), m_person(std::move(person)), m_label(std::move(relationshipLabel)),
      m_candidates(std::make_shared<Candidates>())
{}

void FamilyRelationshipPickerState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    if (!m_loading)
        refilter();
}

void FamilyRelationshipPickerState::refilter()
{
    m_matches = filter(*m_candidates, m_searchText);
    emit changed();
}

void FamilyRelationshipPickerState::load()
{
    const int generation = ++m_generation;
    const std::optional<qint64> excluded = m_person.id;
    async::run(
        this,
        [excluded] { return prepare(FamilyTreeStore(FamilyPersonState::catalog()).getFamilyPeople({}), excluded); },
        [this, generation](std::shared_ptr<const Candidates> candidates) {
            if (generation != m_generation)
                return;
            m_candidates = std::move(candidates);
            m_loading = false;
            refilter();
        },
        [](std::exception_ptr error) {
            diagnostics::print(QStringLiteral("PERSON HUB"),
                               QStringLiteral("searching people failed: ") + errorText(error));
        });
}

std::shared_ptr<const FamilyRelationshipPickerState::Candidates> FamilyRelationshipPickerState::prepare(
    QList<FamilyPerson> people, std::optional<qint64> excluded)
{
    auto candidates = std::make_shared<Candidates>();
    candidates->people.reserve(people.size());
    candidates->keys.reserve(size_t(people.size()));
    for (FamilyPerson &p : people) {
        if (!p.id || p.id == excluded)
            continue;
        candidates->keys.push_back(searchKey(p));
        candidates->people.append(std::move(p));
    }
    return candidates;
}

QList<int> FamilyRelationshipPickerState::filter(const Candidates &candidates, const QString &text)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    std::vector<std::string> words;
    for (const QString &part : text.trimmed().split(whiteSpace, Qt::SkipEmptyParts)) {
        std::string word;
        appendAsciiFolded(word, part);
        words.push_back(std::move(word));
    }
    QList<int> matches;
    const int n = int(candidates.keys.size());
    if (words.empty()) {
        matches.reserve(n);
        for (int i = 0; i < n; ++i)
            matches.append(i);
        return matches;
    }
    for (int i = 0; i < n; ++i) {
        const std::string_view key(candidates.keys[size_t(i)]);
        bool all = true;
        for (const std::string &word : words)
            if (key.find(word) == std::string_view::npos) {
                all = false;
                break;
            }
        if (all)
            matches.append(i);
    }
    return matches;
}

void FamilyRelationshipPickerState::catalogChanged(const CatalogChanges &changes)
{
    if (touches(changes, CatalogEntity::Person))
        load();
}

QList<FamilyPerson> FamilyRelationshipPickerState::people() const
{
    QList<FamilyPerson> shown;
    shown.reserve(m_matches.size());
    for (const int i : m_matches)
        shown.append(m_candidates->people.at(i));
    return shown;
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
