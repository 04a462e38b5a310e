#pragma once

#include <QString>

// Windows path rules as pure text functions. Paths that a Windows program stored or
// detected (synced cloud folders, connected sources, journal keys) keep these rules on
// every platform, so they are tested with Windows-style paths on Linux too.
namespace win_path {

// The settings page's form: trimmed, every "/" turned into "\", trailing "\" removed
// one at a time while the text is longer than three characters, then lower-cased.
// "C:/Photos//" gives "c:\photos"; "C:\" stays "c:\".
QString normalized(const QString &path);

// True when outer and inner are the same folder or inner lies inside outer, by the
// settings page's form above: both normalised; blank on either side is false; otherwise
// inner must start with outer followed by "\" (so c:\photos does not contain c:\photos2).
bool sameOrContains(const QString &outer, const QString &inner);
// Either contains the other.
bool overlaps(const QString &a, const QString &b);

// The comparison form of the sync plan: "/" and "\" alike (written "\"), empty and "."
// segments dropped, ".." removing the segment before it (never the drive or the root),
// letters A to Z folded to lower case and nothing else, no trailing separator except on
// a root ("c:\", "\"). A leading "\\" (a network share) is kept.
QString canonical(const QString &path);

// True when root is path itself or contains it by whole segments, both compared in the
// canonical form: C:\Photos contains C:\Photos\2020\a.jpg but not C:\Photos2\a.jpg.
// A blank root contains nothing.
bool containsBySegments(const QString &root, const QString &path);

} // namespace win_path
