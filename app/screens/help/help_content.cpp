/*
 * Holds the fixed texts of the help page and decides which of them a search shows. The three lists
 * are built on their first use and handed out by const reference, so callers read one shared copy.
 * A search takes two steps over the same private tests: first whether a section is listed, then
 * which of its items appear in it. Both steps normalise the query in the same way, and both let a
 * hit in the section's title or description stand for the whole section. Start steps and tips stay
 * outside the search. Two small functions at the end work out the grid for the tips.
 */
#include "screens/help/help_content.h"

#include <algorithm>

namespace help {

// The function-local static is initialised on the first call, once even if several threads arrive
// together, and then stays for the rest of the run. A caller may therefore hold on to the
// reference, or to a single step in it.
const QList<StartStep> &startSteps()
{
    // The number is text, shown as it stands and not derived from the position, so inserting or
    // moving a step means renumbering the others by hand.
    static const QList<StartStep> steps{
        {QStringLiteral("1"), QStringLiteral("Choose one area"),
         QStringLiteral("Photos, Family Tree, or a collection.")},
        {QStringLiteral("2"), QStringLiteral("Add a source"),
         QStringLiteral("Add one file location, GEDCOM, or collection and learn that workflow first.")},
        {QStringLiteral("3"), QStringLiteral("Identify key people"),
         QStringLiteral("Start with a few family members you know well.")},
        {QStringLiteral("4"), QStringLiteral("Connect the stories"),
         QStringLiteral("Link photos, documents, and keldmarks to people.")},
        {QStringLiteral("5"), QStringLiteral("Build from there"),
         QStringLiteral("Add detail gradually and create an Veyra Book when ready.")},
    };
    return steps;
}

// A tip names its icon by role. A role added to the Icon enumeration also needs a case in the
// page's iconOf, or the tip is drawn with the flag.
const QList<Tip> &tips()
{
    // Entries follow the field order of Tip, icon first, while Section puts its title before the
    // icon. Adjacent literals are joined with nothing between them, which is why a piece that
    // breaks between words ends with a space: "connected " and "photos useful" give "connected
    // photos useful".
    static const QList<Tip> list{
        {Icon::Heart, QStringLiteral("Start with the people who matter most"),
         QStringLiteral("Identifying a few important family members makes Person Hubs and connected "
                        "photos useful very quickly.")},
        {Icon::Layers, QStringLiteral("Do one source at a time"),
         QStringLiteral("Connect and understand one photo source before adding every drive and cloud "
                        "account you own.")},
        {Icon::SweepDelete, QStringLiteral("Review before deleting"),
         QStringLiteral("Use Duplicate Review and recoverable trash rather than making large permanent "
                        "deletions all at once.")},
        {Icon::EditNote, QStringLiteral("Imperfect information is still useful"),
         QStringLiteral("An approximate year, likely place, or partial story is better than leaving an "
                        "important item disconnected.")},
        {Icon::PriceTag, QStringLiteral("Add details where they are useful"),
         QStringLiteral("Quick Details is ideal for one photo; batch editing is faster for groups. "
                        "Portable metadata can travel with supported original photo files.")},
    };
    return list;
}

// The order here is the order on the page. The page walks this list by index and hands that index
// on to build a card, and a search drops sections without rearranging the rest.
const QList<Section> &sections()
{
    // These texts are also what the search reads, so rewording one changes which queries find it.
    // Each section here has at least one item. One without items would still be listed for an
    // empty query or a header hit, as a card with nothing in it.
    static const QList<Section> list{
        {QStringLiteral("Getting Started"),
         Icon::Flag,
         QStringLiteral("A simple path for building your Keldmark Veyra without trying to organize "
                        "everything at once."),
         {
             {QStringLiteral("What should I do first?"),
              QStringLiteral("Start with one area that matters most to you. Connect a photo source, import "
                             "a GEDCOM family tree, or add a small collection. You do not need to set up "
                             "everything before Keldmark Veyra becomes useful.")},
             {QStringLiteral("What is a good first-week workflow?"),
              QStringLiteral("Connect one photo source, import or begin your Family Tree, identify a few "
                             "important people, connect a few meaningful objects or documents, then explore "
                             "those people in their Person Hubs.")},
             {QStringLiteral("Do I need to organize everything at once?"),
              QStringLiteral("No. Work with the people, photos, and objects that matter most first. "
                             "Keldmark Veyra is designed to improve gradually.")},
         }},
        {QStringLiteral("Photos"),
         Icon::PhotoLibrary,
         QStringLiteral("Photo sources, people, metadata, duplicate review, and safe cleanup."),
         {
             {QStringLiteral("Does Keldmark Veyra move or delete my original photos?"),
              QStringLiteral("Connecting a photo source does not move or delete your originals. Keldmark "
                             "Veyra catalogs files where they already live. Moving items to Duplicate Trash "
                             "is deliberate, and permanent deletion still requires confirmation.")},
             {QStringLiteral("Where are my photos stored?"),
              QStringLiteral("Your photos remain in the locations you choose, such as your computer, "
                             "OneDrive, iCloud-accessible folders, an external drive, or another supported "
                             "file location. Keldmark Veyra catalogs them without requiring one giant copied "
                             "library. Connected photo folders are monitored for changes while Keldmark Veyra "
                             "is running.")},
             {QStringLiteral("What is Duplicate Review?"),
              QStringLiteral("Duplicate Review separates Exact-looking and Similar matches. Exact-looking "
                             "matches are byte-for-byte verified copies; Similar matches need visual review. "
                             "Select Recommended can choose safe removal candidates, and you can review LEFT "
                             "and RIGHT before moving selected copies to Duplicate Trash.")},
             {QStringLiteral("Can I recover a photo from Duplicate Trash?"),
              QStringLiteral("Yes. Photos moved to Duplicate Trash remain recoverable until you deliberately "
                             "choose permanent deletion.")},
             {QStringLiteral("Do I need to fill in every metadata field?"),
              QStringLiteral("No. Add as much or as little as you know. Quick Details and batch editing can "
                             "update dates, places, people, descriptions, and tags. Supported portable fields "
                             "are also written to supported original photo files when saved so useful "
                             "information can travel with the file. Keldmark Veyra-only notes and uncertain or "
                             "approximate dates can remain catalog information.")},
             {QStringLiteral("Will new photos appear after I add them to a connected folder?"),
              QStringLiteral("Yes. While Keldmark Veyra is running, connected photo folders are watched for "
                             "image changes and the catalog is refreshed after changes are detected. You can "
                             "also use Check for Changes from Files & Backup.")},
             {QStringLiteral("What happens when I use Quick Details or batch metadata editing?"),
              QStringLiteral("Keldmark Veyra saves changes to its catalog. For supported photo formats, "
                             "portable fields such as people, tags, an exact date, location, and description "
                             "can also be written into the original file. Before writing embedded metadata, "
                             "Keldmark Veyra creates a safety backup of that photo.")},
         }},
        {QStringLiteral("Family Tree"),
         Icon::FamilyTree,
         QStringLiteral("Import family history, explore relationships, and connect people to the things "
                        "they left behind."),
         {
             {QStringLiteral("Can I import an existing family tree?"),
              QStringLiteral("Yes. Keldmark Veyra supports GEDCOM import so you can bring in an existing "
                             "genealogy instead of rebuilding it by hand.")},
             {QStringLiteral("What is a Person Hub?"),
              QStringLiteral("A Person Hub brings together a person’s family information and the photos, "
                             "documents, antiques, postcards, keldmarks, and other collection items connected "
                             "to them.")},
             {QStringLiteral("Can one item be connected to several people?"),
              QStringLiteral("Yes. A photo, document, keldmark, or other record can be part of several "
                             "people’s stories.")},
             {QStringLiteral("Do I have to use the Family Tree?"),
              QStringLiteral("No. Collections can stand on their own. Family connections are available when "
                             "they add meaning.")},
         }},
        {QStringLiteral("Collections & Keldmarks"),
         Icon::Collections,
         QStringLiteral("Catalog antiques, coins, postcards, sports cards, valuables, documents, and custom "
                        "collections."),
         {
             {QStringLiteral("Can I create my own type of collection?"),
              QStringLiteral("Yes. Custom collections let Keldmark Veyra adapt to the things your family "
                             "actually preserves.")},
             {QStringLiteral("Can I connect collection items to Family Tree people?"),
              QStringLiteral("Yes. Connected items can automatically appear in that person’s Keldmark Veyra "
                             "section inside the Person Hub.")},
             {QStringLiteral("What should I record about an keldmark?"),
              QStringLiteral("Start with what it is, who owned or used it, approximate dates, where it came "
                             "from, photos, and any story your family knows. Unknown details can be added "
                             "later.")},
         }},
        {QStringLiteral("Veyra Book"),
         Icon::Book,
         QStringLiteral("Turn selected people, photos, stories, and family history into a book."),
         {
             {QStringLiteral("What is Veyra Book?"),
              QStringLiteral("Veyra Book is the book-building area of Keldmark Veyra. It can combine selected "
                             "people, generations, photos, family-tree pages, stories, and collection material "
                             "into a family keepsake.")},
             {QStringLiteral("Can I make more than one book?"),
              QStringLiteral("Yes. Books are meant to be saved separately, so you can create different books "
                             "for branches of the family, people, events, or themes.")},
         }},
        {QStringLiteral("Files, Privacy & Backups"),
         Icon::Privacy,
         QStringLiteral("Understand where your information lives and how Keldmark Veyra protects your "
                        "control of it."),
         {
             {QStringLiteral("Who owns my collection?"),
              QStringLiteral("You do. Your collection is yours. Not ours. Keldmark Veyra is being designed "
                             "around portability and avoiding lock-in.")},
             {QStringLiteral("What happens if I remove a file location?"),
              QStringLiteral("Removing a file location removes that source and its Keldmark Veyra catalog "
                             "mappings. It does not delete, move, or modify the original files or folder. You "
                             "can add the location again later if needed.")},
             {QStringLiteral("What does Back Up Now protect?"),
              QStringLiteral("Back Up Now creates a safety copy of the Keldmark Veyra catalog database, "
                             "including the app records used to organize your collection. It does not "
                             "duplicate your original photos, videos, documents, or other source files. Keep a "
                             "separate backup strategy for irreplaceable originals.")},
             {QStringLiteral("What is Files & Backup?"),
              QStringLiteral("Files & Backup shows the file locations Keldmark Veyra knows about, lets you add "
                             "or remove locations, check for changes, create a catalog database backup, and "
                             "access advanced sync details. Google Photos is planned as a future source and "
                             "is not yet connected directly.")},
             {QStringLiteral("Can I move to another computer later?"),
              QStringLiteral("That is part of the portability goal. Keldmark Veyra should let you move or "
                             "restore your catalog without trapping your originals inside the app.")},
         }},
    };
    return list;
}

namespace {

// Only the ends are trimmed. " Duplicate Trash " becomes "duplicate trash" and is then looked for
// as that one phrase, not as two separate words. A query of nothing but spaces becomes empty,
// which the callers treat as no search.
QString needle(const QString &query)
{
    return query.trimmed().toLower();
}

// q must already come from needle. Only the text is lower-cased here, so a q with a capital letter
// would not be found in it. This is a plain substring test without word boundaries: "art" is found
// inside "Start".
bool matches(const QString &text, const QString &q)
{
    return text.toLower().contains(q);
}

// A hit here counts for the whole section. "photos" is in the title of the Photos section, so all
// seven of its items are shown, even the one on Duplicate Review, whose question and answer do not
// contain the word.
bool headerMatches(const Section &section, const QString &q)
{
    return matches(section.title, q) || matches(section.description, q);
}

// Question and answer are tested separately, so a phrase cannot match across the end of one and
// the beginning of the other.
bool itemMatches(const Item &item, const QString &q)
{
    return matches(item.title, q) || matches(item.body, q);
}

} // namespace

// Must stay in step with visibleItems: the same needle, the same shortcut for the header and the
// same item test. If one were changed alone, a section could be listed with no items, or be left
// out although some of its items match.
bool matchesSection(const Section &section, const QString &query)
{
    const QString q = needle(query);
    // Without a search each section is wanted, so an empty q returns before any text is
    // lower-cased.
    if (q.isEmpty() || headerMatches(section, q))
        return true;
    // Reached only when the header has no hit. any_of stops at the first matching item and gives
    // false for a section without items. For "trash" the Photos header does not match, but the
    // answer of its first item mentions Duplicate Trash, so one item is enough to list the
    // section.
    return std::any_of(section.items.begin(), section.items.end(),
                       [&](const Item &item) { return itemMatches(item, q); });
}

QList<Item> visibleItems(const Section &section, const QString &query)
{
    const QString q = needle(query);
    // A header hit returns the full list, so a search for a topic brings up the whole topic and
    // not just the answers that repeat the word.
    if (q.isEmpty() || headerMatches(section, q))
        return section.items;
    QList<Item> shown;
    // From here on only the items' own texts count, and the survivors keep their order. "trash"
    // leaves three of the seven Photos items: those on moving or deleting originals, on Duplicate
    // Review and on recovering a photo.
    for (const Item &item : section.items) {
        if (itemMatches(item, q))
            shown.append(item);
    }
    return shown;
}

// The sections come back whole, even where a single item matched; visibleItems does the narrowing.
// For "gedcom" the result is Getting Started and Family Tree with their three and four items,
// although only one item in each contains the word. The list is empty when nothing matches.
QList<Section> matchingSections(const QString &query)
{
    QList<Section> shown;
    for (const Section &section : sections()) {
        if (matchesSection(section, query))
            shown.append(section);
    }
    return shown;
}

// The query is quoted with its outer spaces and capitals, although the search itself ignored them,
// so the reader sees what is in the search field.
QString noMatchText(const QString &query)
{
    return QStringLiteral("No help topics matched “") + query + QStringLiteral("”. Try another word.");
}

// The result is 1 or 2 for every width, zero and negative ones included, so tipWidth can divide by
// it without a check. The limit belongs to the wider layout: 949 gives one column, 950 gives two.
int tipColumns(double width)
{
    return width >= 950 ? 2 : 1;
}

double tipWidth(double width)
{
    const int columns = tipColumns(width);
    // The bracket is the total gap: 12 pixels between neighbours and none at the outer edges. At
    // 950 there are two columns and one gap, so a tip gets (950 - 12) / 2 = 469. At 949 there is
    // one column and no gap, so it gets the full 949.
    return (width - (columns * 12 - 12)) / columns;
}

} // namespace help
