#pragma once

#include "models/imported_coin.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class XlsxWorkbook;

// A refusal of the coin pages that the user reads as is: its text is the message alone.
class CoinImportError : public std::runtime_error {
public:
    explicit CoinImportError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// One album, binder or bin of the sheet "Albums-Bins".
struct StorageLocationImport {
    QString brand;
    QString color;
    QString number;
    QString title;
    QString year;
    QString notes;
};

// What one workbook held: the coin entries of "Main List", then "Type Binder", then
// "Sets" (in row order, not de-duplicated), and the storage rows of "Albums-Bins".
struct CoinImportResult {
    QString fileName;
    QList<ImportedCoin> coins;
    QList<StorageLocationImport> storageLocations;

    // Entries whose status is exactly "Owned", "Need" or "Untracked".
    int ownedCount() const;
    int neededCount() const;
    int untrackedCount() const;
};

// Reads the user's own coin workbook (.xlsx) into coin entries and storage rows. Column
// headings are found through alias lists, and free-text series names are turned into the
// names of the coin series reference where they can be recognised. Writes nothing.
// Stateless and thread-safe: readWorkbook runs on a worker thread.
class CoinImportService {
public:
    // Reads the file. Fails with CoinImportError ("Could not access the selected
    // workbook.", a missing "Main List" sheet, Main List without its headers) or with the
    // error of a file that cannot be read or decoded.
    static CoinImportResult readWorkbook(const QString &path);
    static CoinImportResult readWorkbookBytes(const QString &fileName, const QByteArray &bytes);

    // Trim, upper-case, runs of anything but A-Z, 0-9 and "#" as one space, trimmed.
    static QString normalizeHeader(const QString &text);
    // Blank: 0; else without "," parsed as a number, a decimal truncated; unparsable: 0.
    static qint64 intValue(const QString &text);
    // Without "$" and ","; blank or unparsable: none.
    static std::optional<double> moneyValue(const QString &text);
    // "Owned", "Need" or "Untracked".
    static QString normalizeStatus(const QString &text);
    static QString canonicalSeries(const QString &series, const QString &denomination);
    static QString denominationContext(const QString &denomination);
    static QString canonicalSetSeries(const QString &setSeries);

private:
    // Each sheet is streamed: only the header row and the entries made so far are held.
    static QList<ImportedCoin> readMainList(const XlsxWorkbook &workbook);
    static QList<ImportedCoin> readTypeBinder(const XlsxWorkbook &workbook);
    static QList<ImportedCoin> readSets(const XlsxWorkbook &workbook);
    static QList<StorageLocationImport> readStorage(const XlsxWorkbook &workbook);
};
