// The Newton reciprocal and inverse square root on numbers (the kernels are
// in kernels/newton.cpp), and the products of the kernels above them that
// still work on numbers.
#include "internal.h"
#include "multiprec.h"
#include "newton_kernels.h"
#include "progress.h"

namespace internal {

bool MulEven(MultiSI& dst, MultiSI& a, MultiSI& b, const Progress& stop) {
    if (!Reserve(dst, a.N + b.N + 1)) return false;
    dst.Mul(a, b);
    return !stop.Stopped();
}

bool MulEven(MultiSI& dst, const Digits& a, MultiSI& b, const Progress& stop) {
    Digits t = a;
    while (t.n > 1 && t.v[t.n - 1] == 0) --t.n;
    // b's digits are taken after the reserve, which may move them when b is dst.
    if (!Reserve(dst, t.n + b.N + 1)) return false;
    MulDigits(dst, t, 0, DigitsOf(b), b.S);
    return !stop.Stopped();
}

namespace {

using Approx = Long (*)(Mu1Digit*, const Mu1Digit*, Long, Long, Mu1Digit*, kernel::Progress&);

// r = the kernel's approximation to p digits, r given room for it and the
// kernel its scratch of `scratch` digits.
bool Approximate(Approx kernel, const Digits& x, Long p, Long scratch, MultiSI& r, Progress& stop) {
    MultiUI work;
    work.NMax(scratch);
    if (!Reserve(r, p + 3) || !Has(work, scratch)) return false;
    const Long n = kernel(r.V, x.v, x.n, p, work.V, stop);
    if (n == 0) return false;
    r.N = n;
    r.S = 0;
    return true;
}

}  // namespace

bool InvSqrtApprox(const Digits& x, Long p, MultiSI& r, Progress& stop) {
    return Approximate(kernel::InvSqrtApprox, x, p, kernel::InvSqrtScratch(x.n, p), r, stop);
}

bool RecipApprox(const Digits& d, Long p, MultiSI& I, Progress& stop) {
    return Approximate(kernel::RecipApprox, d, p, kernel::RecipScratch(d.n, p), I, stop);
}

}  // namespace internal
