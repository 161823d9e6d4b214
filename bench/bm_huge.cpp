// Squares past the longest transform (kernels/mul_huge.cpp) beside the
// transform's own square at its top and at half of it, in one run: random
// digits, one repetition each (seconds and gigabytes a product; not part
// of make bench).  range(0): base digits of the operand; range(1): log2 of
// the longest transform of a leaf, 0 for the transform product itself.
// The counter "ns_per_digit_log" is the time over 2n log2(2n) for the
// product's 2n digits, in nanoseconds (printed with the unit s): flat while
// the cost grows as n log n.  Four threads.  Run it pinned:
//   taskset -c <cores> build/bench/bm_huge --benchmark_filter=BM_HugeSquare
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "multiprec.h"
#include "mul_huge.h"
#include "progress.h"
#include "tran_kernels.h"

namespace {

void BM_HugeSquare(benchmark::State& state) {
    InitMulti();
    MuSetThreads(4);
    const Long n = static_cast<Long>(state.range(0));
    const int leafLog = static_cast<int>(state.range(1));
    std::mt19937_64 rng(n);
    MultiSI X(n), P(2 * n);
    for (Long i = 0; i < n; ++i) X.V[i] = static_cast<Mu1Digit>(rng() % 10000000);
    X.V[n - 1] = 1234567;
    X.N = n;
    Progress progress(nullptr);
    for (auto _ : state) {
        const Long got = leafLog == 0
                             ? kernel::MulTransform(P.V, P.M, X.V, n, X.V, n, progress)
                             : kernel::MulHuge(P.V, P.M, X.V, n, X.V, n, std::int64_t(1) << leafLog,
                                               progress);
        if (got < 2 * n - 1) state.SkipWithError("the square failed");
    }
    const double digits = 2.0 * n;
    state.counters["ns_per_digit_log"] = benchmark::Counter(
        digits * std::log2(digits) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

// 403M and 805M places by the transform (its longest square), then 805M,
// 1 000M and 1 611M places split, with leaves of 2^27 and of 2^28 reals.
BENCHMARK(BM_HugeSquare)
    ->Args({57521883, 0})
    ->Args({115043766, 0})
    ->Args({115043767, 27})
    ->Args({115043767, 28})
    ->Args({142857143, 27})
    ->Args({142857143, 28})
    ->Args({230087534, 27})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
