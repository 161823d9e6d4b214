// The kernels' threads: a pool of workers of its own, started as loops
// first ask for them and kept until the process ends.
//
// The pool is not OpenMP's: under a limit of the address space GCC's
// runtime ends the program when it cannot start a thread ("Thread creation
// failed") or even when it loads, where the library must go on with the
// threads it has, down to the calling thread alone.  Workers are started
// with a small stack and every signal blocked, so that the operator's keys
// and stop signals reach the calling thread as before.
//
// A loop is a job: the caller opens its seats, wakes the workers, runs
// chunks itself, then closes the seats and waits for the workers that took
// one.  A worker that wakes too late finds the seats closed and leaves the
// job alone, so that the caller never waits for a worker that is not
// running.
#include "parallel.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace kernel::parallel {
namespace {

// ------------------------------------------------------------ the count

// The count set, or 0 for the default; the default once known, or 0.
constinit std::atomic<int> g_set{0};
constinit std::atomic<int> g_default{0};
constinit std::atomic<int (*)()> g_source{nullptr};

bool Valid(int count) { return count >= 1 && count <= kMaxThreads; }

int Default() {
    int known = g_default.load(std::memory_order_relaxed);
    if (known == 0) {
        int (*source)() = g_source.load(std::memory_order_relaxed);
        const int asked = source != nullptr ? source() : 1;
        known = Valid(asked) ? asked : 1;
        g_default.store(known, std::memory_order_relaxed);
    }
    return known;
}

// ------------------------------------------------------------ the pool

// A worker's stack: its loops keep a few tiles of the bit reversal and the
// frames of a sub-transform's depth-first order.
constexpr std::size_t kWorkerStack = std::size_t{256} << 10;

// Pauses of a worker that waits for the next job before it sleeps (about
// a millisecond), and of the caller that waits for the last chunks before
// it yields.
constexpr int kWorkerSpins = 1 << 14;
constexpr int kCallerSpins = 1 << 10;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

struct Job {
    const Loop& loop;
    std::int64_t count, chunk;
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> stop{false};
};

// The seats of the open job: its number (high 32 bits), the open bit, the
// seats offered (bits 16 ... 30) and the seats taken (low 16 bits).
constexpr std::uint64_t kOpen = std::uint64_t{1} << 31;
constexpr std::uint64_t kTaken = 0xffff;
constinit std::atomic<std::uint64_t> g_seats{0};
constinit std::atomic<Job*> g_job{nullptr};
// The number of the last job, which the sleeping workers wait on.
constinit std::atomic<std::uint32_t> g_wake{0};
constinit std::atomic<int> g_workers{0};
constinit bool g_cannotStart = false;
// True on the pool's workers, and on the caller while it runs a job: a loop
// met inside a loop's body runs on its thread.
constinit thread_local bool t_inLoop = false;

// The chunks of a job until none is left or it stops; the caller polls
// after each of its own.
void Work(Job& job, bool caller) {
    while (!job.stop.load(std::memory_order_relaxed)) {
        const std::int64_t lo = job.next.fetch_add(job.chunk, std::memory_order_relaxed);
        if (lo >= job.count) return;
        const std::int64_t hi = std::min(lo + job.chunk, job.count);
        job.loop.run(job.loop.body, lo, hi);
        if (caller && job.loop.check(job.loop.poll, hi)) job.stop.store(true, std::memory_order_relaxed);
    }
}

// Takes a seat of job `number` while it is open and has one free.
bool TakeSeat(std::uint32_t number) {
    std::uint64_t s = g_seats.load(std::memory_order_acquire);
    while ((s >> 32) == number && (s & kOpen) != 0 && (s & kTaken) < ((s >> 16) & 0x7fff)) {
        if (g_seats.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel)) return true;
    }
    return false;
}

std::uint32_t NextJob(std::uint32_t last) {
    for (;;) {
        for (int i = 0; i < kWorkerSpins; ++i) {
            const std::uint32_t now = g_wake.load(std::memory_order_acquire);
            if (now != last) return now;
            Pause();
        }
        g_wake.wait(last, std::memory_order_acquire);
    }
}

// A worker started while a job is open takes part in it: its first job is
// any after number 0.
void* WorkerMain(void*) {
    t_inLoop = true;
    std::uint32_t last = 0;
    for (;;) {
        last = NextJob(last);
        if (!TakeSeat(last)) continue;
        Work(*g_job.load(std::memory_order_acquire), false);
        g_seats.fetch_sub(1, std::memory_order_acq_rel);
    }
    return nullptr;
}

// Starts workers until there are `wanted` (or one cannot be started: the
// pool then keeps the ones it has).  Returns the workers there are.
int EnsureWorkers(int wanted) {
    int have = g_workers.load(std::memory_order_relaxed);
    if (have >= wanted || g_cannotStart) return have;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return have;
    pthread_attr_setstacksize(&attr, kWorkerStack);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    for (; have < wanted; ++have) {
        pthread_t id;
        if (pthread_create(&id, &attr, WorkerMain, nullptr) != 0) {
            g_cannotStart = true;
            break;
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attr);
    g_workers.store(have, std::memory_order_relaxed);
    return have;
}

// The caller's side of a job with `seats` workers: open, wake, work, close,
// and wait for the seats taken to be given back.
void RunJob(Job& job, int seats) {
    const std::uint32_t number = g_wake.load(std::memory_order_relaxed) + 1;
    g_job.store(&job, std::memory_order_relaxed);
    g_seats.store((std::uint64_t{number} << 32) | kOpen | (std::uint64_t(seats) << 16),
                  std::memory_order_release);
    g_wake.store(number, std::memory_order_release);
    g_wake.notify_all();
    t_inLoop = true;
    Work(job, true);
    t_inLoop = false;
    g_seats.fetch_and(~kOpen, std::memory_order_acq_rel);
    for (int i = 0; (g_seats.load(std::memory_order_acquire) & kTaken) != 0; ++i) {
        if (i < kCallerSpins) {
            Pause();
        } else {
            std::this_thread::yield();
        }
    }
}

}  // namespace

int Threads() {
    const int set = g_set.load(std::memory_order_relaxed);
    return set != 0 ? set : Default();
}

void SetThreads(int count) { g_set.store(Valid(count) ? count : 0, std::memory_order_relaxed); }

void SetThreadDefault(int (*source)()) {
    g_source.store(source, std::memory_order_relaxed);
    g_default.store(0, std::memory_order_relaxed);
}

bool Run(const Loop& loop, std::int64_t count, std::int64_t chunk, int threads) {
    if (count <= 0) return true;
    Job job{loop, count, std::max<std::int64_t>(chunk, 1)};
    if (t_inLoop) {
        Work(job, false);
        return true;
    }
    const std::int64_t chunks = (count + job.chunk - 1) / job.chunk;
    const int team = static_cast<int>(std::min<std::int64_t>(std::clamp(threads, 1, kMaxThreads), chunks));
    const int seats = team > 1 ? EnsureWorkers(team - 1) : 0;
    if (seats > 0) {
        RunJob(job, std::min(seats, team - 1));
    } else {
        Work(job, true);
    }
    return !job.stop.load(std::memory_order_relaxed);
}

}  // namespace kernel::parallel
