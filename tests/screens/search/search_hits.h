#pragma once

#include "screens/search/veyra_search_workspace_state.h"

#include <atomic>

// Search hits and searchers for the search workspace's tests.

inline VeyraSearchHit hit(const QString &category, const QString &title, const QString &detail = {},
                          std::optional<QString> path = std::nullopt)
{
    return {category, title, detail, std::move(path), std::nullopt};
}

inline QStringList titlesOf(const QList<VeyraSearchHit> &hits)
{
    QStringList list;
    for (const auto &h : hits)
        list.append(h.title);
    return list;
}

// A few hits of several categories, in the service's order.
inline QList<VeyraSearchHit> sampleHits()
{
    return {hit(QStringLiteral("Photos"), QStringLiteral("beach.jpg"), QStringLiteral("2019"),
                QStringLiteral("/p/beach.jpg")),
            hit(QStringLiteral("Postcards"), QStringLiteral("Harbour"), QStringLiteral("Brest")),
            hit(QStringLiteral("Antiques"), QStringLiteral("clock"), QString()),
            hit(QStringLiteral("Photos"), QStringLiteral("Attic.jpg"), QStringLiteral("old"),
                QStringLiteral("/p/attic.jpg")),
            hit(QStringLiteral("Family Tree"), QStringLiteral("Bertha Lind"), QStringLiteral("Oslo"))};
}

// A searcher that answers every query with the same hits, counting its calls when asked.
inline VeyraSearchWorkspaceState::Searcher fixedSearcher(QList<VeyraSearchHit> hits, std::atomic<int> *calls = nullptr)
{
    return [hits, calls](const QString &) {
        if (calls)
            ++*calls;
        return hits;
    };
}
