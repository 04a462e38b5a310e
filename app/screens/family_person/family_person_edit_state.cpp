/*
 * Holds the values of the person form and turns them into a FamilyPerson to store. The constructor
 * copies an existing person into the fields, setters change them in memory, and save checks the
 * names, builds the person and hands it to background work. The saving flag blocks a second save
 * while one runs; changed tells the form to redraw, and message carries a failure.
 */
#include "screens/family_person/family_person_edit_state.h"

#include "catalog_edits/family_edits.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/errors.h"
#include "screens/family_person/family_person_state.h"

const QList<std::pair<QString, QString>> &FamilyPersonEditState::sexChoices()
{
    static const QList<std::pair<QString, QString>> choices{
        {QStringLiteral("Not specified"), QString()},
        {QStringLiteral("Female"), QStringLiteral("Female")},
        {QStringLiteral("Male"), QStringLiteral("Male")},
        {QStringLiteral("Unknown"), QStringLiteral("Unknown")},
    };
    return choices;
}

FamilyPersonEditState::FamilyPersonEditState(std::optional<FamilyPerson> person, QObject *parent)
    : QObject(parent), m_person(std::move(person))
{
    if (!m_person)
        return;
    const FamilyPerson &p = *m_person;
    // The list is positional and must follow the Field enum: birthPlace is sixth here because
    // BirthPlace has the value 5. Swapping two entries would show and store one text under the
    // other's name.
    m_fields = {p.firstName,  p.middleName, p.lastName,   p.birthName, p.birthDate,
                p.birthPlace, p.deathDate,  p.deathPlace, p.biography, p.notes};
    m_sex = p.sex;
    m_profilePhotoPath = p.profilePhotoPath;
}

void FamilyPersonEditState::setProfilePhotoPath(const QString &path)
{
    m_profilePhotoPath = path;
    emit changed();
}

QString FamilyPersonEditState::photoButtonText() const
{
    return m_profilePhotoPath.isEmpty() ? QStringLiteral("Choose Profile Photo")
                                        : QStringLiteral("Change Profile Photo");
}

QString FamilyPersonEditState::fieldError(Field field) const
{
    if ((field == FirstName || field == LastName) && m_fields[field].trimmed().isEmpty())
        return QStringLiteral("Required");
    return {};
}

bool FamilyPersonEditState::isValid() const
{
    return fieldError(FirstName).isEmpty() && fieldError(LastName).isEmpty();
}

// Starts from a fresh FamilyPerson, so a value that is not copied here leaves with its default.
// The id is taken over only from an existing person, and its absence makes the store insert a row.
FamilyPerson FamilyPersonEditState::buildPerson(qint64 nowMilliseconds) const
{
    FamilyPerson p;
    if (m_person)
        p.id = m_person->id;
    p.firstName = m_fields[FirstName].trimmed();
    p.middleName = m_fields[MiddleName].trimmed();
    p.lastName = m_fields[LastName].trimmed();
    p.birthName = m_fields[BirthName].trimmed();
    p.birthDate = m_fields[BirthDate].trimmed();
    p.birthPlace = m_fields[BirthPlace].trimmed();
    p.deathDate = m_fields[DeathDate].trimmed();
    p.deathPlace = m_fields[DeathPlace].trimmed();
    p.biography = m_fields[Biography].trimmed();
    p.notes = m_fields[Notes].trimmed();
    p.sex = m_sex;
    p.profilePhotoPath = m_profilePhotoPath;
    const qint64 created = m_person ? m_person->createdAtMilliseconds : 0;
    // With now at 5000, a created time of 1200 stays 1200 and a created time of 0 becomes 5000.
    p.createdAtMilliseconds = created != 0 ? created : nowMilliseconds;
    p.updatedAtMilliseconds = nowMilliseconds;
    return p;
}

bool FamilyPersonEditState::save(std::function<void(qint64 result)> saved)
{
    if (m_saving)
        return false;
    if (!isValid()) {
        // No value changed, but the signal makes the form show which names are missing.
        emit changed();
        return false;
    }
    // Set before changed is emitted, so the redraw disables the save button. Only a failure clears
    // the flag; after a success it stays set and further calls return false.
    m_saving = true;
    emit changed();
    // The person is built before the work starts and captured by value, so later edits of the
    // fields cannot reach the write.
    const FamilyPerson person = buildPerson(Clock::milliseconds());
    async::run(
        this, [person] { return catalog_edits::saveFamilyPerson(FamilyPersonState::catalog(), person); },
        [saved = std::move(saved)](qint64 result) {
            if (saved)
                saved(result);
        },
        [this](std::exception_ptr error) {
            m_saving = false;
            emit changed();
            emit message(QStringLiteral("Could not save person: ") + errorText(error));
        });
    // True means the write was started, not that it succeeded.
    return true;
}
