#pragma once

#include "catalog_edits/keepsake_edits.h"
#include "models/family_person.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// What an editor fixes of its family connections card.
struct FamilyConnectionsConfig {
    QString itemType; // "antique", "valuable", "postcard", "custom_collection_item", "sports_card"
    QString heading;
    QString explanation;
    QString chipToolTip; // empty: no tool tip
    catalog_edits::FamilyLinkMode mode = catalog_edits::FamilyLinkMode::Difference;
};

// The family connections of one record in its editor: the tree people and the editor's
// working selection of linked people. The selection reaches the catalog only through
// save(), which the editor calls inside its own save.
//
// Until the first load has finished the stored links are unknown, and writing the empty
// selection then would remove every link of the record: linksKnown() stays false, and the
// editors neither save while the load runs nor write links after a failed load.
// UI thread; emits changed().
class FamilyConnectionsState : public QObject {
    Q_OBJECT
public:
    FamilyConnectionsState(FamilyConnectionsConfig config, std::optional<qint64> itemId, QObject *parent = nullptr);

    const FamilyConnectionsConfig &config() const { return m_config; }
    std::optional<qint64> itemId() const { return m_itemId; }
    // The record was stored under a new id (after an insert).
    void setItemId(qint64 id) { m_itemId = id; }

    const QList<FamilyPerson> &treePeople() const { return m_treePeople; }
    const QList<qint64> &selection() const { return m_selection; }
    // The tree people whose id is selected, in the tree's order.
    QList<FamilyPerson> shownPeople() const;
    // A load is running.
    bool isLoading() const { return m_loads > 0; }
    // A load has finished and read the stored links (or the record has none yet).
    bool linksKnown() const { return m_linksKnown; }

    // Reads the tree people and the stored links; the last load to finish decides.
    void load();
    // The chooser's answer.
    void setSelection(const QList<qint64> &ids);

    // An editor's save: saveRecord (on a worker) stores the record and returns its id, then
    // the selection is written as its links when they are known. The record step settles the
    // id before the link step runs, so a failed link step leaves the editor holding the stored
    // record and a retry updates it. done runs on the UI thread with the id when the record
    // was stored (nullopt when that step failed) and the error's text (empty on success).
    void saveWithRecord(std::function<qint64()> saveRecord,
                        std::function<void(std::optional<qint64> storedId, const QString &error)> done);

    // People of the tree matching a chooser search (trimmed, lower-cased, anywhere in the
    // display name).
    static QList<FamilyPerson> matching(const QList<FamilyPerson> &people, const QString &search);

signals:
    void changed();
    void loadFinished();

private:
    FamilyConnectionsConfig m_config;
    std::optional<qint64> m_itemId;
    QList<FamilyPerson> m_treePeople;
    QList<qint64> m_selection;
    int m_loads = 0;
    bool m_linksKnown = false;
};
