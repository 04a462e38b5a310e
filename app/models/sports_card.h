#pragma once

#include "core/sql/sql_value.h"

#include <optional>

// A card of an installed card set: the checklist's catalog row (id through attributes)
// joined with the owner's collection row (status through notes). Read only; the owner's
// values are written by SportsCardStore::updateSportsCard.
struct SportsCard {
    static constexpr const char *kUntracked = "Untracked";

    std::optional<qint64> id; // the catalog row's id
    QString sport;
    QString year;
    QString brand;
    QString setName;
    QString cardNumber; // as printed in the checklist; may hold letters
    QString player;
    QString team;
    QString attributes;
    QString status = QString::fromLatin1(kUntracked); // "Owned", "Need" or "Untracked"
    qint64 quantityOwned = 0;
    QString grade;
    QString storageLocation;
    std::optional<double> value;
    QString valueSource;
    qint64 valueUpdatedAtMilliseconds = 0;
    QString imagePath;
    QString notes; // the owner's notes

    // A joined row of sports_card_catalog and sports_card_collection.
    static SportsCard fromMap(const SqlRow &row);

    // A copy with another owner's status; the other members are kept.
    SportsCard withStatus(const QString &newStatus) const;

    bool operator==(const SportsCard &) const = default;
};
