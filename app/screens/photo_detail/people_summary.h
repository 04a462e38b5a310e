#pragma once

#include "screens/photo_detail/people_identity_entries.h"

#include <QString>

#include <functional>
#include <optional>

// The people summary of the single-photo screen: everyone recorded for the photo (tree
// people linked to it, names of the record and of its named faces, one entry per person)
// with a face picture where one can be found.
namespace people_summary {

// "People (<n>)".
QString heading(int count);

// The thumbnail of the first face that stands for the entry and whose thumbnail file
// exists: the photo's named faces first, then every confirmed face of the library. A face
// stands for the entry by its name (trimmed, without case) or, for a tree person, by a
// name that resolves to the same person. nullopt when none has a file.
std::optional<QString> faceThumbnail(const PersonIdentityLabel &entry, const PeopleIdentityInputs &inputs,
                                     const std::function<bool(const QString &)> &fileExists = {});

} // namespace people_summary
