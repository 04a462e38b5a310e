#pragma once

#include <QString>

#include <optional>

// Who a face or a photo person is, as the person identity dialog answers it: the name to
// record (a tree person's display name, or a photo-only name), the tree person's id when
// one was chosen, and the text that led there (an alias, the typed text, a suggestion).
// The one type of that answer; the edits that name faces take it apart into their options.
struct PersonIdentityChoice {
    QString name;
    std::optional<qint64> familyPersonId;
    QString enteredLabel;

    bool operator==(const PersonIdentityChoice &other) const = default;
};
