#include "screens/family_tree/family_people_search_keys.h"

#include "core/errors.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace family_tree_people {

namespace {

// Appends the text as UTF-8 with A-Z lower-cased, the only letters the catalog's search
// compares without case. A line feed inside a field becomes another control character, so
// that the line feeds of a key only ever end its fields.
void appendFolded(std::string &out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    for (const char c : bytes)
        out.push_back((c >= 'A' && c <= 'Z') ? char(c + 32) : c == '\n' ? '\x1f' : c);
}

bool hasWildcard(std::string_view word)
{
    return word.find_first_of("%_") != std::string_view::npos;
}

size_t characterLength(unsigned char lead)
{
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Whether the field holds the word, "%" standing for any run of characters and "_" for
// one character: the field is LIKE "%" + word + "%". Both are folded alike.
bool likeContains(std::string_view field, std::string_view word)
{
    const std::string pattern = '%' + std::string(word) + '%';
    size_t p = 0, s = 0;
    size_t starP = std::string::npos, starS = 0;
    while (s < field.size()) {
        if (p < pattern.size() && pattern[p] == '%') {
            starP = ++p;
            starS = s;
        } else if (p < pattern.size() && pattern[p] == '_') {
            ++p;
            s = std::min(field.size(), s + characterLength(static_cast<unsigned char>(field[s])));
        } else if (p < pattern.size() && pattern[p] == field[s]) {
            ++p;
            ++s;
        } else if (starP != std::string::npos) {
            p = starP;
            starS = std::min(field.size(), starS + characterLength(static_cast<unsigned char>(field[starS])));
            s = starS;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '%')
        ++p;
    return p == pattern.size();
}

bool holdsWord(std::string_view key, std::string_view word)
{
    if (!hasWildcard(word))
        return key.find(word) != std::string_view::npos;
    // Field by field: a wildcard never reaches from one field into the next.
    size_t start = 0;
    while (start < key.size()) {
        const size_t end = key.find('\n', start);
        const size_t stop = end == std::string_view::npos ? key.size() : end;
        if (likeContains(key.substr(start, stop - start), word))
            return true;
        start = stop + 1;
    }
    return false;
}

// Whether every key that holds all of the narrower words holds all of the wider ones too:
// each wider word is the same as, or lies within, one of the narrower words (a word typed
// on, another word added). Words with wildcards only narrow to themselves.
bool narrows(const std::vector<std::string> &narrower, const std::vector<std::string> &wider)
{
    for (const std::string &word : wider) {
        const bool within = std::any_of(narrower.begin(), narrower.end(), [&](const std::string &longer) {
            return longer == word
                   || (!hasWildcard(longer) && !hasWildcard(word) && longer.find(word) != std::string::npos);
        });
        if (!within)
            return false;
    }
    return true;
}

} // namespace

SearchKeys::SearchKeys(const QList<FamilyPerson> &people)
{
    m_starts.reserve(size_t(people.size()) + 1);
    for (const FamilyPerson &p : people) {
        for (const QString *field :
             {&p.firstName, &p.middleName, &p.lastName, &p.birthName, &p.birthPlace, &p.deathPlace}) {
            appendFolded(m_text, *field);
            m_text.push_back('\n');
        }
        if (m_text.size() > std::numeric_limits<quint32>::max())
            throw StateError(QStringLiteral("The family tree's names are too long to search."));
        m_starts.push_back(quint32(m_text.size()));
    }
}

std::vector<std::string> SearchKeys::words(const QString &text)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    std::vector<std::string> words;
    for (const QString &part : text.trimmed().split(whiteSpace, Qt::SkipEmptyParts)) {
        std::string word;
        appendFolded(word, part.trimmed());
        if (!word.empty())
            words.push_back(std::move(word));
    }
    return words;
}

bool SearchKeys::holdsAll(std::string_view key, const std::vector<std::string> &words)
{
    return std::all_of(words.begin(), words.end(), [key](const std::string &word) { return holdsWord(key, word); });
}

std::vector<int> SearchKeys::filter(const std::vector<std::string> &words) const
{
    std::vector<int> matches;
    const int n = size();
    const std::string *longest = nullptr;
    for (const std::string &word : words)
        if (!hasWildcard(word) && (!longest || word.size() > longest->size()))
            longest = &word;
    if (!longest) {
        // No words, or only words with wildcards: every key is looked at.
        for (int i = 0; i < n; ++i)
            if (holdsAll(key(i), words))
                matches.push_back(i);
        return matches;
    }
    // The longest plain word is looked for through all keys at once: each place it is
    // found names its key, whose other words are then checked, and the search goes on
    // after that key.
    const std::string_view text(m_text);
    size_t at = 0;
    int position = 0;
    while (position < n && (at = text.find(*longest, at)) != std::string_view::npos) {
        while (m_starts[size_t(position) + 1] <= at)
            ++position;
        if (words.size() == 1 || holdsAll(key(position), words))
            matches.push_back(position);
        at = m_starts[size_t(position) + 1];
        ++position;
    }
    return matches;
}

const std::vector<int> &SearchTrail::matches(const SearchKeys &keys, const QString &text)
{
    std::vector<std::string> words = SearchKeys::words(text);
    // The closest earlier text the new one narrows: its matches hold all of the new ones.
    while (!m_trail.empty() && !narrows(words, m_trail.back().words))
        m_trail.pop_back();
    if (!m_trail.empty() && m_trail.back().words == words)
        return m_trail.back().matches;
    std::vector<int> found;
    if (m_trail.empty()) {
        found = keys.filter(words);
    } else {
        const std::vector<int> &wider = m_trail.back().matches;
        found.reserve(wider.size());
        for (const int i : wider)
            if (SearchKeys::holdsAll(keys.key(i), words))
                found.push_back(i);
    }
    if (m_trail.size() == kLength)
        m_trail.erase(m_trail.begin());
    m_trail.push_back({std::move(words), std::move(found)});
    return m_trail.back().matches;
}

} // namespace family_tree_people
