#pragma once

#include "catalog_edits/person_identity_choice.h"
#include "database/photo_person_name_store.h"
#include "models/detected_face_record.h"
#include "models/family_person.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class SqlExecutor;

// The dialog's answer, under the name the dialog's code uses.
using PersonIdentitySelection = PersonIdentityChoice;

// What the caller of the dialog tells it besides the known photo names.
struct PersonIdentityOptions {
    QString currentPersonName; // the name being linked, in tree-only mode
    bool familyTreeOnly = false;
    QString recognitionSuggestion;
};

// The working data of one identity dialog and the candidate lists it shows for the typed
// text: aliases (at most 8), tree persons (at most 10, every word of the query found in the
// name, birth name or life span) and existing photo names (at most 8, none in tree-only
// mode). Everything is filtered in memory from what was loaded when the dialog opened.
// A plain value; no catalog access except load().
class PersonIdentityCandidates {
public:
    static constexpr int kMaxAliases = 8;
    static constexpr int kMaxTreePeople = 10;
    static constexpr int kMaxPhotoNames = 8;
    static constexpr int kMaxSearchResults = 100;

    struct AliasCandidate {
        QString alias;
        FamilyPerson person;
    };
    struct Loaded {
        QList<PhotoPersonNameLink> aliases;
        QList<FamilyPerson> people;
    };

    // The aliases, then every tree person ordered by name (blocks on the catalog).
    static Loaded load(SqlExecutor &db);

    PersonIdentityCandidates(Loaded loaded, QStringList knownPhotoNames, PersonIdentityOptions options);

    const PersonIdentityOptions &options() const { return m_options; }
    const QList<FamilyPerson> &treePeople() const { return m_people; }

    // The tree person a name stands for: the first alias equal to it decides (and ends the
    // search when its person is unknown), then the first display name equal to it.
    std::optional<FamilyPerson> familyForName(const QString &name) const;
    static PersonIdentitySelection selectionForFamily(const FamilyPerson &person,
                                                      const std::optional<QString> &enteredLabel = std::nullopt);

    // Recomputes the lists for the name field's text.
    void setFieldText(const QString &text);
    QString typedText() const { return m_fieldText.trimmed(); }
    bool queryIsEmpty() const { return m_query.isEmpty(); }
    const QList<AliasCandidate> &aliasCandidates() const { return m_aliasCandidates; }
    const QList<FamilyPerson> &treeCandidates() const { return m_treeCandidates; }
    const QStringList &photoNameCandidates() const { return m_photoNameCandidates; }

    // Enter in the name field and the new-person row: an exact alias, else an exact tree
    // name, else (outside tree-only mode) the typed text; nullopt when nothing happens.
    std::optional<PersonIdentitySelection> submitFreeText() const;

    // The recognition suggestion card, when there is a suggestion.
    bool hasSuggestion() const { return !m_options.recognitionSuggestion.trimmed().isEmpty(); }
    const std::optional<FamilyPerson> &suggestedPerson() const { return m_suggested; }
    QString suggestionShownName() const;
    PersonIdentitySelection suggestionSelection() const;

private:
    QList<PhotoPersonNameLink> m_aliases;
    QList<FamilyPerson> m_people;
    QHash<qint64, FamilyPerson> m_peopleById;
    QStringList m_knownPhotoNames;
    PersonIdentityOptions m_options;
    std::optional<FamilyPerson> m_suggested;
    QString m_fieldText;
    QString m_query;
    QList<AliasCandidate> m_aliasCandidates;
    QList<FamilyPerson> m_treeCandidates;
    QStringList m_photoNameCandidates;
};

namespace person_identity {

// Records a selection for one stored face: the face is confirmed under the name, the name
// joins the photo's people list (written alone, nothing else of the record changes) and,
// for a tree person, the photo is linked to the person and the name and a different
// entered label become aliases of that person. Nothing happens for a face without an id
// or a blank name. Blocks on the catalog; one transaction.
void applyToFace(SqlExecutor &db, const DetectedFaceRecord &face, const PersonIdentitySelection &selection);

} // namespace person_identity
