/*
 * Creates the tables for documents, for newspaper clippings and for the persons a clipping
 * mentions. Clippings and persons meet in a link table of number pairs, readable from either side.
 * No foreign keys are declared, so the schema leaves link rows in place when a clipping or a
 * person is deleted.
 */
#include "database/catalog_schema_documents.h"

#include "database/catalog_schema_statements.h"

// file_path has no default, so an insert without one fails, though an empty text passes. The
// NOCASE indexes serve only comparisons and sorting that use NOCASE; a plain title comparison is
// case-sensitive and cannot use them.
void CatalogSchemaDocuments::createDocumentsTable(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS documents (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL DEFAULT '',
  document_date TEXT NOT NULL DEFAULT '',
  document_type TEXT NOT NULL DEFAULT '',
  people TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  source TEXT NOT NULL DEFAULT '',
  file_path TEXT NOT NULL,
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  updated_at_milliseconds INTEGER NOT NULL DEFAULT 0
))",
                       "CREATE INDEX IF NOT EXISTS documents_title_index ON documents(title COLLATE NOCASE)",
                       "CREATE INDEX IF NOT EXISTS documents_type_index ON documents(document_type COLLATE NOCASE)"});
}

// A clipping may be stored without a file, since file_path defaults to empty. Dates are text and
// sort as text: '1912-04-15' comes before '1912-11-02', but other notations need not sort by time.
// The key of the link table allows one role per person and clipping, and the index with the
// columns reversed answers which clippings name a person.
void CatalogSchemaDocuments::createNewspaperClippingsTables(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS newspaper_clippings (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL DEFAULT '',
  newspaper_name TEXT NOT NULL DEFAULT '',
  publication_date TEXT NOT NULL DEFAULT '',
  page_number TEXT NOT NULL DEFAULT '',
  location TEXT NOT NULL DEFAULT '',
  article_type TEXT NOT NULL DEFAULT '',
  headline TEXT NOT NULL DEFAULT '',
  transcription TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  source TEXT NOT NULL DEFAULT '',
  file_path TEXT NOT NULL DEFAULT '',
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  updated_at_milliseconds INTEGER NOT NULL DEFAULT 0
))",
                       "CREATE INDEX IF NOT EXISTS newspaper_clippings_title_index "
                       "ON newspaper_clippings(title COLLATE NOCASE)",
                       "CREATE INDEX IF NOT EXISTS newspaper_clippings_newspaper_index "
                       "ON newspaper_clippings(newspaper_name COLLATE NOCASE)",
                       "CREATE INDEX IF NOT EXISTS newspaper_clippings_date_index "
                       "ON newspaper_clippings(publication_date)",
                       R"(CREATE TABLE IF NOT EXISTS newspaper_clipping_people (
  clipping_id INTEGER NOT NULL,
  family_person_id INTEGER NOT NULL,
  role TEXT NOT NULL DEFAULT 'Mentioned',
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(clipping_id, family_person_id)
))",
                       "CREATE INDEX IF NOT EXISTS newspaper_clipping_people_person_index "
                       "ON newspaper_clipping_people(family_person_id, clipping_id)"});
}
