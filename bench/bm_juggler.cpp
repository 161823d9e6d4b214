// The default juggler sequence (x(0) = 48443 until 1) with the library's
// operators, written as the program writes them, and with GMP in the same
// run.  The run checks the sequence's known facts (158 terms, the peak at
// x(60) with 972 463 decimal digits) and that both agree term by term on the
// lowest base digit and the length; it prints the ratio library / GMP, the
// share of the library's time spent in products and in roots, and the ratio
// of the roots alone.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "multiprec.h"

namespace {

using bench::Clock;
using bench::Seconds;

struct Term {
    long lowDigit;  // x mod 10^7
    long decimals;  // decimal digits
};

struct Run {
    std::vector<Term> terms;
    double total = 0, products = 0, roots = 0;
};

long Decimals(const MultiSI& x) {
    long top = static_cast<long>(x.V[x.N - 1]);
    long d = 0;
    while (top > 0) {
        ++d;
        top /= 10;
    }
    return 7L * (x.N - 1) + (d == 0 ? 1 : d);
}

Run LibraryRun() {
    InitMulti();
    Run run;
    MultiSI x(1), x2;
    x.SetTo1(48443.0f);
    run.terms.push_back({48443, 5});
    const auto t0 = Clock::now();
    while (x.N > 1 || x.V[0] > 1) {
        const long lsd = static_cast<long>(x.V[0]);
        auto a = Clock::now();
        if (lsd % 2 != 0) {
            x2 >>= x * x;
            x >>= x * x2;
            x2 &= 0;
            auto b = Clock::now();
            run.products += Seconds(a, b);
            a = b;
        }
        x >>= sqrt(x);
        run.roots += Seconds(a, Clock::now());
        run.terms.push_back({static_cast<long>(x.V[0]), Decimals(x)});
        if (MuErr || MuAbort) break;
    }
    run.total = Seconds(t0, Clock::now());
    return run;
}

Run GmpRun() {
    Run run;
    mpz_t x, t;
    mpz_init_set_ui(x, 48443);
    mpz_init(t);
    run.terms.push_back({48443, 5});
    const auto t0 = Clock::now();
    while (mpz_cmp_ui(x, 1) > 0) {
        auto a = Clock::now();
        if (mpz_odd_p(x)) {
            mpz_mul(t, x, x);
            mpz_mul(x, x, t);
            auto b = Clock::now();
            run.products += Seconds(a, b);
            a = b;
        }
        mpz_sqrt(x, x);
        run.roots += Seconds(a, Clock::now());
        run.terms.push_back({static_cast<long>(mpz_fdiv_ui(x, 10000000)), 0});
    }
    run.total = Seconds(t0, Clock::now());
    mpz_clear(t);
    mpz_clear(x);
    return run;
}

void BM_Juggler48443(benchmark::State& state) {
    for (auto _ : state) {
        const Run lib = LibraryRun();
        const Run gmp = GmpRun();

        long peak = 0;
        size_t peakAt = 0;
        for (size_t i = 0; i < lib.terms.size(); ++i) {
            if (lib.terms[i].decimals > peak) {
                peak = lib.terms[i].decimals;
                peakAt = i;
            }
        }
        bool agree = lib.terms.size() == gmp.terms.size();
        for (size_t i = 0; agree && i < lib.terms.size(); ++i)
            agree = lib.terms[i].lowDigit == gmp.terms[i].lowDigit;
        if (lib.terms.size() != 158 || peakAt != 60 || peak != 972463 || !agree) {
            std::printf("terms %zu, peak x(%zu) with %ld digits, agree with GMP: %d\n",
                        lib.terms.size(), peakAt, peak, agree ? 1 : 0);
            state.SkipWithError("the sequence is not the known one");
            return;
        }
        state.SetIterationTime(lib.total);
        state.counters["lib_s"] = lib.total;
        state.counters["gmp_s"] = gmp.total;
        state.counters["ratio"] = lib.total / gmp.total;
        state.counters["lib_products_s"] = lib.products;
        state.counters["lib_roots_s"] = lib.roots;
        state.counters["gmp_products_s"] = gmp.products;
        state.counters["gmp_roots_s"] = gmp.roots;
        state.counters["roots_ratio"] = lib.roots / gmp.roots;
        std::printf(
            "juggler 48443: 158 terms, peak x(60) 972463 digits; library %.3f s (products %.3f, "
            "roots %.3f), GMP %.3f s (products %.3f, roots %.3f), ratio library/GMP %.2f, "
            "roots alone %.2f\n",
            lib.total, lib.products, lib.roots, gmp.total, gmp.products, gmp.roots,
            lib.total / gmp.total, lib.roots / gmp.roots);
    }
}
BENCHMARK(BM_Juggler48443)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
