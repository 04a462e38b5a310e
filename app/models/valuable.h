#pragma once

#include "models/keepsake_record.h"

// A valuable with its copied images and supporting documents (tables valuables,
// valuable_images and valuable_documents).
struct Valuable : KeepsakeRecord {
    // The record from its row and the two path lists already read from the child tables.
    static Valuable fromMap(const SqlRow &row, QStringList imagePaths = {}, QStringList documentPaths = {});

    bool operator==(const Valuable &other) const { return sameMembers(other); }
};
