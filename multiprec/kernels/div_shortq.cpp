// Quotients much shorter than the divisor, from the operands' top digits.
//
// For q = floor(u / d) of qn = un - dn + 1 digits (u < d B^qn) with
// dn >= qn + 1, write t = qn + 1, s = dn - t, d = d1 B^s + d0 and
// u = u1 B^s + u0 (0 <= d0, u0 < B^s), and take the estimate
// e = floor(u1 / d1), a division of 2 qn by qn + 1 digits.
//
// e >= q: q d1 B^s <= q d <= u, so q d1 <= floor(u / B^s) = u1.
// e <= q + 1: e <= u1 / d1 <= u / (d1 B^s) = (u / d) (d / (d1 B^s))
// < (u / d) (1 + 1 / d1) = u / d + (u / d) / d1 < q + 1 + (q + 1) / d1, and
// q + 1 <= B^qn <= B^(t - 1) <= d1, so e < q + 2.
//
// Then u - e d lies in [-d, d), and e = q + 1 exactly when it is negative;
// e and the remainder then drop by 1 and take d back.
//
// Quotients of up to kDivShortQuotientChunkedUpTo digits are taken in steps
// of up to kSubMulThinUpTo digits from the top, each estimated so and
// corrected by one pass of exact column sums (SubMulThin); longer ones in
// one estimate, by the block kernel, corrected by one product.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "crossovers.h"
#include "div_kernels.h"
#include "mul_kernels.h"
#include "submul_thin.h"
#include "watch.h"

