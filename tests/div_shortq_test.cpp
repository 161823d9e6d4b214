// Quotients much shorter than the divisor: the estimate from the operands'
// top digits and its one-step correction, against GMP, on both sides of the
// switch, at the edge of the estimate's bound, and after a stop or a failed
// allocation.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/corrections.h"
#include "crossovers.h"
#include "div_kernels.h"
#include "internal.h"
#include "platform_testing.h"
#include "gmp_ref.h"
#include "submul_thin.h"
#include "support/guarded_buf.h"
#include "support/lib_test.h"
#include "support/ref_checks.h"

namespace {

class ShortQuotientTest : public LibTest<77031> {};

// Base^k as a MultiSI.
void PowerOfBase(Long k, MultiSI& X) {
    X.NMax(k + 1);
    for (Long i = 0; i < k; ++i) X.V[i] = 0;
    X.V[k] = 1;
    X.N = k + 1;
    X.S = 0;
}

// U / D through DivQR, Divi, Modu and the in-place forms, each against GMP;
// when the dispatcher estimates from the top digits, its correction must
// stay within one unit, with the remainder (DivQR) and with the comparison
// alone (Divi), and the remainder of DivQR and Modu, in numbers of no
// storage before, takes storage for the divisor's length only (the work
// area is the kernel's scratch).  Returns the correction of the DivQR call
// (-1 when the estimate was not taken).
Long CheckAllForms(MultiSI& U, MultiSI& D, const std::string& what) {
    Mpz u, d, q, r, got;
    ToMpz(U, u);
    ToMpz(D, d);
    mpz_tdiv_qr(q, r, u, d);
    const bool estimated = internal::UseShortQuotient(U, D);
    MultiSI Q, R;
    Watched().shortQuotient = -1;
    Q.DivQR(U, D, R);
    const Long steps = Watched().shortQuotient;
    ExpectQR(u, d, D, Q, R, what + " DivQR");
    if (estimated) {
        EXPECT_GE(steps, 0) << what << ": the estimate ran";
        EXPECT_LE(steps, 1) << what;
        EXPECT_EQ(R.M, D.N) << what << ": the remainder's storage";
    } else {
        EXPECT_EQ(steps, -1) << what << ": below the switch";
    }
    MultiSI Qa;
    Watched().shortQuotient = -1;
    Qa.Divi(U, D);
    ToMpz(Qa, got);
    EXPECT_EQ(mpz_cmp(got, q), 0) << what << " Divi";
    if (estimated) {
        EXPECT_EQ(Watched().shortQuotient, steps) << what << " Divi";
    }
    MultiSI Ra;
    Ra.Modu(U, D);
    ToMpz(Ra, got);
    EXPECT_EQ(mpz_cmp(got, r), 0) << what << " Modu";
    if (estimated) {
        EXPECT_EQ(Ra.M, D.N) << what << ": Modu's storage";
    }
    MultiSI X, RX;
    X.SetTo(U);
    X.RDivQR(D, RX);
    ExpectQR(u, d, D, X, RX, what + " RDivQR");
    X.SetTo(U);
    X.RDiv(D);
    ToMpz(X, got);
    EXPECT_EQ(mpz_cmp(got, q), 0) << what << " RDiv";
    X.SetTo(U);
    X.RMod(D);
    ToMpz(X, got);
    EXPECT_EQ(mpz_cmp(got, r), 0) << what << " RMod";
    EXPECT_EQ(MuErr, 0) << what;
    return estimated ? steps : -1;
}

// Random and structured operands, quotients of 1 to 301 digits under
// divisors of 12 to 5 000, across the switch on the divisor's length, on
// its ratio to the quotient's (8 and 9 under 16, 105 and 106 under 210),
// on the quotient length of one step (90, 91) and of two (179, 180), and on
// the longest quotient taken in steps (300, 301 under 1 000 and 5 000),
// both signs.
TEST_F(ShortQuotientTest, StructuredShapesMatchGmp) {
    const Long dns[] = {12, 15, 16, 17, 47, 100, 210, 1000, 5000};
    const Long qns[] = {1, 2, 3, 7, 8, 9, 13, 21, 50, 89, 90, 91, 105, 106, 179, 180, 300, 301};
    Long corrected = 0;
    for (Long dn : dns) {
        for (Long qn : qns) {
            const Long un = dn + qn - 1;
            for (int kind = 0; kind < 6; ++kind) {
                MultiSI U, D;
                RandomMulti(rng, un, U);
                RandomMulti(rng, dn, D);
                switch (kind) {
                    case 1:  // top digits near the base
                        U.V[un - 1] = D.V[dn - 1] = D.V[dn - 2] = MaxDigit;
                        if (un >= 2) U.V[un - 2] = MaxDigit;
                        break;
                    case 2:  // top digits near 1
                        U.V[un - 1] = D.V[dn - 1] = 1;
                        D.V[dn - 2] = 0;
                        break;
                    case 3:  // B^k - 1
                        for (Long i = 0; i < dn; ++i) D.V[i] = MaxDigit;
                        break;
                    case 4:  // B^k + 1 (and the dividend all nines)
                        PowerOfBase(dn - 1, D);
                        D.V[0] = 1;
                        for (Long i = 0; i < un; ++i) U.V[i] = MaxDigit;
                        break;
                    case 5:  // top digits of the dividend below the divisor's
                        U.V[un - 1] = 1;
                        D.V[dn - 1] = MaxDigit;
                        break;
                    default: break;
                }
                U.S = (kind + qn) & 1;
                D.S = (kind + dn / 3) & 1;
                const std::string what = std::to_string(un) + "/" + std::to_string(dn) +
                                         " kind " + std::to_string(kind);
                if (CheckAllForms(U, D, what) == 1) ++corrected;
            }
        }
    }
    EXPECT_GT(corrected, 0) << "no estimate needed its add-back";
}

// Dividends next to a multiple of the divisor, U = Q0 D + e for e in
// -1, 0, 1, and U = D B^m - 1.  With D = B^(dn - 1) + B^s - 1 the top
// qn + 1 digits of D are B^qn exactly while its low part is as large as it
// can be: the truncation's error is then at its largest, the edge of the
// bound E <= Q + 1.
TEST_F(ShortQuotientTest, NeighboursOfMultiplesAtTheEdgeOfTheBound) {
    const Long dns[] = {48, 210, 1000, 5000};
    const Long qns[] = {1, 5, 13};
    Long corrected = 0;
    for (Long dn : dns) {
        for (Long qn : qns) {
            for (int dk = 0; dk < 3; ++dk) {
                MultiSI D;
                const Long s = dn - (qn + 1);
                switch (dk) {
                    case 0: RandomMulti(rng, dn, D); break;
                    case 1:  // D1 = B^qn, D0 = B^s - 1
                        PowerOfBase(dn - 1, D);
                        for (Long i = 0; i < s; ++i) D.V[i] = MaxDigit;
                        break;
                    default:  // B^k - 1
                        D.NMax(dn);
                        for (Long i = 0; i < dn; ++i) D.V[i] = MaxDigit;
                        D.N = dn;
                        D.S = 0;
                        break;
                }
                Mpz d, q0, bm, um;
                ToMpz(D, d);
                mpz_ui_pow_ui(bm, 10, 7 * (qn - 1));
                mpz_mul_ui(q0, bm, 3);  // a quotient of qn digits
                mpz_add_ui(q0, q0, 12345);
                const std::string base =
                    std::to_string(qn) + " under " + std::to_string(dn) + " kind " + std::to_string(dk);
                for (long e = -1; e <= 1; ++e) {
                    mpz_mul(um, q0, d);
                    if (e < 0) mpz_sub_ui(um, um, 1);
                    if (e > 0) mpz_add_ui(um, um, 1);
                    MultiSI U;
                    ToMulti(um, U);
                    if (CheckAllForms(U, D, base + " e " + std::to_string(e)) == 1) ++corrected;
                }
                mpz_ui_pow_ui(bm, 10, 7 * qn);
                mpz_mul(um, d, bm);
                mpz_sub_ui(um, um, 1);
                MultiSI U;
                ToMulti(um, U);
                if (CheckAllForms(U, D, base + " D B^m - 1") == 1) ++corrected;
            }
        }
    }
    EXPECT_GT(corrected, 0) << "no estimate needed its add-back";
}

// A stop at any check and a failed allocation at any point leave the
// quotient and remainder 0, free what was taken, and keep the divisor: a
// quotient whose product scratch fits the stack, one whose scratch comes
// from the heap, one taken in three steps, and one past the steps.
TEST_F(ShortQuotientTest, StopAndFailedAllocationGiveZero) {
    const Long shapes[][2] = {{217, 210}, {3040, 3000}, {3200, 3000}, {3400, 3000}};
    for (const auto& sh : shapes) {
        MultiSI U, D;
        RandomMulti(rng, sh[0], U);
        RandomMulti(rng, sh[1], D);
        const std::string shape = std::to_string(sh[0]) + "/" + std::to_string(sh[1]);
        ASSERT_TRUE(internal::UseShortQuotient(U, D)) << shape;
        Mpz d, got;
        ToMpz(D, d);
        bool stopped = false;
        for (long k = 1; k <= 20; ++k) {
            MuAbort = 0;
            MultiSI Q(1), R(1);
            Progress::StopAtCheck(k);
            Q.DivQR(U, D, R);
            Progress::StopAtCheck(0);
            if (MuAbort == 0) break;
            stopped = true;
            EXPECT_TRUE(Q.ZTest() && R.ZTest()) << shape << " stop at check " << k;
            MuAbort = 0;
            MultiSI Qa(1);
            Progress::StopAtCheck(k);
            Qa.Divi(U, D);
            Progress::StopAtCheck(0);
            if (MuAbort != 0) {
                EXPECT_TRUE(Qa.ZTest()) << shape << " quotient alone, stop at check " << k;
            }
        }
        EXPECT_TRUE(stopped) << shape << ": no check was reached";
        MuAbort = 0;
        bool failedOnce = false;
        for (long allowed = 0; allowed < 200; ++allowed) {
            platform::testing::ScriptedConsole con;
            MuErr = 0;
            const std::size_t live = platform::LiveBytes();
            {
                MultiSI Q(1), R(1);
                platform::testing::FailAllocationsAfter(allowed);
                IpDiv(U, D, Q, R);
                platform::testing::FailAllocationsAfter(-1);
                if (MuErr == 0) break;
                failedOnce = true;
                EXPECT_TRUE(Q.ZTest() && R.ZTest()) << shape << " allocations allowed " << allowed;
                MuErr = 0;
                platform::testing::FailAllocationsAfter(allowed);
                Q.Divi(U, D);
                platform::testing::FailAllocationsAfter(-1);
                if (MuErr != 0) {
                    EXPECT_TRUE(Q.ZTest()) << shape << " quotient alone, allocations allowed " << allowed;
                }
            }
            EXPECT_EQ(platform::LiveBytes(), live) << shape << " nothing kept, " << allowed;
        }
        EXPECT_TRUE(failedOnce) << shape;
        MuErr = 0;
        ToMpz(D, got);
        EXPECT_EQ(mpz_cmp(got, d), 0) << shape;
    }
}

}  // namespace

