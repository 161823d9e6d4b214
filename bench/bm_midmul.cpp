// Mid-size products beside GMP's mpz_mul in the same run, and the
// crossovers of the dispatcher around Karatsuba's method.
//
// BM_MidMul: products and squares of 1 000 to 20 000 decimal digits through
// Mul, and products whose second operand is one base digit shorter, each
// iteration a batch of library products then the same batch of GMP
// products; "ratio" is library time / GMP time.
//
// BM_Kara: Karatsuba's method alone (MulKara) on products and squares of
// 100 to 1 000 base digits, on both sides of its split in three (400),
// beside mpz_mul; "ratio" as in BM_MidMul.
//
// BM_MidCrossover: the two methods on each side of a crossover on the same
// operands, interleaved; "ratio" is the time of the method taken below the
// crossover over the time of the one taken from it on (below 1: the method
// below is the faster).  A summary of both is printed at the end.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "bench_support.h"
#include "mul_kernels.h"
#include "mul_internal.h"
#include "multiprec.h"

namespace {

using bench::MakeOperand;

std::map<std::string, double>& Ratios() {
    static std::map<std::string, double> r;
    return r;
}

// A batch of about 2 ms of GMP products.
long Batch(long decimals) {
    const double n = static_cast<double>(decimals) / 1000.0;
    const long b = static_cast<long>(2000.0 / (n * n + 1.0));
    return b < 1 ? 1 : b;
}

// range(0): decimal digits of each operand; range(1): 1 for a square, 2 for
// a second operand of one base digit fewer.
void BM_MidMul(benchmark::State& state) {
    InitMulti();
    const long decimals = static_cast<long>(state.range(0));
    const bool square = state.range(1) == 1;
    const bool shorter = state.range(1) == 2;
    std::mt19937_64 rng(decimals + 17);
    MultiSI X, Y;
    mpz_t x, y, p;
    mpz_init(x);
    mpz_init(y);
    mpz_init(p);
    MakeOperand(rng, decimals, X, x);
    MakeOperand(rng, shorter ? decimals - 7 : decimals, Y, y);
    MultiSI& B = square ? X : Y;
    mpz_t& b = square ? x : y;
    MultiSI P(X.N + B.N);
    const long batch = Batch(decimals);
    bool same = true;
    const bench::Beside t = bench::TimeBeside(
        state,
        [&] {
            for (long i = 0; i < batch; ++i) P.Mul(X, B);
        },
        [&] {
            for (long i = 0; i < batch; ++i) mpz_mul(p, x, b);
        },
        [&] { same = same && bench::SameValue(P, p); });
    if (!same) state.SkipWithError("product differs from GMP's");
    const double per = static_cast<double>(state.iterations()) * batch;
    state.counters["lib_us"] = t.lib / per * 1e6;
    state.counters["gmp_us"] = t.gmp / per * 1e6;
    state.counters["ratio"] = t.lib / t.gmp;
    Ratios()["product " + std::to_string(decimals) + (square ? " square" : shorter ? " x (n - 1)" : "")] =
        t.lib / t.gmp;
    mpz_clear(x);
    mpz_clear(y);
    mpz_clear(p);
}
BENCHMARK(BM_MidMul)
    ->ArgNames({"digits", "square"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({2520, 0})
    ->Args({2520, 1})
    ->Args({2520, 2})
    ->Args({3000, 0})
    ->Args({5005, 0})
    ->Args({5005, 1})
    ->Args({5005, 2})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({10017, 2})
    ->Args({20000, 0})
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// range(0): base digits of each operand; range(1): 1 for a square.
void BM_Kara(benchmark::State& state) {
    InitMulti();
    const Long n = static_cast<Long>(state.range(0));
    const bool square = state.range(1) == 1;
    std::mt19937_64 rng(n * 31 + 5);
    MultiSI X, Y;
    mpz_t x, y, p;
    mpz_init(x);
    mpz_init(y);
    mpz_init(p);
    MakeOperand(rng, 7L * n, X, x);
    MakeOperand(rng, 7L * n, Y, y);
    MultiSI& B = square ? X : Y;
    mpz_t& b = square ? x : y;
    MultiSI P(X.N + B.N);
    const long batch = Batch(7L * n) * 4;
    bool same = true;
    const bench::Beside t = bench::TimeBeside(
        state,
        [&] {
            for (long i = 0; i < batch; ++i) MulKara(P, X, B);
        },
        [&] {
            for (long i = 0; i < batch; ++i) mpz_mul(p, x, b);
        },
        [&] { same = same && bench::SameValue(P, p); });
    if (!same) state.SkipWithError("product differs from GMP's");
    state.counters["ratio"] = t.lib / t.gmp;
    Ratios()["Kara/GMP " + std::to_string(n) + (square ? " square" : "")] = t.lib / t.gmp;
    mpz_clear(x);
    mpz_clear(y);
    mpz_clear(p);
}
BENCHMARK(BM_Kara)
    ->ArgNames({"n", "square"})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({300, 0})
    ->Args({300, 1})
    ->Args({400, 0})
    ->Args({400, 1})
    ->Args({600, 0})
    ->Args({600, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

enum Pair { kConKara = 0, kKaraTran = 1 };

// range(0), range(1): digits (base 10^7) of the operands, range(1) = 0 for
// a square; range(2): the pair of methods.
void BM_MidCrossover(benchmark::State& state) {
    InitMulti();
    const Long xn = static_cast<Long>(state.range(0));
    const Long yn = static_cast<Long>(state.range(1));
    const Pair pair = static_cast<Pair>(state.range(2));
    std::mt19937_64 rng(xn * 7 + yn);
    MultiSI X, Y;
    mpz_t x, y;
    mpz_init(x);
    mpz_init(y);
    MakeOperand(rng, 7L * xn, X, x);
    MakeOperand(rng, 7L * (yn == 0 ? 1 : yn), Y, y);
    MultiSI& B = yn == 0 ? X : Y;
    MultiSI P(X.N + B.N);
    const long batch = Batch(7L * xn) * 4;
    auto below = [&] {
        for (long i = 0; i < batch; ++i) {
            if (pair == kConKara)
                P.MulCon(X, B);
            else
                MulKara(P, X, B);
        }
    };
    auto above = [&] {
        for (long i = 0; i < batch; ++i) {
            if (pair == kConKara)
                MulKara(P, X, B);
            else
                P.MulTran(X, B);
        }
    };
    const bench::Beside t = bench::TimeBeside(state, below, above, [] {});
    state.counters["ratio"] = t.lib / t.gmp;
    const char* what = pair == kConKara ? "Con/Kara " : "Kara/Tran ";
    Ratios()[what + std::to_string(xn) + (yn == 0 ? " square" : " x " + std::to_string(yn))] =
        t.lib / t.gmp;
    mpz_clear(x);
    mpz_clear(y);
}
BENCHMARK(BM_MidCrossover)
    ->ArgNames({"xn", "yn", "pair"})
    ->Args({9, 9, kConKara})
    ->Args({10, 10, kConKara})
    ->Args({30, 10, kConKara})
    ->Args({40, 10, kConKara})
    ->Args({8, 8, kConKara})
    ->Args({30, 5, kConKara})
    ->Args({40, 3, kConKara})
    ->Args({40, 5, kConKara})
    ->Args({60, 3, kConKara})
    ->Args({60, 5, kConKara})
    ->Args({60, 9, kConKara})
    ->Args({100, 5, kConKara})
    ->Args({100, 9, kConKara})
    ->Args({200, 3, kConKara})
    ->Args({200, 5, kConKara})
    ->Args({600, 3, kConKara})
    ->Args({600, 5, kConKara})
    ->Args({600, 8, kConKara})
    ->Args({600, 12, kConKara})
    ->Args({600, 16, kConKara})
    ->Args({600, 19, kConKara})
    ->Args({600, 20, kConKara})
    ->Args({1429, 1429, kKaraTran})
    ->Args({2000, 2000, kKaraTran})
    ->Args({2100, 2100, kKaraTran})
    ->Args({2200, 2200, kKaraTran})
    ->Args({1100, 0, kKaraTran})
    ->Args({1300, 0, kKaraTran})
    ->Args({1429, 0, kKaraTran})
    ->Args({1600, 0, kKaraTran})
    ->Args({1800, 0, kKaraTran})
    ->Args({2000, 0, kKaraTran})
    ->Args({2200, 0, kKaraTran})
    ->Args({2400, 0, kKaraTran})
    ->Args({2600, 0, kKaraTran})
    ->Args({20000, 550, kKaraTran})
    ->Args({20000, 650, kKaraTran})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nratios (products: library / GMP; crossovers: method below / method above):\n");
    for (const auto& [what, ratio] : Ratios()) std::printf("  %-28s %6.2f\n", what.c_str(), ratio);
    return 0;
}