namespace {

using kernel::Progress;

constexpr Long L = kSubMulThinUpTo;

// The longest quotient taken in steps.
constexpr Long kChunkedUpTo = static_cast<Long>(kDivShortQuotientChunkedUpTo);

// The thin path's scratch, in doubles: the window of the converted divisor
// and, for quotients taken in more than one step with the remainder not
// over u, a copy of u as the working remainder.
struct ThinPlan {
    std::size_t dd, copy;  // offsets in doubles
    std::size_t words;
};
ThinPlan MakeThinPlan(Long un, Long dn, bool inPlace) {
    const Long qn = un - dn + 1;
    ThinPlan p;
    p.dd = 0;
    p.copy = kernel::SubMulThinScratch(std::min(qn, L), dn);
    p.words = p.copy + (inPlace || qn <= L ? 0 : (static_cast<std::size_t>(un) + 1) / 2);
    return p;
}

// The wide path's scratch, in digits: the estimate (qn + 1), its product by
// d (qn + dn + 1) and the block kernel's scratch.
std::size_t WideDigits(Long un, Long dn) {
    const Long qn = un - dn + 1;
    return static_cast<std::size_t>(qn + 1 + qn + dn + 1) + kernel::DivBlocksScratch(2 * qn, qn + 1);
}

// e[0 .. qn) = floor(u1 / d1) for u1[0 .. 2 qn) and d1[0 .. qn] with
// d1[qn] != 0 and qn <= kSubMulThinUpTo.  The quotient has qn digits:
// u1 < B^(2 qn) <= d1 B^qn.  One digit by 64-bit integers, more by the
// small schoolbook kernel.
void TopQuotient(const Mu1Digit* u1, const Mu1Digit* d1, Long qn, Mu1Digit* e) {
    if (qn == 1) {
        // Both below B^2 < 2^47: the rounded quotient is off by at most one.
        const std::int64_t a = static_cast<std::int64_t>(u1[1]) * digits::kBaseInt +
                               static_cast<std::int64_t>(u1[0]);
        const std::int64_t b = static_cast<std::int64_t>(d1[1]) * digits::kBaseInt +
                               static_cast<std::int64_t>(d1[0]);
        std::int64_t q = static_cast<std::int64_t>(static_cast<double>(a) / static_cast<double>(b));
        if (q * b > a) --q;
        if ((q + 1) * b <= a) ++q;
        e[0] = static_cast<Mu1Digit>(q);
        return;
    }
    kernel::DivTopSmall(u1, d1, qn, e);
}

// One step: e[0 .. qn) = floor(w / d) and r[0 .. dn) = w mod d for the
// window w[0 .. wn), qn = wn - dn + 1 <= kSubMulThinUpTo and dn >= qn + 1,
// whose quotient has qn digits (w < d B^qn); r is w or apart from it, and
// w[dn .. wn) is left as it was.  The estimate from the top digits, then
// w - e d in one pass of exact column sums, its low dn digits kept (the
// remainder lies in [-d, d)) and, when it is negative, d added back.
// Returns the correction, 0 or 1.
Long ThinStep(Mu1Digit* r, const Mu1Digit* w, Long wn, const Mu1Digit* d, Long dn, Mu1Digit* e,
              double* dd) {
    const Long qn = wn - dn + 1;
    TopQuotient(w + (dn - qn - 1), d + (dn - qn - 1), qn, e);
    if (kernel::SubMulThin(r, dn, w, wn, e, qn, d, dn, dd) == 0) return 0;
    // e = q + 1: r holds w - e d + B^dn, and adding d back carries out.
    kernel::AddN(r, d, dn);
    kernel::SubBorrow(e, qn, 1);  // e >= 1 here: q >= 0
    return 1;
}

// The quotient alone of up to kSubMulThinUpTo digits into q (which may be
// u): no remainder, the sign of u - e d from its top columns decides.  The
// correction to *steps.
bool QuotientAlone(Mu1Digit* q, const Mu1Digit* u, Long un, const Mu1Digit* d, Long dn, Long& steps,
                   Progress& progress) {
    const Long qn = un - dn + 1;
    const Long s = dn - (qn + 1);
    Mu1Digit e[L];
    TopQuotient(u + s, d + s, qn, e);
    if (progress.Check(1, 2)) return false;
    steps = 0;
    if (!kernel::NotBelowProduct(u, un, e, qn, d, dn)) {
        steps = 1;
        kernel::SubBorrow(e, qn, 1);
    }
    std::memcpy(q, e, sizeof(Mu1Digit) * qn);
    return true;
}

// The steps from the top on the working remainder w[0 .. un): the first of
// up to kSubMulThinUpTo quotient digits, each further one bringing down up
// to kSubMulThinUpTo - 1 digits below the last remainder (a window of
// dn + c digits whose quotient has c + 1 digits, the top one 0).  The
// largest correction to *steps.
bool ThinSteps(Mu1Digit* w, Long un, const Mu1Digit* d, Long dn, Mu1Digit* e, double* dd, Long& steps,
               Progress& progress) {
    const Long qn = un - dn + 1;
    Long lo = qn - std::min(qn, L);
    steps = ThinStep(w + lo, w + lo, un - lo, d, dn, e + lo, dd);
    while (lo > 0) {
        if (progress.Check(qn - lo, qn)) return false;
        const Long c = std::min(lo, L - 1);
        // The window's top digit is the quotient's digit at lo, already
        // found: it is saved over the step, whose own top digit is 0.
        const Mu1Digit top = e[lo];
        steps = std::max(steps, ThinStep(w + lo - c, w + lo - c, dn + c, d, dn, e + lo - c, dd));
        e[lo] = top;
        lo -= c;
    }
    return !progress.Check(1, 1);
}

// The quotient of up to kDivShortQuotientChunkedUpTo digits into q, the
// remainder into r (when not null): in one step from u into r, or in steps
// on u itself when r is u, else on a copy of u (so q, written as the steps
// go, may be u for the quotient alone), the remainder then copied to r.
bool Thin(Mu1Digit* q, Mu1Digit* r, const Mu1Digit* u, Long un, const Mu1Digit* d, Long dn,
          void* scratch, Progress& progress, Long& steps) {
    const Long qn = un - dn + 1;
    if (r == nullptr && qn <= L) return QuotientAlone(q, u, un, d, dn, steps, progress);
    const ThinPlan p = MakeThinPlan(un, dn, r == u);
    double* s = static_cast<double*>(scratch);
    if (qn <= L) {
        steps = ThinStep(r, u, un, d, dn, q, s + p.dd);
        return !progress.Check(1, 1);
    }
    Mu1Digit* w = r == u ? r : reinterpret_cast<Mu1Digit*>(s + p.copy);
    if (w != u) std::memcpy(w, u, sizeof(Mu1Digit) * un);
    if (!ThinSteps(w, un, d, dn, q, s + p.dd, steps, progress)) return false;
    if (r != nullptr && r != w) std::memcpy(r, w, sizeof(Mu1Digit) * dn);
    return true;
}

// The quotient of more than kDivShortQuotientChunkedUpTo digits into q, the
// remainder into r (when not null): the estimate by the block kernel with
// the reciprocal inv of d's top qn + 1 digits, then the product e d by the
// product dispatcher, compared with u.
bool Wide(Mu1Digit* q, Mu1Digit* r, const Mu1Digit* u, Long un, const Mu1Digit* d, Long dn,
          const Mu1Digit* inv, Long invN, Mu1Digit* scratch, Progress& progress, Long& steps) {
    const Long qn = un - dn + 1;
    const Long s = dn - (qn + 1);
    Mu1Digit* e = scratch;
    Mu1Digit* prod = e + (qn + 1);
    Mu1Digit* blocks = prod + (qn + dn + 1);
    if (!kernel::DivBlocks(e, nullptr, u + s, un - s, d + s, qn + 1, inv, invN, blocks, progress))
        return false;
    Long en = qn;
    while (en > 0 && e[en - 1] == 0) --en;
    Long pn = 0;
    if (en > 0) {
        pn = kernel::Mul(prod, qn + dn, e, en, d, dn, progress);
        if (pn == 0) return false;
    }
    // u < e d exactly when e = q + 1: then e d - d <= u.  e d < d B^qn has
    // at most un + 1 digits, and one more than u's makes it the larger.
    const Long pl = std::max(pn, un);
    std::fill(prod + pn, prod + pl, 0.0f);
    Long i = un - 1;
    while (i > 0 && u[i] == prod[i]) --i;
    steps = pn > un || u[i] < prod[i] ? 1 : 0;
    if (steps != 0) {
        kernel::SubBorrow(e, qn, 1);
        kernel::SubBorrow(prod + dn, pl - dn, kernel::SubN(prod, d, dn));
    }
    if (r != nullptr) {
        // 0 <= u - e d < d < B^dn: its low dn digits are the whole of it.
        if (r != u) std::memcpy(r, u, sizeof(Mu1Digit) * dn);
        kernel::SubN(r, prod, dn);
    }
    std::memcpy(q, e, sizeof(Mu1Digit) * qn);
    return !progress.Stopped();
}

}  // namespace

