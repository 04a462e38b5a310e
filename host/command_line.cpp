/*
 * Turns the process's arguments into UTF-8 strings, starting after the program name. The portable
 * path decodes each argv entry to UTF-16 through Qt and passes it to the char16_t converter; the
 * Windows path splits the wide command line itself and leaves the conversion to the system. Both
 * converters apply the same cut and give an empty string for text they reject.
 */
#include "command_line.h"

#include <QString>
#include <QStringDecoder>

#ifdef Q_OS_WIN
#include <shellapi.h>
#include <windows.h>
#endif

std::string ToUtf8(const char16_t *text)
{
    if (!text)
        return {};
    std::size_t length = 0;
    // The limit is tested before the read, so no unit past the cut is touched.
    while (length < kMaxArgumentUnits && text[length] != 0)
        ++length;

    std::string result;
    // Three bytes per unit is enough: a single unit gives at most 3, and a surrogate pair gives 4
    // for its two units.
    result.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t unit = text[i];
        char32_t code = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate needs the low one right after it (inside the cut).
            if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return {};
            // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which is written
            // below as F0 9F 98 80.
            code = 0x10000 + ((unit - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return {};
        }
        if (code < 0x80) {
            result.push_back(char(code));
        } else if (code < 0x800) {
            result.push_back(char(0xC0 | (code >> 6)));
            result.push_back(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            // For example 0x20AC becomes E2 82 AC.
            result.push_back(char(0xE0 | (code >> 12)));
            result.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            result.push_back(char(0x80 | (code & 0x3F)));
        } else {
            result.push_back(char(0xF0 | (code >> 18)));
            result.push_back(char(0x80 | ((code >> 12) & 0x3F)));
            result.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            result.push_back(char(0x80 | (code & 0x3F)));
        }
    }
    return result;
}

std::vector<std::string> CommandLineArgumentsUtf8(int argc, char **argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        // A new decoder for each argument, so that an error in one does not carry over to the
        // next.
        QStringDecoder decode(QStringDecoder::System);
        const QString text = decode(QByteArrayView(argv[i] ? argv[i] : ""));
        if (decode.hasError()) {
            arguments.emplace_back();
            continue;
        }
        arguments.push_back(ToUtf8(reinterpret_cast<const char16_t *>(text.utf16())));
    }
    return arguments;
}

#ifdef Q_OS_WIN

std::string ToUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    const int length = int(wcsnlen(text, kMaxArgumentUnits));
    // The first call only measures. The length is passed explicitly, so no terminating NUL is
    // counted; an empty text also gives 0 here.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
    if (size == 0)
        return {};
    std::string result(std::size_t(size), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, result.data(), size, nullptr,
                                            nullptr);
    if (written == 0)
        return {};
    return result;
}

std::vector<std::string> CommandLineArgumentsUtf8()
{
    int count = 0;
    wchar_t **list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!list)
        return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(ToUtf8(list[i]));
    // The list and its strings are one allocation, so a single LocalFree releases them, after the
    // last conversion.
    LocalFree(list);
    return arguments;
}

#endif
