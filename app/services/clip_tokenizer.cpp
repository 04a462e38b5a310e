/*
 * Turns query text into the fixed-length id sequence a text encoder takes. fromJson() builds the
 * vocabulary, the merge ranks, the byte table and the longest token length from the tokenizer
 * file. encode() folds the text, splits it into words with wordPattern() and passes each word to
 * bytePairEncode(), which maps its bytes through the table and joins neighbours by rank. The
 * resulting symbols are looked up in the vocabulary, so the table, the rules and the vocabulary
 * must use the same spelling of bytes. Encoding changes no member.
 */
#include "services/clip_tokenizer.h"

#include "core/errors.h"
#include "core/json.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace {

// Bytes in the three printable ranges stand for themselves; the others take the code points from
// 256 upwards in byte order. Bytes 0 to 32 become 256 to 288, so a space (32) is 288, bytes 127 to
// 160 become 289 to 322 and byte 173 becomes 323. No two bytes share a character, and each is one
// QChar long.
std::array<QString, 256> makeByteTable()
{
    std::array<QString, 256> table;
    char32_t next = 256;
    for (int byte = 0; byte < 256; ++byte) {
        const bool printable = (byte >= 33 && byte <= 126) || (byte >= 161 && byte <= 172)
                               || (byte >= 174 && byte <= 255);
        const char32_t code = printable ? char32_t(byte) : next++;
        table[std::size_t(byte)] = QString::fromUcs4(&code, 1);
    }
    return table;
}

// The alternatives are tried from left to right, so the contractions must stand before the runs of
// letters and of other characters. Digits match one at a time: "don't 42!" gives "don", "'t", "4",
// "2" and "!". White space matches nothing and only separates words.
const QRegularExpression &wordPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(
            "<\\|startoftext\\|>|<\\|endoftext\\|>|'s|'t|'re|'ve|'m|'ll|'d|[\\p{L}]+|[\\p{N}]|[^\\s\\p{L}\\p{N}]+"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &whiteSpaceRuns()
{
    static const QRegularExpression pattern(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

} // namespace

ClipTokenizer ClipTokenizer::fromJson(const QByteArray &jsonText)
{
    const std::optional<Json> parsed = json::parse(QString::fromUtf8(jsonText));
    if (!parsed || !parsed->is_object() || !parsed->contains("model") || !(*parsed)["model"].is_object())
        throw FormatError(QStringLiteral("Tokenizer file has no model object"));
    const Json &model = (*parsed)["model"];
    if (!model.contains("vocab") || !model["vocab"].is_object() || !model.contains("merges")
        || !model["merges"].is_array())
        throw FormatError(QStringLiteral("Tokenizer model needs vocab and merges"));

    ClipTokenizer tokenizer;
    for (const auto &[token, id] : model["vocab"].items()) {
        const std::optional<qint64> value = id.is_number_integer() ? json::integer(id) : std::nullopt;
        if (!value)
            throw FormatError(
                QStringLiteral("Tokenizer vocabulary id of %1 is not an integer").arg(QString::fromStdString(token)));
        tokenizer.m_vocabulary.insert(QString::fromStdString(token), *value);
    }
    int rank = 0;
    // A pair of texts is joined with one space, the same key bytePairEncode() builds for its
    // lookup. The rank also advances past a repeated rule, so it stays the rule's position in the
    // list.
    for (const Json &rule : model["merges"]) {
        QString text;
        if (rule.is_string()) {
            text = QString::fromStdString(rule.get<std::string>());
        } else if (rule.is_array() && rule.size() == 2 && rule[0].is_string() && rule[1].is_string()) {
            text = QString::fromStdString(rule[0].get<std::string>()) + u' '
                   + QString::fromStdString(rule[1].get<std::string>());
        } else {
            throw FormatError(QStringLiteral("Tokenizer merge rule %1 is neither a text nor a pair").arg(rank));
        }
        // The first occurrence of a rule keeps its rank.
        if (!tokenizer.m_mergeRanks.contains(text))
            tokenizer.m_mergeRanks.insert(text, rank);
        ++rank;
    }
    tokenizer.m_byteTable = makeByteTable();
    // Each token stands for at most this many bytes of a word (one character per byte).
    for (auto it = tokenizer.m_vocabulary.cbegin(); it != tokenizer.m_vocabulary.cend(); ++it) {
        // The mark is four characters that stand for no byte: "photo</w>" counts as 5.
        const qsizetype length = it.key().endsWith(QLatin1String("</w>")) ? it.key().size() - 4 : it.key().size();
        tokenizer.m_longestToken = std::max(tokenizer.m_longestToken, length);
    }
    return tokenizer;
}

// Starts with one symbol per byte and repeatedly joins the neighbouring pair of lowest rank until
// no rule fits. With "l o" at rank 0 and "lo w</w>" at rank 1, "low" goes from l, o, w</w> to lo,
// w</w> and then to low</w>. An empty word gives an empty list.
QStringList ClipTokenizer::bytePairEncode(const QString &word) const
{
    QStringList symbols;
    QByteArray utf8 = word.toUtf8();
    // The merge loop is quadratic in the word's length, and encode() keeps at most 75
    // tokens: a word longer than 75 of the longest tokens is cut, so its kept tokens come
    // from its start and a pasted run of letters does not hold the search for minutes.
    const qsizetype longest = std::max<qsizetype>(m_longestToken, 1);
    if (utf8.size() > kContextLength * longest)
        utf8.truncate(kContextLength * longest);
    for (char byte : utf8)
        symbols.append(m_byteTable[std::size_t(uchar(byte))]);
    if (symbols.isEmpty())
        return symbols;
    // The mark joins the last symbol before any merge, because the rules tell a word's end from
    // its middle by it.
    symbols.last() += QStringLiteral("</w>");
    while (symbols.size() >= 2) {
        int bestRank = std::numeric_limits<int>::max();
        qsizetype best = -1;
        for (qsizetype i = 0; i + 1 < symbols.size(); ++i) {
            const auto found = m_mergeRanks.constFind(symbols[i] + u' ' + symbols[i + 1]);
            // The strict comparison makes the leftmost of several equal pairs win; the others wait
            // for a later pass.
            if (found != m_mergeRanks.constEnd() && *found < bestRank) {
                bestRank = *found;
                best = i;
            }
        }
        if (best < 0)
            break;
        symbols[best] += symbols[best + 1];
        symbols.removeAt(best + 1);
    }
    return symbols;
}

std::vector<int64_t> ClipTokenizer::encode(const QString &text) const
{
    std::vector<int64_t> ids{kStartId};
    const QString cleaned = text.toLower().trimmed().replace(whiteSpaceRuns(), QStringLiteral(" "));
    // One place is held back for the end id: the start id and 75 tokens fill 76, and the end id
    // makes 77.
    const std::size_t tokenLimit = kContextLength - 1;
    auto matches = wordPattern().globalMatch(cleaned);
    while (matches.hasNext() && ids.size() < tokenLimit) {
        const QString word = matches.next().captured(0);
        for (const QString &symbol : bytePairEncode(word)) {
            const auto id = m_vocabulary.constFind(symbol);
            if (id == m_vocabulary.constEnd())
                throw StateError(QStringLiteral("Tokenizer vocabulary missing: ") + symbol);
            ids.push_back(*id);
            // The outer condition is tested between words only, so a long word has to be stopped
            // here as well.
            if (ids.size() >= tokenLimit)
                break;
        }
    }
    ids.push_back(kEndId);
    ids.resize(kContextLength, 0);
    return ids;
}
