#pragma once

// Hands the pages the memory allocator holds free (after a large working set was built and
// its temporaries were let go) back to the system, so that what a screen dropped does not
// stay resident. Does nothing where the allocator offers no way to do so.
namespace process_memory {
void releaseFreedMemory();
}
