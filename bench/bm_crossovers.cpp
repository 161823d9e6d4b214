// The kernel crossovers of the dispatchers, measured on both sides: at each
// size the two kernels the dispatcher chooses between run on the same
// operands, interleaved in every iteration, beside GMP.  The counter "ratio"
// is (kernel taken below the crossover) / (kernel taken from it on); a
// well-placed crossover has ratio near 1 at its two sizes, below 1 just
// under it and above 1 from it on.  "low_gmp" and "high_gmp" are each
// kernel's time over GMP's.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdio>
#include <random>

#include "bench_support.h"
#include "multiprec.h"

namespace {

using bench::Clock;
using bench::MakeOperand;
using bench::Seconds;

// Runs low(), high() and gmp() in every iteration; the iteration's time is
// the low kernel's.
template <class Low, class High, class Gmp>
void Interleave(benchmark::State& state, Low&& low, High&& high, Gmp&& gmp) {
    double tl = 0, th = 0, tg = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        low();
        const auto b = Clock::now();
        high();
        const auto c = Clock::now();
        gmp();
        const auto d = Clock::now();
        tl += Seconds(a, b);
        th += Seconds(b, c);
        tg += Seconds(c, d);
        state.SetIterationTime(Seconds(a, b));
    }
    state.counters["ratio"] = tl / th;
    state.counters["low_gmp"] = tl / tg;
    state.counters["high_gmp"] = th / tg;
}

// Products: range(0), range(1) base digits; range(2) 0 for rows against
// sums (MulSlow / MulCon), 1 for sums against the transform (MulCon /
// MulTran).
void BM_MulCrossover(benchmark::State& state) {
    InitMulti();
    std::mt19937_64 rng(state.range(0) * 7919 + state.range(1));
    MultiSI X, Y;
    mpz_t x, y, p;
    mpz_init(x);
    mpz_init(y);
    mpz_init(p);
    MakeOperand(rng, 7 * state.range(0), X, x);
    MakeOperand(rng, 7 * state.range(1), Y, y);
    MultiSI P(X.N + Y.N);
    if (state.range(2) == 0) {
        Interleave(state, [&] { P.MulSlow(X, Y); }, [&] { P.MulCon(X, Y); },
                   [&] { mpz_mul(p, x, y); });
    } else {
        Interleave(state, [&] { P.MulCon(X, Y); }, [&] { P.MulTran(X, Y); },
                   [&] { mpz_mul(p, x, y); });
    }
    if (!bench::SameValue(P, p)) state.SkipWithError("product differs from GMP's");
    mpz_clear(p);
    mpz_clear(y);
    mpz_clear(x);
}
BENCHMARK(BM_MulCrossover)
    ->ArgNames({"xn", "yn", "con_tran"})
    ->Args({6, 6, 0})
    ->Args({7, 6, 0})
    ->Args({20, 20, 0})
    ->Args({687, 687, 1})
    ->Args({688, 688, 1})
    ->Args({400, 2457, 1})
    ->Args({400, 2458, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Division: a dividend of range(0) and a divisor of range(1) base digits,
// schoolbook kernel against the reciprocal kernel.
void BM_DivCrossover(benchmark::State& state) {
    InitMulti();
    std::mt19937_64 rng(state.range(0));
    MultiSI U, D;
    mpz_t u, d, q, r;
    mpz_init(u);
    mpz_init(d);
    mpz_init(q);
    mpz_init(r);
    MakeOperand(rng, 7 * state.range(0), U, u);
    MakeOperand(rng, 7 * state.range(1), D, d);
    MultiSI Q, R;
    Interleave(state, [&] { Q.DivQRSlow(U, D, R); }, [&] { Q.DivQRFast(U, D, R); },
               [&] { mpz_tdiv_qr(q, r, u, d); });
    if (!bench::SameValue(Q, q) || !bench::SameValue(R, r))
        state.SkipWithError("quotient or remainder differs from GMP's");
    mpz_clear(r);
    mpz_clear(q);
    mpz_clear(d);
    mpz_clear(u);
}
BENCHMARK(BM_DivCrossover)
    ->ArgNames({"un", "dn"})
    ->Args({44, 20})
    ->Args({59, 20})
    ->Args({168, 10})
    ->Args({169, 10})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Square root of a radicand of range(0) base digits, digit by digit against
// Newton.
void BM_SqrtCrossover(benchmark::State& state) {
    InitMulti();
    std::mt19937_64 rng(state.range(0));
    MultiSI X;
    mpz_t x, y;
    mpz_init(x);
    mpz_init(y);
    MakeOperand(rng, 7 * state.range(0), X, x);
    MultiSI Y, R;
    Interleave(state, [&] { Y.SqRtRemSlow(X, R); }, [&] { Y.SqRtRemFast(X, R); },
               [&] { mpz_sqrt(y, x); });
    if (!bench::SameValue(Y, y)) state.SkipWithError("root differs from GMP's");
    mpz_clear(y);
    mpz_clear(x);
}
BENCHMARK(BM_SqrtCrossover)
    ->ArgNames({"xn"})
    ->Args({48})
    ->Args({52})
    ->Args({56})
    ->Args({57})
    ->Args({58})
    ->Args({59})
    ->Args({60})
    ->Args({64})
    ->Args({65})
    ->Args({68})
    ->Args({72})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
