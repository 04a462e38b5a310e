#include "main/startup.h"

#include "backup/keldmark_backup_service.h"

namespace startup {

// The one place where start-up learns how to apply a scheduled restore: the backup
// service's start-up policy, which never throws and says what happened.
PendingRestoreStep defaultPendingRestoreStep()
{
    return [] {
        const KeldmarkRestoreOutcome outcome = KeldmarkBackupService::applyPendingRestoreAtStartup();
        return RestoreStepResult{outcome.kind == KeldmarkRestoreOutcome::Kind::Restored, outcome.message};
    };
}

} // namespace startup
