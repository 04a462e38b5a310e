#pragma once

#include <QString>

#include <string>

// Lower-cased text as UTF-8 bytes, for substring tests over many texts: a valid UTF-8
// needle occurs in the bytes exactly where the text holds it. Text that is all ASCII is
// lower-cased byte by byte, anything else through QString::toLower.
namespace lower_text {

// Appends the lower-cased text; true when it was all ASCII.
bool appendLowerUtf8(std::string &out, const QString &text);
std::string lowerUtf8(const QString &text);

} // namespace lower_text
