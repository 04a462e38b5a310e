#pragma once

#include "duplicates/photo_fingerprint.h"

#include <QList>
#include <QString>

#include <functional>

// The possible-duplicate comparison over the fingerprint records of one scan.
//
// compareFingerprintRecords: photos with the same lower-case file name and size whose
// bytes are identical score 100; other photos that share at least 4 of the 16 16-bit
// bands of their hashes (a band list of more than 350 photos is ignored) score
// 100 - 8*D - C/12 with D the differing bits (at most 8) and C the colour distance
// (at most 95), kept from 60.
//
// compareLocalFolderToOneDriveDeep: every "Local Folder" photo against the "OneDrive"
// photos sharing at least 2 of the 32 8-bit bands (lists of more than 600 ignored):
// 99 - D - C/24 with D at most 52 and C at most 210; the first best candidate from 68.
namespace photo_duplicate_comparison {

struct Record {
    QString filePath;
    qint64 fileSize = 0;
    qint64 modifiedMilliseconds = 0;
    QString hashHex; // parsed once per pass; a text that is not hexadecimal ends the pass
    int averageR = 0;
    int averageG = 0;
    int averageB = 0;
    QString sourceLabel;
};

struct Pair {
    QString firstPath;
    QString secondPath;
    int similarity = 0;
    bool operator==(const Pair &) const = default;
};

// Both files exist with equal lengths and bytes (1 MiB chunks); StateError when one
// cannot be read.
bool filesAreByteIdentical(const QString &first, const QString &second);

// StateError for a hash text that does not parse.
Hash256 hashOf(const QString &hashHex);
int colourDistance(const Record &a, const Record &b);

QList<Pair> compareFingerprintRecords(const QList<Record> &records);
QList<Pair> compareLocalFolderToOneDriveDeep(const QList<Record> &records);

// The pairs of both passes, each pair key once: a later pair replaces a kept one only
// with a strictly higher similarity; highest first. pairKey gives "" to skip a pair.
QList<Pair> mergePasses(const QList<Pair> &first, const QList<Pair> &deep,
                        const std::function<QString(const QString &, const QString &)> &pairKey);

} // namespace photo_duplicate_comparison
