/*
 * Lower-cases text into UTF-8 bytes; lowerUtf8 wraps the appending function, which leaves in place
 * whatever the buffer already holds.
 */
#include "screens/family_person/lower_text.h"

#include <QByteArray>

namespace lower_text {

bool appendLowerUtf8(std::string &out, const QString &text)
{
    const QChar *data = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (data[i].unicode() >= 0x80) {
            // Converts the whole text, not the rest from i: the scan has appended nothing yet, so
            // no character comes twice.
            const QByteArray bytes = text.toLower().toUtf8();
            out.append(bytes.constData(), size_t(bytes.size()));
            return false;
        }
    }
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        out.push_back(char((c >= u'A' && c <= u'Z') ? c + 32 : c));
    }
    return true;
}

std::string lowerUtf8(const QString &text)
{
    std::string out;
    out.reserve(size_t(text.size()));
    appendLowerUtf8(out, text);
    return out;
}

} // namespace lower_text
