// Digit buffers for the kernel tests: n digits between two guard slots that
// hold a value no digit can take, so that a kernel writing one slot past
// either end of its span shows.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "gmp_ref.h"
#include "multiprec.h"

namespace guarded {

// Not a digit, so that any write over it shows.
constexpr Mu1Digit kGuard = -12345.5f;

class Buf {
public:
    explicit Buf(Long n) : v_(static_cast<std::size_t>(n < 0 ? 0 : n) + 2, 0.0f), n_(n) {
        v_.front() = kGuard;
        v_.back() = kGuard;
    }
    Mu1Digit* span() { return v_.data() + 1; }
    Mu1Digit& operator[](Long i) { return v_[static_cast<std::size_t>(i) + 1]; }
    Long size() const { return n_; }
    bool GuardsHold() const { return v_.front() == kGuard && v_.back() == kGuard; }

    // The digits of x, which must fit the buffer.
    void Set(const Mpz& x) {
        Mpz z;
        mpz_set(z, x);
        for (Long i = 0; i < n_; ++i) (*this)[i] = static_cast<Mu1Digit>(mpz_fdiv_q_ui(z, z, kBase));
        ASSERT_EQ(mpz_sgn(z.get()), 0) << "does not fit " << n_ << " digits";
    }
    // z = the value of digits [from, to).
    void Get(Mpz& z, Long from, Long to) {
        mpz_set_ui(z, 0);
        for (Long i = to - 1; i >= from; --i) {
            mpz_mul_ui(z, z, kBase);
            mpz_add_ui(z, z, static_cast<unsigned long>((*this)[i]));
        }
    }

private:
    static constexpr unsigned long kBase = 10000000;
    std::vector<Mu1Digit> v_;
    Long n_;
};

}  // namespace guarded
