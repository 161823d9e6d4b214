// Square roots and long divisions beside their GMP peers in the same run;
// the counter "ratio" is library time / GMP time.
//
//   BM_Root/d:     the root alone (sqrt) of a d-decimal-digit radicand
//                  against mpz_sqrt;
//   BM_RootRem/d:  root and remainder (SqRtRem) against mpz_sqrtrem;
//   BM_RootNear/d/kind: root and remainder of a radicand next to a square
//                  (s^2 - 1, s^2, s^2 + 1) or of a cube x^3;
//   BM_Divide/u/d/shape: quotient and remainder of a u-digit dividend by a
//                  d-digit divisor (DivQR) against mpz_tdiv_qr, for the
//                  shapes 0 random, 1 top digits of both at the base's top,
//                  2 top digits of both near 1, 3 divisor B^k - 1,
//                  4 divisor B^k + 1;
//   BM_Quotient/u/d: the quotient alone (Divi) against mpz_tdiv_q;
//   BM_ShortOrFast/un/dn: the deferred-carry kernel (IpDivShort) against
//                  the reciprocal kernel (IpDivFast) on a dividend of un
//                  and a divisor of dn base digits, interleaved: "ratio"
//                  is the first's time over the second's, "gmp" the
//                  first's over mpz_tdiv_qr's, "fast_gmp" the second's
//                  (the rows that set the switch between the two, and the
//                  reciprocal kernel's shortest blocks).
//   BM_ShortQuotient/un/dn: a quotient much shorter than the divisor by the
//                  dispatcher (DivQR) against mpz_tdiv_qr, interleaved with
//                  the reciprocal kernel (IpDivFast), the schoolbook kernel
//                  (IpDivSlow) and, for divisors of up to 210 digits, the
//                  deferred-carry kernel (IpDivShort) on the same operands:
//                  "ratio" is DivQR's time over GMP's, "fast_gmp",
//                  "slow_gmp" and "short_gmp" the kernels' over GMP's.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <random>

#include "bench_support.h"
#include "multiprec.h"

namespace {

using bench::MakeOperand;

void BM_Root(benchmark::State& state) {
    InitMulti();
    std::mt19937_64 rng(1);
    MultiSI X;
    mpz_t x, y;
    mpz_init(x);
    mpz_init(y);
    MakeOperand(rng, state.range(0), X, x);
    MultiSI Y;
    const bench::Beside t = bench::TimeBeside(
        state, [&] { Y >>= sqrt(X); }, [&] { mpz_sqrt(y, x); },
        [&] {
            if (!bench::SameValue(Y, y)) state.SkipWithError("root differs from GMP's");
        });
    state.counters["gmp_s"] = t.gmp / state.iterations();
    state.counters["ratio"] = t.lib / t.gmp;
    mpz_clear(y);
    mpz_clear(x);
}
BENCHMARK(BM_Root)  // short radicands, in loops of many calls
    ->ArgName("decimals")
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Root)
    ->ArgName("decimals")
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(14000)
    ->Arg(20000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Root)
    ->ArgName("decimals")
    ->Arg(2900000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_RootRem(benchmark::State& state) {
    InitMulti();
    std::mt19937_64 rng(1);
    MultiSI X;
    mpz_t x, y, r;
    mpz_init(x);
    mpz_init(y);
    mpz_init(r);
    MakeOperand(rng, state.range(0), X, x);
    MultiSI Y, R;
    const bench::Beside t = bench::TimeBeside(
        state, [&] { Y.SqRtRem(X, R); }, [&] { mpz_sqrtrem(y, r, x); },
        [&] {
            if (!bench::SameValue(Y, y) || !bench::SameValue(R, r))
                state.SkipWithError("root or remainder differs from GMP's");
        });
    state.counters["gmp_s"] = t.gmp / state.iterations();
    state.counters["ratio"] = t.lib / t.gmp;
    mpz_clear(r);
    mpz_clear(y);
    mpz_clear(x);
}
BENCHMARK(BM_RootRem)  // short radicands, in loops of many calls
    ->ArgName("decimals")
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RootRem)
    ->ArgName("decimals")
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(14000)
    ->Arg(20000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RootRem)
    ->ArgName("decimals")
    ->Arg(2900000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Roots of radicands next to a square, the juggler's common case: kind 0
// s^2 - 1, 1 s^2, 2 s^2 + 1 for a random s of half the length, 3 x^3 for
// a random x of a third of it (floor(sqrt(x^3)) of a juggler step), root
// and remainder (SqRtRem) against mpz_sqrtrem.
void BM_RootNear(benchmark::State& state) {
    InitMulti();
    std::mt19937_64 rng(6);
    const long decimals = state.range(0);
    const int kind = static_cast<int>(state.range(1));
    MultiSI S, X;
    mpz_t s, x, y, r;
    mpz_init(s);
    mpz_init(x);
    mpz_init(y);
    mpz_init(r);
    MakeOperand(rng, kind == 3 ? decimals / 3 : decimals / 2, S, s);
    if (kind == 3) {
        mpz_pow_ui(x, s, 3);
    } else {
        mpz_mul(x, s, s);
        if (kind == 0) mpz_sub_ui(x, x, 1);
        if (kind == 2) mpz_add_ui(x, x, 1);
    }
    ToMulti(x, X);
    MultiSI Y, R;
    const bench::Beside t = bench::TimeBeside(
        state, [&] { Y.SqRtRem(X, R); }, [&] { mpz_sqrtrem(y, r, x); },
        [&] {
            if (!bench::SameValue(Y, y) || !bench::SameValue(R, r))
                state.SkipWithError("root or remainder differs from GMP's");
        });
    state.counters["gmp_s"] = t.gmp / state.iterations();
    state.counters["ratio"] = t.lib / t.gmp;
    mpz_clear(r);
    mpz_clear(y);
    mpz_clear(x);
    mpz_clear(s);
}
BENCHMARK(BM_RootNear)
    ->ArgNames({"decimals", "kind"})
    ->ArgsProduct({{300, 3000}, {0, 1, 2, 3}})
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RootNear)
    ->ArgNames({"decimals", "kind"})
    ->ArgsProduct({{30000, 300000}, {0, 1, 3}})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A number of `decimals` digits in both forms, given the shape of the
