#pragma once

#include "core/iso_time.h"
#include "models/veyra_book_page.h"

#include <QString>
#include <QStringList>

#include <optional>

// What each kind of book page keeps in its row: which columns a page type uses, the values
// the writers put in the columns it does not use, and the two JSON objects that pages
// without a column of their own keep in collage_photo_layout_json: the cover role object
// of cover pages and the material object of story, document and keepsake pages. Every JSON
// text is written compactly with its keys in the order given here; every reader takes
// anything (empty text, text that does not parse, members of the wrong kind) and falls
// back to the defaults without an error.
namespace veyra_book_content {

// The nine page types, in the order of the page kinds.
QStringList pageTypes();
// Story, document and keepsake pages: the pages that keep a material object.
bool isMaterialPage(const QString &pageType);
// The columns a page of this type reads; every other column holds the filler. An unknown
// type reads like a person profile.
QStringList contentColumns(const QString &pageType);

// Who writes a new row: the filler values of the add-page, edit and structure writers, or
// those of the starter book builder.
enum class PageWriter { Standard, StarterBuilder };

// The starter book builder's layout key of its collages (drawn as the balanced layout).
inline constexpr const char *kStarterCollageLayoutKey = "balanced_grid";
// The title of a free-form designed page.
inline constexpr const char *kDesignPageTitle = "Custom Page";

// A new row of a book: the page type and sort order given, creation and change time now,
// and every other column the writer's filler. Standard: no people, empty photo, 4
// generations, "[]", empty title and subtitle, "{}", "balanced", seed 0. The starter book
// builder writes 3 generations, an empty layout text on every page that is not a material
// page and an empty layout key on every page that is not a collage ("balanced_grid" on
// its collages).
VeyraBookPage newPage(qint64 bookId, const QString &pageType, qint64 sortOrder, iso_time::Moment now,
                      PageWriter writer = PageWriter::Standard);

// The number of entries of a collage's photo list when it is a JSON array, else 0.
int collagePhotoCount(const QString &photoPathsJson);

// The cover role object of cover pages.
inline constexpr const char *kCoverRoleKey = "veyraCoverRole";
inline constexpr const char *kChapterNameKey = "chapterName";
inline constexpr const char *kBookCoverRole = "book";
inline constexpr const char *kChapterCoverRole = "chapter";
inline constexpr const char *kBackCoverRole = "back";

// The text under veyraCoverRole, or nothing when the layout text is not a JSON object or
// has no such entry (a value that is not text is read in its JSON form).
std::optional<QString> coverRole(const QString &layoutJson);
// {"veyraCoverRole":role}
QString coverRoleJson(const QString &role);
// {"veyraCoverRole":"chapter","chapterName":name}
QString chapterCoverRoleJson(const QString &chapterName);
// The layout object of an existing cover made the chapter cover of chapterName: its other
// entries kept in place, veyraCoverRole and chapterName replaced, or appended when they
// were missing. Layout text that is not an object starts from an empty one.
QString withChapterCoverRole(const QString &layoutJson, const QString &chapterName);

// The material object of material pages.
struct MaterialContent {
    static constexpr const char *kStory = "story";
    static constexpr const char *kDocument = "document";
    static constexpr const char *kCollectible = "collectible";

    static constexpr const char *kClassicDesign = "classic";
    static constexpr const char *kFeatureDesign = "feature";
    static constexpr const char *kNarrativeDesign = "narrative";

    static constexpr const char *kIvoryPaper = "ivory";
    static constexpr const char *kParchmentPaper = "parchment";
    static constexpr const char *kCleanPaper = "clean";

    QString itemType;
    QString itemKey;
    QString body;
    QString designKey = QString::fromLatin1(kClassicDesign);
    QString paperKey = QString::fromLatin1(kIvoryPaper);
    // Written only by the document pages of the add-page dialog; the same text as itemKey.
    std::optional<QString> documentPath;

    // Reads a layout text leniently: what is missing, not text, or not one of the known
    // designs and papers takes the default (empty, "classic", "ivory").
    static MaterialContent fromJson(const QString &layoutJson);
    // {"itemType":…,"itemKey":…,"body":…,"designKey":…,"paperKey":…} and, when set,
    // "documentPath" last.
    QString toJson() const;

    // A document page added from the add-page dialog: all six keys, path trimmed, paper ivory.
    static MaterialContent documentPage(const QString &path, const QString &body, const QString &designKey);

    bool operator==(const MaterialContent &) const = default;
};

// The page editor's save of a material page: every entry of the existing object kept in
// place, "body", "designKey" and "paperKey" set (appended when they were missing). Layout
// text that is not an object starts from an empty one.
QString withEditedMaterial(const QString &layoutJson, const QString &body, const QString &designKey,
                           const QString &paperKey);

} // namespace veyra_book_content
