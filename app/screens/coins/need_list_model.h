#pragma once

#include "models/imported_coin.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

// The rows of the need list: a header row per series section, then a row per needed coin
// of that section. The coins and their search keys are prepared once per load; a change
// of the search filters over the prepared keys and lays out the rows again, without
// touching the coins.
class NeedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        SectionRole = Qt::UserRole + 1, // true for a section's header row
        TitleRole,                      // section name, or the coin's display name (its series when empty)
        StorageRole,                    // the coin's storage location as stored; empty when blank
        CountRole,                      // a header: the coins of its section
        FirstInSectionRole,             // a coin row: the first of its section's card
        LastInSectionRole,              // a coin row: the last of its section's card
    };

    explicit NeedListModel(QObject *parent = nullptr);

    // The needed coins in load order; keeps the current query.
    void setCoins(QList<ImportedCoin> coins);
    void setQuery(const QString &query);
    const QList<ImportedCoin> &coins() const { return m_coins; }

    int visibleCount() const { return int(m_visible.size()); }
    int sectionCount() const { return int(m_sections.size()); }
    // The visible coins in load order.
    QList<ImportedCoin> visibleCoins() const;
    // The sections in order, each with its coins in load order.
    QList<QPair<QString, QList<ImportedCoin>>> sections() const;
    // The coin of a coin row; null for a header row or a row out of range.
    const ImportedCoin *coinAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    struct Prepared {
        QString series, year, mint, variety, storage; // lower-cased
        QString section;                              // series trimmed, or "Unknown Series"
    };
    struct Section {
        QString name;
        QList<int> coins; // indexes into m_coins
    };
    struct Row {
        int section;
        int coin; // -1 for the header row
        bool first;
        bool last;
    };
    void layOut();

    QList<ImportedCoin> m_coins;
    QList<Prepared> m_prepared;
    QString m_query; // trimmed and lower-cased
    QList<int> m_visible;
    QList<Section> m_sections;
    QList<Row> m_rows;
};
