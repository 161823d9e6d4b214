// The schoolbook division kernel on raw buffers, against GMP: each span sits
// between two guard slots that must stay untouched.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "div_kernels.h"
#include "progress.h"
#include "gmp_ref.h"
#include "platform_testing.h"
#include "support/guarded_buf.h"

namespace {

using guarded::Buf;
constexpr unsigned long kB = 10000000;

class DivKernelTest : public ::testing::Test {
protected:
    void SetUp() override { InitMulti(); }
    void TearDown() override {
        Progress::StopAtCheck(0);
        MuAbort = 0;
    }

    // Divides u (rn + 1 digits) by d (dn digits, normalised) with the
    // kernel and checks quotient, remainder, the zeros above the remainder,
    // the divisor and every guard.
    void Check(const Mpz& u, const Mpz& d, Long rn, Long dn, const char* what) {
        Buf r(rn + 1), dv(dn), q(rn - dn + 1);
        r.Set(u);
        dv.Set(d);
        for (Long i = 0; i <= rn - dn; ++i) q[i] = 55;  // not read before written
        ASSERT_GE(dv[dn - 1], 5000000) << what;
        Mpz wantQ, wantR, gotQ, gotR, gotD;
        mpz_tdiv_qr(wantQ, wantR, u, d);
        Progress progress("Integer Divide: ");
        ASSERT_TRUE(kernel::DivSchoolbook(r.span(), rn, dv.span(), dn, q.span(), progress)) << what;
        q.Get(gotQ, 0, rn - dn + 1);
        r.Get(gotR, 0, dn);
        dv.Get(gotD, 0, dn);
        EXPECT_EQ(mpz_cmp(gotQ, wantQ), 0) << what << ", " << rn << " / " << dn;
        EXPECT_EQ(mpz_cmp(gotR, wantR), 0) << what << ", " << rn << " / " << dn;
        EXPECT_EQ(mpz_cmp(gotD, d), 0) << what << ": the divisor was written";
        for (Long i = dn; i <= rn; ++i) EXPECT_EQ(r[i], 0) << what << " at " << i;
        EXPECT_TRUE(r.GuardsHold() && dv.GuardsHold() && q.GuardsHold()) << what;
    }

