#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

// The byte-level BPE tokenizer of the visual search's text encoder, read from a tokenizer
// file in the Hugging Face format: "model" holds "vocab" (token text to id) and "merges"
// (rules "left right", or pairs of texts), whose position is their rank.
//
// encode() gives exactly 77 ids: the start id 49406, at most 75 token ids, the end id
// 49407 and zeros. Lower case, trimmed and with white space runs folded, so letter case
// and spacing never change the ids. A plain value once built.
class ClipTokenizer {
public:
    static constexpr int kContextLength = 77;
    static constexpr int64_t kStartId = 49406;
    static constexpr int64_t kEndId = 49407;

    // FormatError when the text is not such a tokenizer file.
    static ClipTokenizer fromJson(const QByteArray &jsonText);

    // StateError "Tokenizer vocabulary missing: <symbol>" for a symbol outside the
    // vocabulary.
    std::vector<int64_t> encode(const QString &text) const;

    // The printable character that byte-level BPE gives a byte.
    const std::array<QString, 256> &byteTable() const { return m_byteTable; }

private:
    QStringList bytePairEncode(const QString &word) const;

    QHash<QString, int64_t> m_vocabulary;
    QHash<QString, int> m_mergeRanks;
    std::array<QString, 256> m_byteTable;
    qsizetype m_longestToken = 1; // in bytes of a word, the end-of-word mark left out
};
