/*
 * Derives a coin's display name and its needed or owned state from its texts; the status is
 * compared without regard to letter case.
 */
#include "models/imported_coin.h"

#include <QStringList>

QString ImportedCoin::displayName() const
{
    QStringList parts;
    for (const QString *part : {&year, &mint, &variety}) {
        if (!part->trimmed().isEmpty())
            parts.append(*part);
    }
    return parts.join(QLatin1Char(' '));
}

bool ImportedCoin::isNeeded() const
{
    return status.toUpper() == QLatin1String("NEED");
}

bool ImportedCoin::isOwned() const
{
    return status.toUpper() == QLatin1String("OWNED");
}
