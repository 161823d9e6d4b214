// One square root of a 2.9-million-digit number and one 2 000 000 / 1 000 000
// decimal-digit division, each beside its GMP peer (mpz_sqrt, mpz_tdiv_qr)
// in the same run; the counter "ratio" is library time / GMP time.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <random>

#include "bench_support.h"
#include "multiprec.h"

namespace {

using bench::MakeOperand;

void BM_SqrtRoot2_9M(benchmark::State& state) {
    InitMulti();
    std::mt19937_64 rng(1);
    MultiSI X;
    mpz_t x, y;
    mpz_init(x);
    mpz_init(y);
    MakeOperand(rng, 2900000, X, x);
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
BENCHMARK(BM_Divide2M_1M)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
