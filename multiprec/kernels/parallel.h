// The kernels' threads: how many a parallel loop may use, and the loop.
//
// The count is the kernels' own: the layer above sets it (SetThreads) or
// installs the function that gives its default (SetThreadDefault), which is
// asked once, when the count is first needed.  With neither the count is 1.
//
// A parallel loop runs on the calling thread and count - 1 workers.  Only
// the calling thread touches a stop context: it takes part in the loop and
// polls between its chunks; the workers see nothing but the loop's stop
// flag, which the caller sets when its poll says stop.  A worker neither
// allocates nor reports: whatever scratch a loop needs is taken by the
// caller before it.
#pragma once

#include <cstdint>

namespace kernel::parallel {

// The most threads a count may ask for.
inline constexpr int kMaxThreads = 256;

// The threads the parallel kernels use, 1 ... kMaxThreads.
int Threads();

// Sets the count (1 ... kMaxThreads); any other value goes back to the
// default.
void SetThreads(int count);

// The default's source: asked once, when the count is first needed and
// none was set; a value outside 1 ... kMaxThreads counts as 1.
void SetThreadDefault(int (*source)());

// A loop's body and its caller's poll, as the runner sees them.
struct Loop {
    void (*run)(const void* body, std::int64_t lo, std::int64_t hi);
    const void* body;
    bool (*check)(const void* poll, std::int64_t done);
    const void* poll;
};

// Runs loop.run over the units [0, count) in chunks of `chunk` units on up
// to `threads` threads (the caller one of them), each chunk taken by the
// next thread that comes free.  After each of its own chunks the caller
// calls loop.check with the end of that chunk; when it returns true no
// thread takes another chunk, and the loop returns false once the chunks
// begun have ended.  True when no check said stop.  Called from inside a
// loop's body, it runs every unit on that thread, with no check.
bool Run(const Loop& loop, std::int64_t count, std::int64_t chunk, int threads);

// Run with a body(lo, hi) over the units lo <= u < hi and the caller's
// poll(done), both callables.
template <class Body, class Poll>
bool For(std::int64_t count, std::int64_t chunk, int threads, const Body& body, const Poll& poll) {
    const Loop loop{
        [](const void* b, std::int64_t lo, std::int64_t hi) { (*static_cast<const Body*>(b))(lo, hi); },
        &body,
        [](const void* p, std::int64_t done) { return (*static_cast<const Poll*>(p))(done); }, &poll};
    return Run(loop, count, chunk, threads);
}

}  // namespace kernel::parallel
