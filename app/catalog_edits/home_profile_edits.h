#pragma once

#include "core/sql/sql_executor.h"

#include <QString>

// The home page's personal panel as the catalog keeps it: the profile's name, tagline and
// photo, each a setting. Each edit is one transaction. Blocks: call these off the UI thread.
namespace catalog_edits {

inline constexpr const char *kHomeProfileNameKey = "home_profile_name";
inline constexpr const char *kHomeProfileTaglineKey = "home_profile_tagline";
inline constexpr const char *kHomeProfilePhotoPathKey = "home_profile_photo_path";

// The name and the tagline are stored as given (an empty one empty: the page shows its default).
void saveHomeProfile(SqlExecutor &db, const QString &name, const QString &tagline);

// The profile photo's path; an empty path takes the photo off the profile.
void setHomeProfilePhoto(SqlExecutor &db, const QString &path);

} // namespace catalog_edits
