// The library on its threads: products and squares of 10 000 to 100 000 000
// decimal digits, a square root and a division, each at 1, 2, 4, 8 and all
// threads (the processors this process may run on), beside GMP's peer on
// one thread in the same iteration.  The counter "ratio" is library time /
// GMP time; a table of the ratios (medians of the repetitions) by size and
// threads is printed at the end.  Every result is checked against GMP's
// (through residues, which cost a pass over the digits).
//
//   BM_ThreadsMul/digits:d/square:s/threads:t   P.Mul(X, Y) against mpz_mul
//   BM_ThreadsRoot/digits:d/threads:t           sqrt(X) against mpz_sqrt
//   BM_ThreadsDivide/digits:d/threads:t         Q.DivQR(U, D, R) of a 2d by
//                                               a d-digit number against
//                                               mpz_tdiv_qr
// threads:0 is all threads.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench_support.h"
#include "fft_double.h"
#include "multiprec.h"
#include "platform.h"
#include "progress.h"

namespace {

using bench::MakeOperand;

// What was run: the operation and the digits of its operand, in the
// table's order.
using What = std::pair<std::string, long>;

// The ratios of every run, by what was run and then by threads.
std::map<What, std::map<int, std::vector<double>>>& Ratios() {
    static std::map<What, std::map<int, std::vector<double>>> r;
    return r;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 != 0 ? v[m] : (v[m - 1] + v[m]) / 2;
}

int ThreadsOf(const benchmark::State& state, int arg) {
    const int t = static_cast<int>(state.range(arg));
    return t > 0 ? t : platform::AvailableProcessors();
}

// The residue of X's magnitude modulo m (below 2^32).
std::uint64_t Residue(const MultiSI& X, std::uint64_t m) {
    std::uint64_t r = 0;
    for (Long i = X.N - 1; i >= 0; --i) r = (r * 10000000 + static_cast<std::uint64_t>(X.V[i])) % m;
    return r;
}

// X holds z's value, as far as two residues tell.
bool SameResidues(const MultiSI& X, mpz_srcptr z) {
    for (std::uint64_t m : {4294967291ULL, 4294967279ULL})
        if (Residue(X, m) != mpz_fdiv_ui(z, static_cast<unsigned long>(m))) return false;
    return X.S == (mpz_sgn(z) < 0 ? 1 : 0);
}

// Records the run's ratio and sets its counters.
void Report(benchmark::State& state, const bench::Beside& t, const What& what, int threads) {
    const double iters = static_cast<double>(state.iterations());
    state.counters["lib_ms"] = t.lib / iters * 1e3;
    state.counters["gmp_ms"] = t.gmp / iters * 1e3;
    state.counters["ratio"] = t.lib / t.gmp;
    Ratios()[what][threads].push_back(t.lib / t.gmp);
}

// Runs lib and gmp beside each other with the library on `threads`
// threads, after one untimed run of each (the memory of the largest ones
// is touched for the first time there, which would weigh on a single
// iteration); the first timed iteration's result is checked.
template <class Lib, class Gmp, class Check>
bench::Beside OnThreads(benchmark::State& state, int threads, Lib&& lib, Gmp&& gmp, Check&& check) {
    MuSetThreads(threads);
    lib();
    gmp();
    bool checked = false;
    const bench::Beside t = bench::TimeBeside(state, lib, gmp, [&] {
        if (!checked && !check()) state.SkipWithError("the result differs from GMP's");
        checked = true;
    });
    MuSetThreads(0);
    return t;
}

std::string Digits(long d) {
    if (d >= 1000000 && d % 1000000 == 0) return std::to_string(d / 1000000) + "M";
    if (d >= 1000 && d % 1000 == 0) return std::to_string(d / 1000) + "k";
    return std::to_string(d);
}

void BM_ThreadsMul(benchmark::State& state) {
    InitMulti();
    const long decimals = static_cast<long>(state.range(0));
    const bool square = state.range(1) != 0;
    const int threads = ThreadsOf(state, 2);
    std::mt19937_64 rng(decimals);
    MultiSI X, Y;
    Mpz x, y, p;
    MakeOperand(rng, decimals, X, x);
    MakeOperand(rng, decimals, Y, y);
    MultiSI& B = square ? X : Y;
    mpz_srcptr b = square ? x : y;
    MultiSI P(X.N + B.N);
    const bench::Beside t = OnThreads(
        state, threads, [&] { P.Mul(X, B); }, [&] { mpz_mul(p, x, b); },
        [&] { return SameResidues(P, p); });
    Report(state, t, {square ? "square" : "mul", decimals}, threads);
}

void BM_ThreadsRoot(benchmark::State& state) {
    InitMulti();
    const long decimals = static_cast<long>(state.range(0));
    const int threads = ThreadsOf(state, 1);
    std::mt19937_64 rng(decimals + 1);
    MultiSI X, Y;
    Mpz x, y;
    MakeOperand(rng, decimals, X, x);
    const bench::Beside t = OnThreads(
        state, threads, [&] { Y >>= sqrt(X); }, [&] { mpz_sqrt(y, x); },
        [&] { return SameResidues(Y, y); });
    Report(state, t, {"root", decimals}, threads);
}

void BM_ThreadsDivide(benchmark::State& state) {
    InitMulti();
    const long decimals = static_cast<long>(state.range(0));
    const int threads = ThreadsOf(state, 1);
    std::mt19937_64 rng(decimals + 2);
    MultiSI U, D, Q, R;
    Mpz u, d, q, r;
    MakeOperand(rng, 2 * decimals, U, u);
    MakeOperand(rng, decimals, D, d);
    const bench::Beside t = OnThreads(
        state, threads, [&] { Q.DivQR(U, D, R); }, [&] { mpz_tdiv_qr(q, r, u, d); },
        [&] { return SameResidues(Q, q) && SameResidues(R, r); });
    Report(state, t, {"divide 2d / d, d =", decimals}, threads);
}

// The transform alone, where the threads begin (crossovers.h,
// kParallelFromPoints): a real transform of 2^k reals in the products' order
// (RealFtRev) and back; the counter "speedup" is the time of the same at
// one thread over this one's.
void BM_ThreadsTransform(benchmark::State& state) {
    InitMulti();
    const Long n = Long(1) << state.range(0);
    const int threads = ThreadsOf(state, 1);
    std::vector<double> data(static_cast<std::size_t>(n) + 1);
    std::mt19937_64 rng(n);
    for (double& d : data) d = static_cast<double>(rng() % 1000);
    Progress progress(nullptr);
    // The values grow with every round (to infinities in the end, which
    // cost the vector units no more than finite values).
    auto run = [&] {
        kernel::RealFtRev(data.data(), n / 2, 1, progress);
        kernel::RealFtRev(data.data(), n / 2, -1, progress);
    };
    MuSetThreads(1);
    const auto a = bench::Clock::now();
    for (int i = 0; i < 20; ++i) run();
    const double one = bench::Seconds(a, bench::Clock::now()) / 20;
    MuSetThreads(threads);
    for (auto _ : state) run();
    MuSetThreads(0);
    state.counters["speedup"] = benchmark::Counter(one, benchmark::Counter::kIsIterationInvariantRate);
}

const std::vector<long> kThreadCounts = {1, 2, 4, 8, 0};

BENCHMARK(BM_ThreadsTransform)
    ->ArgNames({"log", "threads"})
    ->ArgsProduct({{12, 13, 14, 15, 16, 17, 18, 20, 22}, kThreadCounts})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ThreadsMul)
    ->ArgNames({"digits", "square", "threads"})
    ->ArgsProduct({{10000, 100000, 140000, 1000000, 3000000, 10000000, 30000000, 100000000}, {0, 1},
                   kThreadCounts})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ThreadsRoot)
    ->ArgNames({"digits", "threads"})
    ->ArgsProduct({{1000000, 10000000}, kThreadCounts})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ThreadsDivide)
    ->ArgNames({"digits", "threads"})
    ->ArgsProduct({{1000000, 5000000}, kThreadCounts})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The table: a row for each operation, a column for each thread count.
void PrintTable() {
    std::set<int> counts;
    for (const auto& [what, byThreads] : Ratios())
        for (const auto& [threads, ratios] : byThreads) counts.insert(threads);
    std::printf("\nratio library / GMP (one thread), by threads of the library:\n  %-22s", "");
    for (int c : counts) std::printf(" %6d", c);
    std::printf("\n");
    for (const auto& [what, byThreads] : Ratios()) {
        std::printf("  %-22s", (what.first + " " + Digits(what.second)).c_str());
        for (int c : counts) {
            const auto it = byThreads.find(c);
            if (it == byThreads.end()) {
                std::printf(" %6s", "-");
            } else {
                std::printf(" %6.3f", Median(it->second));
            }
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    return 0;
}
