#pragma once

#include <QtGlobal>

// Giving back to the system the memory a large load freed. After the photo library's
// start-up or a whole catalog reload, most of the load's transient blocks are freed, but the
// C library keeps their pages in its arenas; a trim returns the whole free pages.
namespace heap {

// Returns the whole free pages of every arena now, on the calling thread (a few
// milliseconds on a large heap; never call it on the UI thread).
void releaseFreedMemory();

// Asks for one release on a worker once the work settles: each request (UI thread) moves
// the release to delayMs from now, so a burst of requests runs one release after the last.
// Work that keeps asking never puts the release off by more than longestDeferralMs after
// the first request it folds in.
constexpr int kLongestDeferralMs = 5000;
void releaseFreedMemorySoon(int delayMs = 750, int longestDeferralMs = kLongestDeferralMs);

// While one of these lives, every block of 1 MiB or more is mapped on its own and goes
// back to the system the moment it is freed; otherwise only blocks of 32 MiB or more are.
// Work that loads large short-lived blocks again and again over a large heap (the face
// pass: its models and buffers, every few photos) holds one, so that its blocks do not
// settle in the holes between the rows that stay; other work keeps its large blocks in the
// arenas, where they are cheaper to take again (the intake is about 15 % slower with every
// such block mapped).
class MappedLargeBlocks {
public:
    MappedLargeBlocks();
    ~MappedLargeBlocks();
    MappedLargeBlocks(const MappedLargeBlocks &) = delete;
    MappedLargeBlocks &operator=(const MappedLargeBlocks &) = delete;
};

// How many releases have run in this process (for tests).
quint64 releasesRun();

} // namespace heap
