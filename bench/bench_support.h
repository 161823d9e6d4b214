// What the benchmarks against GMP share: the clock, operands in both
// representations, a full comparison of values (through the tests'
// reference conversions), and the timing of a library call beside its GMP
// peer in every iteration.
#pragma once

#include <benchmark/benchmark.h>
#include <gmp.h>

#include <chrono>
#include <random>

#include "multiprec.h"
#include "gmp_ref.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// A random number of exactly `decimals` decimal digits, in both forms.
inline void MakeOperand(std::mt19937_64& rng, long decimals, MultiSI& X, mpz_t z) {
    const Long n = static_cast<Long>((decimals + 6) / 7);
    X.NMax(n);
    std::uniform_int_distribution<long> any(0, 9999999);
    for (Long i = 0; i < n; ++i) X.V[i] = static_cast<Mu1Digit>(any(rng));
    long top = 1;
    for (long i = 0; i < decimals - 7L * (n - 1) - 1; ++i) top *= 10;
    X.V[n - 1] = static_cast<Mu1Digit>(top + any(rng) % (9 * top));
    X.N = n;
    X.S = 0;
    ::ToMpz(X, z);
}

// True when X holds the value of z.
inline bool SameValue(const MultiSI& X, mpz_srcptr z) {
    Mpz x;
    ToMpz(X, x);
    return mpz_cmp(x, z) == 0;
}

// Total seconds of the library calls and of their GMP peers.
struct Beside {
    double lib = 0;
    double gmp = 0;
};

// Runs lib() then gmp() in every iteration, the library's time being the
// iteration's time, and after() untimed (checks of the results).
template <class Lib, class Gmp, class After>
Beside TimeBeside(benchmark::State& state, Lib&& lib, Gmp&& gmp, After&& after) {
    Beside t;
    for (auto _ : state) {
        const auto a = Clock::now();
        lib();
        const auto b = Clock::now();
        gmp();
        const auto c = Clock::now();
        t.lib += Seconds(a, b);
        t.gmp += Seconds(b, c);
        state.SetIterationTime(Seconds(a, b));
        after();
    }
    return t;
}

}  // namespace bench
