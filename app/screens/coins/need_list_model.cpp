/*
 * Turns the needed coins into the flat rows of a list view, grouped by series and narrowed by a
 * query. setCoins() stores the coins with their lower-cased keys; it and setQuery() end in
 * layOut(), which filters, groups, sorts the sections and writes the rows inside one model reset.
 * Sections and rows hold indexes into m_coins rather than copies, so data() and coinAt() go from
 * row to coin through m_rows.
 */
#include "screens/coins/need_list_model.h"

#include <QHash>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

NeedListModel::NeedListModel(QObject *parent) : QAbstractListModel(parent) {}

void NeedListModel::setCoins(QList<ImportedCoin> coins)
{
    m_coins = std::move(coins);
    m_prepared.clear();
    m_prepared.reserve(m_coins.size());
    for (const ImportedCoin &coin : m_coins) {
        // Trimming puts " Lincoln Cents" and "Lincoln Cents" into one section; the search keys
        // keep their spaces.
        const QString section = coin.series.trimmed();
        m_prepared.append({coin.series.toLower(), coin.year.toLower(), coin.mint.toLower(), coin.variety.toLower(),
                           coin.storageLocation.toLower(), section.isEmpty() ? u"Unknown Series"_s : section});
    }
    layOut();
}

void NeedListModel::setQuery(const QString &query)
{
    // Compared after trimming and lower-casing, so "Den " after "den" changes nothing and the view
    // is not reset.
    const QString q = query.trimmed().toLower();
    if (q == m_query)
        return;
    m_query = q;
    layOut();
}

void NeedListModel::layOut()
{
    beginResetModel();
    m_visible.clear();
    m_sections.clear();
    m_rows.clear();
    for (int i = 0; i < m_prepared.size(); ++i) {
        const Prepared &p = m_prepared.at(i);
        // One field has to hold the whole query: "1909" finds a coin of that year, but "1909 vdb"
        // does not find year "1909" with variety "VDB".
        if (m_query.isEmpty() || p.series.contains(m_query) || p.year.contains(m_query) || p.mint.contains(m_query)
            || p.variety.contains(m_query) || p.storage.contains(m_query))
            m_visible.append(i);
    }
    // Maps a section name to its index in m_sections. A section is made with its first visible
    // coin, so none is empty.
    QHash<QString, int> sectionOf;
    for (const int coin : std::as_const(m_visible)) {
        const QString &name = m_prepared.at(coin).section;
        auto it = sectionOf.constFind(name);
        if (it == sectionOf.cend()) {
            it = sectionOf.insert(name, int(m_sections.size()));
            m_sections.append({name, {}});
        }
        m_sections[*it].coins.append(coin);
    }
    QList<QString> sortKeys;
    for (const Section &section : std::as_const(m_sections))
        sortKeys.append(section.name.toLower());
    QList<int> order(m_sections.size());
    std::iota(order.begin(), order.end(), 0);
    // Names that differ only in case are separate sections with equal keys; the stable sort leaves
    // them in the order of their first visible coin.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return sortKeys.at(a) < sortKeys.at(b); });
    QList<Section> sorted;
    sorted.reserve(m_sections.size());
    // order holds each index once, so no section is read after it was moved from.
    for (const int index : std::as_const(order))
        sorted.append(std::move(m_sections[index]));
    m_sections = std::move(sorted);
    m_rows.reserve(m_visible.size() + m_sections.size());
    for (int s = 0; s < m_sections.size(); ++s) {
        const QList<int> &coins = m_sections.at(s).coins;
        m_rows.append({s, -1, false, false});
        // Three coins give first on the first row and last on the third; a single coin is both, so
        // the delegate closes its card at both ends.
        for (int i = 0; i < coins.size(); ++i)
            m_rows.append({s, coins.at(i), i == 0, i == coins.size() - 1});
    }
    endResetModel();
}

QList<ImportedCoin> NeedListModel::visibleCoins() const
{
    QList<ImportedCoin> list;
    list.reserve(m_visible.size());
    for (const int coin : m_visible)
        list.append(m_coins.at(coin));
    return list;
}

QList<QPair<QString, QList<ImportedCoin>>> NeedListModel::sections() const
{
    QList<QPair<QString, QList<ImportedCoin>>> list;
    for (const Section &section : m_sections) {
        QList<ImportedCoin> coins;
        for (const int coin : section.coins)
            coins.append(m_coins.at(coin));
        list.append({section.name, coins});
    }
    return list;
}

const ImportedCoin *NeedListModel::coinAt(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).coin < 0)
        return nullptr;
    // The pointer leads into m_coins and holds only until the next setCoins().
    return &m_coins.at(m_rows.at(row).coin);
}

int NeedListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant NeedListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    const Section &section = m_sections.at(row.section);
    if (row.coin < 0) {
        switch (role) {
        case SectionRole:
            return true;
        case Qt::DisplayRole:
        case TitleRole:
            return section.name;
        case CountRole:
            return int(section.coins.size());
        default:
            return {};
        }
    }
    const ImportedCoin &coin = m_coins.at(row.coin);
    switch (role) {
    case SectionRole:
        return false;
    case Qt::DisplayRole:
    case TitleRole: {
        const QString display = coin.displayName();
        return display.isEmpty() ? coin.series : display;
    }
    case StorageRole:
        return coin.storageLocation.trimmed().isEmpty() ? QString() : coin.storageLocation;
    case FirstInSectionRole:
        return row.first;
    case LastInSectionRole:
        return row.last;
    default:
        return {};
    }
}
