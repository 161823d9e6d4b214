// One row per kernel family beside its GMP peer in the same run: the rows
// that show at a glance whether a build runs every family at its machine's
// speed.  make bench-portable runs it in this machine's build and in the
// portable ones (AVX2, x86-64 baseline) and prints their ratios side by side.
// "ratio" is library time / GMP time; every result is checked against GMP's
// in full.  Sizes are in base-10^7 digits, the unit of the crossovers (an
// operand of n digits has 7n decimal digits):
//
//   product 8 ... 1M       Mul of two operands of that length, each by the
//                          method its dispatcher takes (today the convolution
//                          sums at 8, Karatsuba's method at 100 and 1000, the
//                          transform at 10k and 1M) against mpz_mul;
//   division 100k/100,     DivQR of a long dividend by a short divisor (the
//   100k/10                deferred-carry schoolbook kernel) against
//                          mpz_tdiv_qr;
//   division 20k/10k       DivQR of 2N by N digits (the reciprocal kernel);
//   root 100k              the root alone (sqrt) against mpz_sqrt;
//   gcd 10k                GCD against mpz_gcd.
//
// Each iteration times a batch of library calls then the same batch of GMP
// calls, a batch being about 2 ms of GMP's work.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "gmp_ref.h"
#include "multiprec.h"

namespace {

using bench::Clock;

enum class Family { kProduct, kDivision, kRoot, kGcd };

struct Row {
    const char* name;
    Family family;
    long a;  // base digits of the first operand
    long b;  // of the second (none for a root)
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"product 8", Family::kProduct, 8, 8},
        {"product 100", Family::kProduct, 100, 100},
        {"product 1000", Family::kProduct, 1000, 1000},
        {"product 10k", Family::kProduct, 10000, 10000},
        {"product 1M", Family::kProduct, 1000000, 1000000},
        {"division 100k/100", Family::kDivision, 100000, 100},
        {"division 100k/10", Family::kDivision, 100000, 10},
        {"division 20k/10k", Family::kDivision, 20000, 10000},
        {"root 100k", Family::kRoot, 100000, 0},
        {"gcd 10k", Family::kGcd, 10000, 10000},
    };
    return rows;
}

// The ratio of each row: below 0 when the row did not run, 0 when its
// result differed from GMP's.
std::vector<double>& Ratios() {
    static std::vector<double> r(Rows().size(), -1.0);
    return r;
}

// The operands of a row in both forms, and the results of both sides.
struct Operands {
    MultiSI X, Y, Q, R;
    Mpz x, y, q, r;
};

// The library's call, GMP's call and the comparison of their results.
struct Calls {
    std::function<void()> lib;
    std::function<void()> gmp;
    std::function<bool()> same;
};

Calls CallsOf(Family family, Operands& o) {
    switch (family) {
        case Family::kProduct:
            return {[&o] { o.Q.Mul(o.X, o.Y); }, [&o] { mpz_mul(o.q, o.x, o.y); },
                    [&o] { return bench::SameValue(o.Q, o.q); }};
        case Family::kDivision:
            return {[&o] { o.Q.DivQR(o.X, o.Y, o.R); }, [&o] { mpz_tdiv_qr(o.q, o.r, o.x, o.y); },
                    [&o] { return bench::SameValue(o.Q, o.q) && bench::SameValue(o.R, o.r); }};
        case Family::kRoot:
            return {[&o] { o.Q >>= sqrt(o.X); }, [&o] { mpz_sqrt(o.q, o.x); },
                    [&o] { return bench::SameValue(o.Q, o.q); }};
        case Family::kGcd:
            break;
    }
    return {[&o] { o.Q.GCD(o.X, o.Y); }, [&o] { mpz_gcd(o.q, o.x, o.y); },
            [&o] { return bench::SameValue(o.Q, o.q); }};
}

// The number of GMP calls that take about 2 ms.
long Batch(const std::function<void()>& gmp) {
    long calls = 0;
    const auto start = Clock::now();
    do {
        gmp();
        ++calls;
    } while (bench::Seconds(start, Clock::now()) < 2e-3);
    return calls;
}

void BM_Family(benchmark::State& state, std::size_t index) {
    InitMulti();
    MuErrRep = 0;
    const Row& row = Rows()[index];
    std::mt19937_64 rng(row.a * 31 + row.b);
    Operands o;
    bench::MakeOperand(rng, 7 * row.a, o.X, o.x);
    if (row.b > 0) bench::MakeOperand(rng, 7 * row.b, o.Y, o.y);
    if (row.family == Family::kProduct) o.Q.NMax(o.X.N + o.Y.N);  // Mul keeps the capacity
    const Calls calls = CallsOf(row.family, o);
    const long batch = Batch(calls.gmp);
    bool same = true;
    const bench::Beside t = bench::TimeBeside(
        state,
        [&] {
            for (long i = 0; i < batch; ++i) calls.lib();
        },
        [&] {
            for (long i = 0; i < batch; ++i) calls.gmp();
        },
        [&] { same = same && MuErr == 0 && calls.same(); });
    if (!same) state.SkipWithError((std::string(row.name) + ": differs from GMP's").c_str());
    const double per = static_cast<double>(state.iterations()) * static_cast<double>(batch);
    state.counters["lib_us"] = t.lib / per * 1e6;
    state.counters["gmp_us"] = t.gmp / per * 1e6;
    state.counters["ratio"] = t.lib / t.gmp;
    Ratios()[index] = same ? t.lib / t.gmp : 0.0;
}

void RegisterRows() {
    for (std::size_t i = 0; i < Rows().size(); ++i)
        benchmark::RegisterBenchmark(Rows()[i].name, BM_Family, i)
            ->MinTime(0.3)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
}

}  // namespace

// After the benchmark's own table, one line per row that ran, its ratio then
// its name, between the two lines that tools/bench-portable.sh looks for; a
// row whose result differed from GMP's shows "differs".
int main(int argc, char** argv) {
    RegisterRows();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n== ratios library / GMP\n");
    for (std::size_t i = 0; i < Rows().size(); ++i) {
        const double r = Ratios()[i];
        if (r > 0) std::printf("%8.2f  %s\n", r, Rows()[i].name);
        else if (r == 0) std::printf("%8s  %s\n", "differs", Rows()[i].name);
    }
    std::printf("== end\n");
    return 0;
}
