/*
 * Builds an antique by handing its row and path lists to the inherited readRow.
 */
#include "models/antique.h"

Antique Antique::fromMap(const SqlRow &row, QStringList imagePaths, QStringList documentPaths)
{
    Antique record;
    record.readRow(row, std::move(imagePaths), std::move(documentPaths));
    return record;
}
