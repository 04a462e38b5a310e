/*
 * Ties helper processes to the program on Linux through a modifier that runs in the forked child
 * before the helper itself, and kills a whole process group on Unix.
 */
#include "core/child_process.h"

#include <QProcess>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace child_process {

void endWithParent(QProcess &process)
{
#ifdef Q_OS_LINUX
    process.setChildProcessModifier([parent = ::getpid()] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1); // the program ended before the signal was set
    });
#else
    Q_UNUSED(process)
#endif
}

void endWithParentInOwnGroup(QProcess &process)
{
#ifdef Q_OS_LINUX
    process.setChildProcessModifier([parent = ::getpid()] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
    });
#else
    Q_UNUSED(process)
#endif
}

void endGroup(qint64 processId)
{
#ifdef Q_OS_UNIX
    // A negative id addresses a group; id 0 would hit the caller's own group, hence the check.
    if (processId > 0)
        ::kill(-pid_t(processId), SIGKILL);
#else
    Q_UNUSED(processId)
#endif
}

} // namespace child_process
