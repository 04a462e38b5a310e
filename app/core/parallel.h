#pragma once

#include <QtGlobal>

#include <functional>

// Splits CPU-bound work over a range of indexes between the calling thread and a pool of
// helpers of its own (never the worker pool, whose threads may be the callers).
namespace parallel {

// Calls chunk(begin, end) over consecutive parts of [0, count) of at most grain indexes
// each, from the calling thread and up to the machine's thread count of helpers, and
// returns when every part is done. Parts run in any order and at the same time, so chunk
// may only write what belongs to its own indexes. The calling thread works too, so the
// call finishes even when no helper is free. The first exception a part raises is
// rethrown here once the parts that had started have ended; later parts are skipped.
void forChunks(qsizetype count, qsizetype grain, const std::function<void(qsizetype begin, qsizetype end)> &chunk);

} // namespace parallel
