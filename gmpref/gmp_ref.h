// GMP as the exact reference of the tests: conversions between MultiSI and
// mpz_t through decimal text (independent of the library's own text
// routines), and random operands.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <random>
#include <string>

#include "multiprec.h"

// An mpz_t that clears itself.
class Mpz {
public:
    Mpz() { mpz_init(z_); }
    explicit Mpz(const char* decimal) { mpz_init_set_str(z_, decimal, 10); }
    explicit Mpz(long v) { mpz_init_set_si(z_, v); }
    ~Mpz() { mpz_clear(z_); }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    mpz_ptr get() { return z_; }
    mpz_srcptr get() const { return z_; }
    operator mpz_ptr() { return z_; }
    operator mpz_srcptr() const { return z_; }
    std::string str() const;

private:
    mpz_t z_;
};

// The value of X (digits V[0] ... V[N-1], sign S) into z.
void ToMpz(const MultiSI& X, mpz_ptr z);

// X = z.  X is given a capacity of at least the digits needed (NMax when it
// has less); digits above N are left as they are.
void ToMulti(mpz_srcptr z, MultiSI& X);

// The decimal text of X as GMP writes it ("-123", "0").
std::string RefDecimal(const MultiSI& X);

// A random magnitude of exactly n base digits (top digit non-zero), written
// into X with capacity max(n, X.M).  With highDigits the digits are drawn
// from the top of the range, which loads the transform's worst cases.
void RandomMulti(std::mt19937_64& rng, Long n, MultiSI& X, bool highDigits = false);

// Checks that X is normalised: 1 <= N <= M, top digit non-zero unless X is
// zero, zero has S = 0, every digit an integer 0 ... 9 999 999.
bool IsNormalised(const MultiSI& X);
