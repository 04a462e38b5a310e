/*
 * Turns UTF-16 text into UTF-8 bytes, as it stands or lower-cased, and measures and searches such
 * bytes. Each conversion first scans for non-ASCII characters: pure ASCII is narrowed unit by unit
 * into a buffer of known size, while other text goes through Qt's conversion.
 */
#include "core/utf8_text_map.h"

#include <cstring>

namespace utf8_text {

namespace {

bool isAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// The exact bytes of a UTF-8 conversion, in an allocation of their size.
QByteArray exact(const QByteArray &converted)
{
    // The pointer-and-size constructor copies the bytes; returning converted itself would share
    // its allocation, spare room included.
    return QByteArray(converted.constData(), converted.size());
}

} // namespace

qsizetype utf8Size(QStringView text)
{
    qsizetype size = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            size += 1;
        else if (c < 0x800)
            size += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            // A pair is two units but one four-byte character, so its low half is skipped. "aé€"
            // counts 1 + 2 + 3 = 6.
            size += 4;
            ++i;
        } else
            size += 3; // a lone surrogate becomes U+FFFD, also three bytes
    }
    return size;
}

bool contains(QByteArrayView text, QByteArrayView needle)
{
#ifdef __GLIBC__
    return needle.isEmpty() || memmem(text.data(), size_t(text.size()), needle.data(), size_t(needle.size()));
#else
    return text.contains(needle);
#endif
}

QByteArray compact(QStringView text)
{
    if (!isAscii(text))
        return exact(text.toUtf8());
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (const QChar c : text)
        *out++ = char(c.unicode());
    return bytes;
}

void appendLowered(QByteArray &out, QStringView text)
{
    if (!isAscii(text)) {
        // Lowering outside ASCII can change the length (U+0130 becomes two characters), so the
        // size can't be set beforehand.
        out += text.toString().toLower().toUtf8();
        return;
    }
    const qsizetype at = out.size();
    out.resize(at + text.size());
    // Taken after resize(), which may move the buffer.
    char *to = out.data() + at;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        *to++ = char(u >= u'A' && u <= u'Z' ? u + (u'a' - u'A') : u);
    }
}

QByteArray lowered(QStringView text)
{
    if (!isAscii(text))
        return exact(text.toString().toLower().toUtf8());
    QByteArray bytes;
    bytes.reserve(text.size());
    appendLowered(bytes, text);
    return bytes;
}

} // namespace utf8_text
