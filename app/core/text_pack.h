#pragma once

#include <QByteArray>
#include <QString>

#include <type_traits>
#include <utility>
#include <vector>

// Texts written one after another into one buffer and handed out as texts (QByteArray or
// QString) over their parts of it, each followed by a NUL as such a text's characters are:
// one allocation for a whole block of texts instead of one each. The buffer goes with the
// last text that holds it; a text changed later detaches as any shared text does.
template <typename Text>
class TextPack {
public:
    // The buffer the next text is appended to (between begin() and end()).
    Text &buffer() { return m_buffer; }
    void begin() { m_start = m_buffer.size(); }
    void end()
    {
        m_spans.emplace_back(m_start, m_buffer.size() - m_start);
        m_buffer.append(typename Text::value_type(0));
    }
    template <typename View>
    void add(const View &text)
    {
        begin();
        m_buffer.append(text);
        end();
    }
    qsizetype count() const { return qsizetype(m_spans.size()); }

    // The texts in the order they were written; the pack is empty afterwards.
    std::vector<Text> take()
    {
        std::vector<Text> texts;
        texts.reserve(m_spans.size());
        m_buffer.squeeze();
        typename Text::DataPointer &whole = m_buffer.data_ptr();
        for (const auto &[offset, size] : m_spans) {
            if (size == 0) {
                texts.push_back(emptyText()); // empty, not null
                continue;
            }
            // A reference of its own to the buffer, the text's characters inside it.
            whole.d_ptr()->ref();
            texts.emplace_back(typename Text::DataPointer(whole.d_ptr(), whole.data() + offset, size));
        }
        m_buffer = Text();
        m_spans.clear();
        m_start = 0;
        return texts;
    }

private:
    static Text emptyText()
    {
        if constexpr (std::is_same_v<Text, QByteArray>)
            return QByteArray("");
        else
            return QStringLiteral("");
    }

    Text m_buffer;
    qsizetype m_start = 0;
    std::vector<std::pair<qsizetype, qsizetype>> m_spans; // offset, size
};

using Utf8TextPack = TextPack<QByteArray>;
using Utf16TextPack = TextPack<QString>;
