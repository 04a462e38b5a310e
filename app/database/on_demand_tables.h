#pragma once

class SqlExecutor;

// Tables of the catalog file that are not part of its schema versions: each is created,
// with IF NOT EXISTS, by the code that uses it, the first time it is needed. Their owners
// and the photo relocation, which rewrites their paths, share these statements so that
// every writer makes the same table.
class OnDemandTables {
public:
    // photo_relocation_identity: the byte identity of each indexed photo file, with its
    // indexes; adds pixel_sha256 to an older table that lacks it.
    static void ensurePhotoRelocationIdentityTable(SqlExecutor &db);
    // Its (file_size, sha256_hex) index, made or dropped on its own: a batch of identities large
    // against the table (sql_index_rebuild) drops it and makes it again after its rows, in the
    // batch's transaction.
    static void createPhotoRelocationHashIndex(SqlExecutor &db);
    static void dropPhotoRelocationHashIndex(SqlExecutor &db);

    // photo_visual_embeddings with its model index: one image embedding per photo for the
    // visual search.
    static void ensureVisualEmbeddingsTable(SqlExecutor &db);

    // photo_original_gps_v235 (the first GPS position seen for a photo) and
    // photo_location_history_v235 (one row per location assignment or removal).
    static void ensureLocationProvenanceTables(SqlExecutor &db);

    // quenmoor_stories (one row per family story) and quenmoor_story_attachments (the
    // story's supporting files, one of them its cover), kept by the story repository.
    static void ensureStoryTables(SqlExecutor &db);
    // video_catalog_cache (the Videos page's last scan) and video_catalog_metadata (the
    // details typed about each video, read by the person pages through people_json).
    static void ensureVideoCatalogTables(SqlExecutor &db);
};
