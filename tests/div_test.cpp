// Long division: both kernels and the dispatcher against GMP, the sign rule,
// aliasing, the error reports, progress and abort, and the divisor kept intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/corrections.h"
#include "crossovers.h"
#include "div_kernels.h"
#include "div_pieces.h"
#include "internal.h"
#include "platform_testing.h"
#include "gmp_ref.h"
#include "support/lib_test.h"
#include "support/guarded_buf.h"
#include "support/ref_checks.h"

namespace {

class DivTest : public LibTest<20240517> {};

using QRMethod = void (MultiSI::*)(MultiSI&, MultiSI&, MultiSI&);
struct NamedQR {
    const char* name;
    QRMethod method;
};
const NamedQR kQRMethods[] = {
    {"DivQRSlow", &MultiSI::DivQRSlow},
    {"DivQRFast", &MultiSI::DivQRFast},
    {"DivQR", &MultiSI::DivQR},
};

void SetSmall(MultiSI& X, long v) {
    Mpz z(v);
    ToMulti(z, X);
}

void RandomSigned(std::mt19937_64& rng, Long n, MultiSI& X, bool high = false) {
    RandomMulti(rng, n, X, high);
    X.S = (rng() & 1) ? 1 : 0;
}

TEST_F(DivTest, SignRuleForAllKernels) {
    struct Case {
        long u, d, q, r;
    };
    const Case cases[] = {{7, 2, 3, 1}, {-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1},
                          {-5, 7, 0, -5}, {6, -3, -2, 0}};
    for (const NamedQR& m : kQRMethods) {
        for (const Case& c : cases) {
            MultiSI U(2), D(2), Q(2), R(2);
            SetSmall(U, c.u);
            SetSmall(D, c.d);
            (Q.*m.method)(U, D, R);
            Long q = 0, r = 0;
            q <<= Q;
            r <<= R;
            EXPECT_EQ(q, c.q) << m.name << " " << c.u << "/" << c.d;
            EXPECT_EQ(r, c.r) << m.name << " " << c.u << "/" << c.d;
            EXPECT_TRUE(IsNormalised(Q) && IsNormalised(R));
        }
    }
    // The same signs on multi-digit operands.
    for (const NamedQR& m : kQRMethods) {
        for (int signs = 0; signs < 4; ++signs) {
            MultiSI U, D, Q, R;
            RandomMulti(rng, 40, U);
            RandomMulti(rng, 9, D);
            U.S = signs & 1;
            D.S = (signs >> 1) & 1;
            Mpz u, d;
            ToMpz(U, u);
            ToMpz(D, d);
            (Q.*m.method)(U, D, R);
            ExpectQR(u, d, D, Q, R, std::string(m.name) + " signs " + std::to_string(signs));
        }
    }
}

// Random operands across the kernel switches and the Newton step counts of
// the reciprocal kernel (quotient lengths 3 ... 40 make 0 to 3 steps).
TEST_F(DivTest, RandomOperandsMatchGmp) {
    struct Size {
        Long un, dn;
    };
    const Size sizes[] = {{1, 1},    {2, 1},     {5, 1},     {3, 2},    {5, 3},    {6, 3},
                          {7, 3},    {8, 3},     {12, 3},    {13, 3},   {22, 3},   {23, 3},
                          {42, 3},   {43, 3},    {30, 10},   {50, 25},  {90, 45},  {200, 7},
                          {700, 350}, {1374, 687}, {1376, 688}, {2000, 600}, {3000, 1500},
                          {5003, 2001}, {9000, 700}, {4000, 3990}, {4000, 4000}, {30, 31}};
    for (const Size& s : sizes) {
        for (bool high : {false, true}) {
            MultiSI U, D;
            RandomSigned(rng, s.un, U, high);
            RandomSigned(rng, s.dn, D, high);
            Mpz u, d;
            ToMpz(U, u);
            ToMpz(D, d);
            std::vector<std::string> quotients;
            for (const NamedQR& m : kQRMethods) {
                MultiSI Q, R;
                (Q.*m.method)(U, D, R);
                ExpectQR(u, d, D, Q, R,
                         std::string(m.name) + " " + std::to_string(s.un) + "/" +
                             std::to_string(s.dn));
            }
        }
    }
    EXPECT_EQ(MuErr, 0);
}

// Powers of the base and their neighbours load the correction steps of both
// kernels: the quotient estimate is then exactly at a digit boundary.
TEST_F(DivTest, StructuredOperandsMatchGmp) {
    const Long ks[] = {2, 3, 5, 20, 700, 1500};
    const Long ms[] = {3, 6, 25, 800, 1600};
    for (Long k : ks) {
        Mpz bk;
        mpz_ui_pow_ui(bk, 10, 7 * k);
        for (int dv = -1; dv <= 1; ++dv) {
            Mpz d;
            mpz_add_ui(d, bk, 0);
            if (dv < 0) mpz_sub_ui(d, d, 1);
            if (dv > 0) mpz_add_ui(d, d, 1);
            for (Long m : ms) {
                Mpz bm, dbm;
                mpz_ui_pow_ui(bm, 10, 7 * m);
                mpz_mul(dbm, d, bm);
                for (int uv = 0; uv <= 1; ++uv) {
                    Mpz u;
                    mpz_sub_ui(u, dbm, uv);
                    for (const NamedQR& meth : kQRMethods) {
                        MultiSI U, D, Q, R;
                        ToMulti(u, U);
                        ToMulti(d, D);
                        (Q.*meth.method)(U, D, R);
                        ExpectQR(u, d, D, Q, R,
                                 std::string(meth.name) + " k=" + std::to_string(k) +
                                     " dv=" + std::to_string(dv) + " m=" + std::to_string(m) +
                                     " uv=" + std::to_string(uv));
                    }
                }
            }
        }
    }
}

// Dividends for which the trial digit passes the two-digit test and is still
// one too large: U = (q + 1) (v1 Base + v2) Base^(k+1) against a divisor
// whose top digits are v1, v2 and whose k lower digits are all MaxDigit, so
// that the add-back step runs, with digit sums near 2 Base.
TEST_F(DivTest, AddBackStepMatchesGmp) {
    const long tops[][2] = {{5000000, 0}, {9999998, 9999999}, {7777777, 9999990}};
    for (const auto& top : tops) {
        for (Long k : {1L, 3L, 700L, 2000L}) {
            for (long q1 : {9999999L, 5000001L, 2L}) {
                Mpz bk, d, u, head;
                mpz_ui_pow_ui(bk, 10, 7 * k);
                mpz_set_ui(head, top[0]);
                mpz_mul_ui(head, head, 10000000);
                mpz_add_ui(head, head, top[1]);
                mpz_mul(d, head, bk);
                mpz_add(d, d, bk);
                mpz_sub_ui(d, d, 1);  // the k low digits all MaxDigit
                mpz_mul_ui(u, head, q1);
                mpz_mul(u, u, bk);
                mpz_mul_ui(u, u, 10000000);
                for (const NamedQR& m : kQRMethods) {
                    MultiSI U, D, Q, R;
                    ToMulti(u, U);
                    ToMulti(d, D);
                    (Q.*m.method)(U, D, R);
                    ExpectQR(u, d, D, Q, R,
                             std::string(m.name) + " top " + std::to_string(top[0]) + " k=" +
                                 std::to_string(k) + " q+1=" + std::to_string(q1));
                }
            }
        }
    }
}

TEST_F(DivTest, DiviModuAndInPlaceForms) {
    for (Long un : {9L, 60L, 2500L}) {
        MultiSI U, D;
        RandomSigned(rng, un, U);
        RandomSigned(rng, un / 3 + 1, D);
        Mpz u, d, q, r, got;
        ToMpz(U, u);
        ToMpz(D, d);
        mpz_tdiv_qr(q, r, u, d);

        MultiSI Q1;  // empty: given storage by the method
        Q1.Divi(U, D);
        ToMpz(Q1, got);
        EXPECT_EQ(mpz_cmp(got, q), 0) << "Divi " << un;
        MultiSI Q2(1);  // too small for the quotient: enlarged, not overrun
        Q2.DivSlow(U, D);
        ToMpz(Q2, got);
        EXPECT_EQ(mpz_cmp(got, q), 0) << "DivSlow " << un;
        MultiSI Q3(1);
        Q3.DivFast(U, D);
        ToMpz(Q3, got);
        EXPECT_EQ(mpz_cmp(got, q), 0) << "DivFast " << un;
        MultiSI R1(2);  // too small for the copy of U: enlarged
        R1.Modu(U, D);
        ToMpz(R1, got);
        EXPECT_EQ(mpz_cmp(got, r), 0) << "Modu " << un;

        MultiSI A;
        A |= U;
        A.RDiv(D);
        ToMpz(A, got);
        EXPECT_EQ(mpz_cmp(got, q), 0) << "RDiv " << un;
        A |= U;
        A.RMod(D);
        ToMpz(A, got);
        EXPECT_EQ(mpz_cmp(got, r), 0) << "RMod " << un;
        MultiSI Rm;
        A |= U;
        A.RDivQR(D, Rm);
        ExpectQR(u, d, D, A, Rm, "RDivQR");

        // The divisor as the result: it is copied before being overwritten.
        MultiSI B;
        B |= D;
        B.Divi(U, B);
        ToMpz(B, got);
        EXPECT_EQ(mpz_cmp(got, q), 0) << "Divi into divisor " << un;
        B |= D;
        B.Modu(U, B);
        ToMpz(B, got);
        EXPECT_EQ(mpz_cmp(got, r), 0) << "Modu into divisor " << un;
        MultiSI Qd;
        B |= D;
        Qd.DivQR(U, B, B);
        ExpectQR(u, d, D, Qd, B, "DivQR remainder into divisor");
        // The dividend as the remainder.
        MultiSI Qu, Ucopy;
        Ucopy |= U;
        Qu.DivQR(Ucopy, D, Ucopy);
        ExpectQR(u, d, D, Qu, Ucopy, "DivQR remainder into dividend");
    }
    EXPECT_EQ(MuErr, 0);
}

TEST_F(DivTest, SelfDivisionAndShortDividend) {
    for (Long n : {1L, 4L, 900L}) {
        MultiSI A, B;
        RandomSigned(rng, n, A);
        B |= A;
        A.RDiv(A);
        EXPECT_TRUE(A.EQ1(1) && A.S == 0) << n;
        B.RMod(B);
        EXPECT_TRUE(B.ZTest() && B.S == 0) << n;
    }
    for (const NamedQR& m : kQRMethods) {
        MultiSI U, D, Q, R;
        RandomSigned(rng, 5, U);
        RandomSigned(rng, 8, D);
        Mpz u, d;
        ToMpz(U, u);
        ToMpz(D, d);
        (Q.*m.method)(U, D, R);
        EXPECT_TRUE(Q.ZTest()) << m.name;
        ExpectQR(u, d, D, Q, R, m.name);
    }
}

TEST_F(DivTest, DivideByZeroReports) {
    for (const NamedQR& m : kQRMethods) {
        platform::testing::ScriptedConsole con;
        MuErr = 0;
        MultiSI U, D(1), Q, R;
        RandomSigned(rng, 30, U);
        Mpz u, got;
        ToMpz(U, u);
        (Q.*m.method)(U, D, R);
        EXPECT_EQ(con.Output(), "Cannot divide by zero, continuing...\n") << m.name;
        EXPECT_EQ(MuErr, 1);
        ToMpz(Q, got);
        EXPECT_EQ(mpz_cmp(got, u), 0) << m.name << ": quotient is the dividend";
        EXPECT_TRUE(R.ZTest() && R.S == 0);
    }
    platform::testing::ScriptedConsole con;
    MultiSI U, D(1), A, B;
    RandomSigned(rng, 12, U);
    Mpz u, got;
    ToMpz(U, u);
    A.Divi(U, D);
    ToMpz(A, got);
    EXPECT_EQ(mpz_cmp(got, u), 0);
    B.Modu(U, D);
    EXPECT_TRUE(B.ZTest());
    EXPECT_EQ(con.Output(), "Cannot divide by zero, continuing...\n"
                            "Cannot divide by zero, continuing...\n");
}

TEST_F(DivTest, QuotientAndRemainderInOnePlaceReport) {
    for (const NamedQR& m : kQRMethods) {
        platform::testing::ScriptedConsole con;
        MuErr = 0;
        MultiSI U, D, Q;
        RandomSigned(rng, 20, U);
        RandomSigned(rng, 4, D);
        Q |= U;
        const std::string before = RefDecimal(Q);
        (Q.*m.method)(U, D, Q);
        EXPECT_EQ(con.Output(),
                  "Cannot set same location to both quotient and remainder, continuing...\n")
            << m.name;
        EXPECT_EQ(MuErr, 1);
        EXPECT_EQ(RefDecimal(Q), before);
    }
}

TEST_F(DivTest, ModMB) {
    MultiSI saved;
    saved |= MuMB;
    struct Case {
        long mb, x, expect;
    };
    const Case cases[] = {{0, 23, 23}, {0, -23, -23}, {10, 23, 3},  {10, -23, -3},
                          {10, -7, -7}, {10, 7, 7},   {10, 10, 0},  {-10, 23, 3}};
    for (const Case& c : cases) {
        MuMB.NMax(2);
        SetSmall(MuMB, c.mb);
        MultiSI X(3);
        SetSmall(X, c.x);
        X.ModMB();
        Long v = 0;
        v <<= X;
        EXPECT_EQ(v, c.expect) << c.x << " mod " << c.mb;
        Long mb = 0;
        mb <<= MuMB;
        EXPECT_EQ(mb, c.mb) << "modulus changed";
    }
    // A long number by a long modulus; the modulus reduced by itself is 0.
    MultiSI X, Mm;
    RandomSigned(rng, 3000, X);
    RandomMulti(rng, 1200, Mm);
    MuMB |= Mm;
    Mpz x, m, r, got;
    ToMpz(X, x);
    ToMpz(Mm, m);
    mpz_tdiv_r(r, x, m);
    X.ModMB();
    ToMpz(X, got);
    EXPECT_EQ(mpz_cmp(got, r), 0);
    ToMpz(MuMB, got);
    EXPECT_EQ(mpz_cmp(got, m), 0);
    MuMB.ModMB();
    EXPECT_TRUE(MuMB.ZTest());
    MuMB |= saved;
}

// One poll per quotient digit in the schoolbook kernel; a key pressed shows
// one progress line for the digit at which it was noticed.
TEST_F(DivTest, ProgressLineOfSchoolbookKernel) {
    MultiSI U, D, Q, R;
    RandomMulti(rng, 101, U);
    RandomMulti(rng, 2, D, true);  // top digit >= Base / 2: no scaling
    platform::testing::ScriptedConsole con;
    con.QueueKey('a', 49);
    Q.DivQRSlow(U, D, R);
    EXPECT_EQ(con.Output(), "Integer Divide: 50 Percent done\n");
    EXPECT_EQ(KeyHit, 0);
}

// The dispatcher, told apart by the polls: the schoolbook kernel polls once
// per quotient digit, the deferred-carry kernel once per eight two-digit
// steps and at its last step, the reciprocal kernel at the check points of
// its products.
TEST_F(DivTest, DispatcherChoosesKernelByLength) {
    enum Kernel { kSlow, kShort, kFast, kTopDigits };
    struct Case {
        Long un, dn;
        Kernel kernel;
    };
    // Quotients of at most half a divisor of at least 16 digits (for
    // quotients of more than 300 digits, a fifth) estimated from the top
    // digits; else deferred carries for divisors of 2 ... 210 digits under
    // quotients of at least 8 (from 151 divisor digits on, of at least a
    // quarter of the divisor's length); else the reciprocal kernel from
    // quotient length qn >= 5, divisor length dn >= 10 and qn * dn >= 800
    // on.
    const Case cases[] = {
        {9, 2, kShort},          {8, 2, kSlow},           {79, 72, kTopDigits},
        {107, 72, kTopDigits},   {108, 72, kShort},       {1500, 72, kShort},
        {3000, 210, kShort},     {157, 150, kTopDigits},  {224, 150, kTopDigits},
        {225, 150, kShort},      {158, 151, kTopDigits},  {188, 151, kTopDigits},
        {262, 210, kTopDigits},  {314, 210, kTopDigits},  {315, 210, kShort},
        {3000, 211, kFast},      {218, 211, kTopDigits},  {1004, 1000, kTopDigits},
        {1090, 1000, kTopDigits}, {1299, 1000, kTopDigits}, {1300, 1000, kFast},
        {1376, 688, kFast},      {177, 19, kShort},       {14, 10, kSlow},
        {21, 15, kSlow},         {22, 16, kTopDigits},    {23, 16, kTopDigits},
        {24, 16, kShort},        {53, 47, kTopDigits},    {1901, 1600, kTopDigits},
        {1921, 1600, kFast}};
    for (const Case& c : cases) {
        MultiSI U, D, Q, R;
        RandomMulti(rng, c.un, U);
        RandomMulti(rng, c.dn, D);
        Mpz u, d;
        ToMpz(U, u);
        ToMpz(D, d);
        platform::testing::ScriptedConsole con;
        Watched().shortQuotient = -1;
        Q.DivQR(U, D, R);
        EXPECT_EQ(Watched().shortQuotient >= 0, c.kernel == kTopDigits)
            << c.un << "/" << c.dn << ": estimate from the top digits";
        const long qn = c.un - c.dn + 1;
        const long steps = (qn + 1) / 2;
        const std::string what = std::to_string(c.un) + "/" + std::to_string(c.dn);
        if (c.kernel == kSlow) {
            EXPECT_EQ(con.Polls(), qn) << what;
        } else if (c.kernel == kShort) {
            EXPECT_EQ(con.Polls(), (steps + 7) / 8) << what;
        } else if (c.kernel == kFast) {
            EXPECT_NE(con.Polls(), qn) << what;
            EXPECT_NE(con.Polls(), (steps + 7) / 8) << what;
        }
        ExpectQR(u, d, D, Q, R, "dispatch " + what);
    }
}

// The deferred-carry kernel against GMP: divisors of 2 to 4 digits (the
// top of the estimate exact, then with a fraction), up to past the
// dispatcher's limit; quotients of one digit, of an odd and an even count,
// and across the carry releases (every 16 digits); operand shapes that put
// the estimate at its extremes: top digits at the base's top or near 1,
// divisors B^k - 1, B^k + 1 and B^k, the dividend D B^m - 1 whose quotient
// digits are all MaxDigit, and the largest scale of the divisor (top digit
// 1) under a dividend of MaxDigits.  Signs, and the remainder in the
// dividend's place.
// Operands of un and dn digits of the shape `kind` (0 ... 7) for the
// deferred-carry kernel, in both forms: 0 random; 1 top digits at the base's
// top; 2 top digits near 1; 3 divisor B^k - 1; 4 divisor B^k + 1; 5 divisor
// B^k; 6 the dividend D B^m - 1 cut to un digits, whose quotient digits are
// all MaxDigit; 7 the largest scale of the divisor (top digit 1, then
// MaxDigits) under a dividend of MaxDigits.  Random signs.
void ShortOperands(std::mt19937_64& rng, int kind, Long un, Long dn, MultiSI& U, MultiSI& D,
                   Mpz& u, Mpz& d) {
    const Long qn = un - dn + 1;
    RandomSigned(rng, un, U);
    RandomSigned(rng, dn, D);
    switch (kind) {
        case 7:
            for (Long i = 0; i < dn; ++i) D.V[i] = MaxDigit;
            D.V[dn - 1] = 1;
            for (Long i = 0; i < un; ++i) U.V[i] = MaxDigit;
            break;
        case 1:
            U.V[un - 1] = D.V[dn - 1] = D.V[dn - 2] = MaxDigit;
            if (un >= 2) U.V[un - 2] = MaxDigit;
            break;
        case 2:
            U.V[un - 1] = D.V[dn - 1] = 1;
            D.V[dn - 2] = 0;
            if (un >= 2) U.V[un - 2] = 0;
            break;
        case 3:
            for (Long i = 0; i < dn; ++i) D.V[i] = MaxDigit;
            break;
        case 4:
        case 5:
            for (Long i = 0; i < dn; ++i) D.V[i] = 0;
            D.V[dn - 1] = 1;
            if (kind == 4) D.V[0] = 1;
            break;
        default: break;
    }
    ToMpz(U, u);
    ToMpz(D, d);
    if (kind == 6) {  // U = D B^(qn - 1) ... - 1 with |U| of un digits
        Mpz bm;
        mpz_ui_pow_ui(bm, 10, 7 * (qn - 1));
        mpz_abs(u, d);
        mpz_mul(u, u, bm);
        mpz_mul_ui(u, u, 10000000);
        mpz_sub_ui(u, u, 1);
        mpz_tdiv_q_ui(u, u, 10000000);
        if (qn == 1) mpz_abs(u, d);
        ToMulti(u, U);
    }
}

// Q and R of U / D by the short-divisor kernel, exact against GMP, with the
// final correction's count at most 1.
void ExpectShortDivision(MultiSI& U, MultiSI& D, const Mpz& u, const Mpz& d, MultiSI& Q,
                         MultiSI& R, const std::string& what) {
    Watched().shortDivision = -1;
    IpDivShort(U, D, Q, R);
    ExpectQR(u, d, D, Q, R, what);
    EXPECT_GE(Watched().shortDivision, 0) << what;
    EXPECT_LE(Watched().shortDivision, 1) << what;
}

// The deferred-carry kernel against GMP: divisors of 2 to 4 digits (the
// top of the estimate exact, then with a fraction), up to past the
// dispatcher's limit, with the last and first lengths of the register-held
// window (16, 17); quotients of one digit, of an odd and an even count,
// and across the carry releases (every 16 digits); every operand shape of
// ShortOperands, which put the estimate at its extremes.  The remainder
// also in the dividend's place; the final correction moves the quotient by
// one at most.
TEST_F(DivTest, DeferredCarryKernelMatchesGmp) {
    const Long dns[] = {2, 3, 4, 5, 9, 15, 16, 17, 72, 150};
    const Long qns[] = {1, 2, 3, 16, 17, 18, 33, 1001};
    for (Long dn : dns) {
        for (Long qn : qns) {
            const Long un = qn + dn - 1;
            for (int kind = 0; kind < 8; ++kind) {
                MultiSI U, D;
                Mpz u, d;
                ShortOperands(rng, kind, un, dn, U, D, u, d);
                const std::string what = std::to_string(un) + "/" + std::to_string(dn) +
                                         " kind " + std::to_string(kind);
                MultiSI Q, R;
                ExpectShortDivision(U, D, u, d, Q, R, what);
                IpDivShort(U, D, Q, U);  // the remainder in U's place
                ExpectQR(u, d, D, Q, U, what + " in place");
            }
        }
    }
    // U = D B^m - 1 under divisors whose top digits are at the base's top:
    // the quotient is all MaxDigit and the remainder D - 1, the estimate of
    // the top pair reaches B^2 and its carry meets a borrow from below.
    for (Long dn : {2, 3, 9, 16, 17, 72}) {
        for (Long m : {2, 3, 16, 17, 301}) {
            for (int top = 0; top < 2; ++top) {
                MultiSI D;
                RandomMulti(rng, dn, D);
                D.V[dn - 1] = top ? MaxDigit : 5000000;
                if (top) D.V[dn - 2] = MaxDigit;
                Mpz d, u, bm;
                ToMpz(D, d);
                mpz_ui_pow_ui(bm, 10, 7 * m);
                mpz_mul(u, d, bm);
                mpz_sub_ui(u, u, 1);
                MultiSI U, Q, R;
                ToMulti(u, U);
                Watched().shortDivision = -1;
                IpDivShort(U, D, Q, R);
                const std::string what = "D B^" + std::to_string(m) + " - 1, dn " +
                                         std::to_string(dn) + " top " + std::to_string(top);
                ExpectQR(u, d, D, Q, R, what);
                EXPECT_GE(Watched().shortDivision, 0) << what;
                EXPECT_LE(Watched().shortDivision, 1) << what;
            }
        }
    }
    EXPECT_EQ(MuErr, 0);
}

// The kernel on raw spans, with a guard slot before and after each output:
// every shape of ShortOperands over divisors to past the dispatcher's
// limit of 210 digits (lengths that leave 0 to 3 digits over the last
// group of four of a step's subtraction) and quotients of 1 to 300 digits, odd and even; q written over the
// dividend's own digits; the guards and the divisor untouched.  The checks
// build rejects the spans the contract excludes.
TEST_F(DivTest, DeferredCarryKernelOnSpans) {
    constexpr Mu1Digit kGuard = -12345.5f;
    const Long dns[] = {2, 3, 4, 5, 6, 7, 9, 15, 16, 17, 72, 210, 280};
    const Long qns[] = {1, 2, 17, 300};
    std::vector<char> scratch;
    for (Long dn : dns) {
        for (Long qn : qns) {
            for (int kind = 0; kind < 8; ++kind) {
                const Long un = qn + dn - 1;
                MultiSI U, D;
                Mpz u, d;
                ShortOperands(rng, kind, un, dn, U, D, u, d);
                mpz_abs(u, u);
                mpz_abs(d, d);
                std::vector<Mu1Digit> qv(qn + 2, kGuard), rv(dn + 2, kGuard);
                std::vector<Mu1Digit> uv(U.V, U.V + un), dv(D.V, D.V + dn);
                scratch.assign(kernel::DivShortScratch(un, dn) + 8, 0);
                void* block = scratch.data() + (8 - reinterpret_cast<std::uintptr_t>(scratch.data()) % 8) % 8;
                Progress progress(nullptr);
                Long moved = -1;
                ASSERT_TRUE(kernel::DivShort(qv.data() + 1, rv.data() + 1, uv.data(), un, dv.data(),
                                             dn, block, progress, moved));
                const std::string what =
                    std::to_string(un) + "/" + std::to_string(dn) + " kind " + std::to_string(kind);
                Mpz q, r, got;
                mpz_tdiv_qr(q, r, u, d);
                MultiSI Q, R;
                Q.NMax(qn);
                R.NMax(dn);
                std::copy(qv.begin() + 1, qv.end() - 1, Q.V);
                std::copy(rv.begin() + 1, rv.end() - 1, R.V);
                Q.N = qn;
                R.N = dn;
                Q.Norm();
                R.Norm();
                ToMpz(Q, got);
                EXPECT_EQ(mpz_cmp(got, q), 0) << what << ": quotient";
                ToMpz(R, got);
                EXPECT_EQ(mpz_cmp(got, r), 0) << what << ": remainder";
                EXPECT_TRUE(qv.front() == kGuard && qv.back() == kGuard) << what;
                EXPECT_TRUE(rv.front() == kGuard && rv.back() == kGuard) << what;
                EXPECT_TRUE(std::equal(dv.begin(), dv.end(), D.V)) << what;
                EXPECT_GE(moved, 0) << what;
                EXPECT_LE(moved, 1) << what;
                // The quotient over the dividend's digits.
                ASSERT_TRUE(kernel::DivShort(uv.data(), rv.data() + 1, uv.data(), un, dv.data(),
                                             dn, block, progress, moved));
                EXPECT_TRUE(std::equal(uv.begin(), uv.begin() + qn, qv.begin() + 1)) << what;
            }
        }
    }
#if defined(TREVALUX_CHECKS)
    std::vector<Mu1Digit> v(16, 1.0f);
    Progress progress(nullptr);
    Long moved = 0;
    alignas(8) static char block[4096];
    EXPECT_DEATH(kernel::DivShort(v.data(), v.data() + 8, v.data(), 4, v.data() + 12, 1, block,
                                  progress, moved),
                 "precondition");  // a one-digit divisor
    EXPECT_DEATH(kernel::DivShort(v.data(), v.data() + 2, v.data(), 4, v.data() + 12, 2, block,
                                  progress, moved),
                 "precondition");  // quotient and remainder overlap
#endif
}

// The deferred-carry kernel's stops: an abort at any of its checks and a
// failed allocation leave quotient and remainder 0 (MuErr set for the
// latter) and nothing allocated; a key shows the progress line.
TEST_F(DivTest, DeferredCarryKernelStopsWithZero) {
    MultiSI U, D;
    RandomMulti(rng, 400, U);
    RandomMulti(rng, 9, D);
    for (long k = 1; k <= 30; ++k) {
        MuAbort = 0;
        MultiSI Q(1), R(1);
        Progress::StopAtCheck(k);
        IpDivShort(U, D, Q, R);
        Progress::StopAtCheck(0);
        if (k <= 25) {
            EXPECT_EQ(MuAbort, 1) << k;  // 196 steps: 25 checks
            EXPECT_TRUE(Q.ZTest() && R.ZTest()) << "stop at check " << k;
        } else {
            EXPECT_EQ(MuAbort, 0) << k;
            EXPECT_FALSE(Q.ZTest()) << k;
        }
    }
    MuAbort = 0;
    for (long allowed = 0; allowed < 4; ++allowed) {
        platform::testing::ScriptedConsole con;
        MuErr = 0;
        const std::size_t live = platform::LiveBytes();
        {
            MultiSI Q(1), R(1);
            platform::testing::FailAllocationsAfter(allowed);
            IpDivShort(U, D, Q, R);
            platform::testing::FailAllocationsAfter(-1);
            if (allowed < 3) {
                EXPECT_EQ(MuErr, 1) << allowed;
                EXPECT_TRUE(Q.ZTest() && R.ZTest()) << "allocations allowed " << allowed;
            }
        }
        EXPECT_EQ(platform::LiveBytes(), live) << allowed;
    }
    MuErr = 0;
    platform::testing::ScriptedConsole con;
    con.QueueKey('a', 12);
    MultiSI Q, R;
    IpDivShort(U, D, Q, R);
    EXPECT_EQ(con.Output(), "Integer Divide: 53 Percent done\n");  // 13th check: 208 of 392
    EXPECT_EQ(KeyHit, 0);
}

// Long quotients under divisors of up to 16 digits, divided in pieces side
// by side and joined: quotients just below, at and above the switch (and
// that of the divisors of up to kDivShortLanesTinyUpTo digits), and a
// dividend of 24,576 digits, which cuts into whole pieces and blocks for
// both lane widths (every piece full, the top one too); every operand shape
// of ShortOperands, among them the quotient of all MaxDigit (D B^m - 1),
// whose joins carry through every block.  The remainder also in the
// dividend's place, and the kernel on raw spans writing the quotient over
// the dividend.
TEST_F(DivTest, PiecewiseKernelMatchesGmp) {
    const Long dns[] = {2, 3, 9, 15, 16};
    const Long qns[] = {kDivShortLanesFrom - 1, kDivShortLanesFrom, kDivShortLanesFrom + 1};
    const Long tinyQns[] = {kDivShortLanesTinyFrom - 1, kDivShortLanesTinyFrom, kDivShortLanesTinyFrom + 1};
    std::vector<char> scratch;
    for (Long dn : dns) {
        std::vector<Long> uns;
        for (Long qn : dn <= kDivShortLanesTinyUpTo ? tinyQns : qns) uns.push_back(qn + dn - 1);
        uns.push_back(24576);
        for (Long un : uns) {
            for (int kind = 0; kind < 8; ++kind) {
                MultiSI U, D;
                Mpz u, d;
                ShortOperands(rng, kind, un, dn, U, D, u, d);
                const std::string what = std::to_string(un) + "/" + std::to_string(dn) +
                                         " kind " + std::to_string(kind);
                MultiSI Q, R;
                ExpectShortDivision(U, D, u, d, Q, R, what);
                if (kind != 6) continue;
                // The quotient over the dividend's own digits, the remainder
                // between guard slots.
                const Long qn = un - dn + 1;
                constexpr Mu1Digit kGuard = -12345.5f;
                std::vector<Mu1Digit> uv(U.V, U.V + un), rv(dn + 2, kGuard);
                const std::vector<Mu1Digit> qv(Q.V, Q.V + Q.N);
                scratch.assign(kernel::DivShortScratch(un, dn) + 8, 0);
                void* block = scratch.data() +
                              (8 - reinterpret_cast<std::uintptr_t>(scratch.data()) % 8) % 8;
                Progress progress(nullptr);
                Long moved = -1;
                ASSERT_TRUE(kernel::DivShort(uv.data(), rv.data() + 1, uv.data(), un, D.V, dn, block,
                                             progress, moved));
                EXPECT_TRUE(std::equal(qv.begin(), qv.end(), uv.begin())) << what << " over U";
                EXPECT_TRUE(std::all_of(uv.begin() + Q.N, uv.begin() + qn,
                                        [](Mu1Digit x) { return x == 0; }))
                    << what << " over U";
                EXPECT_TRUE(rv.front() == kGuard && rv.back() == kGuard) << what;
                IpDivShort(U, D, Q, U);  // the remainder in U's place
                ExpectQR(u, d, D, Q, U, what + " in place");
            }
        }
    }
    EXPECT_EQ(MuErr, 0);
}

// The piecewise kernel on W lanes on raw spans, exact against GMP for the
// magnitudes u and d of un and dn digits, quotient and remainder between
// guard slots, the correction's count at most 1.
template <int W>
void ExpectPieces(const Mpz& u, const Mpz& d, Long un, Long dn, const std::string& what) {
    const Long qn = un - dn + 1;
    guarded::Buf uv(un), dv(dn), qv(qn), rv(dn);
    uv.Set(u);
    dv.Set(d);
    std::vector<double> scratch(kernel::pieces::Scratch<W>(un, dn) / sizeof(double) + 1);
    Progress progress(nullptr);
    Long moved = -1;
    ASSERT_TRUE(kernel::pieces::Divide<W>(qv.span(), rv.span(), uv.span(), un, dv.span(), dn,
                                          scratch.data(), progress, moved))
        << what;
    Mpz q, r, got;
    mpz_tdiv_qr(q, r, u, d);
    qv.Get(got, 0, qn);
    EXPECT_EQ(mpz_cmp(got, q), 0) << what << ": quotient";
    rv.Get(got, 0, dn);
    EXPECT_EQ(mpz_cmp(got, r), 0) << what << ": remainder";
    EXPECT_TRUE(qv.GuardsHold() && rv.GuardsHold()) << what;
    EXPECT_GE(moved, 0) << what;
    EXPECT_LE(moved, 1) << what;
}

// The piecewise kernel's steps, rows and splits on one lane, the path of
// targets without vectors, built and run on every target: the divisor
// lengths of the register-held window at both ends, quotients of one digit
// to past a block of the joins (of any length on one lane), every operand
// shape of ShortOperands.
TEST_F(DivTest, PiecewiseKernelOnOneLaneMatchesGmp) {
    for (Long dn : {2, 3, 9, 16}) {
        for (Long qn : {Long{1}, Long{2}, Long{17}, Long{1101}, kDivShortLanesFrom + 1}) {
            for (int kind = 0; kind < 8; ++kind) {
                const Long un = qn + dn - 1;
                MultiSI U, D;
                Mpz u, d;
                ShortOperands(rng, kind, un, dn, U, D, u, d);
                mpz_abs(u, u);
                mpz_abs(d, d);
                ExpectPieces<1>(u, d, un, dn,
                                std::to_string(un) + "/" + std::to_string(dn) + " kind " + std::to_string(kind));
            }
        }
    }
}

// The piecewise kernel stopped at each of its checks in turn, those of the
// steps and those of the joins, gives 0 and keeps no memory, until the
// first run that no check stops, which is exact; a key shows the progress
// line, the joins counted as the work's second half (on a target without
// vectors, one lane, the steps are the whole work, and a key near the end
// shows a line near 100).
TEST_F(DivTest, PiecewiseKernelStopsWithZero) {
    MultiSI U, D;
    Mpz u, d;
    ShortOperands(rng, 0, kDivShortLanesFrom + 20, 9, U, D, u, d);
    long k = 1;
    for (;; ++k) {
        ASSERT_LT(k, 5000) << "the division never ended";
        MuAbort = 0;
        const std::size_t live = platform::LiveBytes();
        {
            MultiSI Q(1), R(1);
            Progress::StopAtCheck(k);
            IpDivShort(U, D, Q, R);
            Progress::StopAtCheck(0);
            if (MuAbort == 0) {
                ExpectQR(u, d, D, Q, R, "after " + std::to_string(k - 1) + " checks");
                break;
            }
            EXPECT_TRUE(Q.ZTest() && R.ZTest()) << "stop at check " << k;
        }
        EXPECT_EQ(platform::LiveBytes(), live) << k;  // the scratch is freed
    }
    EXPECT_GT(k, 2 * kDivShortLanesFrom / 16 / 16);  // at least the steps' checks of one lane
    MuAbort = 0;
    platform::testing::ScriptedConsole con;
    con.QueueKey('a', k - 3);  // a poll of the joins (of the last steps on one lane)
    MultiSI Q, R;
    IpDivShort(U, D, Q, R);
    ExpectQR(u, d, D, Q, R, "with a key");
    const std::string out = con.Output();
    const std::string head = "Integer Divide: ";
    ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
    const int percent = std::stoi(out.substr(head.size()));
    EXPECT_GE(percent, lanes::kWidest > 1 ? 50 : 90) << out;
    EXPECT_LE(percent, 100) << out;
    EXPECT_EQ(out.substr(out.size() - 14), " Percent done\n") << out;
    EXPECT_EQ(KeyHit, 0);
}

// Escape, then Escape in the menu: the division stops, and the divisor still
// has its value, for both kernels and through the methods.
TEST_F(DivTest, AbortKeepsDivisor) {
    struct Case {
        const char* name;
        std::function<void(MultiSI&, MultiSI&, MultiSI&)> run;
        Long un, dn;
        long atPoll;
    };
    const Case cases[] = {
        {"DivQRSlow", [](MultiSI& U, MultiSI& D, MultiSI& Q) { MultiSI R; Q.DivQRSlow(U, D, R); },
         3000, 1000, 500},
        {"DivQRFast", [](MultiSI& U, MultiSI& D, MultiSI& Q) { MultiSI R; Q.DivQRFast(U, D, R); },
         20000, 8000, 3},
        {"Divi", [](MultiSI& U, MultiSI& D, MultiSI& Q) { Q.Divi(U, D); }, 3000, 10, 20},
        {"Modu", [](MultiSI& U, MultiSI& D, MultiSI& Q) { Q.Modu(U, D); }, 20000, 8000, 2},
    };
    for (const Case& c : cases) {
        MuAbort = 0;
        MultiSI U, D, Q;
        RandomSigned(rng, c.un, U);
        RandomSigned(rng, c.dn, D);
        D.V[c.dn - 1] = 3;  // small top digit: the schoolbook kernel scales D
        Mpz d, got;
        ToMpz(D, d);
        platform::testing::ScriptedConsole con;
        con.QueueKey(27, c.atPoll);
        con.QueueKey(27, c.atPoll + 1000000);
        c.run(U, D, Q);
        EXPECT_EQ(MuAbort, 1) << c.name;
        EXPECT_NE(con.Output().find("Computation aborted by operator!"), std::string::npos)
            << c.name;
        ToMpz(D, got);
        EXPECT_EQ(mpz_cmp(got, d), 0) << c.name << ": divisor changed";
        EXPECT_TRUE(IsNormalised(D));
    }
    // The schoolbook kernel leaves quotient and remainder 0.
    MuAbort = 0;
    MultiSI U, D, Q, R;
    RandomMulti(rng, 400, U);
    RandomMulti(rng, 100, D);
    platform::testing::ScriptedConsole con;
    con.QueueKey(27, 100);
    con.QueueKey(27, 1000100);
    Q.DivQRSlow(U, D, R);
    EXPECT_EQ(MuAbort, 1);
    EXPECT_TRUE(Q.ZTest() && R.ZTest());
}

// |I - B^(p + dn) / D| < 1.1 for the reciprocal, checked exactly as
// (10 I - 11) D < 10 B^(p + dn) < (10 I + 11) D, for divisors at both ends
// of the scale (top digit 1 over zeros: d = 1 / B; all nines: d just below
// 1), near powers of the base, and random ones, at the precisions around
// the switch to Newton steps (16 / 17) and the doublings, including more
// digits than the divisor has.
TEST_F(DivTest, ReciprocalWithinItsBound) {
    const Long lengths[] = {1, 2, 3, 9, 10, 40, 41, 300, 2001};
    const Long precisions[] = {1, 2, 15, 16, 17, 18, 33, 34, 35, 63, 64, 65, 500, 1025};
    for (Long dn : lengths) {
        for (int kind = 0; kind < 4; ++kind) {
            MultiSI D;
            RandomMulti(rng, dn, D, kind == 1);
            if (kind == 1) {
                for (Long i = 0; i < dn; ++i) D.V[i] = MaxDigit;
            } else if (kind >= 2) {
                for (Long i = 0; i + 1 < dn; ++i) D.V[i] = 0;
                D.V[dn - 1] = 1;
                if (kind == 3) D.V[0] += 1;  // B^(dn-1) + 1
            }
            Mpz d;
            ToMpz(D, d);
            for (Long p : precisions) {
                MultiSI I;
                Progress stop("");
                ASSERT_TRUE(internal::RecipApprox(internal::DigitsOf(D), p, I, stop));
                Mpz iz, lo, hi, target;
                ToMpz(I, iz);
                mpz_mul_ui(lo, iz, 10);
                mpz_add_ui(hi, lo, 11);
                mpz_sub_ui(lo, lo, 11);
                mpz_mul(lo, lo, d);
                mpz_mul(hi, hi, d);
                mpz_ui_pow_ui(target, 10, 7 * (p + dn));
                mpz_mul_ui(target, target, 10);
                EXPECT_LT(mpz_cmp(lo, target), 0) << "dn=" << dn << " kind " << kind << " p=" << p;
                EXPECT_GT(mpz_cmp(hi, target), 0) << "dn=" << dn << " kind " << kind << " p=" << p;
            }
        }
    }
}

// The shapes that once made the correction long: top digits near the base
// or near 1 in dividend and divisor, quotients much shorter and much longer
// than the divisor, divisors near powers of the base.  Every shape is exact,
// and the correction of each quotient block moves its estimate by 2 at most.
TEST_F(DivTest, HardShapesAreExactWithShortCorrections) {
    struct Shape {
        const char* name;
        Long un, dn;
    };
    const Shape shapes[] = {{"equal halves", 4000, 2000}, {"short quotient", 4000, 3980},
                            {"quotient of 5", 3004, 3000}, {"long quotient", 9000, 300},
                            {"long quotient, short divisor", 5000, 12},
                            {"quotient one longer than the divisor", 4001, 2000}};
    for (const Shape& sh : shapes) {
        for (int kind = 0; kind < 6; ++kind) {
            MultiSI U, D, Q, R;
            RandomMulti(rng, sh.un, U);
            RandomMulti(rng, sh.dn, D);
            switch (kind) {
                case 1:  // top digits near the base
                    U.V[sh.un - 1] = U.V[sh.un - 2] = D.V[sh.dn - 1] = D.V[sh.dn - 2] = MaxDigit;
                    break;
                case 2:  // top digits near 1
                    U.V[sh.un - 1] = D.V[sh.dn - 1] = 1;
                    U.V[sh.un - 2] = D.V[sh.dn - 2] = 0;
                    break;
                case 3:  // B^k - 1
                    for (Long i = 0; i < sh.dn; ++i) D.V[i] = MaxDigit;
                    break;
                case 4:  // B^k + 1
                case 5:  // B^k
                    for (Long i = 0; i < sh.dn; ++i) D.V[i] = 0;
                    D.V[sh.dn - 1] = 1;
                    if (kind == 4) D.V[0] = 1;
                    break;
                default: break;
            }
            Mpz u, d;
            ToMpz(U, u);
            ToMpz(D, d);
            Watched().division = -1;
            Q.DivQRFast(U, D, R);
            const std::string what = std::string(sh.name) + " kind " + std::to_string(kind);
            ExpectQR(u, d, D, Q, R, what);
            EXPECT_GE(Watched().division, 0) << what << ": the kernel ran";
            EXPECT_LE(Watched().division, 2) << what;
            // D Base^m - 1 over the same divisor: every quotient digit MaxDigit
            // down to the last block.
            Mpz bm, um;
            mpz_ui_pow_ui(bm, 10, 7 * (sh.un - sh.dn));
            mpz_mul(um, d, bm);
            mpz_sub_ui(um, um, 1);
            ToMulti(um, U);
            Q.DivQRFast(U, D, R);
            ExpectQR(um, d, D, Q, R, what + " D B^m - 1");
            EXPECT_LE(Watched().division, 2) << what << " D B^m - 1";
        }
    }
}

// A stop at any check of the reciprocal kernel, and a failed allocation at
// any point of it, leave quotient and remainder 0 and the divisor intact.
TEST_F(DivTest, StopAndFailedAllocationGiveZero) {
    MultiSI U, D;
    RandomMulti(rng, 20000, U);
    RandomMulti(rng, 3000, D);
    Mpz d, got;
    ToMpz(D, d);
    for (long k = 1; k <= 40; ++k) {
        MuAbort = 0;
        MultiSI Q(1), R(1);
        Progress::StopAtCheck(k);
        IpDivFast(U, D, Q, R);
        Progress::StopAtCheck(0);
        if (MuAbort == 0) break;
        EXPECT_TRUE(Q.ZTest() && R.ZTest()) << "stop at check " << k;
        MuAbort = 0;
        MultiSI Qa(1);
        Progress::StopAtCheck(k);
        Qa.Divi(U, D);  // the quotient alone
        Progress::StopAtCheck(0);
        if (MuAbort != 0) {
            EXPECT_TRUE(Qa.ZTest()) << "quotient alone, stop at check " << k;
        }
    }
    MuAbort = 0;
    for (long allowed = 0; allowed < 400; allowed += 5) {
        platform::testing::ScriptedConsole con;
        MuErr = 0;
        const std::size_t live = platform::LiveBytes();
        {
            MultiSI Q(1), R(1);
            platform::testing::FailAllocationsAfter(allowed);
            IpDivFast(U, D, Q, R);
            platform::testing::FailAllocationsAfter(-1);
            if (MuErr == 0) break;
            EXPECT_TRUE(Q.ZTest() && R.ZTest()) << "allocations allowed " << allowed;
            MuErr = 0;
            platform::testing::FailAllocationsAfter(allowed);
            Q.Divi(U, D);
            platform::testing::FailAllocationsAfter(-1);
            if (MuErr != 0) {
                EXPECT_TRUE(Q.ZTest()) << "quotient alone, allocations allowed " << allowed;
            }
            MuErr = 1;
        }
        EXPECT_EQ(platform::LiveBytes(), live) << "nothing kept, " << allowed;
    }
    MuErr = 0;
    ToMpz(D, got);
    EXPECT_EQ(mpz_cmp(got, d), 0);
}

// The quotient alone (Divi, DivFast) skips the last remainder when the digit
// below the units of its estimate lies in 3 ... B - 4.  Dividends
// U = Q0 D + s with s placed so that that digit is 0 ... 4, about B / 2 and
// B - 5 ... B - 1 drive both sides of the window; every quotient must match
// GMP, through both methods and in place.
TEST_F(DivTest, QuotientAloneAtTheEdgesOfItsWindow) {
    bool checked = false, decided = false;
    for (Long dn : {40L, 700L, 3000L}) {
        for (Long qn : {8L, 300L, 3001L}) {
            MultiSI Dv, Q0v;
            RandomMulti(rng, dn, Dv);
            RandomMulti(rng, qn, Q0v);
            Mpz d, q0, base;
            ToMpz(Dv, d);
            ToMpz(Q0v, q0);
            mpz_mul(base, q0, d);
            const long digits[] = {0, 1, 2, 3, 4, 5000000, 9999995, 9999996, 9999997, 9999998, 9999999};
            for (long f : digits) {
                for (int up = 0; up <= 1; ++up) {
                    // s = floor(D f / B) + up, below D.
                    Mpz s, u;
                    mpz_mul_ui(s, d, f);
                    mpz_fdiv_q_ui(s, s, 10000000);
                    mpz_add_ui(s, s, up);
                    if (mpz_cmp(s, d) >= 0) mpz_sub_ui(s, d, 1);
                    mpz_add(u, base, s);
                    const bool negative = (f + up) % 3 == 0;
                    if (negative) mpz_neg(u, u);
                    Mpz want, got;
                    mpz_tdiv_q(want, u, d);
                    MultiSI U, D, Q1, Q2;
                    ToMulti(u, U);
                    ToMulti(d, D);
                    const std::string what = "dn=" + std::to_string(dn) + " qn=" +
                                             std::to_string(qn) + " f=" + std::to_string(f);
                    Q1.Divi(U, D);
                    ToMpz(Q1, got);
                    EXPECT_EQ(mpz_cmp(got, want), 0) << "Divi " << what;
                    if (internal::UseFastKernel(U, D))
                        (Watched().lastBlockChecked ? checked : decided) = true;
                    Q2.DivFast(U, D);
                    ToMpz(Q2, got);
                    EXPECT_EQ(mpz_cmp(got, want), 0) << "DivFast " << what;
                    U.RDiv(D);
                    ToMpz(U, got);
                    EXPECT_EQ(mpz_cmp(got, want), 0) << "RDiv " << what;
                    EXPECT_TRUE(IsNormalised(U));
                }
            }
        }
    }
    EXPECT_TRUE(checked);
    EXPECT_TRUE(decided);
}

// The product of nearly equal lengths that the Newton kernels use: exact
// for length differences on both sides of its range (0, 1, 8, 9), shorter
// operands on both sides of its floor (47, 48), both signs, the longer
// operand's low digits zero or with a zero top, and the result written over
// either operand.
TEST_F(DivTest, NearlyEqualProductsMatchGmp) {
    for (Long yn : {47L, 48L, 300L, 1431L}) {
        for (Long diff : {0L, 1L, 3L, 8L, 9L}) {
            for (int low = 0; low < 3; ++low) {
                MultiSI A, B;
                RandomMulti(rng, yn + diff, A);
                RandomMulti(rng, yn, B);
                if (low == 1)
                    for (Long i = 0; i < diff; ++i) A.V[i] = 0;
                if (low == 2 && diff > 1) A.V[diff - 1] = 0;
                A.S = (yn + diff) % 2;
                B.S = low % 2;
                Mpz a, b, want, got;
                ToMpz(A, a);
                ToMpz(B, b);
                mpz_mul(want, a, b);
                const std::string what = std::to_string(yn) + "+" + std::to_string(diff) +
                                         " low " + std::to_string(low);
                MultiSI P;
                const Progress stop(nullptr);
                ASSERT_TRUE(internal::MulEven(P, A, B, stop));
                ToMpz(P, got);
                EXPECT_EQ(mpz_cmp(got, want), 0) << what;
                EXPECT_TRUE(IsNormalised(P)) << what;
                MultiSI A2, B2;
                A2 |= A;
                B2 |= B;
                ASSERT_TRUE(internal::MulEven(A2, A2, B, stop));  // over the longer
                ToMpz(A2, got);
                EXPECT_EQ(mpz_cmp(got, want), 0) << what << " over the longer";
                ASSERT_TRUE(internal::MulEven(B2, A, B2, stop));  // over the shorter
                ToMpz(B2, got);
                EXPECT_EQ(mpz_cmp(got, want), 0) << what << " over the shorter";
            }
        }
    }
}

}  // namespace
