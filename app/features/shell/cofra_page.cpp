/*
 * Maps each shell page to its fixed facts: its place in the page list, its two texts and its group
 * membership. The functions keep no changing state and depend only on their argument, so they can
 * be called in any order. CofraSidebar takes an entry's text and its "cofraPage" property from
 * here, and its highlighting rests on the two group tests. A new page therefore has to be entered
 * by hand in the array, the count, both switches and, where it belongs to a group, the tests.
 */
#include "features/shell/cofra_page.h"

// The array is built on the first call and shared by later ones, so the returned reference stays
// valid until the program exits. Too many entries fail to compile, but too few do not: the spare
// slots are zero-filled, which equals CofraPage::home, so home would appear twice.
const std::array<CofraPage, kCofraPageCount> &allCofraPages()
{
    static const std::array<CofraPage, kCofraPageCount> pages{
        CofraPage::home,           CofraPage::searchAll,  CofraPage::allCollections, CofraPage::coinSeries,
        CofraPage::collection,     CofraPage::coinImport, CofraPage::needList,       CofraPage::postcards,
        CofraPage::valuables,      CofraPage::photos,     CofraPage::videos,         CofraPage::documents,
        CofraPage::familyTree,     CofraPage::veyraBook,  CofraPage::antiques,       CofraPage::sportsCards,
        CofraPage::sportsCardSets, CofraPage::stories,    CofraPage::quickCapture,   CofraPage::syncStorage,
        CofraPage::help,           CofraPage::settings,
    };
    return pages;
}

// Has no default case, which lets a compiler warn when an enumerator lacks a label. A value
// outside the enumeration, such as one cast from an arbitrary int, falls through to the null
// string at the end.
QString cofraPageLabel(CofraPage page)
{
    switch (page) {
    case CofraPage::home:
        return QStringLiteral("Home");
    case CofraPage::searchAll:
        return QStringLiteral("Search All");
    case CofraPage::allCollections:
        return QStringLiteral("All Collections");
    case CofraPage::coinSeries:
        return QStringLiteral("Coin Series");
    case CofraPage::collection:
        return QStringLiteral("Collection");
    // The label does not always follow the member name: coinImport reads "Import Collection" and
    // sportsCardSets reads "Manage Card Sets".
    case CofraPage::coinImport:
        return QStringLiteral("Import Collection");
    case CofraPage::needList:
        return QStringLiteral("Need List");
    case CofraPage::postcards:
        return QStringLiteral("Postcards");
    case CofraPage::valuables:
        return QStringLiteral("Valuables");
    case CofraPage::photos:
        return QStringLiteral("Photos");
    case CofraPage::videos:
        return QStringLiteral("Videos");
    case CofraPage::documents:
        return QStringLiteral("Documents");
    case CofraPage::familyTree:
        return QStringLiteral("Family Tree");
    case CofraPage::veyraBook:
        return QStringLiteral("Veyra Book");
    case CofraPage::antiques:
        return QStringLiteral("Antiques");
    case CofraPage::sportsCards:
        return QStringLiteral("Sports Cards");
    case CofraPage::sportsCardSets:
        return QStringLiteral("Manage Card Sets");
    case CofraPage::stories:
        return QStringLiteral("Stories");
    case CofraPage::quickCapture:
        return QStringLiteral("Quick Capture");
    case CofraPage::syncStorage:
        return QStringLiteral("Sync & Storage");
    case CofraPage::help:
        return QStringLiteral("Help & Getting Started");
    case CofraPage::settings:
        return QStringLiteral("Settings");
    }
    return {};
}

// The strings repeat the enumerators by hand, so renaming an enumerator leaves its string as it
// was. Changing a string changes the "cofraPage" property that the sidebar sets on its items.
QString cofraPageName(CofraPage page)
{
    switch (page) {
    case CofraPage::home:
        return QStringLiteral("home");
    case CofraPage::searchAll:
        return QStringLiteral("searchAll");
    case CofraPage::allCollections:
        return QStringLiteral("allCollections");
    case CofraPage::coinSeries:
        return QStringLiteral("coinSeries");
    case CofraPage::collection:
        return QStringLiteral("collection");
    case CofraPage::coinImport:
        return QStringLiteral("coinImport");
    case CofraPage::needList:
        return QStringLiteral("needList");
    case CofraPage::postcards:
        return QStringLiteral("postcards");
    case CofraPage::valuables:
        return QStringLiteral("valuables");
    case CofraPage::photos:
        return QStringLiteral("photos");
    case CofraPage::videos:
        return QStringLiteral("videos");
    case CofraPage::documents:
        return QStringLiteral("documents");
    case CofraPage::familyTree:
        return QStringLiteral("familyTree");
    case CofraPage::veyraBook:
        return QStringLiteral("veyraBook");
    case CofraPage::antiques:
        return QStringLiteral("antiques");
    case CofraPage::sportsCards:
        return QStringLiteral("sportsCards");
    case CofraPage::sportsCardSets:
        return QStringLiteral("sportsCardSets");
    case CofraPage::stories:
        return QStringLiteral("stories");
    case CofraPage::quickCapture:
        return QStringLiteral("quickCapture");
    case CofraPage::syncStorage:
        return QStringLiteral("syncStorage");
    case CofraPage::help:
        return QStringLiteral("help");
    case CofraPage::settings:
        return QStringLiteral("settings");
    }
    return {};
}

// These four pages are also listed in isBuiltInCollectionPage, so needList passes both tests while
// postcards passes only the other one.
bool isCoinPage(CofraPage page)
{
    return page == CofraPage::coinSeries || page == CofraPage::collection || page == CofraPage::coinImport
           || page == CofraPage::needList;
}

// The allCollections page counts as a member of its own group, which keeps its sidebar entry
// highlighted when it is opened itself.
bool isBuiltInCollectionPage(CofraPage page)
{
    switch (page) {
    case CofraPage::allCollections:
    case CofraPage::coinSeries:
    case CofraPage::collection:
    case CofraPage::coinImport:
    case CofraPage::needList:
    case CofraPage::postcards:
    case CofraPage::valuables:
    case CofraPage::antiques:
    case CofraPage::sportsCards:
    case CofraPage::sportsCardSets:
        return true;
    // Pages not listed above, such as photos or documents, are outside the group, and a newly
    // added page stays outside until it gets a case here.
    default:
        return false;
    }
}
