#pragma once

#include <QString>
#include <QStringList>

#include <span>

// One series of the built-in United States coin series reference.
struct CoinSeriesReference {
    QString name; // unique; the key other pages use for a series
    QString denomination;
    QString years; // as displayed, ranges with an en dash
    QString designer;
    QString composition;
    QStringList mints; // mint marks in their stored order
    QString description;
    QString heroAsset;      // an application image asset, or empty
    QString thumbnailAsset; // only its last path part is used, to find the image in the pack
};

// The fixed reference table of 65 coin series, in display order (which also settles ties
// in find()), and the lookup that recognises a series from free text ("Morgan",
// "3 Cent Nickel", "Liberty Seated Half Dollar"). Stateless and thread-safe.
class CoinSeriesLibrary {
public:
    static std::span<const CoinSeriesReference> all();
    // The series the text names, or nullptr. Keyword rules first (substring tests on the
    // normal form), then the exact and the simplified name in table order. A text whose
    // simplified form is empty ("Cents", "1909", "") matches nothing.
    static const CoinSeriesReference *find(const QString &text);
    // The first row whose name equals name exactly, or nullptr.
    static const CoinSeriesReference *byName(const QString &name);

    // Lower-case, runs of anything but a-z and 0-9 as one space, trimmed.
    static QString normalize(const QString &text);
    // A normal form without years 1700-2099, number words, the numbers 1 2 3 5 10 20 25
    // 50 and denomination words (whole words only), spaces collapsed.
    static QString simplify(const QString &normalized);
};