namespace {

constexpr unsigned long kB = 10000000;

// B^k as an mpz.
void PowB(Long k, Mpz& z) { mpz_ui_pow_ui(z, kB, static_cast<unsigned long>(k)); }

// SubMulThin's low dn digits alone, into a span of that length: the borrow
// and want (u - e d modulo B^un) modulo B^dn.
void ExpectLowDigits(guarded::Buf& u, Long un, guarded::Buf& e, Long en, guarded::Buf& d, Long dn,
                     const Mpz& want, int wantBorrow, const std::string& what) {
    guarded::Buf low(dn);
    std::vector<double> dd(kernel::SubMulThinScratch(en, dn));
    EXPECT_EQ(kernel::SubMulThin(low.span(), dn, u.span(), un, e.span(), en, d.span(), dn, dd.data()),
              wantBorrow)
        << what << " low digits";
    Mpz got, lowWant;
    low.Get(got, 0, dn);
    PowB(dn, lowWant);
    mpz_mod(lowWant, want, lowWant);
    EXPECT_EQ(mpz_cmp(got, lowWant), 0) << what << " low digits";
    EXPECT_TRUE(low.GuardsHold()) << what << " low digits";
}

// u - e d on raw spans between guard slots, against GMP: the digits modulo
// B^un and the borrow, into a separate span and over u itself.  Shapes
// across the block lengths (un a multiple of 32, of 8, and one to seven
// past), e of 1 to 90 digits, d shorter and longer than e; operands with
// the top digits kept small so that e d < B^un, and u next to e d (equal,
// one below, which leaves all nines through the last carry pass, one above)
// or a random distance away.  Also the low dn digits alone, into a span of
// that length; divisors longer than the window of converted digits, and
// one ending at its edge.
TEST_F(ShortQuotientTest, ThinSubtractionOnSpansMatchesGmp) {
    const Long shapes[][2] = {{1, 1},  {1, 48}, {2, 3},    {7, 48},  {8, 9},   {8, 25},
                              {8, 151}, {31, 33}, {33, 100}, {90, 1},  {90, 90}, {90, 300},
                              {5, 1000}, {3, 30}, {4, 3000}, {90, 2100}, {1, kSubMulThinWindow},
                              {2, 2 * kSubMulThinWindow + 1}};
    std::uniform_int_distribution<long> digit(0, static_cast<long>(kB) - 1);
    for (const auto& sh : shapes) {
        const Long en = sh[0], dn = sh[1], un = en + dn - 1;
        for (int kind = 0; kind < 7; ++kind) {
            guarded::Buf e(en), d(dn), u(un), r(un);
            for (Long i = 0; i < en; ++i) e[i] = static_cast<Mu1Digit>(kind == 1 ? kB - 1 : digit(rng));
            for (Long i = 0; i < dn; ++i) d[i] = static_cast<Mu1Digit>(kind == 2 ? kB - 1 : digit(rng));
            e[en - 1] = static_cast<Mu1Digit>(1 + digit(rng) % 9999);
            d[dn - 1] = static_cast<Mu1Digit>(1 + digit(rng) % 999);
            Mpz ez, dz, p, uz, bun, want;
            e.Get(ez, 0, en);
            d.Get(dz, 0, dn);
            mpz_mul(p, ez, dz);
            PowB(un, bun);
            switch (kind) {
                case 3: mpz_set(uz, p); break;
                case 4: mpz_sub_ui(uz, p, 1); break;
                case 5: mpz_add_ui(uz, p, 1); break;
                default:
                    for (Long i = 0; i < un; ++i) u[i] = static_cast<Mu1Digit>(digit(rng));
                    u.Get(uz, 0, un);
                    break;
            }
            if (mpz_sgn(uz.get()) < 0 || mpz_cmp(uz, bun) >= 0) continue;
            u.Set(uz);
            mpz_sub(want, uz, p);
            const int wantBorrow = mpz_sgn(want.get()) < 0 ? 1 : 0;
            mpz_mod(want, want, bun);
            const std::string what = std::to_string(en) + " x " + std::to_string(dn) + " kind " +
                                     std::to_string(kind);
            std::vector<double> dd(kernel::SubMulThinScratch(en, dn));
            Mpz got;
            EXPECT_EQ(kernel::SubMulThin(r.span(), un, u.span(), un, e.span(), en, d.span(), dn, dd.data()),
                      wantBorrow)
                << what;
            r.Get(got, 0, un);
            EXPECT_EQ(mpz_cmp(got, want), 0) << what;
            ExpectLowDigits(u, un, e, en, d, dn, want, wantBorrow, what);
            EXPECT_EQ(kernel::NotBelowProduct(u.span(), un, e.span(), en, d.span(), dn),
                      wantBorrow == 0)
                << what;
            EXPECT_EQ(kernel::SubMulThin(u.span(), un, u.span(), un, e.span(), en, d.span(), dn, dd.data()),
                      wantBorrow)
                << what << " in place";
            u.Get(got, 0, un);
            EXPECT_EQ(mpz_cmp(got, want), 0) << what << " in place";
            EXPECT_TRUE(e.GuardsHold() && d.GuardsHold() && u.GuardsHold() && r.GuardsHold()) << what;
        }
    }
}

// floor(u / d) for 2n by n + 1 digits, against GMP, on both sides of the
// switch from positions in doubles to 64-bit integers (64, 65): random
// operands; the divisor at its smallest (B^n) under all nines, which gives
// the largest quotient; all nines over all nines; u a multiple of d and one
// below; d with top digit 1 and the next ones zero, where the estimate from
// the top positions is least sure.
TEST_F(ShortQuotientTest, SmallTopQuotientMatchesGmp) {
    const Long ns[] = {2, 3, 4, 7, 8, 9, 21, 50, 64, 65, 89, 90};
    std::uniform_int_distribution<long> digit(0, static_cast<long>(kB) - 1);
    for (Long n : ns) {
        for (int kind = 0; kind < 7; ++kind) {
            guarded::Buf u(2 * n), d(n + 1), e(n);
            Mpz uz, dz, want;
            for (Long i = 0; i <= n; ++i) d[i] = static_cast<Mu1Digit>(digit(rng));
            if (d[n] == 0) d[n] = 1;
            for (Long i = 0; i < 2 * n; ++i) u[i] = static_cast<Mu1Digit>(digit(rng));
            switch (kind) {
                case 1:  // d = B^n, u all nines
                    for (Long i = 0; i < n; ++i) d[i] = 0;
                    d[n] = 1;
                    for (Long i = 0; i < 2 * n; ++i) u[i] = kB - 1;
                    break;
                case 2:  // all nines over all nines
                    for (Long i = 0; i <= n; ++i) d[i] = kB - 1;
                    for (Long i = 0; i < 2 * n; ++i) u[i] = kB - 1;
                    break;
                case 3:
                case 4: {  // u = q d and q d - 1 for the q of a random u
                    u.Get(uz, 0, 2 * n);
                    d.Get(dz, 0, n + 1);
                    mpz_fdiv_q(want, uz, dz);
                    mpz_mul(uz, want, dz);
                    if (kind == 4 && mpz_sgn(uz.get()) > 0) mpz_sub_ui(uz, uz, 1);
                    u.Set(uz);
                    break;
                }
                case 5:  // top digit 1, then zeros, then random
                    d[n] = 1;
                    d[n - 1] = 0;
                    if (n >= 2) d[n - 2] = 0;
                    break;
                default: break;
            }
            u.Get(uz, 0, 2 * n);
            d.Get(dz, 0, n + 1);
            mpz_fdiv_q(want, uz, dz);
            kernel::DivTopSmall(u.span(), d.span(), n, e.span());
            Mpz got;
            e.Get(got, 0, n);
            EXPECT_EQ(mpz_cmp(got, want), 0) << n << " kind " << kind;
            EXPECT_TRUE(u.GuardsHold() && d.GuardsHold() && e.GuardsHold()) << n << " kind " << kind;
        }
    }
}

}  // namespace