    platform::testing::ScriptedConsole console;
    std::mt19937_64 rng{2718};
};

// Random n digits with the top one at least `top`.
void RandomDigits(std::mt19937_64& rng, Long n, unsigned long top, Mpz& x) {
    mpz_set_ui(x, 0);
    for (Long i = n - 1; i >= 0; --i) {
        unsigned long v = static_cast<unsigned long>(rng() % kB);
        if (i == n - 1 && v < top) v = top + v % (kB - top);
        mpz_mul_ui(x, x, kB);
        mpz_add_ui(x, x, v);
    }
}

// Dividends of every shape under normalised divisors of 2, 3 and 40
// digits, with quotients of one digit up: random, all nines (the largest
// quotient digits), below d * Base^k (every quotient digit Base - 1 or its
// trial digit taken from equal top digits), and d * Base^k - 1 with the
// divisor's second digit 0 (the trial digit one too large: the add-back).
TEST_F(DivKernelTest, QuotientAndRemainderMatchGmp) {
    for (Long dn : {2, 3, 40}) {
        for (Long qn : {1, 2, 5, 60}) {
            const Long rn = dn + qn - 1;
            Mpz d, u, scale;
            mpz_ui_pow_ui(scale, kB, static_cast<unsigned long>(qn));
            RandomDigits(rng, dn, kB / 2, d);
            RandomDigits(rng, rn, 0, u);
            Check(u, d, rn, dn, "random");

            mpz_ui_pow_ui(u, kB, static_cast<unsigned long>(rn));
            mpz_sub_ui(u, u, 1);
            Check(u, d, rn, dn, "all nines");

            mpz_mul(u, d, scale);
            mpz_sub_ui(u, u, 1);
            Check(u, d, rn, dn, "d Base^k - 1");

            // d = (Base/2, 0, Base - 1, ..., Base - 1): the trial digit of
            // 2 d Base^(qn-1) - 1 from the top digits is 2, one too large.
            mpz_ui_pow_ui(d, kB, static_cast<unsigned long>(dn - 1));
            mpz_mul_ui(d, d, kB / 2);
            Mpz low;
            mpz_ui_pow_ui(low, kB, static_cast<unsigned long>(dn - 2));
            mpz_sub_ui(low, low, 1);
            mpz_add(d, d, low);
            mpz_ui_pow_ui(scale, kB, static_cast<unsigned long>(qn - 1));
            mpz_mul(u, d, scale);
            mpz_mul_ui(u, u, 2);
            mpz_sub_ui(u, u, 1);
            Check(u, d, rn, dn, "add-back");
        }
    }
    EXPECT_TRUE(console.Output().empty());
}

// One check per quotient digit: stopping at the last makes the kernel
// return false; a seam one check further never fires, and the progress line
// of a key counts the quotient digits found.
TEST_F(DivKernelTest, ChecksOncePerQuotientDigit) {
    const Long dn = 4, qn = 9, rn = dn + qn - 1;
    Mpz d, u;
    RandomDigits(rng, dn, kB / 2, d);
    RandomDigits(rng, rn, 0, u);
    for (long k : {1L, long{qn}, long{qn} + 1}) {
        MuAbort = 0;
        Buf r(rn + 1), dv(dn), q(qn);
        r.Set(u);
        dv.Set(d);
        Progress progress("Integer Divide: ");
        Progress::StopAtCheck(k);
        const bool done = kernel::DivSchoolbook(r.span(), rn, dv.span(), dn, q.span(), progress);
        Progress::StopAtCheck(0);
        EXPECT_EQ(done, k > qn) << k;
        EXPECT_EQ(MuAbort, k > qn ? 0 : 1) << k;
        EXPECT_TRUE(r.GuardsHold() && dv.GuardsHold() && q.GuardsHold()) << k;
    }
    EXPECT_TRUE(console.Output().empty());

    console.QueueKey('p', console.Polls() + 2);
    Buf r(rn + 1), dv(dn), q(qn);
    r.Set(u);
    dv.Set(d);
    Progress progress("Integer Divide: ");
    EXPECT_TRUE(kernel::DivSchoolbook(r.span(), rn, dv.span(), dn, q.span(), progress));
    EXPECT_EQ(console.Output(), "Integer Divide: 33 Percent done\n");
}

// Divisors of every top digit, 1 included (the largest scale), through the
// scaling kernel: quotient and remainder against GMP, the zeros above the
// remainder, and the divisor with its value again, after a stop at any of
// its checks too.
TEST_F(DivKernelTest, ScaledDivisorsMatchGmpAndKeepTheirValue) {
    for (unsigned long top : {1UL, 2UL, 3UL, 4999999UL, 5000000UL, kB - 1}) {
        for (Long dn : {2, 5}) {
            const Long qn = 7, rn = dn + qn - 1;
            Mpz d, u, wantQ, wantR, got;
            RandomDigits(rng, dn, 0, d);
            RandomDigits(rng, rn, 0, u);
            Buf dv(dn);
            dv.Set(d);
            dv[dn - 1] = static_cast<Mu1Digit>(top);
            dv.Get(d, 0, dn);
            mpz_tdiv_qr(wantQ, wantR, u, d);
            const std::string what = std::to_string(dn) + " digits, top " + std::to_string(top);
            for (long stopAt : {0L, 1L, long{qn}}) {
                Buf r(rn + 1), q(qn);
                r.Set(u);
                r[rn] = 55;  // written before it is read
                Progress progress("Integer Divide: ");
                Progress::StopAtCheck(stopAt);
                const bool done = kernel::DivSchoolbookScaled(r.span(), rn, dv.span(), dn, q.span(), progress);
                Progress::StopAtCheck(0);
                MuAbort = 0;
                EXPECT_EQ(done, stopAt == 0) << what;
                dv.Get(got, 0, dn);
                EXPECT_EQ(mpz_cmp(got, d), 0) << what << ", stop at " << stopAt << ": the divisor's value";
                EXPECT_TRUE(r.GuardsHold() && dv.GuardsHold() && q.GuardsHold()) << what;
                if (!done) continue;
                q.Get(got, 0, qn);
                EXPECT_EQ(mpz_cmp(got, wantQ), 0) << what;
                r.Get(got, 0, dn);
                EXPECT_EQ(mpz_cmp(got, wantR), 0) << what;
                for (Long i = dn; i <= rn; ++i) EXPECT_EQ(r[i], 0) << what << " at " << i;
            }
        }
    }
    EXPECT_TRUE(console.Output().empty());
}

#if defined(TREVALUX_CHECKS)
TEST(DivKernelDeathTest, PreconditionsAreChecked) {
    std::vector<Mu1Digit> v(16, 1.0f);
    Progress progress(nullptr);
    // The divisor v[8 .. 10) with its top digit below Base / 2.
    EXPECT_DEATH(kernel::DivSchoolbook(v.data(), 6, v.data() + 8, 2, v.data() + 12, progress),
                 "precondition");
    v[9] = 5000000;
    EXPECT_DEATH(kernel::DivSchoolbook(v.data(), 6, v.data() + 8, 2, v.data() + 4, progress),
                 "precondition");  // the quotient over the dividend
    EXPECT_DEATH(kernel::DivSchoolbook(v.data(), 1, v.data() + 8, 2, v.data() + 12, progress),
                 "precondition");  // a dividend shorter than the divisor
}
#endif

}  // namespace
