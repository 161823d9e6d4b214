/*
 * Numbers pass between MultiSI and GMP as decimal text, seven places per base digit, with the
 * lowest digit in V[0]. ToMpz and ToMulti undo each other on normalised values, and RefDecimal
 * chains ToMpz with str(). RandomMulti and IsNormalised work on the MultiSI fields directly,
 * without GMP.
 */
#include "gmp_ref.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string Mpz::str() const {
    char* s = mpz_get_str(nullptr, 10, z_);
    std::string out(s);
    void (*freefunc)(void*, size_t);
    // GMP allocated the text, so its own free function must release it, given the full size with
    // the terminator.
    mp_get_memory_functions(nullptr, nullptr, &freefunc);
    freefunc(s, out.size() + 1);
    return out;
}

void ToMpz(const MultiSI& X, mpz_ptr z) {
    if (X.V == nullptr || X.N < 1) {
        mpz_set_ui(z, 0);
        return;
    }
    std::string s;
    s.reserve(static_cast<size_t>(X.N) * 7 + 2);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(X.V[X.N - 1]));
    s += buf;
    // Lower digits keep their leading zeros: V = {5, 12} gives "12" then "0000005".
    for (Long i = X.N - 2; i >= 0; --i) {
        std::snprintf(buf, sizeof buf, "%07ld", static_cast<long>(X.V[i]));
        s += buf;
    }
    mpz_set_str(z, s.c_str(), 10);
    if (X.S != 0) mpz_neg(z, z);
}

void ToMulti(mpz_srcptr z, MultiSI& X) {
    Mpz a;
    mpz_abs(a, z);
    std::string s = a.str();
    // Rounds up, so 8 places need 2 digits; zero's text "0" still gives one.
    Long n = static_cast<Long>((s.size() + 6) / 7);
    if (X.V == nullptr || X.M < n) X.NMax(n);
    for (Long i = 0; i < n; ++i) {
        // Groups are cut from the right: "120000005" yields [2, 9) = 5, then [0, 2) = 12.
        long end = static_cast<long>(s.size()) - 7L * i;
        long begin = end - 7 < 0 ? 0 : end - 7;
        X.V[i] = static_cast<Mu1Digit>(std::atol(s.substr(begin, end - begin).c_str()));
    }
    X.N = n;
    X.S = mpz_sgn(z) < 0 ? 1 : 0;
}

std::string RefDecimal(const MultiSI& X) {
    Mpz z;
    ToMpz(X, z);
    return z.str();
}

void RandomMulti(std::mt19937_64& rng, Long n, MultiSI& X, bool highDigits) {
    if (X.V == nullptr || X.M < n) X.NMax(n);
    std::uniform_int_distribution<long> any(0, 9999999), high(9000000, 9999999),
        top(1, 9999999);
    for (Long i = 0; i < n; ++i)
        X.V[i] = static_cast<Mu1Digit>(highDigits ? high(rng) : any(rng));
    // Redrawn because any may give 0, which high cannot; n must be at least 1.
    if (!highDigits) X.V[n - 1] = static_cast<Mu1Digit>(top(rng));
    X.N = n;
    X.S = 0;
}

bool IsNormalised(const MultiSI& X) {
    if (X.V == nullptr || X.N < 1 || X.N > X.M + (X.M == 0 ? 1 : 0)) return false;
    for (Long i = 0; i < X.N; ++i) {
        float d = X.V[i];
        if (d < 0 || d > 9999999 || d != std::floor(d)) return false;
    }
    if (X.N > 1 && X.V[X.N - 1] == 0) return false;
    if (X.N == 1 && X.V[0] == 0 && X.S != 0) return false;
    return true;
}
