#pragma once

#include "catalog_edits/family_edits.h"
#include "models/family_person.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// How often and when each tree person was opened from the family tree page, stored in the
// setting "family_frequent_people" as {"counts":{"<id>":n,...},"lastViewed":{"<id>":ms,...}},
// members in the order the persons were first counted.
class FamilyFrequentPeople {
public:
    static constexpr const char *kSettingKey = catalog_edits::kFamilyFrequentPeopleSettingKey;
    static constexpr int kTopCount = 5;

    // Counts one open at the time given.
    void countView(qint64 personId, const QDateTime &when);
    // Forgets the person (a merged duplicate).
    void remove(qint64 personId);

    int count(qint64 personId) const { return m_counts.value(personId, 0); }
    // Every person with a count or a last view, in the order first counted.
    const QList<qint64> &personIds() const { return m_order; }
    std::optional<QDateTime> lastViewed(qint64 personId) const;
    bool isEmpty() const { return m_counts.isEmpty() && m_lastViewed.isEmpty(); }

    // The compact JSON text of the setting.
    QString toSetting() const;
    // Replaces the maps from a stored text. False (and nothing changed) when the text is
    // blank or not a JSON object; a member that does not read (or a count of 0 or less) is
    // skipped and the rest kept.
    bool readSetting(const QString &text);

    // The loaded persons with an id and a count above 0: by count descending, then by last
    // view descending (none counts as the epoch), the first five.
    QList<FamilyPerson> top(const QList<FamilyPerson> &loaded) const;

private:
    void remember(qint64 personId);

    QList<qint64> m_order;
    QHash<qint64, int> m_counts;
    QHash<qint64, QDateTime> m_lastViewed;
};
