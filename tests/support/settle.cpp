/*
 * Idles the workers first, then delivers the events they posted.
 */
#include "support/settle.h"

#include "core/async.h"

#include <QCoreApplication>

void settle()
{
    async::waitForIdle();
    QCoreApplication::processEvents();
}
