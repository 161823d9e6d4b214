// Products and squares of 1 000 to 30 000 000 decimal digits, and products
// of a shorter by a twice as long operand (the up step of a juggler
// sequence, x by x^2), each beside GMP's mpz_mul in the same run.  The
// counter "ratio" is library time / GMP time; a summary of the ratios (the
// median of the repetitions) is printed at the end.
//
// BM_MulSmall: products and squares of 100 to 10 000 decimal digits, single
// calls and loops of many calls.  BM_ShortCrossover: the short product
// against Karatsuba's, and Karatsuba's against the transform, from 32 to
// 600 base digits (crossovers.h, "products").
//
// BM_MulLengths: the same products and squares from 100 000 to 10 000 000
// decimal digits, across the transform's lengths.
//
// Beside them, without a GMP peer, the transform's own choices
// (crossovers.h, "transform"): a product made whole or cut into a given
// number of pieces (BM_TranCut), the convolution at each kind of length
// 2^k, 3 2^k, 5 2^k, in one pass over the spectrum or in passes one after
// another (BM_TranLength), and the complex transform with its bit reversal
// (BM_Four1).
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "crossovers.h"
#include "fft_double.h"
#include "mul_internal.h"
#include "mul_kernels.h"
#include "multiprec.h"
#include "progress.h"
#include "tran_kernels.h"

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

