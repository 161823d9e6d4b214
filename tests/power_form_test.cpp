// The power form of a typed starting value, applied as the start-up dialogue
// does: the line is parsed into n, then the power form is applied.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "platform_testing.h"
#include "power_form.h"
#include "gmp_ref.h"

namespace {

class PowerFormTest : public ::testing::Test {
protected:
    void SetUp() override { InitMulti(); }
    void TearDown() override { MuErr = 0; }

    // Parses Line into n and applies its power form; returns what St holds
    // afterwards.
    std::string Apply(const char* Line) {
        std::strcpy(St, Line);
        n |= St;
        EXPECT_TRUE(ApplyPowerForm(St, n, P)) << Line;
        return St;
    }

    platform::testing::ScriptedConsole console;
    char St[128];
    MultiSI n, P;
};

TEST_F(PowerFormTest, Values) {
    struct Case {
        const char* line;
        const char* want;
    };
    const Case cases[] = {
        {"7^3", "343"},     {"7^ 3", "343"},  {"7 ^3", "343"},    {"7 ^  3", "343"},
        {"2^0", "1"},       {"0^5", "0"},     {"2^-1", "0"},      {"-2^3", "-8"},
        {"3^4^2", "81"},    {"12,345^2", "152399025"},             {"2^3 junk", "8"},
        {"9999999^10", "9999990000004499998800000209999974800002099999880000004499999900000001"},
    };
    for (const Case& c : cases) {
        Apply(c.line);
        EXPECT_EQ(RefDecimal(n), c.want) << c.line;
        EXPECT_TRUE(IsNormalised(n)) << c.line;
        EXPECT_EQ(n.M, n.N) << c.line << ": storage not fitted";
        EXPECT_EQ(P.V, nullptr) << c.line << ": exponent kept";
        EXPECT_EQ(P.M, 0);
        EXPECT_EQ(MuErr, 0) << c.line;
    }
    EXPECT_EQ(console.Output(), "");
}

// Without a "^", or with nothing after it, n stays as parsed and the line
// and P are untouched.
TEST_F(PowerFormTest, NoExponent) {
    for (const char* line : {"7^", "48443", "123 456", "^"}) {
        MultiSI Before;
        std::strcpy(St, line);
        n |= St;
        Before |= n;
        ApplyPowerForm(St, n, P);
        EXPECT_EQ(std::string(St), line);
        EXPECT_EQ(RefDecimal(n), RefDecimal(Before)) << line;
        EXPECT_EQ(P.V, nullptr);
    }
}

// The line keeps only the exponent's text, blanks after the "^" dropped.
TEST_F(PowerFormTest, LineKeepsTheExponent) {
    EXPECT_EQ(Apply("7^  3"), "3");
    EXPECT_EQ(Apply("7 ^-2 junk"), "-2 junk");
}

TEST_F(PowerFormTest, TenToThe255) {
    std::string rest = Apply("10^255");
    EXPECT_EQ(rest, "255");
    Mpz want, got;
    mpz_ui_pow_ui(want, 10, 255);
    ToMpz(n, got);
    EXPECT_EQ(mpz_cmp(got, want), 0);
    EXPECT_EQ(n.N, 37);
    EXPECT_EQ(n.M, 37);
}

TEST_F(PowerFormTest, ZeroToNonPositivePower) {
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {{"0^0", "Cannot raise zero to the zero power\n"},
                          {"0^-1", "Cannot raise zero to a negative power\n"}};
    for (const Case& c : cases) {
        MuErr = 0;
        console.ClearOutput();
        Apply(c.line);
        EXPECT_TRUE(n.ZTest()) << c.line;
        EXPECT_EQ(MuErr, 1);
        EXPECT_EQ(console.Output(), c.message);
        EXPECT_EQ(P.V, nullptr);
    }
}

// Powers of bases of one to three digits, each at its largest and smallest
// leading digits, to exponents that put the top digit of the result at
// every size: always exact, so the storage sized by the bound always had
// room, and fitted to the result.
TEST_F(PowerFormTest, RaiseToPowerIsExactForEveryLeadingDigit) {
    std::mt19937_64 rng(3);
    const char* bases[] = {"2", "3", "9999999", "10000000", "10000001", "99999999999999", "12345678901234567890",
                           "99999999999999999999"};
    for (const char* base : bases) {
        for (unsigned long e : {1ul, 2ul, 3ul, 7ul, 64ul, 1000ul, 4097ul, static_cast<unsigned long>(rng() % 3000)}) {
            SCOPED_TRACE(std::string(base) + "^" + std::to_string(e));
            std::strcpy(St, base);
            n |= St;
            P |= std::to_string(e).c_str();
            ASSERT_TRUE(RaiseToPower(n, P));
            Mpz want(base), got;
            mpz_pow_ui(want, want, e);
            ToMpz(n, got);
            EXPECT_EQ(mpz_cmp(got, want), 0);
            EXPECT_EQ(n.M, n.N);
            EXPECT_EQ(P.V, nullptr);
            EXPECT_EQ(MuErr, 0);
        }
    }
    EXPECT_EQ(console.Output(), "");
}

// A power whose digits the library's largest number cannot hold, or whose
// forming would take more memory than there is, is refused before any
// product: n and P as they were.
TEST_F(PowerFormTest, PowerTooBigIsRefusedWithTheNumbersUntouched) {
    for (const char* line : {"2^4294967296000", "858^9999999999999", "7^99999999999999999999999999"}) {
        SCOPED_TRACE(line);
        std::strcpy(St, line);
        n |= St;
        const std::string base = RefDecimal(n);
        EXPECT_FALSE(ApplyPowerForm(St, n, P));
        EXPECT_EQ(RefDecimal(n), base);
        EXPECT_EQ(RefDecimal(P), std::string(std::strchr(line, '^') + 1));
        EXPECT_EQ(MuErr, 0);
    }
    EXPECT_EQ(console.Output(), "");
}

// The typed line: a negative exponent is not taken, with its reason; the
// other lines as before.
TEST_F(PowerFormTest, StartLineCheck) {
    struct Case {
        const char* line;
        const char* problem;  // null when taken
    };
    const char* notTaken = "type a number or a power a^b, with nothing after it";
    const char* negative = "the exponent of a power a^b must not be negative";
    const Case cases[] = {
        {"7^3", nullptr}, {"7 ^ 3  ", nullptr}, {"7^", nullptr},   {"7^ ", nullptr},       {"abc", nullptr},
        {"2^+3", nullptr}, {"2^-1", negative},  {"3^ -2", negative}, {"0^-1", negative},  {"2^-1 x", notTaken},
        {"2^-", notTaken}, {"4 8443", notTaken}, {"2^3^4", notTaken}, {"x5", notTaken},
    };
    for (const Case& c : cases) {
        const char* problem = StartTextProblem(c.line);
        EXPECT_EQ(problem == nullptr ? std::string("taken") : std::string(problem),
                  c.problem == nullptr ? std::string("taken") : std::string(c.problem))
            << c.line;
    }
}

}  // namespace
