#pragma once

#include <QString>

#include <array>

// The 22 pages of the main shell, each with one sidebar entry and one screen.
enum class CofraPage {
    home,
    searchAll,
    allCollections,
    coinSeries,
    collection,
    coinImport,
    needList,
    postcards,
    valuables,
    photos,
    videos,
    documents,
    familyTree,
    veyraBook,
    antiques,
    sportsCards,
    sportsCardSets,
    stories,
    quickCapture,
    syncStorage,
    help,
    settings,
};

inline constexpr int kCofraPageCount = 22;

// Every page, in the enumeration's order.
const std::array<CofraPage, kCofraPageCount> &allCofraPages();

// The sidebar label of a page ("Home", "Manage Card Sets", "Help & Getting Started").
QString cofraPageLabel(CofraPage page);

// The member name of a page ("searchAll"), for keys and diagnostics.
QString cofraPageName(CofraPage page);

// True for the pages of the collections group: all collections, the four coin pages,
// postcards, valuables, antiques, sports cards and the card sets.
bool isBuiltInCollectionPage(CofraPage page);

// True for the four pages of the coins subgroup.
bool isCoinPage(CofraPage page);
