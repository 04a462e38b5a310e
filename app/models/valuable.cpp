/*
 * Fills a valuable through readRow, moving both by-value path lists along.
 */
#include "models/valuable.h"

Valuable Valuable::fromMap(const SqlRow &row, QStringList imagePaths, QStringList documentPaths)
{
    Valuable record;
    record.readRow(row, std::move(imagePaths), std::move(documentPaths));
    return record;
}
