// The cost of one KeyWaiting call, which the library makes once per row of
// a multiplication and once per digit of a file read.  Standard input is
// whatever the benchmark was started with (a terminal, a pipe, /dev/null);
// the real check of the input runs at most once every few milliseconds
// either way, so the figure is the cost of the calls in between.
#include <benchmark/benchmark.h>

#include "platform_testing.h"

namespace {

// One key-waiting test per iteration, with its cost in ns per call.
void PollLoop(benchmark::State& state) {
    long waiting = 0;
    for (auto _ : state) {
        waiting += platform::KeyWaiting();
    }
    benchmark::DoNotOptimize(waiting);
    state.counters["ns/call"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_KeyWaiting(benchmark::State& state) { PollLoop(state); }
BENCHMARK(BM_KeyWaiting);

// The same loop on the scripted console of the tests, for comparison.
void BM_KeyWaitingScripted(benchmark::State& state) {
    platform::testing::ScriptedConsole script;
    PollLoop(state);
}
BENCHMARK(BM_KeyWaitingScripted);

}  // namespace

BENCHMARK_MAIN();
