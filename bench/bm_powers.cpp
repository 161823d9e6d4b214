// 3^1 000 000 through the power operator and 20 000! through FacMB, each
// beside its GMP peer (mpz_ui_pow_ui, mpz_fac_ui) in the same run; the
// counter "ratio" is library time / GMP time.  Each result is checked
// against GMP's in full.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include "bench_support.h"
#include "multiprec.h"

namespace {

void BM_Pow3To1M(benchmark::State& state) {
    InitMulti();
    MuErrRep = 0;
    MultiSI B, P;
    B |= 3;
    P.NMax(2);
    P <<= 1000000L;
    mpz_t z;
    mpz_init(z);
    bool same = true;
    MultiSI R;
    const bench::Beside t = bench::TimeBeside(
        state, [&] { R >>= B ^ P; }, [&] { mpz_ui_pow_ui(z, 3, 1000000); },
        [&] { same = same && MuErr == 0 && bench::SameValue(R, z); });
    if (!same) state.SkipWithError("3^1000000 differs from GMP's");
    state.counters["gmp_s"] = t.gmp / state.iterations();
    state.counters["ratio"] = t.lib / t.gmp;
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
    bool same = true;
    MultiSI F;
    const bench::Beside t = bench::TimeBeside(
        state,
        [&] {
            MultiSI G(kFac20kDigits);
            G.FacMB(X);
            F >>= G;
        },
        [&] { mpz_fac_ui(z, 20000); }, [&] { same = same && MuErr == 0 && bench::SameValue(F, z); });
    if (!same) state.SkipWithError("20000! differs from GMP's");
    state.counters["gmp_s"] = t.gmp / state.iterations();
    state.counters["ratio"] = t.lib / t.gmp;
    mpz_clear(z);
}
BENCHMARK(BM_Fac20k)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
