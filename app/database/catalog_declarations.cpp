/*
 * Holds the fixed tables that describe the catalog's schema to the rest of the program: which
 * columns and settings carry photo paths, which path columns do not, which entity and naming
 * columns each table has, and what a search reads. The data sits in constant arrays, and the
 * functions at the end hand them out as spans or look up one entry. catalog_changes.cpp builds its
 * row watch from tableEntities(), so an entry there decides whether writes to a table are
 * announced and under which key and ids. The entries are filled by position, which makes the order
 * of values in a row significant.
 */
#include "database/catalog_declarations.h"

#include <QRegularExpression>

namespace catalog {

namespace {

using P = RelinkPolicy;

// Each row gives a table, a column and the policy for its path. A fourth value is a condition that
// picks out the photo rows, needed where item_key also holds the keys of other kinds of item. The
// two ReplacePlaceholders rows add a status column and a value column. The closing true stands on
// the two columns whose names end in _json; the nullptrs before it only fill the places in
// between.
constexpr PhotoPathColumn kPhotoPathColumns[] = {
    {"photo_catalog_metadata", "file_path", P::Merge},
    {"photo_faces", "photo_file_path", P::Merge},
    {"person_group_photos", "photo_file_path", P::Move},
    {"photo_face_scan_state", "file_path", P::KeepDestination},
    {"photo_metadata_import_state", "file_path", P::KeepDestination},
    {"photo_fingerprints", "file_path", P::KeepDestination},
    {"photo_visual_embeddings", "file_path", P::KeepDestination},
    {"exact_duplicate_signatures", "file_path", P::KeepDestination},
    {"photo_original_gps_v235", "file_path", P::Move},
    {"photo_location_history_v235", "file_path", P::Move},
    {"photo_location_records", "file_path", P::ReplacePlaceholders, nullptr, "assignment_status", "assigned_label"},
    {"photo_date_records", "file_path", P::ReplacePlaceholders, nullptr, "assigned_status", "assigned_date"},
    {"photo_evidence_history", "file_path", P::Move},
    {"veyra_book_favorites", "item_key", P::Follow, "item_type = 'photo'"},
    {"photo_source_files", "file_path", P::DropOld},
    {"indexed_photos", "file_path", P::DropOld},
    {"photo_relocation_identity", "file_path", P::DropOld},
    {"family_person_links", "item_key", P::Merge, "item_type = 'photo'"},
    {"family_people", "profile_photo_path", P::LeftInPlace},
    {"family_life_events", "linked_photo_paths_json", P::LeftInPlace, nullptr, nullptr, nullptr, true},
    {"custom_collection_items", "photo_paths_json", P::LeftInPlace, nullptr, nullptr, nullptr, true},
};

// Keys of settings, not table columns, so a search through kPhotoPathColumns does not turn them
// up. Code that must reach all stored photo paths has to go through both lists.
constexpr const char *kPhotoPathSettings[] = {
    "photo_confirmed_location_paths", "photo_assigned_map_locations",        "photo_folder_covers",
    "photo_recently_added_paths",     "photo_people_face_review_done_paths", "photo_virtual_albums",
    "photo_friendly_gps_cache",       "photo_face_undecodable_v1",
};

// Handed out by its own function, userPhotoPathSettings(); photoPathSettings() does not include
// this key.
constexpr const char *kUserPhotoPathSettings[] = {"home_profile_photo_path"};

// The reason shared by the eight image and document columns at the head of the next list.
constexpr const char *kNotLibrary = "a file of a collection item, not a library photo";

// Path columns that do not hold a library photo's path, each with the reason in words. No column
// stands both here and in kPhotoPathColumns, though a table may: photo_faces has photo_file_path
// there and thumbnail_path here.
constexpr OtherPathColumn kOtherPathColumns[] = {
    {"imported_coins", "image_path", kNotLibrary},
    {"postcards", "front_image_path", kNotLibrary},
    {"postcards", "back_image_path", kNotLibrary},
    {"valuable_images", "image_path", kNotLibrary},
    {"valuable_documents", "document_path", kNotLibrary},
    {"antique_images", "image_path", kNotLibrary},
    {"antique_documents", "document_path", kNotLibrary},
    {"sports_card_collection", "image_path", kNotLibrary},
    {"documents", "file_path", "a document file, not a library photo"},
    {"document_pages", "file_path", "a page file of a received document, not a library photo"},
    {"newspaper_clippings", "file_path", "a clipping's scan, kept with the clipping"},
    {"custom_collection_items", "document_paths_json", "document files of the item"},
    {"family_life_events", "linked_document_paths_json", "document files of the event"},
    {"quenmoor_story_attachments", "path", "a file attached to a story, kept where the user chose it"},
    {"quenmoor_stories", "attachment_path", "the cover of a story, one of its attached files"},
    {"photo_faces", "thumbnail_path", "a thumbnail the face scan made, not the photo"},
    {"indexed_photos", "relative_folder", "derived from the photo's path by the scan"},
    {"photo_sources", "root_path", "a source folder, not a photo"},
    {"connected_sources", "root_path", "a source folder, not a photo"},
    {"video_catalog_cache", "file_path", "a video of the Videos page, not a library photo"},
    {"video_catalog_cache", "source_root", "a source folder, not a photo"},
    {"video_catalog_cache", "relative_folder", "derived from the video's path by the scan"},
    {"video_catalog_metadata", "file_path", "a video of the Videos page, not a library photo"},
};

using E = CatalogEntity;

// Each row gives a table, its entity, then the key column, the id column and a second id column. A
// value left off takes the struct's default, while a written nullptr means there is none:
// photo_source_files says outright that it has no id column, and indexed_photos keeps the default.
// List a table once only, because the row watch would keep the last entry for it while
// tableEntity() returns the first.
constexpr TableEntity kTableEntities[] = {
    // Photos and what hangs off them: named by path.
    {"indexed_photos", E::Photo, "file_path"},
    {"photo_source_files", E::Photo, "file_path", nullptr},
    {"photo_catalog_metadata", E::PhotoMetadata, "file_path", nullptr},
    {"photo_date_records", E::PhotoMetadata, "file_path", nullptr},
    {"photo_location_records", E::PhotoMetadata, "file_path", nullptr},
    {"photo_evidence_history", E::PhotoMetadata, "file_path", nullptr},
    {"photo_original_gps_v235", E::PhotoMetadata, "file_path", nullptr},
    {"photo_location_history_v235", E::PhotoMetadata, "file_path", nullptr},
    {"photo_face_scan_state", E::PhotoAnalysis, "file_path", nullptr},
    {"photo_metadata_import_state", E::PhotoAnalysis, "file_path", nullptr},
    {"photo_fingerprints", E::PhotoAnalysis, "file_path", nullptr},
    {"photo_visual_embeddings", E::PhotoAnalysis, "file_path", nullptr},
    {"photo_relocation_identity", E::PhotoAnalysis, "file_path", nullptr},
    {"exact_duplicate_signatures", E::PhotoAnalysis, "file_path", nullptr},
    {"photo_faces", E::Face, "photo_file_path"},
    {"person_match_rejections", E::Face, nullptr, "face_id"},
    {"photo_person_aliases", E::PersonName, "alias_name", "family_person_id"},
    {"photo_person_family_links", E::PersonName, "person_name", "family_person_id"},
    {"person_groups", E::PersonGroup},
    {"person_group_people", E::PersonGroup, "person_name", "group_id"},
    {"person_group_photos", E::PersonGroup, "photo_file_path", "group_id"},
    {"photo_sources", E::PhotoSource},
    {"connected_sources", E::PhotoSource, "source_id", nullptr},
    {"app_settings", E::Setting, "setting_key", nullptr},
    {"veyra_book_favorites", E::Favorite, "item_key", nullptr},
    // The family tree: named by the people a row is about.
    {"family_people", E::Person},
    {"family_life_events", E::Person, nullptr, "family_person_id"},
    {"family_parent_child", E::Person, nullptr, "parent_id", "child_id"},
    {"family_spouses", E::Person, nullptr, "person1_id", "person2_id"},
    {"family_person_links", E::PersonLink, "item_key", "person_id"},
    {"gedcom_imports", E::GedcomImport, "import_key", nullptr},
    {"gedcom_person_links", E::GedcomImport, "import_key", "person_id"},
    // Collections and documents.
    {"custom_collections", E::Collection},
    {"custom_collection_items", E::CollectionItem},
    {"postcards", E::Postcard},
    {"documents", E::Document},
    {"document_pages", E::Document, nullptr, "document_id"},
    {"newspaper_clippings", E::Clipping},
    {"newspaper_clipping_people", E::Clipping, nullptr, "clipping_id"},
    {"antiques", E::Keepsake},
    {"antique_images", E::Keepsake, nullptr, "antique_id"},
    {"antique_documents", E::Keepsake, nullptr, "antique_id"},
    {"valuables", E::Valuable},
    {"valuable_images", E::Valuable, nullptr, "valuable_id"},
    {"valuable_documents", E::Valuable, nullptr, "valuable_id"},
    {"coins", E::Coin},
    {"imported_coins", E::ImportedCoin},
    {"sports_cards", E::SportsCard},
    {"sports_card_catalog", E::SportsCard},
    {"sports_card_collection", E::SportsCard, nullptr, "catalog_id"},
    {"sports_card_sets", E::SportsCard, "source_key", nullptr},
    {"storage_locations", E::StorageLocation},
    {"quenmoor_stories", E::Story},
    {"quenmoor_story_attachments", E::Story, nullptr, "story_id"},
    {"video_catalog_cache", E::Video, "file_path", nullptr},
    {"video_catalog_metadata", E::Video, "file_path", nullptr},
    // The sync journal.
    {"sync_change_log", E::SyncJournal},
    {"sync_records", E::SyncJournal},
    {"sync_conflicts", E::SyncJournal},
    {"sync_devices", E::SyncJournal, "device_id", nullptr},
};

// This list and those below name the columns that the search categories read. A name must match a
// column of every table whose category uses the list.
constexpr const char *kPhotoColumns[] = {"file_name", "file_path", "relative_folder"};
constexpr const char *kMetadataColumns[] = {"file_path",   "people_json",  "tags_json", "location",
                                            "description", "back_writing", "notes",     "approximate_date"};
// A person's name is spread over several of these columns, so no single one holds first and last
// name together.
constexpr const char *kPeopleColumns[] = {"first_name",  "middle_name", "last_name", "birth_name",
                                          "birth_place", "death_place", "biography", "notes"};
// Here file_path is itself searched, besides being the path column of the Documents category.
constexpr const char *kDocumentColumns[] = {"title",       "document_date", "document_type", "people",
                                            "description", "source",        "file_path"};
constexpr const char *kClippingColumns[] = {"title",       "headline",       "transcription",
                                            "description", "newspaper_name", "location"};
// Shared by the antiques and valuables categories, so a column added here must exist in both
// tables.
constexpr const char *kHeirloomColumns[] = {"title", "description", "year", "provenance", "notes"};
constexpr const char *kPostcardColumns[] = {"title", "description", "year", "notes"};
// Used for imported_coins; the coins table has no category of its own.
constexpr const char *kCoinColumns[] = {"category", "series", "year", "mint", "variety", "notes"};
constexpr const char *kCardColumns[] = {"player", "team", "brand", "set_name", "year", "notes"};
constexpr const char *kNameColumns[] = {"name"};
// The only column searched for custom items, which also name it in both of their display places.
constexpr const char *kValuesColumns[] = {"values_json"};

// Each row gives a label, a table, two columns to show, the path column or nullptr, and the
// columns to search. Photo metadata and Family Tree leave both shown columns empty and name a
// SearchComposition instead; the other rows keep the default composition. A category with just one
// fitting column names it twice, as Custom Collections does with name.
const SearchCategory kSearchCategories[] = {
    {"Photos", "indexed_photos", "file_name", "relative_folder", "file_path", kPhotoColumns},
    {"Photo metadata", "photo_catalog_metadata", "", "", "file_path", kMetadataColumns,
     SearchComposition::PhotoMetadata},
    {"Family Tree", "family_people", "", "", nullptr, kPeopleColumns, SearchComposition::FamilyTree},
    {"Documents", "documents", "title", "description", "file_path", kDocumentColumns},
    {"Newspaper clippings", "newspaper_clippings", "title", "headline", "file_path", kClippingColumns},
    {"Antiques", "antiques", "title", "description", nullptr, kHeirloomColumns},
    {"Valuables", "valuables", "title", "description", nullptr, kHeirloomColumns},
    {"Postcards", "postcards", "title", "description", nullptr, kPostcardColumns},
    {"Coins", "imported_coins", "series", "year", "image_path", kCoinColumns},
    {"Sports Cards", "sports_cards", "player", "team", nullptr, kCardColumns},
    {"Custom Collections", "custom_collections", "name", "name", nullptr, kNameColumns},
    {"Custom Items", "custom_collection_items", "values_json", "values_json", nullptr, kValuesColumns},
};

} // namespace

// The span points into a constant array that lives as long as the program, so callers may keep it
// or pointers to its entries. The same holds for the other spans returned below.
std::span<const PhotoPathColumn> photoPathColumns()
{
    return kPhotoPathColumns;
}
std::span<const char *const> photoPathSettings()
{
    return kPhotoPathSettings;
}
std::span<const char *const> userPhotoPathSettings()
{
    return kUserPhotoPathSettings;
}
// The row watch reads this list once, on its first use, and keeps what it built from it.
std::span<const TableEntity> tableEntities()
{
    return kTableEntities;
}

// Finds the declaration by walking the list, which is short. The result points into the constant
// array: the caller does not own it and must not free it.
const TableEntity *tableEntity(QByteArrayView table)
{
    for (const TableEntity &entity : kTableEntities) {
        // Compares whole names byte by byte, so case counts and a prefix does not match:
        // photo_face does not find photo_faces.
        if (table == QByteArrayView(entity.table))
            return &entity;
    }
    // An undeclared table is an ordinary answer and not an error, so callers must test for
    // nullptr.
    return nullptr;
}

// The counterpart of photoPathColumns(): together they cover the path columns declared here, each
// in one list only.
std::span<const OtherPathColumn> otherPathColumns()
{
    return kOtherPathColumns;
}
std::span<const SearchCategory> searchCategories()
{
    return kSearchCategories;
}

// Judges by the column's name alone, never by its contents. A column can hold paths without
// matching: item_key and source_root, both declared above, give false.
bool looksLikePathColumn(const QString &column)
{
    // The word must stand between underscores or at an end of the name, in lower case. So
    // photo_paths_json and relative_folder match, but filepath and pathology do not. The pattern
    // is static to avoid building it again on each call.
    static const QRegularExpression pathLike(QStringLiteral("(^|_)(path|paths|folder|folders|directory|dir|uri)(_|$)"));
    return pathLike.match(column).hasMatch();
}

} // namespace catalog
