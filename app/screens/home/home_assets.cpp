#include "screens/home/home_assets.h"

#include <QtGlobal>

// Outside any namespace, as the resource's init function is declared there.
static void registerHomeResources()
{
    Q_INIT_RESOURCE(home_assets);
}

namespace home_assets {

QString path(const QString &assetPath)
{
    static const bool registered = (registerHomeResources(), true);
    Q_UNUSED(registered);
    QString relative = assetPath;
    if (relative.startsWith(QStringLiteral("assets/")))
        relative = relative.mid(7);
    return QStringLiteral(":/") + relative;
}

} // namespace home_assets
