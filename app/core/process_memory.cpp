#include "core/process_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace process_memory {

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    // Every arena, the threads' ones included; whole free pages only, nothing in use moves.
    malloc_trim(0);
#endif
}

} // namespace process_memory
