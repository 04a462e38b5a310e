/*
 * Turns a typed or suggested name into an answer to who a person in a photo is, and stores that
 * answer for a face. load() reads the aliases and tree people once; the constructor indexes the
 * people by id and resolves the recognition suggestion. Each setFieldText() refills the three
 * candidate lists from that data, and submitFreeText() looks for exact matches only in those
 * lists, so its result depends on the last text set. applyToFace() writes a finished selection to
 * the catalog.
 */
#include "screens/photo_detail/person_identity.h"

#include "catalog_edits/face_edits.h"
#include "database/family_tree_store.h"

#include <QRegularExpression>

namespace {

// The key for comparing names: " Dad " and "dad" give the same one. Blanks inside the text stay,
// so a doubled space between two words makes a different key.
QString normalized(const QString &text)
{
    return text.trimmed().toLower();
}

} // namespace

PersonIdentityCandidates::Loaded PersonIdentityCandidates::load(SqlExecutor &db)
{
    Loaded loaded;
    loaded.aliases = PhotoPersonNameStore(db).getPhotoPersonAliases();
    loaded.people = FamilyTreeStore(db).getFamilyPeople();
    return loaded;
}

PersonIdentityCandidates::PersonIdentityCandidates(Loaded loaded, QStringList knownPhotoNames,
                                                   PersonIdentityOptions options)
    : m_aliases(std::move(loaded.aliases)), m_people(std::move(loaded.people)),
      m_knownPhotoNames(std::move(knownPhotoNames)), m_options(std::move(options))
{
    // The id index must be full before the suggestion is resolved below, because familyForName()
    // follows an alias through it. People without an id are left out and can be found by display
    // name only.
    for (const FamilyPerson &person : m_people)
        if (person.id)
            m_peopleById.insert(*person.id, person);
    m_suggested = familyForName(m_options.recognitionSuggestion);
}

std::optional<FamilyPerson> PersonIdentityCandidates::familyForName(const QString &name) const
{
    const QString key = normalized(name);
    // A blank name must stop here, or it would equal a blank alias or display name.
    if (key.isEmpty())
        return std::nullopt;
    for (const PhotoPersonNameLink &alias : m_aliases)
        if (normalized(alias.name) == key) {
            const auto found = m_peopleById.constFind(alias.familyPersonId);
            if (found == m_peopleById.constEnd())
                return std::nullopt;
            return *found;
        }
    for (const FamilyPerson &person : m_people)
        if (normalized(person.displayName()) == key)
            return person;
    return std::nullopt;
}

// The alias "Dad" of Robert Ellison gives the name "Robert Ellison" and the entered label "Dad";
// without a label, both hold the display name.
PersonIdentitySelection PersonIdentityCandidates::selectionForFamily(const FamilyPerson &person,
                                                                     const std::optional<QString> &enteredLabel)
{
    PersonIdentitySelection selection;
    selection.name = person.displayName().trimmed();
    selection.familyPersonId = person.id;
    selection.enteredLabel = enteredLabel.value_or(person.displayName()).trimmed();
    return selection;
}

void PersonIdentityCandidates::setFieldText(const QString &text)
{
    m_fieldText = text;
    m_query = normalized(text);
    m_aliasCandidates.clear();
    m_treeCandidates.clear();
    m_photoNameCandidates.clear();
    if (m_query.isEmpty())
        return;

    // An alias must contain the whole query in one piece. One whose person is not in the id index
    // is passed over without using up a place.
    for (const PhotoPersonNameLink &alias : m_aliases) {
        if (m_aliasCandidates.size() >= kMaxAliases)
            break;
        if (!alias.name.toLower().contains(m_query))
            continue;
        const auto person = m_peopleById.constFind(alias.familyPersonId);
        if (person != m_peopleById.constEnd())
            m_aliasCandidates.append({alias.name, *person});
    }

    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Tree people match word by word in any order, so "turner mary" finds Mary Turner.
    const QStringList words = m_query.split(blanks, Qt::SkipEmptyParts);
    for (const FamilyPerson &person : m_people) {
        if (m_treeCandidates.size() >= kMaxTreePeople)
            break;
        const QString haystack = (person.displayName() + QLatin1Char(' ') + person.birthName + QLatin1Char(' ')
                                  + person.lifeSpan())
                                     .toLower();
        if (std::all_of(words.begin(), words.end(), [&](const QString &word) { return haystack.contains(word); }))
            m_treeCandidates.append(person);
    }

    if (!m_options.familyTreeOnly)
        for (const QString &known : m_knownPhotoNames) {
            if (m_photoNameCandidates.size() >= kMaxPhotoNames)
                break;
            const QString name = known.trimmed();
            // A name that resolves to a tree person is left out, so that it is not offered as a
            // mere photo name. Repeats are compared with their case: "Ann" and "ann" can both
            // appear.
            if (name.isEmpty() || !name.toLower().contains(m_query) || m_photoNameCandidates.contains(name)
                || familyForName(name))
                continue;
            m_photoNameCandidates.append(name);
        }
}

std::optional<PersonIdentitySelection> PersonIdentityCandidates::submitFreeText() const
{
    const QString typed = typedText();
    if (typed.isEmpty())
        return std::nullopt;
    // The alias goes into the selection as it is stored, so typing "dad" yields the label "Dad".
    for (const AliasCandidate &candidate : m_aliasCandidates)
        if (normalized(candidate.alias) == m_query)
            return selectionForFamily(candidate.person, candidate.alias);
    for (const FamilyPerson &person : m_treeCandidates)
        if (normalized(person.displayName()) == m_query)
            return selectionForFamily(person);
    if (m_options.familyTreeOnly)
        return std::nullopt;
    return PersonIdentitySelection{typed, std::nullopt, typed};
}

QString PersonIdentityCandidates::suggestionShownName() const
{
    return m_suggested ? m_suggested->displayName() : m_options.recognitionSuggestion.trimmed();
}

PersonIdentitySelection PersonIdentityCandidates::suggestionSelection() const
{
    if (m_suggested)
        return selectionForFamily(*m_suggested, m_options.recognitionSuggestion);
    const QString suggestion = m_options.recognitionSuggestion.trimmed();
    return PersonIdentitySelection{suggestion, std::nullopt, suggestion};
}

namespace person_identity {

void applyToFace(SqlExecutor &db, const DetectedFaceRecord &face, const PersonIdentitySelection &selection)
{
    const QString name = selection.name.trimmed();
    if (!face.id || name.isEmpty())
        return;
    catalog_edits::ConfirmFaceOptions options;
    options.familyPersonId = selection.familyPersonId;
    options.enteredLabel = selection.enteredLabel;
    options.nameBecomesAlias = true; // the picker keeps the chosen name as the tree person's alias
    catalog_edits::confirmFaces(db, {{*face.id, face.photoFilePath}}, name, options);
}

} // namespace person_identity
