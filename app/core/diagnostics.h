#pragma once

#include <QString>

#include <functional>

// Diagnostic lines on standard error, each starting with the activity's upper-case prefix
// ("PHOTO SCAN: added 3 photos"). Tests can capture them.
namespace diagnostics {

void print(const QString &prefix, const QString &message);

// Receives every line instead of standard error while set; an empty sink restores it.
void setSinkForTesting(std::function<void(const QString &line)> sink);

} // namespace diagnostics
