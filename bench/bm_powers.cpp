// Powers through the power operator, factorials through FacMB and greatest
// common divisors through GCD, each beside its GMP peer (mpz_ui_pow_ui,
// mpz_fac_ui, mpz_gcd) in the same run; the counter "ratio" is library time
// / GMP time, and a summary of the ratios is printed at the end.  Each
// result is checked against GMP's in full.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "bench_support.h"
#include "multiprec.h"

namespace {

std::map<std::string, double>& Ratios() {
    static std::map<std::string, double> r;
    return r;
}

void Report(benchmark::State& state, const bench::Beside& t, const std::string& what, bool same) {
    if (!same) state.SkipWithError((what + " differs from GMP's").c_str());
    const double iters = static_cast<double>(state.iterations());
    state.counters["lib_ms"] = t.lib / iters * 1e3;
    state.counters["gmp_ms"] = t.gmp / iters * 1e3;
    state.counters["ratio"] = t.lib / t.gmp;
    Ratios()[what] = t.lib / t.gmp;
}

// range(0): the exponent of 3.
void BM_PowerOf3(benchmark::State& state) {
    InitMulti();
    MuErrRep = 0;
    const long e = static_cast<long>(state.range(0));
    MultiSI B, P;
    B |= 3;
    P.NMax(2);
    P <<= e;
    mpz_t z;
    mpz_init(z);
    bool same = true;
    MultiSI R;
    const bench::Beside t = bench::TimeBeside(
        state, [&] { R >>= B ^ P; },
        [&] { mpz_ui_pow_ui(z, 3, static_cast<unsigned long>(e)); },
        [&] { same = same && MuErr == 0 && bench::SameValue(R, z); });
    Report(state, t, "3^" + std::to_string(e), same);
    mpz_clear(z);
}
BENCHMARK(BM_PowerOf3)
    ->ArgName("exponent")
    ->Arg(1000000)
    ->Arg(20000000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// range(0): the exponent of 3.  PowMB into a number made once, before the
// timing, with the capacity the power operator gives its result (N * X
// digits), as mpz_ui_pow_ui writes into a number that keeps its storage.
// The operator's own allocation of that capacity on every call is what
// BM_PowerOf3 adds.
void BM_PowerOf3Into(benchmark::State& state) {
    InitMulti();
    MuErrRep = 0;
    const long e = static_cast<long>(state.range(0));
    MultiSI B, P;
    B |= 3;
    P.NMax(2);
    P <<= e;
    MultiSI R(static_cast<Long>(e));
    mpz_t z;
    mpz_init(z);
    bool same = true;
    const bench::Beside t = bench::TimeBeside(
        state, [&] { R.PowMB(B, P); }, [&] { mpz_ui_pow_ui(z, 3, static_cast<unsigned long>(e)); },
        [&] { same = same && MuErr == 0 && bench::SameValue(R, z); });
    Report(state, t, "3^" + std::to_string(e) + " into", same);
    mpz_clear(z);
}
BENCHMARK(BM_PowerOf3Into)
    ->ArgName("exponent")
    ->Arg(1000000)
    ->Arg(20000000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// range(0): x of x!.  The result gets room for x! (a little more than its
// digits: 5.6 decimal places per factor bound every x! up to 1 000 000!).
void BM_Factorial(benchmark::State& state) {
    InitMulti();
    MuErrRep = 0;
    const long x = static_cast<long>(state.range(0));
    MultiSI X;
    X.NMax(2);
    X <<= x;
    mpz_t z;
    mpz_init(z);
    bool same = true;
    MultiSI F;
    const Long digits = static_cast<Long>(x * 5.6 / 7) + 10;
    const bench::Beside t = bench::TimeBeside(
        state,
        [&] {
            MultiSI G(digits);
            G.FacMB(X);
            F >>= G;
        },
        [&] { mpz_fac_ui(z, static_cast<unsigned long>(x)); },
        [&] { same = same && MuErr == 0 && bench::SameValue(F, z); });
    Report(state, t, std::to_string(x) + "!", same);
    mpz_clear(z);
}
BENCHMARK(BM_Factorial)
    ->ArgName("x")
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(30000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// range(0): decimal digits of each of two random operands.
void BM_Gcd(benchmark::State& state) {
    InitMulti();
    MuErrRep = 0;
    const long decimals = static_cast<long>(state.range(0));
    std::mt19937_64 rng(decimals);
    MultiSI A, B;
    mpz_t a, b, g;
    mpz_init(a);
    mpz_init(b);
    mpz_init(g);
    bench::MakeOperand(rng, decimals, A, a);
    bench::MakeOperand(rng, decimals, B, b);
    bool same = true;
    MultiSI G;
    const bench::Beside t = bench::TimeBeside(
        state, [&] { G.GCD(A, B); }, [&] { mpz_gcd(g, a, b); },
        [&] { same = same && MuErr == 0 && bench::SameValue(G, g); });
    Report(state, t, "gcd " + std::to_string(decimals), same);
    mpz_clear(a);
    mpz_clear(b);
    mpz_clear(g);
}
BENCHMARK(BM_Gcd)
    ->ArgName("digits")
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Short operands, where the last steps of every gcd run: the switch from
// divisions to Lehmer rounds (kLehmerFrom).
BENCHMARK(BM_Gcd)
    ->ArgName("digits")
    ->Arg(20)
    ->Arg(30)
    ->Arg(50)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nratio library / GMP:\n");
    for (const auto& [what, ratio] : Ratios()) std::printf("  %-16s %6.2f\n", what.c_str(), ratio);
    return 0;
}