Long kernel::DivShortQuotientPrecision(Long un, Long dn) {
    const Long qn = un - dn + 1;
    return qn > kChunkedUpTo ? DivBlocksPrecision(2 * qn, qn + 1) : 0;
}

std::size_t kernel::DivShortQuotientScratch(Long un, Long dn, Remainder remainder) {
    if (un - dn + 1 > kChunkedUpTo) return WideDigits(un, dn) * sizeof(Mu1Digit);
    if (remainder == Remainder::kNone && un - dn + 1 <= L) return 0;
    return MakeThinPlan(un, dn, remainder == Remainder::kOverU).words * sizeof(double);
}

bool kernel::DivShortQuotient(Mu1Digit* q, Mu1Digit* r, const Mu1Digit* u, Long un, const Mu1Digit* d,
                              Long dn, const Mu1Digit* inv, Long invN, void* scratch, Progress& progress) {
    const Long qn = un - dn + 1;
    KERNEL_ASSERT(qn >= 1 && dn >= qn + 1 && u[un - 1] != 0 && d[dn - 1] != 0);
    KERNEL_ASSERT((r == nullptr || Apart(q, qn, r, dn)) && Apart(q, qn, d, dn) &&
                  (r == nullptr || Apart(r, dn, d, dn)));
    KERNEL_ASSERT(r == nullptr || r == u || Apart(r, dn, u, un));
    Long steps = 0;
    const bool done = qn > kChunkedUpTo
                          ? Wide(q, r, u, un, d, dn, inv, invN, static_cast<Mu1Digit*>(scratch), progress, steps)
                          : Thin(q, r, u, un, d, dn, scratch, progress, steps);
    if (done) kernel::Watch([&](kernel::Corrections& c) { c.shortQuotient = steps; });
    return done;
}
