// One square root of a 2.9-million-digit number and one 2 000 000 / 1 000 000
// decimal-digit division, each beside its GMP peer (mpz_sqrt, mpz_tdiv_qr)
// in the same run; the counter "ratio" is library time / GMP time.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <chrono>
#include <random>

#include "multiprec.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// A random number of `decimals` decimal digits, in both representations.
void MakeOperand(std::mt19937_64& rng, long decimals, MultiSI& X, mpz_t z) {
    const Long n = static_cast<Long>((decimals + 6) / 7);
    X.NMax(n);
    std::uniform_int_distribution<long> any(0, 9999999);
    for (Long i = 0; i < n; ++i) X.V[i] = static_cast<Mu1Digit>(any(rng));
    long top = 1;
    for (long i = 0; i < decimals - 7L * (n - 1) - 1; ++i) top *= 10;
    X.V[n - 1] = static_cast<Mu1Digit>(top + any(rng) % (9 * top));
    X.N = n;
    X.S = 0;
    mpz_set_ui(z, 0);
    for (Long i = n - 1; i >= 0; --i) {
        mpz_mul_ui(z, z, 10000000);
        mpz_add_ui(z, z, static_cast<unsigned long>(X.V[i]));
    }
}

void BM_SqrtRoot2_9M(benchmark::State& state) {
    InitMulti();
    std::mt19937_64 rng(1);
    MultiSI X;
    mpz_t x, y;
    mpz_init(x);
    mpz_init(y);
    MakeOperand(rng, 2900000, X, x);
    double lib = 0, gmp = 0;
    for (auto _ : state) {
        auto a = Clock::now();
        MultiSI Y;
        Y >>= sqrt(X);
        auto b = Clock::now();
        mpz_sqrt(y, x);
        auto c = Clock::now();
        lib += Seconds(a, b);
        gmp += Seconds(b, c);
        state.SetIterationTime(Seconds(a, b));
        if (static_cast<unsigned long>(Y.V[0]) != mpz_fdiv_ui(y, 10000000))
            state.SkipWithError("root differs from GMP's");
    }
    state.counters["gmp_s"] = gmp / state.iterations();
    state.counters["ratio"] = lib / gmp;
    mpz_clear(y);
    mpz_clear(x);
}
BENCHMARK(BM_SqrtRoot2_9M)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Divide2M_1M(benchmark::State& state) {
    InitMulti();
    std::mt19937_64 rng(2);
    MultiSI U, D;
    mpz_t u, d, q, r;
    mpz_init(u);
    mpz_init(d);
    mpz_init(q);
    mpz_init(r);
    MakeOperand(rng, 2000000, U, u);
    MakeOperand(rng, 1000000, D, d);
    double lib = 0, gmp = 0;
    for (auto _ : state) {
        auto a = Clock::now();
        MultiSI Q, R;
        Q.DivQR(U, D, R);
        auto b = Clock::now();
        mpz_tdiv_qr(q, r, u, d);
        auto c = Clock::now();
        lib += Seconds(a, b);
        gmp += Seconds(b, c);
        state.SetIterationTime(Seconds(a, b));
        if (static_cast<unsigned long>(Q.V[0]) != mpz_fdiv_ui(q, 10000000) ||
            static_cast<unsigned long>(R.V[0]) != mpz_fdiv_ui(r, 10000000))
            state.SkipWithError("quotient or remainder differs from GMP's");
    }
    state.counters["gmp_s"] = gmp / state.iterations();
    state.counters["ratio"] = lib / gmp;
    mpz_clear(r);
    mpz_clear(q);
    mpz_clear(d);
    mpz_clear(u);
}
BENCHMARK(BM_Divide2M_1M)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
