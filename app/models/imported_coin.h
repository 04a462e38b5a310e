#pragma once

#include <QString>

#include <optional>

// A coin of the user's imported coin collection.
//
// The record carries no id: a coin is named by its natural key, the five texts category,
// series, year, mint and variety. Rows are converted by the coin store (CoinStore), which
// is also the only writer of the table imported_coins.
struct ImportedCoin {
    QString category; // denomination
    QString series;
    QString year; // as written in the workbook
    QString mint;
    QString variety;
    QString status; // "Owned", "Need" or "Untracked" from the workbook import
    qint64 quantityOwned = 0;
    QString storageLocation;
    QString grade;
    std::optional<double> value;
    QString notes;
    QString imagePath;

    // Year, mint and variety, each left out when blank, joined by single spaces; the parts
    // that remain keep their own spacing.
    QString displayName() const;
    bool isNeeded() const;
    bool isOwned() const;

    bool operator==(const ImportedCoin &) const = default;
};
