#pragma once

#include "models/family_person.h"

#include <QObject>

#include <functional>
#include <optional>

// The state of the relationship picker: the persons matching the search text, without the
// hub person. Every change of the text searches again at once, off the UI thread; a result
// overtaken by a newer search is dropped.
class FamilyRelationshipPickerState : public QObject {
    Q_OBJECT
public:
    FamilyRelationshipPickerState(FamilyPerson person, QString relationshipLabel, QObject *parent = nullptr);

    QString title() const { return QStringLiteral("Choose ") + m_label; }
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    // Runs the search for the current text.
    void load();
    bool isLoading() const { return m_loading; }
    const QList<FamilyPerson> &people() const { return m_people; }
    // The second line of a card: life span and birth place, the non-empty ones, " • ".
    static QString subtitle(const FamilyPerson &person);

    // Reads the person a new row id stands for; found receives it, or nothing.
    void readCreated(qint64 id, std::function<void(std::optional<FamilyPerson>)> found);

signals:
    void changed();

private:
    FamilyPerson m_person;
    QString m_label;
    QString m_searchText;
    QList<FamilyPerson> m_people;
    bool m_loading = true;
    int m_generation = 0;
};
