// 3^1 000 000 through the power operator and 20 000! through FacMB, each
// beside its GMP peer (mpz_ui_pow_ui, mpz_fac_ui) in the same run; the
// counter "ratio" is library time / GMP time.  Each result is checked
// against GMP's in full.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "multiprec.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// True when X holds the value of z.
bool SameValue(const MultiSI& X, mpz_t z) {
    std::string s;
    s.reserve(static_cast<std::size_t>(X.N) * 7 + 1);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(X.V[X.N - 1]));
    s += buf;
    for (Long i = X.N - 2; i >= 0; --i) {
        std::snprintf(buf, sizeof buf, "%07ld", static_cast<long>(X.V[i]));
        s += buf;
    }
    mpz_t x;
    mpz_init_set_str(x, s.c_str(), 10);
    if (X.S != 0) mpz_neg(x, x);
    const bool same = mpz_cmp(x, z) == 0;
    mpz_clear(x);
    return same;
}

void BM_Pow3To1M(benchmark::State& state) {
    InitMulti();
    MuErrRep = 0;
    MultiSI B, P;
    B |= 3;
    P.NMax(2);
    P <<= 1000000L;
    mpz_t z;
    mpz_init(z);
    double lib = 0, gmp = 0;
    bool same = true;
    for (auto _ : state) {
        auto a = Clock::now();
        MultiSI R;
        R >>= B ^ P;
        auto b = Clock::now();
        mpz_ui_pow_ui(z, 3, 1000000);
        auto c = Clock::now();
        lib += Seconds(a, b);
        gmp += Seconds(b, c);
        state.SetIterationTime(Seconds(a, b));
        same = same && MuErr == 0 && SameValue(R, z);
    }
    if (!same) state.SkipWithError("3^1000000 differs from GMP's");
    state.counters["gmp_s"] = gmp / state.iterations();
    state.counters["ratio"] = lib / gmp;
    mpz_clear(z);
}
BENCHMARK(BM_Pow3To1M)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// 20 000! has 77 338 places, 11 049 digits; the result gets room for every
// product of the running factorial and a two-digit factor.
constexpr Long kFac20kDigits = 11100;

void BM_Fac20k(benchmark::State& state) {
    InitMulti();
    MuErrRep = 0;
    MultiSI X;
    X.NMax(2);
    X <<= 20000L;
    mpz_t z;
    mpz_init(z);
    double lib = 0, gmp = 0;
    bool same = true;
    for (auto _ : state) {
        auto a = Clock::now();
        MultiSI F(kFac20kDigits);
        F.FacMB(X);
        auto b = Clock::now();
        mpz_fac_ui(z, 20000);
        auto c = Clock::now();
        lib += Seconds(a, b);
        gmp += Seconds(b, c);
        state.SetIterationTime(Seconds(a, b));
        same = same && MuErr == 0 && SameValue(F, z);
    }
    if (!same) state.SkipWithError("20000! differs from GMP's");
    state.counters["gmp_s"] = gmp / state.iterations();
    state.counters["ratio"] = lib / gmp;
    mpz_clear(z);
}
BENCHMARK(BM_Fac20k)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
