#include "main/startup.h"

namespace startup {

// The one place where start-up learns how to apply a scheduled restore. The backup service
// plugs in here: return KeldmarkBackupService::applyPendingRestoreIfNeeded().
PendingRestoreStep defaultPendingRestoreStep()
{
    return [] { return false; };
}

} // namespace startup
