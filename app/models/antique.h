#pragma once

#include "models/keepsake_record.h"

// An antique with its copied images and supporting documents (tables antiques,
// antique_images and antique_documents).
struct Antique : KeepsakeRecord {
    // The record from its row and the two path lists already read from the child tables.
    static Antique fromMap(const SqlRow &row, QStringList imagePaths = {}, QStringList documentPaths = {});

    bool operator==(const Antique &other) const { return sameMembers(other); }
};
