// The scan's arithmetic: the juggler step on machine integers against the
// library's numbers and GMP at the edges where it could go wrong (squares
// and their neighbours, 2^64, 2^128, 2^192, 2^256, 2^320, the largest cube
// that fits 256 bits and the largest x below 2^192), and whole starts
// computed with and without machine integers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gmp_ref.h"
#include "scan_start.h"
#include "scan_words.h"
#include "support/lib_test.h"
#include "support/scan_ref.h"

namespace {

using scanword::Term;
using scanword::u128;

std::string Decimal(u128 v) {
    std::string s;
    do {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    return s;
}

u128 Pow2(int k) { return u128{1} << k; }

// A number below 2^320 and its decimal text, through GMP.
Term TermOf(const std::string& dec) {
    Mpz z(dec.c_str());
    Term t;
    t.low = static_cast<u128>(mpz_getlimbn(z, 0)) | (static_cast<u128>(mpz_getlimbn(z, 1)) << 64);
    for (int i = 0; i < 3; ++i) t.high[i] = mpz_getlimbn(z, 2 + i);
    return t;
}

std::string Decimal(const Term& t) {
    Mpz z;
    for (int i = 2; i >= 0; --i) {
        mpz_mul_2exp(z, z, 64);
        mpz_add_ui(z, z, t.high[i]);
    }
    Mpz low(Decimal(t.low).c_str());
    mpz_mul_2exp(z, z, 128);
    mpz_add(z, z, low);
    return z.str();
}

// k^2 + d for a decimal k and a small d of either sign.
std::string SquarePlus(const std::string& k, long d) {
    Mpz z(k.c_str());
    mpz_mul(z, z, z);
    if (d >= 0) mpz_add_ui(z, z, static_cast<unsigned long>(d));
    if (d < 0) mpz_sub_ui(z, z, static_cast<unsigned long>(-d));
    return z.str();
}

// 2^p + d.
std::string Pow2Plus(int p, long d) {
    Mpz z;
    mpz_ui_pow_ui(z, 2, static_cast<unsigned long>(p));
    if (d >= 0) mpz_add_ui(z, z, static_cast<unsigned long>(d));
    if (d < 0) mpz_sub_ui(z, z, static_cast<unsigned long>(-d));
    return z.str();
}

class ScanWords : public LibTest<0x5ca11> {
protected:
    // floor(sqrt(v)) by the library's root, as a run takes it.
    std::string LibraryRoot(const std::string& v) {
        MultiSI x(8), r;
        Mpz z(v.c_str());
        ToMulti(z, x);
        r.SqRoot(x);
        return RefDecimal(r);
    }
    // floor(sqrt(v^3)) by the library, as a run's up step takes it.
    std::string LibraryUp(const std::string& v) {
        MultiSI x(16), x2(32), x3(48), r;
        Mpz z(v.c_str());
        ToMulti(z, x);
        x2.Mul(x, x);
        x3.Mul(x2, x);
        r.SqRoot(x3);
        return RefDecimal(r);
    }
    static std::string GmpUp(const std::string& v) {
        Mpz z(v.c_str());
        mpz_pow_ui(z, z, 3);
        mpz_sqrt(z, z);
        return z.str();
    }
};

// Squares k^2 and their neighbours for k at the ends of the ranges, and
// the values next to 2^64 and 2^128: each root the library's and GMP's.
TEST_F(ScanWords, FloorRootsAtSquaresAndPowersOfTwo) {
    std::vector<u128> values = {0, 1, 2, 3, 4, 15, 16, 17};
    for (const u128 k : {u128{3037000499}, u128{4294967295}, u128{4294967296}, Pow2(63) - 1, Pow2(64) - 1,
                         u128{1} << 40, (u128{1} << 52) - 1, u128{1} << 52, (u128{1} << 62) + 12345}) {
        for (const u128 d : {u128{0}, u128{1}, u128{2}}) {
            values.push_back(k * k - d);
            values.push_back(k * k + d);
        }
    }
    for (const int p : {63, 64, 65, 104, 127}) {
        for (const u128 d : {u128{0}, u128{1}, u128{2}}) {
            values.push_back(Pow2(p) - 1 - d);
            values.push_back(Pow2(p) + d);
        }
    }
    values.push_back(~u128{0});
    std::mt19937_64 r(7);
    for (int k = 0; k < 2000; ++k) values.push_back((u128{r()} << (k % 64)) ^ r());
    for (const u128 v : values) {
        const std::string dec = Decimal(v);
        SCOPED_TRACE(dec);
        const std::string want = LibraryRoot(dec);
        Mpz g(dec.c_str());
        mpz_sqrt(g, g);
        ASSERT_EQ(want, g.str());
        ASSERT_EQ(Decimal(scanword::FloorRoot(v)), want);
        if ((v >> 64) == 0) {
            ASSERT_EQ(Decimal(scanword::FloorRoot(static_cast<std::uint64_t>(v))), want);
        }
    }
}

// The up step below 2^42 (the cube in 128 bits), across 2^64 and up to
// the largest x whose cube is below 2^256, where it hands over.
TEST_F(ScanWords, UpStepAgainstTheLibraryUpToTheLastCubeBelow2To256) {
    // The largest x with x^3 < 2^256, from GMP.
    Mpz limit;
    mpz_ui_pow_ui(limit, 2, 256);
    mpz_sub_ui(limit, limit, 1);
    mpz_root(limit, limit, 3);
    const u128 top = static_cast<u128>(mpz_get_ui(limit)) |
                     (static_cast<u128>(mpz_getlimbn(limit, 1)) << 64);
    ASSERT_EQ(Decimal(top), limit.str());
    std::vector<u128> xs = {1, 3, 5, 7, top, top - 1, top - 2};
    for (const int p : {42, 43, 63, 64, 65, 84, 85}) {
        for (const u128 d : {u128{0}, u128{1}, u128{2}, u128{3}}) {
            xs.push_back(Pow2(p) - 1 - d);
            xs.push_back(Pow2(p) + 1 + d);
        }
    }
    std::mt19937_64 r(11);
    for (int k = 0; k < 1000; ++k) xs.push_back(((u128{r()} << 64) | r()) % top);
    for (const u128 x : xs) {
        const std::string dec = Decimal(x);
        SCOPED_TRACE(dec);
        u128 up = 0;
        ASSERT_TRUE(scanword::UpStep(x, up));
        const std::string want = LibraryUp(dec);
        ASSERT_EQ(want, GmpUp(dec));
        ASSERT_EQ(Decimal(up), want);
    }
    u128 untouched = 5;
    for (const u128 x : {top + 1, top + 2, Pow2(86), ~u128{0}}) EXPECT_FALSE(scanword::UpStep(x, untouched));
    EXPECT_EQ(untouched, 5u);
}

// Roots of 129 to 320 bits: at squares of roots up to 2^160 and their
// neighbours, next to 2^128, 2^256 and 2^320, and at random.
TEST_F(ScanWords, FloorRootsOfTermsUpTo2To320) {
    std::vector<std::string> values;
    for (const std::string& k : {Pow2Plus(64, 0), Pow2Plus(64, 1), Pow2Plus(95, 12345), Pow2Plus(128, -1),
                                 Pow2Plus(128, 0), Pow2Plus(159, 777), Pow2Plus(160, -1)})
        for (const long d : {-2L, -1L, 0L, 1L, 2L}) values.push_back(SquarePlus(k, d));
    for (const int p : {128, 256})
        for (const long d : {-2L, -1L, 0L, 1L, 2L}) values.push_back(Pow2Plus(p, d));
    for (const long d : {-1L, -2L, -3L}) values.push_back(Pow2Plus(320, d));
    std::mt19937_64 r(13);
    for (int k = 0; k < 3000; ++k) {
        Term t;
        t.low = (u128{r()} << 64) | r();
        const int top = k % 3;
        for (int i = 0; i < top; ++i) t.high[i] = r();
        t.high[top] = (r() >> (k % 64)) | 1;
        values.push_back(Decimal(t));
    }
    for (const std::string& dec : values) {
        SCOPED_TRACE(dec);
        const Term t = TermOf(dec);
        ASSERT_EQ(Decimal(t), dec);
        const std::string want = LibraryRoot(dec);
        Mpz g(dec.c_str());
        mpz_sqrt(g, g);
        ASSERT_EQ(want, g.str());
        ASSERT_EQ(Decimal(scanword::FloorRoot(t)), want);
    }
}

// The up step of every x below 2^192, beyond the cubes that fit 256 bits:
// roots of up to 576 bits, below 2^288.
TEST_F(ScanWords, WideUpStepAgainstTheLibraryUpTo2To192) {
    std::vector<std::string> xs = {"1", "3", "7"};
    for (const int p : {42, 64, 85, 86, 87, 127, 128, 129, 160, 191, 192}) {
        for (const long d : {1L, 2L, 3L, 4L}) {
            xs.push_back(Pow2Plus(p, -d));
            if (p < 192) xs.push_back(Pow2Plus(p, d));
        }
    }
    std::mt19937_64 r(17);
    for (int k = 0; k < 2000; ++k) {
        Term t;
        t.low = ((u128{r()} << 64) | r()) >> (k % 40);
        if (k % 2 == 1) t.high[0] = r() >> (k % 64);
        xs.push_back(Decimal(t));
    }
    for (const std::string& dec : xs) {
        SCOPED_TRACE(dec);
        const std::string want = LibraryUp(dec);
        ASSERT_EQ(want, GmpUp(dec));
        ASSERT_EQ(Decimal(scanword::UpStepWide(TermOf(dec))), want);
    }
}

TEST_F(ScanWords, DigitCountsAndBaseDigits) {
    for (const u128 v : {u128{0}, u128{9}, u128{10}, u128{9999999}, u128{10000000}, Pow2(64), ~u128{0}}) {
        const std::string dec = Decimal(v);
        EXPECT_EQ(scanword::DecimalDigits(v), static_cast<int>(dec.size())) << dec;
        std::uint32_t d[6];
        const int n = scanword::BaseDigits(v, d);
        std::vector<float> f(d, d + n);
        u128 back = 1;
        ASSERT_TRUE(scanword::FromBaseDigits(f.data(), n, back));
        EXPECT_EQ(back, v) << dec;
    }
    // 2^128 in base digits does not fit; 2^128 - 1 does.
    Mpz big;
    mpz_ui_pow_ui(big, 2, 128);
    MultiSI x(8);
    ToMulti(big, x);
    u128 v = 0;
    EXPECT_FALSE(scanword::FromBaseDigits(x.V, x.N, v));
    mpz_sub_ui(big, big, 1);
    ToMulti(big, x);
    ASSERT_TRUE(scanword::FromBaseDigits(x.V, x.N, v));
    EXPECT_EQ(v, ~u128{0});
    // Terms up to 2^320: at the powers of ten and of two where the counts
    // change, and 2^320 itself, which does not fit.
    std::vector<std::string> terms = {"0", "9999999", Pow2Plus(128, -1), Pow2Plus(128, 0), Pow2Plus(192, 0),
                                      Pow2Plus(320, -1)};
    for (const int p : {38, 39, 45, 56, 57, 58, 76, 77, 95, 96}) {
        std::string ten(static_cast<std::size_t>(p) + 1, '0');
        ten[0] = '1';
        terms.push_back(ten);
        terms.push_back(std::string(static_cast<std::size_t>(p), '9'));
    }
    for (const std::string& dec : terms) {
        SCOPED_TRACE(dec);
        const Term t = TermOf(dec);
        EXPECT_EQ(scanword::DecimalDigits(t), static_cast<int>(dec.size()));
        std::uint32_t d[14];
        const int n = scanword::BaseDigits(t, d);
        Mpz z(dec.c_str());
        ToMulti(z, x);
        ASSERT_EQ(n, x.N);
        for (int k = 0; k < n; ++k) EXPECT_EQ(d[k], static_cast<std::uint32_t>(x.V[k]));
        Term back{1, {1, 1, 1}};
        ASSERT_TRUE(scanword::FromBaseDigits(x.V, x.N, back));
        EXPECT_EQ(back, t);
    }
    Mpz top(Pow2Plus(320, 0).c_str());
    ToMulti(top, x);
    Term t;
    EXPECT_FALSE(scanword::FromBaseDigits(x.V, x.N, t));
}

// The base-10^7 digits of a decimal text, most significant first.
std::vector<std::uint32_t> BaseDigitsOf(const std::string& dec) {
    std::vector<std::uint32_t> d;
    std::size_t head = dec.size() % 7 == 0 ? 7 : dec.size() % 7;
    for (std::size_t at = 0; at < dec.size(); at = at == 0 ? head : at + 7)
        d.push_back(static_cast<std::uint32_t>(std::stoul(dec.substr(at, at == 0 ? head : 7))));
    return d;
}

// Whole starts, every term with the library, with terms below 2^64, 2^128
// and 2^320 in machine integers: the same facts, and GMP's.  The starts
// include sequences whose terms cross 2^64, 2^128, 2^192 and 2^320 both
// ways and one whose largest term has thousands of digits.
TEST_F(ScanWords, StartsGiveTheSameFactsOnEveryPathAndAgreeWithGmp) {
    std::vector<std::uint64_t> starts;
    for (std::uint64_t s = 1; s <= 400; ++s) starts.push_back(s);
    for (const std::uint64_t s : {2183ull, 11229ull, 30817ull, (1ull << 62) + 1, (1ull << 63) - 1, 4294967295ull})
        starts.push_back(s);
    scan::StartRunner none(scan::Words::kNone), w64(scan::Words::k64), w128(scan::Words::k128),
        wide(scan::Words::kWide);
    for (const std::uint64_t s : starts) {
        SCOPED_TRACE(s);
        const scan_ref::Facts ref = scan_ref::GmpFacts(s);
        const std::vector<std::uint32_t> digits = BaseDigitsOf(ref.max);
        for (scan::StartRunner* runner : {&none, &w64, &w128, &wide}) {
            // Whole from a digit count above and at the largest term's.
            for (const long long wholeFrom : {static_cast<long long>(ref.max.size()) + 1, 0LL}) {
                const scan::StartFacts f = runner->Run(s, wholeFrom);
                ASSERT_FALSE(f.failed);
                EXPECT_EQ(f.start, s);
                EXPECT_EQ(f.steps, ref.steps);
                EXPECT_EQ(f.maxIndex, ref.maxIndex);
                EXPECT_EQ(f.peak.digits, static_cast<long long>(ref.max.size()));
                EXPECT_EQ(f.peak.whole, wholeFrom == 0);
                EXPECT_EQ(f.peak.top, wholeFrom == 0 ? digits : std::vector<std::uint32_t>{});
            }
        }
    }
}

TEST(ScanPeaks, ComparedByDigitCountsThenEveryDigitOfWholeTerms) {
    using scan::Peak;
    const Peak a{15, {12345678, 1}, true}, b{15, {12345678, 2}, true}, c{16, {1000000, 0}, true};
    const Peak longA{70, {}, false}, longB{70, {}, false};
    bool decided = false;
    EXPECT_EQ(scan::ComparePeaks(a, b, decided), -1);
    EXPECT_TRUE(decided);
    EXPECT_EQ(scan::ComparePeaks(c, b, decided), 1);
    EXPECT_EQ(scan::ComparePeaks(a, a, decided), 0);
    EXPECT_TRUE(decided);
    EXPECT_EQ(scan::ComparePeaks(longA, longB, decided), 0);
    EXPECT_FALSE(decided);
    EXPECT_EQ(scan::ComparePeaks(longA, Peak{69, {}, false}, decided), 1);
    EXPECT_TRUE(decided);
}

}  // namespace
