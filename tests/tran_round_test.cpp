// The rounding and carrying of a convolution (TranRoundAndCarry) on arrays
// long enough for the vector chains of every part: exact against GMP, the
// same elements at every width, and its distance taken over every element.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gmp_ref.h"
#include "lanes.h"
#include "progress.h"
#include "tran_kernels.h"

namespace {

// The widths of the vector loops: the plain loops and the target's widest.
std::vector<int> Widths() {
    std::vector<int> w{1};
    if (lanes::kWidest != 1) w.push_back(lanes::kWidest);
    return w;
}

// v = sum of round(e[j]) 10^(D j), j < size, each value clamped to 2^53 in
// magnitude as the rounding takes it.
void RoundedValue(const std::vector<double>& e, Long size, Int16 D, Mpz& v) {
    const unsigned long P = static_cast<unsigned long>(std::pow(10.0, D));
    mpz_set_ui(v, 0);
    Mpz r;
    for (Long k = size; k-- > 0;) {
        mpz_mul_ui(v, v, P);
        const double c = std::fmin(std::fmax(std::nearbyint(e[k]), -0x1p53), 0x1p53);
        mpz_set_d(r, c);
        mpz_add(v, v, r);
    }
}

// The values of a convolution of either sign up to `top` in magnitude with
// fractions up to 0.2, the highest one `top` itself, so that the whole is
// positive; n + 1 slots, the last few zero.
std::vector<double> Convolution(Long size, Long n, double top, std::mt19937_64& rng) {
    std::vector<double> e(static_cast<std::size_t>(n) + 1, 0.0);
    std::uniform_real_distribution<double> value(-top, top), frac(-0.2, 0.2);
    for (Long j = 0; j + 1 < size; ++j) e[j] = std::nearbyint(value(rng)) + frac(rng);
    e[size - 1] = top;
    return e;
}

struct Case {
    Int16 D;
    Long size;
    double top;
};

// Every element size on arrays of a few blocks to many, with a tail after
// the parts; large values, small ones (whose carries are mostly zero), and
// in some arrays values beyond the vector chains' exact range (2^49), one
// beyond 2^53 (clamped) among them, which take the integer steps.
TEST(TranRounding, ExactAndTheSameAtEveryWidth) {
    std::mt19937_64 rng(7);
    const Case cases[] = {{2, 2049, 3e9}, {3, 300, 4e11}, {4, 10007, 7e13}, {4, 4096, 40.0},
                          {5, 3001, 1e14}, {6, 5000, 1.5e14}, {6, 257, 9e5}};
    for (const Case& c : cases) {
        for (bool huge : {false, true}) {
            SCOPED_TRACE(std::to_string(c.D) + " digits, " + std::to_string(c.size) + " elements" +
                         (huge ? ", huge values" : ""));
            const Long n = c.size + 5;
            std::vector<double> values = Convolution(c.size, n, c.top, rng);
            if (huge) {
                values[static_cast<std::size_t>(c.size / 3)] = 3.0e15;
                values[static_cast<std::size_t>(c.size / 2)] = -1.1e15;
                values[static_cast<std::size_t>(c.size / 5)] = 1e17;
            }
            Mpz want, got;
            RoundedValue(values, c.size, c.D, want);
            double worst = 0;
            for (Long j = 0; j < c.size; ++j) worst = std::fmax(worst, std::fabs(values[j] - std::nearbyint(values[j])));
            std::vector<double> first;
            for (int width : Widths()) {
                std::vector<double> e = values;
                double dist = -1;
                const Long size = kernel::TranRoundAndCarry(e.data(), n, c.D, dist, width);
                EXPECT_EQ(dist, worst) << "width " << width;
                const double P = std::pow(10.0, c.D);
                for (Long k = 0; k < size; ++k) ASSERT_TRUE(e[k] >= 0 && e[k] < P && e[k] == std::floor(e[k])) << k;
                ASSERT_NE(e[size - 1], 0.0);
                RoundedValue(e, size, c.D, got);
                EXPECT_EQ(mpz_cmp(got, want), 0) << "width " << width;
                e.resize(static_cast<std::size_t>(size));
                if (first.empty()) first = e;
                EXPECT_EQ(e, first) << "width " << width;
            }
        }
    }
}

// The distance is the largest over every element of a long array, in each
// part's blocks and in the tails; a NaN anywhere makes it NaN, and so does
// a top that borrows below zero.
TEST(TranRounding, DistanceAndNaNFromAnyElementOfALongArray) {
    const Long size = 3000, n = 4096;
    std::mt19937_64 rng(11);
    const std::vector<double> values = Convolution(size, n, 1e12, rng);
    for (int width : Widths()) {
        for (Long at : {0L, 93L, 1500L, 2815L, 2999L}) {
            for (double bad : {0.45, std::nan("")}) {
                std::vector<double> e = values;
                e[at] = std::isnan(bad) ? bad : std::nearbyint(e[at]) + bad;
                const double want = std::fabs(e[at] - std::nearbyint(e[at]));
                double dist = 0;
                kernel::TranRoundAndCarry(e.data(), n, 4, dist, width);
                if (std::isnan(bad))
                    EXPECT_TRUE(std::isnan(dist)) << at << ", width " << width;
                else
                    EXPECT_EQ(dist, want) << at << ", width " << width;
            }
        }
        std::vector<double> e = values;
        e[size - 1] = -1e12;
        double dist = 0;
        kernel::TranRoundAndCarry(e.data(), n, 4, dist, width);
        EXPECT_TRUE(std::isnan(dist)) << "negative, width " << width;
    }
}


// The carried elements stored as base digits: every element size, lengths
// of whole blocks of groups and of tails, all digits and only the low ones
// (outLen short of them), random elements and all 10^D - 1; the digits are
// the value of the elements (cut to outLen), and the length is that of the
// whole value.
TEST(TranStoring, DigitsAreTheValueOfTheElements) {
    std::mt19937_64 rng(5);
    Progress progress(nullptr);
    for (Int16 D = 2; D <= 6; ++D) {
        const unsigned long P = static_cast<unsigned long>(std::pow(10.0, D));
        for (Long size : {56L, 57L, 63L, 500L, 4481L}) {
            for (bool nines : {false, true}) {
                std::vector<double> e(static_cast<std::size_t>(size));
                for (double& v : e) v = nines ? double(P - 1) : double(rng() % P);
                e[static_cast<std::size_t>(size) - 1] = 1;
                const Long m = (size * D + 6) / 7;
                Mpz want, mod, got;
                RoundedValue(e, size, D, want);
                for (Long outLen : {m, m - 9}) {
                    SCOPED_TRACE(std::to_string(D) + " digits, " + std::to_string(size) + " elements, " +
                                 std::to_string(outLen) + " digits out" + (nines ? ", nines" : ""));
                    std::vector<Mu1Digit> out(static_cast<std::size_t>(m) + 8, -1.0f);
                    Long length = 0;
                    ASSERT_TRUE(kernel::TranStoDat(out.data(), outLen, e.data(), size, D, size, length, progress));
                    EXPECT_EQ(length, D * (size - 1) / 7 + 1);  // the top element is 1
                    for (Long i = outLen; i < m + 8; ++i) ASSERT_EQ(out[i], -1.0f) << i;
                    mpz_set_ui(got, 0);
                    for (Long i = outLen; i-- > 0;) {
                        mpz_mul_ui(got, got, 10000000UL);
                        mpz_add_ui(got, got, static_cast<unsigned long>(out[i]));
                    }
                    mpz_ui_pow_ui(mod, 10, 7UL * static_cast<unsigned long>(outLen));
                    mpz_tdiv_r(mod, want, mod);
                    EXPECT_EQ(mpz_cmp(got, mod), 0);
                }
            }
        }
    }
}

}  // namespace
