#pragma once

#include <QString>

#include <optional>

// Who a face or a photo person is, as the person identity dialog answers: the name to
// record, the chosen tree person (none for a photo-only name) and the text that led to
// the choice.
struct PersonIdentityChoice {
    QString name;
    std::optional<qint64> familyPersonId;
    QString enteredLabel;
};
