#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

// Splits a long loop over rows into blocks and runs them on the calling thread and a few
// helper threads at once (for scoring passes that read large matrices).
namespace parallel {

// How many threads a loop spreads over. Memory: a few, for loops that stream large blocks
// of memory (more threads only queue for the same memory bus). Compute: one per core, up
// to eight, for loops that mostly work on small values in the caches (texts, hash
// lookups); more would mostly spread their allocations over more of the heap's arenas.
enum class Width { Memory, Compute };

// Calls work(begin, end) once for every block [begin, end) of [0, count), blockSize rows a
// block (the last one may be shorter), and returns when all of them are done. The calling
// thread takes blocks too, so the loop finishes even when every helper thread is busy
// elsewhere; a block is never run twice. work must be safe to call from several threads
// at once on different blocks. The first exception a block throws is thrown here once
// the blocks already taken have finished.
void forEachBlock(qsizetype count, qsizetype blockSize, const std::function<void(qsizetype, qsizetype)> &work,
                  Width width = Width::Memory);

// Runs each task once, spread as forEachBlock spreads blocks, and returns when all are done;
// the first exception a task throws is thrown here.
void runAll(const std::vector<std::function<void()>> &tasks, Width width = Width::Memory);

// A forEachBlock whose blocks the helper threads start on at once while the calling thread
// goes on with other work; finish() then takes the blocks no helper has started, waits for
// the rest and throws the first exception a block threw. The destructor finishes too (and
// drops the exception). work must outlive the loop; the helpers never wait on anything.
class BackgroundBlocks {
public:
    BackgroundBlocks(qsizetype count, qsizetype blockSize, std::function<void(qsizetype, qsizetype)> work);
    ~BackgroundBlocks();
    BackgroundBlocks(const BackgroundBlocks &) = delete;
    BackgroundBlocks &operator=(const BackgroundBlocks &) = delete;
    void finish();

private:
    struct Loop;
    std::shared_ptr<Loop> m_loop;
    std::function<void(qsizetype, qsizetype)> m_work;
    bool m_finished = false;
};

// The threads forEachBlock uses at the most, the calling one included.
int maxThreads(Width width = Width::Memory);

} // namespace parallel