// The long products and squares, 100 000 to 30 000 000 decimal digits.
BENCHMARK(BM_Mul)
    ->ArgNames({"digits", "square", "factor"})
    ->Args({300000, 0, 1})
    ->Args({10000000, 0, 1})
    ->Args({30000000, 0, 1})
    ->Args({100000, 1, 1})
    ->Args({300000, 1, 1})
    ->Args({3000000, 1, 1})
    ->Args({10000000, 1, 1})
    ->Args({30000000, 1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// BM_MulLengths/digits:N/square:S/factor:1.
BENCHMARK(BM_Mul)
    ->Name("BM_MulLengths")
    ->ArgNames({"digits", "square", "factor"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (long d : {100000, 200000, 300000, 500000, 700000, 1000000, 2000000, 3000000, 5000000,
                       10000000, 30000000})
            for (long square : {0, 1}) b->Args({d, square, 1});
    })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Products and squares of 100 to 10 000 decimal digits, where the fixed
// cost of a call counts: range(0) decimal digits of each operand, range(1)
// 1 for a square, range(2) the calls timed together (1: a single call per
// clock reading, as BM_Mul; more: a loop of that many calls, the clock's own
// cost spread over them), each beside the same calls of mpz_mul.  The last
// product is compared with GMP's.
void BM_MulSmall(benchmark::State& state) {
    InitMulti();
    const long decimals = static_cast<long>(state.range(0));
    const bool square = state.range(1) != 0;
    const long calls = static_cast<long>(state.range(2));
    std::mt19937_64 rng(decimals * 3 + 1);
    MultiSI X, Y;
    mpz_t x, y, p;
    mpz_init(x);
    mpz_init(y);
    mpz_init(p);
    MakeOperand(rng, decimals, X, x);
    MakeOperand(rng, decimals, Y, y);
    MultiSI& B = square ? X : Y;
    mpz_t& b = square ? x : y;
    MultiSI P(X.N + B.N);
    const bench::Beside t = bench::TimeBeside(
        state,
        [&] {
            for (long i = 0; i < calls; ++i) P.Mul(X, B);
        },
        [&] {
            for (long i = 0; i < calls; ++i) mpz_mul(p, x, b);
        },
        [&] { benchmark::DoNotOptimize(P.V[0]); });
    if (!bench::SameValue(P, p)) state.SkipWithError("product differs from GMP's");
    const double per = static_cast<double>(state.iterations()) * static_cast<double>(calls);
    state.counters["lib_ns"] = t.lib / per * 1e9;
    state.counters["gmp_ns"] = t.gmp / per * 1e9;
    state.counters["ratio"] = t.lib / t.gmp;
    Ratios()[std::to_string(decimals) + (square ? " square" : "") +
             (calls > 1 ? " loop" : " single")]
        .push_back(t.lib / t.gmp);
    mpz_clear(x);
    mpz_clear(y);
    mpz_clear(p);
}

// A loop of about 20 us of GMP products at each size.
BENCHMARK(BM_MulSmall)
    ->ArgNames({"digits", "square", "calls"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (long d : {100, 300, 1000, 3000, 10000})
            for (long square : {0, 1}) {
                b->Args({d, square, 1});
                b->Args({d, square, std::max(4L, 2000000L / (d * d / 100 + 2000))});
            }
    })
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The crossovers of the short products: range(0) base digits of each
// operand, range(1) 1 for a square, range(2) the pair: 0 the short product
// (MulShort) against Karatsuba's (MulKara), 1 Karatsuba's against the
// transform's (MulTran).  Both run a loop of about 20 us on the same
// operands in every iteration; "ratio" is the time of the first over the
// second's (below 1: the first is the faster).
void BM_ShortCrossover(benchmark::State& state) {
    InitMulti();
    const Long n = static_cast<Long>(state.range(0));
    const bool square = state.range(1) != 0;
    const bool karaTran = state.range(2) != 0;
    std::mt19937_64 rng(n * 5 + 3);
    MultiSI X, Y;
    mpz_t x, y;
    mpz_init(x);
    mpz_init(y);
    MakeOperand(rng, 7L * n, X, x);
    MakeOperand(rng, 7L * n, Y, y);
    MultiSI& B = square ? X : Y;
    MultiSI P(X.N + B.N);
    const long calls = std::max(4L, 2000000L / (49L * n * n / 100 + 2000));
    const bench::Beside t = bench::TimeBeside(
        state,
        [&] {
            for (long i = 0; i < calls; ++i) {
                if (karaTran) {
                    MulKara(P, X, B);
                } else {
                    P.N = kernel::MulShort(P.V, P.M, X.V, X.N, B.V, B.N);
                }
            }
        },
        [&] {
            for (long i = 0; i < calls; ++i) {
                if (karaTran) {
                    P.MulTran(X, B);
                } else {
                    MulKara(P, X, B);
                }
            }
        },
        [&] { benchmark::DoNotOptimize(P.V[0]); });
    state.counters["ratio"] = t.lib / t.gmp;
    Ratios()[std::string(karaTran ? "Kara/Tran " : "Short/Kara ") + std::to_string(n) +
             (square ? " square" : "")]
        .push_back(t.lib / t.gmp);
    mpz_clear(x);
    mpz_clear(y);
}
BENCHMARK(BM_ShortCrossover)
    ->ArgNames({"n", "square", "pair"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (long n : {32, 48, 64, 80, 90, 100, 120, 143, 160, 180})
            for (long square : {0, 1}) b->Args({n, square, 0});
        for (long n : {143, 300, 350, 400, 430, 470, 520, 600, 700, 800, 900, 1000, 1100})
            for (long square : {0, 1}) b->Args({n, square, 1});
    })
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The cut into k pieces that PlanPieces weighs: pieces of a whole number
// of elements, with the most digits per element whose table limit holds
// one piece's product.
kernel::PiecePlan CutInto(Long shortN, Long longN, Long k) {
    for (Int16 D = 7; D >= 2; --D) {
        Long pd = (longN + k - 1) / k;
        pd = (pd + D - 1) / D * D;
        if ((longN + pd - 1) / pd != k) continue;
        const std::int64_t n0 = kernel::TranElements(shortN, D) + std::int64_t(pd) * 7 / D - 1;
        if (n0 > kTranElementLimit[D]) continue;
        std::int64_t n = 2;
        while (n < n0) n *= 2;
        return kernel::PiecePlan{D, n, k, pd};
    }
    return kernel::PiecePlan{};
}

// range(0), range(1): base digits of the shorter and the longer operand;
// range(2): 1 for one transform of the whole product, else the pieces.
// Counters: the transform length and what PlanPieces chooses.
void BM_TranCut(benchmark::State& state) {
    InitMulti();
    const Long shortN = static_cast<Long>(state.range(0)), longN = static_cast<Long>(state.range(1));
    const Long pieces = static_cast<Long>(state.range(2));
    std::mt19937_64 rng(shortN);
    MultiSI A, B;
    mpz_t a, b;
    mpz_init(a);
    mpz_init(b);
    MakeOperand(rng, 7L * shortN, A, a);
    MakeOperand(rng, 7L * longN, B, b);
    std::vector<Mu1Digit> out(static_cast<std::size_t>(shortN + longN));
    const kernel::TranPlan whole = kernel::PlanTran(shortN, longN, 7);
    const kernel::PiecePlan cut = CutInto(shortN, longN, pieces);
    Progress progress(nullptr);
    for (auto _ : state) {
        const Long n = pieces == 1 ? kernel::MulTranWhole(out.data(), shortN + longN, A.V, shortN, B.V,
                                                          longN, whole, progress)
                                   : kernel::MulTranPieces(out.data(), shortN + longN, A.V, shortN,
                                                           B.V, longN, cut, progress);
        benchmark::DoNotOptimize(n);
    }
    state.counters["n"] = static_cast<double>(pieces == 1 ? whole.n : cut.n);
    state.counters["planned_pieces"] = kernel::PlanPieces(shortN, longN, 7).pieces;
    mpz_clear(a);
    mpz_clear(b);
}

// Products of x by x^2 whole and in 2 ... 4 pieces, and of a longer
// operand 16 times as long in up to 6 pieces.
BENCHMARK(BM_TranCut)
    ->ArgNames({"short", "long", "pieces"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (long s : {1000, 1500, 2000, 2500, 3000, 4000, 6000, 9000, 12000, 20000, 40000})
            for (long pieces : {1, 2, 3, 4}) b->Args({s, 2 * s, pieces});
        for (long s : {1000, 2000, 4000, 16000})
            for (long pieces : {1, 2, 3, 4, 6, 8}) b->Args({s, 16 * s, pieces});
        for (long s : {500, 700, 1200, 1800})
            for (long f : {3, 8})
                for (long pieces : {1, 2, 4}) b->Args({s, f * s, pieces});
        for (long s : {256, 400})
            for (long pieces : {2, 3, 4, 6, 8, 12, 16}) b->Args({s, 90000, pieces});
        for (long s : {1300, 2100, 3000, 4000})
            for (long pieces : {1, 2}) b->Args({s, s, pieces});
    })
    ->Unit(benchmark::kMillisecond);

// range(0): the kind r of the transform's length n = r 2^k reals (1, 3 or
// 5), range(1): k; range(2): 1 for the convolution of one pass over the
// spectrum (ConvolveReal, what the product runs), 0 for the passes one
// after another (RealFtRev forward twice, MulSpectra, RealFtRev back).
// The counter "step_ns" is the time over n log2 n.
void BM_TranLength(benchmark::State& state) {
    InitMulti();
    const Long n = static_cast<Long>(state.range(0)) << state.range(1);
    const bool onePass = state.range(2) != 0;
    std::vector<double> a(static_cast<std::size_t>(n) + 1), b = a, x, y;
    std::mt19937_64 rng(n);
    for (std::size_t i = 1; i < a.size(); ++i) {
        a[i] = static_cast<double>(rng() % 10000);
        b[i] = static_cast<double>(rng() % 10000);
    }
    Progress progress(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        x = a;
        y = b;
        state.ResumeTiming();
        if (onePass) {
            kernel::ConvolveReal(x.data(), y.data(), n, progress);
        } else {
            kernel::RealFtRev(x.data(), n / 2, 1, progress);
            kernel::RealFtRev(y.data(), n / 2, 1, progress);
            kernel::MulSpectra(x.data(), y.data(), n, progress);
            kernel::RealFtRev(x.data(), n / 2, -1, progress);
        }
        benchmark::DoNotOptimize(x[1]);
    }
    state.counters["step_ns"] = benchmark::Counter(
        static_cast<double>(n) * std::log2(static_cast<double>(n)) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_TranLength)
    ->ArgNames({"kind", "k", "onepass"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (long k = 8; k <= 24; ++k)
            for (long kind : {1, 3, 5})
                for (long onePass : {1, 0}) b->Args({kind, k, onePass});
    })
    ->Unit(benchmark::kMicrosecond);

// range(0): log2 of the points of the complex transform four1 (forward,
// with its bit reversal) makes.
void BM_Four1(benchmark::State& state) {
    InitMulti();
    const Long nn = Long(1) << state.range(0);
    std::vector<double> start(2 * static_cast<std::size_t>(nn) + 1), data;
    std::mt19937_64 rng(nn);
    for (double& d : start) d = static_cast<double>(rng() >> 11) * 0x1p-53;
    Progress progress(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        data = start;
        state.ResumeTiming();
        kernel::Four1(data.data(), nn, 1, progress);
    }
}

BENCHMARK(BM_Four1)->DenseRange(12, 22, 2)->Unit(benchmark::kMillisecond);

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
