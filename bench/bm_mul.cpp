// Products of 1 000 to 3 000 000 decimal digits, one 1 000 000-digit
// square, and products of a shorter by a twice as long operand (the up step
// of a juggler sequence, x by x^2), each beside GMP's mpz_mul in the same
// run.  The counter "ratio" is
// library time / GMP time; a summary of the ratios (the median of the
// repetitions) is printed at the end.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "multiprec.h"

namespace {

using bench::MakeOperand;

std::map<std::string, std::vector<double>>& Ratios() {
    static std::map<std::string, std::vector<double>> r;
    return r;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 != 0 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// range(0): decimal digits of the shorter operand; range(1): 1 for a
// square; range(2): how many times longer the other operand is.
void BM_Mul(benchmark::State& state) {
    InitMulti();
    const long decimals = static_cast<long>(state.range(0));
    const bool square = state.range(1) != 0;
    const long factor = static_cast<long>(state.range(2));
    std::mt19937_64 rng(decimals);
    MultiSI X, Y;
    mpz_t x, y, p;
    mpz_init(x);
    mpz_init(y);
    mpz_init(p);
    MakeOperand(rng, decimals, X, x);
    MakeOperand(rng, decimals * factor, Y, y);
    MultiSI& B = square ? X : Y;
    mpz_t& b = square ? x : y;
    MultiSI P(X.N + B.N);
    const bench::Beside t = bench::TimeBeside(
        state, [&] { P.Mul(X, B); }, [&] { mpz_mul(p, x, b); },
        [&] { benchmark::DoNotOptimize(P.V[0]); });
    const double lib = t.lib, gmp = t.gmp;
    const double iters = static_cast<double>(state.iterations());
    state.counters["lib_ms"] = lib / iters * 1e3;
    state.counters["gmp_ms"] = gmp / iters * 1e3;
    state.counters["ratio"] = lib / gmp;
    Ratios()[std::to_string(decimals) + (square ? " square" : "") +
             (factor > 1 ? " x " + std::to_string(decimals * factor) : "")]
        .push_back(lib / gmp);
    mpz_clear(x);
    mpz_clear(y);
    mpz_clear(p);
}

BENCHMARK(BM_Mul)
    ->ArgNames({"digits", "square", "factor"})
    ->Args({1000, 0, 1})
    ->Args({10000, 0, 1})
    ->Args({100000, 0, 1})
    ->Args({1000000, 0, 1})
    ->Args({3000000, 0, 1})
    ->Args({1000000, 1, 1})
    ->Args({100000, 0, 2})
    ->Args({1000000, 0, 2})
    ->Args({2500000, 0, 2})
    ->Args({7000, 0, 20})
    ->Args({70000, 0, 20})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nratio library / GMP (mpz_mul), decimal digits per operand:\n");
    for (const auto& [what, ratios] : Ratios())
        std::printf("  %-18s %6.2f\n", what.c_str(), Median(ratios));
    return 0;
}
