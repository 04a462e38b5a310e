#pragma once

#include "book_pages/ancestry_fan_page.h"
#include "book_pages/family_group_sheet.h"
#include "models/family_person.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace books {

// The setup of a family group sheet: the primary person, the spouse and the preview's
// sheet, refreshed off the UI thread after each choice. Qt Core only.
//
// Each refresh takes a new generation and only the newest one's result is shown, so quick
// successive choices never leave the preview on a person no longer chosen. An explicit
// "No spouse" stays chosen until the primary person changes.
class FamilyGroupSheetSetupState : public QObject {
    Q_OBJECT
public:
    // Reads what a refresh shows (runs on a worker thread); the default reads the catalog.
    using Reader = std::function<family_group_sheet::SheetRead(const FamilyPerson &primary,
                                                               const family_group_sheet::SpouseChoice &choice)>;

    // people is the book's chosen people (never empty).
    FamilyGroupSheetSetupState(QList<FamilyPerson> people, std::optional<qint64> initialPersonId,
                               std::optional<qint64> initialSpousePersonId, Reader reader = {},
                               QObject *parent = nullptr);

    // The first refresh, with the page's stored spouse.
    void start();
    // A person of people by id; an id that is not among them is ignored.
    void choosePrimary(qint64 personId);
    // A loaded spouse by id, or none for the entry "No spouse".
    void chooseSpouse(std::optional<qint64> spouseId);

    const QList<FamilyPerson> &people() const { return m_people; }
    const FamilyPerson &primary() const { return m_primary; }
    const QList<FamilyPerson> &spouses() const { return m_spouses; }
    const std::optional<FamilyPerson> &spouse() const { return m_spouse; }
    const std::optional<FamilyGroupSheetData> &data() const { return m_data; }
    bool loading() const { return m_loading; }
    bool canSave() const { return m_primary.id.has_value(); }
    // The person and spouse as chosen now, also while a refresh is running.
    FamilyGroupSheetResult result() const;
    // The count line under the choices, "" before the first sheet.
    QString countLine() const;

signals:
    void changed();

private:
    void refresh(std::optional<qint64> initialSpousePersonId);

    QList<FamilyPerson> m_people;
    Reader m_reader;
    std::optional<qint64> m_initialSpousePersonId;
    FamilyPerson m_primary;
    QList<FamilyPerson> m_spouses;
    std::optional<FamilyPerson> m_spouse;
    bool m_noSpouseChosen = false;
    std::optional<FamilyGroupSheetData> m_data;
    bool m_loading = true;
    int m_generation = 0;
};

// The setup of an ancestry fan chart: the starting person, 3, 4 or 5 generations and the
// preview's placed ancestors, walked off the UI thread after each choice; the newest walk
// wins. Qt Core only.
class FanChartSetupState : public QObject {
    Q_OBJECT
public:
    using Reader = std::function<QList<FanAncestorNode>(qint64 startPersonId, int generations)>;

    FanChartSetupState(QList<FamilyPerson> people, std::optional<qint64> initialPersonId,
                       std::optional<int> initialGenerations, Reader reader = {}, QObject *parent = nullptr);

    void start();
    void chooseRoot(qint64 personId);
    void chooseGenerations(int generations);

    const QList<FamilyPerson> &people() const { return m_people; }
    const FamilyPerson &root() const { return m_root; }
    int generations() const { return m_generations; }
    const QList<FanAncestorNode> &ancestors() const { return m_ancestors; }
    bool loading() const { return m_loading; }
    bool canSave() const { return m_root.id.has_value(); }
    FanChartPageResult result() const;
    // "<n> known people will appear on this chart." (0 before the first walk ends).
    QString knownPeopleLine() const;

signals:
    void changed();

private:
    void refresh();

    QList<FamilyPerson> m_people;
    Reader m_reader;
    FamilyPerson m_root;
    int m_generations = 4;
    QList<FanAncestorNode> m_ancestors;
    bool m_loading = true;
    int m_generation = 0;
};

} // namespace books
