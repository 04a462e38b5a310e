#pragma once

#include "database/database_helper.h"

// A small catalog for the home page's tests: 3 people, 12 photos, 2 documents, 2 named
// faces of 3, and no life events table.
inline void fillHomeFixture(DatabaseHelper &db)
{
    for (const char *name : {"Ada", "Bo", "Cy"})
        db.rawInsert(QStringLiteral("INSERT INTO family_people (first_name) VALUES (?)"), {name});
    for (int i = 0; i < 12; ++i)
        db.rawInsert(QStringLiteral("INSERT INTO indexed_photos (file_path) VALUES (?)"),
                     {QStringLiteral("/p/%1.jpg").arg(i)});
    for (int i = 0; i < 2; ++i)
        db.rawInsert(QStringLiteral("INSERT INTO documents (file_path) VALUES (?)"),
                     {QStringLiteral("/d/%1.pdf").arg(i)});
    db.rawInsert(QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index, person_name) VALUES "
                                "('/p/1.jpg', 0, 'Ada'), ('/p/1.jpg', 1, '  '), ('/p/2.jpg', 0, 'Bo')"));
    db.execute(QStringLiteral("DROP TABLE family_life_events"));
}