// benchmark's description (the divisor shapes 3 and 4 apply to the divisor).
void MakeShaped(std::mt19937_64& rng, long decimals, int shape, bool divisor, MultiSI& X,
                mpz_t z) {
    MakeOperand(rng, decimals, X, z);
    const Long n = X.N;
    if (shape == 1 && n >= 2) X.V[n - 1] = X.V[n - 2] = MaxDigit;
    if (shape == 2 && n >= 2) {
        X.V[n - 1] = 1;
        X.V[n - 2] = 0;
    }
    if (divisor && shape == 3)
        for (Long i = 0; i < n; ++i) X.V[i] = MaxDigit;
    if (divisor && shape == 4) {
        for (Long i = 0; i < n; ++i) X.V[i] = 0;
        X.V[0] = X.V[n - 1] = 1;
    }
    ToMpz(X, z);
}

void BM_Divide(benchmark::State& state) {
    InitMulti();
    std::mt19937_64 rng(2);
    const int shape = static_cast<int>(state.range(2));
    MultiSI U, D;
    mpz_t u, d, q, r;
    mpz_init(u);
    mpz_init(d);
    mpz_init(q);
    mpz_init(r);
    MakeShaped(rng, state.range(0), shape < 3 ? shape : 0, false, U, u);
    MakeShaped(rng, state.range(1), shape, true, D, d);
    MultiSI Q, R;
    const bench::Beside t = bench::TimeBeside(
        state, [&] { Q.DivQR(U, D, R); }, [&] { mpz_tdiv_qr(q, r, u, d); },
        [&] {
            if (!bench::SameValue(Q, q) || !bench::SameValue(R, r))
                state.SkipWithError("quotient or remainder differs from GMP's");
        });
    state.counters["gmp_s"] = t.gmp / state.iterations();
    state.counters["ratio"] = t.lib / t.gmp;
    mpz_clear(r);
    mpz_clear(q);
    mpz_clear(d);
    mpz_clear(u);
}
BENCHMARK(BM_Divide)
    ->ArgNames({"u", "d", "shape"})
    ->Args({2000000, 1000000, 0})
    ->Args({2000000, 1000000, 1})
    ->Args({2000000, 1000000, 2})
    ->Args({2000000, 1000000, 3})
    ->Args({2000000, 1000000, 4})
    ->Args({2000000, 1900000, 0})  // quotient much shorter than the divisor
    ->Args({2000000, 100000, 0})   // quotient much longer than the divisor
    ->Args({2000000, 10000, 0})
    ->Args({2000000, 1000, 0})     // short divisors under a long quotient
    ->Args({2000000, 500, 0})
    ->Args({2000000, 100, 0})
    ->Args({2000000, 60, 0})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Divide)  // quotients of 3 base digits under long divisors, the remainder's length
    ->ArgNames({"u", "d", "shape"})
    ->Args({3000000, 2999980, 0})
    ->Args({10000000, 9999980, 0})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Divide)  // the same as single calls, into a quotient and a remainder of no storage
    ->ArgNames({"u", "d", "shape"})
    ->Args({3000000, 2999980, 0})
    ->Args({10000000, 9999980, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Divide)
    ->ArgNames({"u", "d", "shape"})
    ->Args({20000000, 10000000, 0})
    ->Args({20000000, 10000000, 1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Divide)  // short divisors (base digits: d / 7) under 100 000 quotient digits
    ->ArgNames({"u", "d", "shape"})
    ->Args({700000, 14, 0})   // 2 base digits
    ->Args({700000, 70, 0})   // 10: the steps in registers, in pieces on vector targets
    ->Args({700000, 84, 0})   // 12
    ->Args({700000, 112, 0})  // 16
    ->Args({700000, 119, 0})  // 17: the steps through memory
    ->Args({700000, 140, 0})  // 20
    ->Args({700000, 700, 0})  // 100
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Divide)  // the same divisors under 1 000 and 2 140 quotient digits: one piece, and
                      // pieces of about one block
    ->ArgNames({"u", "d", "shape"})
    ->ArgsProduct({{7000}, {14, 70, 84, 112, 119, 140, 700}, {0}})
    ->ArgsProduct({{15000}, {14, 70, 112}, {0}})
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Divide)  // 2N by N digits from 100, and divisors of 20 and 1 000 digits under
                      // quotients of 1 000 to 100 000 digits, in loops of many calls
    ->ArgNames({"u", "d", "shape"})
    ->ArgsProduct({{200}, {100}, {0}})
    ->ArgsProduct({{600}, {300}, {0}})
    ->ArgsProduct({{2000}, {1000}, {0}})
    ->ArgsProduct({{6000}, {3000}, {0}})
    ->ArgsProduct({{20000}, {10000}, {0}})
    ->ArgsProduct({{1020, 3020, 5020, 10020, 30020, 100020}, {20}, {0}})
    ->ArgsProduct({{4000, 11000, 31000, 101000}, {1000}, {0}})
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Divide)  // quotients as long as the divisor, 300 to 10 000 base digits: one block or
                      // two halves
    ->ArgNames({"u", "d", "shape"})
    ->Args({4200, 2100, 0})
    ->Args({7000, 3500, 0})
    ->Args({9800, 4900, 0})
    ->Args({14000, 7000, 0})
    ->Args({28000, 14000, 0})
    ->Args({42000, 21000, 0})
    ->Args({140000, 70000, 0})
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The quotient alone (Divi) against mpz_tdiv_q: the last remainder is
// formed only when the quotient's estimate does not decide it.
void BM_Quotient(benchmark::State& state) {
    InitMulti();
    std::mt19937_64 rng(3);
    MultiSI U, D;
    mpz_t u, d, q;
    mpz_init(u);
    mpz_init(d);
    mpz_init(q);
    MakeOperand(rng, state.range(0), U, u);
    MakeOperand(rng, state.range(1), D, d);
    MultiSI Q;
    const bench::Beside t = bench::TimeBeside(
        state, [&] { Q.Divi(U, D); }, [&] { mpz_tdiv_q(q, u, d); },
        [&] {
            if (!bench::SameValue(Q, q)) state.SkipWithError("quotient differs from GMP's");
        });
    state.counters["gmp_s"] = t.gmp / state.iterations();
    state.counters["ratio"] = t.lib / t.gmp;
    mpz_clear(q);
    mpz_clear(d);
    mpz_clear(u);
}
BENCHMARK(BM_Quotient)
    ->ArgNames({"u", "d"})
    ->Args({2000000, 1000000})
    ->Args({2000000, 100000})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ShortOrFast(benchmark::State& state) {
    InitMulti();
    std::mt19937_64 rng(4);
    MultiSI U, D;
    mpz_t u, d, q, r;
    mpz_init(u);
    mpz_init(d);
    mpz_init(q);
    mpz_init(r);
    MakeOperand(rng, 7 * state.range(0), U, u);
    MakeOperand(rng, 7 * state.range(1), D, d);
    MultiSI Q, R, Q2, R2;
    double fast = 0;
    const bench::Beside t = bench::TimeBeside(
        state,
        [&] {
            const auto a = bench::Clock::now();
            IpDivFast(U, D, Q2, R2);
            fast += bench::Seconds(a, bench::Clock::now());
            IpDivShort(U, D, Q, R);
        },
        [&] { mpz_tdiv_qr(q, r, u, d); },
        [&] {
            if (!bench::SameValue(Q, q) || !bench::SameValue(R, r) || !bench::SameValue(Q2, q) ||
                !bench::SameValue(R2, r))
                state.SkipWithError("quotient or remainder differs from GMP's");
        });
    const double shortTime = t.lib - fast;
    state.counters["ratio"] = shortTime / fast;
    state.counters["gmp"] = shortTime / t.gmp;
    state.counters["fast_gmp"] = fast / t.gmp;
    mpz_clear(r);
    mpz_clear(q);
    mpz_clear(d);
    mpz_clear(u);
}
BENCHMARK(BM_ShortOrFast)
    ->ArgNames({"un", "dn"})
    ->ArgsProduct({{285715}, {72, 100, 143, 200, 225, 250, 275, 300, 400}})
    ->ArgsProduct({{2000}, {72, 143, 300}})
    ->ArgsProduct({{20000}, {10, 30, 60, 143, 225, 250, 275, 300}})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortOrFast)  // short quotients, and quotients about as long as the divisor
    ->ArgNames({"un", "dn"})
    ->Args({79, 72})
    ->Args({92, 72})
    ->Args({144, 72})
    ->Args({107, 100})
    ->Args({120, 100})
    ->Args({150, 100})
    ->Args({200, 100})
    ->Args({150, 143})
    ->Args({163, 143})
    ->Args({193, 143})
    ->Args({286, 143})
    ->Args({217, 210})
    ->Args({230, 210})
    ->Args({260, 210})
    ->Args({310, 210})
    ->Args({420, 210})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_ShortQuotient(benchmark::State& state) {
    InitMulti();
    std::mt19937_64 rng(5);
    MultiSI U, D;
    mpz_t u, d, q, r;
    mpz_init(u);
    mpz_init(d);
    mpz_init(q);
    mpz_init(r);
    MakeOperand(rng, 7 * state.range(0), U, u);
    MakeOperand(rng, 7 * state.range(1), D, d);
    const bool withShort = D.N <= 210;
    MultiSI Q, R, Q2, R2, Q3, R3, Q4, R4;
    double fast = 0, slow = 0, shortK = 0;
    const bench::Beside t = bench::TimeBeside(
        state,
        [&] {
            auto a = bench::Clock::now();
            IpDivFast(U, D, Q2, R2);
            auto b = bench::Clock::now();
            fast += bench::Seconds(a, b);
            IpDivSlow(U, D, Q3, R3);
            a = bench::Clock::now();
            slow += bench::Seconds(b, a);
            if (withShort) {
                IpDivShort(U, D, Q4, R4);
                b = bench::Clock::now();
                shortK += bench::Seconds(a, b);
            }
            Q.DivQR(U, D, R);
        },
        [&] { mpz_tdiv_qr(q, r, u, d); },
        [&] {
            if (!bench::SameValue(Q, q) || !bench::SameValue(R, r) || !bench::SameValue(Q2, q) ||
                !bench::SameValue(R2, r) || !bench::SameValue(Q3, q) || !bench::SameValue(R3, r) ||
                (withShort && (!bench::SameValue(Q4, q) || !bench::SameValue(R4, r))))
                state.SkipWithError("quotient or remainder differs from GMP's");
        });
    state.counters["ratio"] = (t.lib - fast - slow - shortK) / t.gmp;
    state.counters["fast_gmp"] = fast / t.gmp;
    state.counters["slow_gmp"] = slow / t.gmp;
    if (withShort) state.counters["short_gmp"] = shortK / t.gmp;
    mpz_clear(r);
    mpz_clear(q);
    mpz_clear(d);
    mpz_clear(u);
}
BENCHMARK(BM_ShortQuotient)
    ->ArgNames({"un", "dn"})
    ->Args({22, 16})
    ->Args({30, 24})
    ->Args({54, 48})
    ->Args({78, 72})
    ->Args({107, 100})
    ->Args({132, 100})
    ->Args({158, 151})
    ->Args({261, 210})
    ->Args({217, 210})
    ->Args({230, 210})
    ->Args({260, 210})
    ->Args({314, 210})
    ->Args({1003, 1000})
    ->Args({1010, 1000})
    ->Args({1050, 1000})
    ->Args({1299, 1000})
    ->Args({3299, 3000})
    ->Args({10020, 10000})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
