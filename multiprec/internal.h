// The library's internal toolbox: helpers shared by its kernels and their tests.
#pragma once

#include <cmath>
#include <cstring>

#include "kernels.h"
#include "multiprec.h"
#include "progress.h"

namespace internal {

// True when X has storage for `need` digits.
inline bool Has(const MultiUI& X, Long need) { return X.V != nullptr && X.M >= need; }

// Makes sure X can hold `need` digits, keeping its value; false when the
// memory could not be had (NMax has reported it).
inline bool Reserve(MultiUI& X, Long need) {
    if (!Has(X, need)) X.NMax(need);
    return Has(X, need);
}

// Watches for library errors reported inside a kernel: while it lives,
// MuErr tells only of errors reported since it was made (an earlier error is
// put back when it ends).  Inside the kernels that size their temporaries
// themselves the only such error is a vector that could not be had, after
// which they stop with zero results instead of writing into missing storage.
class ErrorWatch {
public:
    ErrorWatch() : saved_(MuErr) { MuErr = 0; }
    ~ErrorWatch() {
        if (saved_ != 0) MuErr = saved_;
    }
    ErrorWatch(const ErrorWatch&) = delete;
    ErrorWatch& operator=(const ErrorWatch&) = delete;
    bool Failed() const { return MuErr != 0; }

private:
    Int16 saved_;
};

// Shifts X up by s digits (X = X * Base^s), growing its storage as needed;
// false, with X unchanged, when the memory could not be had.
inline bool ShiftUp(MultiSI& X, Long s) {
    if (s <= 0) return true;
    if (!Reserve(X, X.N + s + 1)) return false;
    std::memmove(X.V + s, X.V, sizeof(Mu1Digit) * X.N);
    std::memset(X.V, 0, sizeof(Mu1Digit) * s);
    X.N += s;
    return true;
}

// Drops the s lowest digits of X (X = floor(X / Base^s)).
inline void ShiftDown(MultiSI& X, Long s) {
    if (s <= 0) return;
    if (s >= X.N) {
        X.Clear();
        return;
    }
    std::memmove(X.V, X.V + s, sizeof(Mu1Digit) * (X.N - s));
    X.N -= s;
    X.Norm();
}

// True when the dispatcher IpDiv takes the reciprocal kernel for U / D.
bool UseFastKernel(const MultiSI& U, const MultiSI& D);
// True when it takes the deferred-carry schoolbook kernel (IpDivShort).
bool UseShortKernel(const MultiSI& U, const MultiSI& D);
// True when it estimates a quotient much shorter than the divisor from the
// operands' top digits (ShortQuotientDiv).
bool UseShortQuotient(const MultiSI& U, const MultiSI& D);

// A read-only span of digits, lowest first: v[0] ... v[n - 1], v[n - 1] != 0.
struct Digits {
    const Mu1Digit* v;
    Long n;
};

inline Digits DigitsOf(const MultiUI& X) { return Digits{X.V, X.N}; }

// dest = x * y for two digit spans read as magnitudes of the signs xs and
// ys (x.n, y.n >= 1, top digits not zero but for a zero of one digit), the
// method chosen as Mul chooses it; the same span for x and y is a square.
// With the conventions of Mul: dest keeps its capacity (a product that
// needs more keeps its low digits, with the method's overflow report), and
// an abort or a failed allocation leaves zero.  Each span either starts at
// dest's first digit (the operand is the destination) or lies apart from
// dest's digits.
void MulDigits(MultiSI& dest, const Digits& x, Sign xs, const Digits& y, Sign ys);

// dst = a * b (signed; dst may be a or b), dst enlarged first when too
// small.  False once `stop`, the context of the calling kernel, is stopped:
// the product's own checks may have seen the operator's abort.
bool MulEven(MultiSI& dst, MultiSI& a, MultiSI& b, const Progress& stop);

// dst = a * b for the span a read as a magnitude (its top zeros dropped),
// as MulEven.  dst must not share a's digits.
bool MulEven(MultiSI& dst, const Digits& a, MultiSI& b, const Progress& stop);

// r ~ B^p / sqrt(x) and I ~ B^p / d by the kernels kernel::InvSqrtApprox
// and kernel::RecipApprox (newton_kernels.h, which state the bounds), for
// the spans x and d (top digits not zero) and p >= 1: r and I are given room
// for the result, the kernels their scratch.  False, with the result of no
// meaning, after a stop of `stop` or a failed allocation (reported, MuErr
// set).
bool InvSqrtApprox(const Digits& x, Long p, MultiSI& r, Progress& stop);
bool RecipApprox(const Digits& d, Long p, MultiSI& I, Progress& stop);

// this = floor(sqrt(X)) alone by the Newton method (X may be this); for
// short or negative X the same as SqRtRem with a remainder that is dropped.
void SqRootFast(MultiSI& self, MultiSI& X);

// Q = U / D (truncated, signed) by the reciprocal kernel without forming
// the last remainder when the quotient's estimate decides it (U and D are
// only read; Q may be U).  False, with nothing done, for the shapes the
// kernel leaves to the schoolbook method (D.N <= 2 or U.N - D.N <= 2).
// After a stop or a failed allocation Q is 0.
bool DivFastQuotient(MultiSI& U, MultiSI& D, MultiSI& Q);

}  // namespace internal
