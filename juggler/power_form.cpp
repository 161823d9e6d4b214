// The power form "a^b" of a typed starting value.

#include "power_form.h"

#include <cmath>
#include <cstring>

#include "platform.h"

namespace {

// The memory that forming a power takes, in bytes per base digit of its
// result: the result itself and the products of its last square.  Measured
// as the least memory limit (PLATFORM_MEMORY_LIMIT, bisected to 0.5 %)
// under which Trevalux still forms the power: 2^(2^22), 2^(2^26), 2^(2^28)
// 27.3; 3^(10^8) 23.7; 858^(10^6) 24.1; 858^(10^7) 36.1 (AMD EPYC (family
// 26, model 2), GCC 12.2, -O3 -march=native, 2027-01-02).  The refusal takes
// two thirds of the least, so that no power that can be formed is refused.
constexpr double kPowerBytesPerDigit = 16;

// An upper bound on the base digits of |B|^e for |B| >= 2 and e >= 1: e
// times the logarithm of |B| to the base, from its two leading digits
// rounded up.  Its margin is wider than the library's own bound (which
// decides whether the power is formed in place), so that a result sized by
// it always has room.
double PowerDigitsBound(const MultiSI& B, double e) {
    double top = B.V[B.N - 1];
    if (B.N >= 2) top += (static_cast<double>(B.V[B.N - 2]) + 1.0) / Base;
    const double logB = std::log10(top) / 7.0 + (B.N - 1);
    return std::floor(e * logB * (1.0 + 1e-9)) + 4.0;
}

// The bytes the program may still take.
double MemoryLeft() {
    const std::size_t limit = platform::MemoryLimit(), live = platform::LiveBytes();
    return limit > live ? static_cast<double>(limit - live) : 0.0;
}

}  // namespace

bool RaiseToPower(MultiSI& n, MultiSI& P) {
    // A number without storage: its allocation failed and was reported.
    if (n.V == nullptr || P.V == nullptr) {
        P &= 0;
        return true;
    }
    double e = 0;
    P.GetD(e);
    const bool grows = !(n.N == 1 && n.V[0] <= 1.0f) && e >= 1.0;
    Long digits = 1;
    if (grows) {
        const double bound = PowerDigitsBound(n, e);
        if (!(bound <= MuMaxDigits) || bound * kPowerBytesPerDigit > MemoryLeft()) return false;
        digits = static_cast<Long>(bound);
    }
    MultiSI power(digits);
    if (power.V != nullptr && power.M >= digits) {
        power.PowMB(n, P);
    } else {
        power.Clear();  // the allocation's report has set MuErr
    }
    n >>= power;
    // Sized for the bound; fitted to the value.
    n |= n;
    P &= 0;
    return true;
}

bool ApplyPowerForm(char* St, MultiSI& n, MultiSI& P) {
    char* hat = std::strchr(St, '^');
    if (hat == nullptr || hat[1] == '\0') return true;

    // Keep only the exponent's text: everything after the "^" and the
    // blanks that follow it.
    const char* rest = hat + 1;
    while (*rest == ' ') ++rest;
    std::memmove(St, rest, std::strlen(rest) + 1);

    P |= St;
    return RaiseToPower(n, P);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Steps over a number's text as the parser reads it: an optional sign,
// then digits and commas.  True when a digit was seen.
bool SkipNumber(const char* St, std::size_t& i) {
    if (St[i] == '-' || St[i] == '+') ++i;
    bool digits = false;
    while (IsDigit(St[i]) || St[i] == ',') digits |= IsDigit(St[i++]);
    return digits;
}

void SkipBlanks(const char* St, std::size_t& i) {
    while (St[i] == ' ') ++i;
}

constexpr const char* kNotTaken = "type a number or a power a^b, with nothing after it";
constexpr const char* kNegativeExponent = "the exponent of a power a^b must not be negative";

}  // namespace

const char* StartTextProblem(const char* St) {
    std::size_t i = 0;
    SkipBlanks(St, i);
    if (!SkipNumber(St, i)) {
        // No number at all: the file "X(0)" is read, unless digits come
        // later in the line, which would be dropped.
        return std::strpbrk(St, "0123456789") == nullptr ? nullptr : kNotTaken;
    }
    SkipBlanks(St, i);
    if (St[i] == '\0') return nullptr;
    if (St[i] != '^') return kNotTaken;
    ++i;
    SkipBlanks(St, i);
    if (St[i] == '\0') return nullptr;  // "a^" (the base) or "a^ " (a^0)
    const bool negative = St[i] == '-';
    if (!SkipNumber(St, i)) return kNotTaken;
    SkipBlanks(St, i);
    if (St[i] != '\0') return kNotTaken;
    return negative ? kNegativeExponent : nullptr;
}
