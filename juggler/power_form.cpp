// The power form "a^b" of a typed starting value.

#include "power_form.h"

#include <cstring>

void ApplyPowerForm(char* St, MultiSI& n, MultiSI& P) {
    char* hat = std::strchr(St, '^');
    if (hat == nullptr || hat[1] == '\0') return;

    // Keep only the exponent's text: everything after the "^" and the
    // blanks that follow it.
    const char* rest = hat + 1;
    while (*rest == ' ') ++rest;
    std::memmove(St, rest, std::strlen(rest) + 1);

    P |= St;
    n >>= n ^ P;
    // The power's storage is sized for the worst case; fit it to the value.
    n |= n;
    P &= 0;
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
    if (!SkipNumber(St, i)) return kNotTaken;
    SkipBlanks(St, i);
    return St[i] == '\0' ? nullptr : kNotTaken;
}
