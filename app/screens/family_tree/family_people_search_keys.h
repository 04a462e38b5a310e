#pragma once

#include "models/family_person.h"

#include <QList>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

// The directory's search over the loaded persons, with the catalog's own rules: every
// word of the text (split at white space) is held by one of the six searched fields
// (first, middle, last and birth name, birth and death place) with A-Z compared without
// case, and "%" and "_" typed in a word stand for any run of characters and any one
// character, as the catalog's person search reads them. Keys are prepared once per load,
// off the UI thread, so a keystroke costs a pass over prepared text.
namespace family_tree_people {

class SearchKeys {
public:
    SearchKeys() = default;
    explicit SearchKeys(const QList<FamilyPerson> &people);

    int size() const { return int(m_starts.size()) - 1; }
    // The fields of one person, A-Z lower-cased, each followed by a line feed.
    std::string_view key(int position) const
    {
        return std::string_view(m_text).substr(m_starts[size_t(position)],
                                               m_starts[size_t(position) + 1] - m_starts[size_t(position)]);
    }

    // The words of a text, A-Z lower-cased as the keys are.
    static std::vector<std::string> words(const QString &text);
    // Whether the key holds every word in one of its fields.
    static bool holdsAll(std::string_view key, const std::vector<std::string> &words);
    // The positions (ascending) of the persons holding every word; all for no words.
    std::vector<int> filter(const std::vector<std::string> &words) const;

private:
    std::string m_text;
    std::vector<quint32> m_starts{0};
};

// The match sets of the texts typed on the way to the current one, each narrower than the
// one before it: a narrower text filters only the last set, a wider one (Backspace) takes
// the set it had before at once or filters the closest wider set, and an emptied field
// takes every person. Made for one SearchKeys; reset() when the keys change.
class SearchTrail {
public:
    // The positions (ascending) of the persons matching the text.
    const std::vector<int> &matches(const SearchKeys &keys, const QString &text);
    void reset() { m_trail.clear(); }

private:
    struct Filtered {
        std::vector<std::string> words;
        std::vector<int> matches;
    };
    static constexpr size_t kLength = 32;
    std::vector<Filtered> m_trail;
};

} // namespace family_tree_people
