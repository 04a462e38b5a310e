#pragma once

#include "models/family_person.h"

#include <QObject>

#include <array>
#include <functional>
#include <optional>

// The state of the person form: ten text fields, the sex, the profile photo and the saving
// flag. Save checks the two required names, writes the person in one transaction off the
// UI thread and hands back the new id (adding) or the rows changed (editing). A failed
// save clears the saving flag and reports "Could not save person: <error>".
class FamilyPersonEditState : public QObject {
    Q_OBJECT
public:
    enum Field {
        FirstName,
        MiddleName,
        LastName,
        BirthName,
        BirthDate,
        BirthPlace,
        DeathDate,
        DeathPlace,
        Biography,
        Notes,
        FieldCount
    };
    // The drop-down's choices: (label, value); "Not specified" stands for the empty text.
    static const QList<std::pair<QString, QString>> &sexChoices();

    explicit FamilyPersonEditState(std::optional<FamilyPerson> person, QObject *parent = nullptr);

    bool isAdding() const { return !m_person || !m_person->id; }
    const std::optional<FamilyPerson> &person() const { return m_person; }
    QString title() const { return m_person ? QStringLiteral("Edit Person") : QStringLiteral("Add Person"); }

    const QString &field(Field field) const { return m_fields[field]; }
    void setField(Field field, const QString &text) { m_fields[field] = text; }
    const QString &sex() const { return m_sex; }
    void setSex(const QString &sex) { m_sex = sex; }
    const QString &profilePhotoPath() const { return m_profilePhotoPath; }
    void setProfilePhotoPath(const QString &path);
    // "Change Profile Photo" once a path is set (whether or not the file exists).
    QString photoButtonText() const;

    bool isSaving() const { return m_saving; }
    // "Required" for a blank first or last name, else empty.
    QString fieldError(Field field) const;
    bool isValid() const;
    // The person to store: trimmed texts, the created time kept (now when 0), updated now.
    FamilyPerson buildPerson(qint64 nowMilliseconds) const;

    // Checks, then stores off the UI thread; saved receives the id or the rows changed.
    // Returns false when a check failed (nothing happens then).
    bool save(std::function<void(qint64 result)> saved);

signals:
    void changed();
    void message(const QString &text);

private:
    std::optional<FamilyPerson> m_person;
    std::array<QString, FieldCount> m_fields;
    QString m_sex;
    QString m_profilePhotoPath;
    bool m_saving = false;
};
