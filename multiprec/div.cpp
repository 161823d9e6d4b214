// Long division: the kernel dispatcher and the MultiSI division methods.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "crossovers.h"
#include "div_kernels.h"
#include "internal.h"
#include "watch.h"
#include "multiprec.h"
#include "progress.h"
#include "submul_thin.h"

using internal::Reserve;

namespace {

// True when a and b are the same number or share one digit vector.
bool SameStorage(const MultiSI& a, const MultiSI& b) {
    return &a == &b || (a.V != nullptr && a.V == b.V);
}

}  // namespace

bool internal::UseShortKernel(const MultiSI& U, const MultiSI& D) {
    const double qn = static_cast<double>(U.N) - D.N + 1;
    return D.N >= 2 && D.N <= kDivShortDivisorUpTo && qn >= kDivShortQuotientFrom &&
           (D.N <= kDivShortLongDivisorFrom || 4 * qn >= D.N);
}

bool internal::UseFastKernel(const MultiSI& U, const MultiSI& D) {
    const double qn = static_cast<double>(U.N) - D.N + 1;
    return !UseShortKernel(U, D) && qn >= kDivFastQuotientFrom && D.N >= kDivFastDivisorFrom &&
           qn * D.N >= kDivFastAreaFrom;
}

bool internal::UseShortQuotient(const MultiSI& U, const MultiSI& D) {
    const double qn = static_cast<double>(U.N) - D.N + 1;
    const double ratio =
        qn <= kDivShortQuotientChunkedUpTo ? kDivShortQuotientRatio : kDivShortQuotientWideRatio;
    return qn >= 1 && D.N >= kDivShortQuotientDivisorFrom && D.N >= ratio * qn;
}

namespace {

constexpr const char* kNoMemory = "Integer Divide not enough memory, continuing...";

// Doubles of scratch a short-quotient division keeps on the stack; longer
// scratch comes from the heap.
constexpr Long kStackScratch = 2048;

// Scratch of n doubles: the caller's stack block when it is long enough,
// else a heap block, freed when this ends.  Null after a failed
// allocation, reported through `stop`.
class Scratch {
public:
    Scratch(double* stackBlock, std::size_t n, Progress& stop) {
        if (n <= static_cast<std::size_t>(kStackScratch)) {
            p_ = stackBlock;
        } else {
            heap_ = stop.AllocScratch(n * sizeof(double), kNoMemory);
            p_ = static_cast<double*>(heap_);
        }
    }
    ~Scratch() {
        if (heap_ != nullptr) Progress::Release(heap_);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    double* get() const { return p_; }

private:
    double* p_ = nullptr;
    void* heap_ = nullptr;
};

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

// Quotients much shorter than the divisor, from the operands' top digits.
// For Q = floor(U / D) of qn = U.N - D.N + 1 digits (U < D B^qn) with
// dn = D.N >= qn + 1, write t = qn + 1, s = dn - t, D = D1 B^s + D0 and
// U = U1 B^s + U0 (0 <= D0, U0 < B^s), and take the estimate
// E = floor(U1 / D1), a division of 2 qn by qn + 1 digits.
//
// E >= Q: Q D1 B^s <= Q D <= U, so Q D1 <= floor(U / B^s) = U1.
// E <= Q + 1: E <= U1 / D1 <= U / (D1 B^s) = (U / D) (D / (D1 B^s))
// < (U / D) (1 + 1 / D1) = U / D + (U / D) / D1 < Q + 1 + (Q + 1) / D1, and
// Q + 1 <= B^qn <= B^(t - 1) <= D1, so E < Q + 2.
//
// Then U - E D lies in [-D, D), and E = Q + 1 exactly when it is negative;
// E and the remainder then drop by 1 and take D back.
//
// This one, for quotients past kDivShortQuotientChunkedUpTo digits, forms
// the product E |D| by the product dispatcher and compares it with U.
// Contract as IpDiv: U and R may be the same number, D is only read, Q may
// be U when R is null; after an abort or a failed allocation Q and R are 0.
void WideShortQuotientDiv(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI* R) {
    const Sign us = U.S;
    const Sign ds = D.S;
    const Long qn = U.N - D.N + 1;
    const Long t = qn + 1;
    const Long s = D.N - t;
    internal::ErrorWatch errors;
    auto fail = [&]() {
        Q.Clear();
        if (R != nullptr) R->Clear();
    };
    MultiSI Ut(U.N - s + 1), Dt(t + 1), E(qn + 2), P(qn + D.N + 2);
    if (errors.Failed() || !internal::Has(Ut, U.N - s) || !internal::Has(Dt, t) ||
        !internal::Has(P, qn + D.N + 1)) {
        fail();
        return;
    }
    std::memcpy(Ut.V, U.V + s, sizeof(Mu1Digit) * (U.N - s));
    Ut.N = U.N - s;
    Ut.S = 0;
    std::memcpy(Dt.V, D.V + s, sizeof(Mu1Digit) * t);
    Dt.N = t;
    Dt.S = 0;
    IpDiv(Ut, Dt, E, Ut);
    if (MuAbort != 0 || errors.Failed()) {
        fail();
        return;
    }
    // P = E |D|.
    if (E.ZTest()) {
        P.Clear();
    } else {
        internal::MulDigits(P, internal::DigitsOf(E), 0, internal::DigitsOf(D), 0);
    }
    if (MuAbort != 0 || errors.Failed()) {
        fail();
        return;
    }
    Long steps = 0;
    if (U.AbComp(P) < 0) {
        // E = Q + 1: P = (E - 1) |D| <= |U| then.
        E.RAdd1(-1.0f);
        ++steps;
        if (R != nullptr) {
            MultiSI Dv;  // a header onto |D|
            Dv.V = D.V;
            Dv.N = Dv.M = D.N;
            Dv.S = 0;
            struct Release {
                MultiSI& h;
                ~Release() { h.V = nullptr; }
            } release{Dv};
            P.RSub(Dv);
        }
    }
    if (R != nullptr) {
        // R = |U| - P, 0 <= R < |D|, in at most U.N digits.
        if (!SameStorage(*R, U)) {
            if (!Reserve(*R, U.N)) {
                fail();
                return;
            }
            R->SetTo(U);
        }
        R->S = 0;
        R->RSub(P);
    }
    kernel::Watch([&](kernel::Corrections& c) { c.shortQuotient = steps; });
    if (errors.Failed() || !Reserve(Q, E.N)) {
        fail();
        return;
    }
    Q.SetTo(E);
    Q.S = ((us != 0) != (ds != 0)) ? 1 : 0;
    Q.Norm();
    if (R != nullptr) {
        R->S = us;
        R->Norm();
    }
}

// One step in place: e[0 .. qn) = floor(w / d) and w = w mod d for the
// window w[0 .. wn), qn = wn - dn + 1 <= kSubMulThinUpTo and dn >= qn + 1,
// whose quotient has qn digits (w < d B^qn); w[dn .. wn) ends zero.  The
// estimate E from the top digits (Q <= E <= Q + 1, as proven above), then
// w - E d in one pass of exact column sums and, when it is negative, d
// added back.  Returns the correction, 0 or 1.
Long ThinStep(Mu1Digit* w, Long wn, const Mu1Digit* d, Long dn, Mu1Digit* e, double* dd) {
    const Long qn = wn - dn + 1;
    TopQuotient(w + (dn - qn - 1), d + (dn - qn - 1), qn, e);
    if (kernel::SubMulThin(w, w, wn, e, qn, d, dn, dd) == 0) return 0;
    // E = Q + 1: w holds w - E d + B^wn, and adding d back carries out.
    const int k = kernel::AddN(w, d, dn);
    kernel::AddCarry(w + dn, wn - dn, k);
    kernel::SubBorrow(e, qn, 1);  // E >= 1 here: Q >= 0
    return 1;
}

// The short-quotient division for quotients of up to
// kDivShortQuotientChunkedUpTo digits: one step for a quotient of up to
// kSubMulThinUpTo digits; a longer one in steps from the top, the first of
// up to kSubMulThinUpTo digits, each further one bringing down up to
// kSubMulThinUpTo - 1 digits below the last remainder (a window of dn + c
// digits whose quotient has c + 1 digits, the top one 0).  The quotient
// alone of one step needs no remainder: the sign of U - E D from its top
// columns decides.  Contract as WideShortQuotientDiv.
void ShortQuotientDiv(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI* R) {
    const Long qn = U.N - D.N + 1;
    if (qn > kDivShortQuotientChunkedUpTo) {
        WideShortQuotientDiv(U, D, Q, R);
        return;
    }
    constexpr Long L = kernel::kSubMulThinUpTo;
    const Sign us = U.S;
    const Sign ds = D.S;
    const Long un = U.N;
    const Long dn = D.N;
    auto fail = [&]() {
        Q.Clear();
        if (R != nullptr) R->Clear();
    };
    Progress stop("Integer Divide: ");
    double stackBlock[kStackScratch];
    Mu1Digit e[static_cast<Long>(kDivShortQuotientChunkedUpTo) + 1];
    Long steps = 0;
    if (R == nullptr && qn <= L) {
        const Long s = dn - (qn + 1);
        TopQuotient(U.V + s, D.V + s, qn, e);
        if (stop.Check(1, 2)) {
            fail();
            return;
        }
        if (!kernel::NotBelowProduct(U.V, un, e, qn, D.V, dn)) {
            steps = 1;
            kernel::SubBorrow(e, qn, 1);
        }
    } else {
        // The working remainder: R's storage, or for the quotient alone a
        // scratch copy of U.
        Scratch dd(stackBlock, kernel::SubMulThinScratch(qn < L ? qn : L, dn), stop);
        if (dd.get() == nullptr) {
            fail();
            return;
        }
        Mu1Digit* w = nullptr;
        void* copy = nullptr;
        if (R != nullptr) {
            if (!SameStorage(*R, U)) {
                if (!Reserve(*R, un)) {
                    fail();
                    return;
                }
                std::memcpy(R->V, U.V, sizeof(Mu1Digit) * un);
            }
            w = R->V;
        } else {
            copy = stop.AllocScratch(sizeof(Mu1Digit) * un, kNoMemory);
            if (copy == nullptr) {
                fail();
                return;
            }
            w = static_cast<Mu1Digit*>(copy);
            std::memcpy(w, U.V, sizeof(Mu1Digit) * un);
        }
        struct FreeCopy {
            void* p;
            ~FreeCopy() {
                if (p != nullptr) Progress::Release(p);
            }
        } freeCopy{copy};
        const Long first = qn < L ? qn : L;
        Long lo = qn - first;
        steps = ThinStep(w + lo, un - lo, D.V, dn, e + lo, dd.get());
        while (lo > 0) {
            if (stop.Check(qn - lo, qn)) {
                fail();
                return;
            }
            const Long c = lo < L - 1 ? lo : L - 1;
            // The window's top digit is the quotient's digit at lo, already
            // found: it is saved over the step, whose own top digit is 0.
            const Mu1Digit top = e[lo];
            const Long moved = ThinStep(w + lo - c, dn + c, D.V, dn, e + lo - c, dd.get());
            e[lo] = top;
            steps = moved > steps ? moved : steps;
            lo -= c;
        }
        if (stop.Check(1, 1)) {
            fail();
            return;
        }
        if (R != nullptr) R->N = un;
    }
    kernel::Watch([&](kernel::Corrections& c) { c.shortQuotient = steps; });
    if (!Reserve(Q, qn)) {
        fail();
        return;
    }
    std::memcpy(Q.V, e, sizeof(Mu1Digit) * qn);
    Q.N = qn;
    Q.S = ((us != 0) != (ds != 0)) ? 1 : 0;
    Q.Norm();
    if (R != nullptr) {
        R->S = us;
        R->Norm();
    }
}

}  // namespace

// Q = U / D, R = U mod D by the kernel that suits the lengths.
void IpDiv(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI& R) {
    if (internal::UseShortQuotient(U, D)) {
        ShortQuotientDiv(U, D, Q, &R);
    } else if (internal::UseShortKernel(U, D)) {
        IpDivShort(U, D, Q, R);
    } else if (internal::UseFastKernel(U, D)) {
        IpDivFast(U, D, Q, R);
    } else {
        IpDivSlow(U, D, Q, R);
    }
}

namespace {

// The divisor as the kernels get it: a header sharing D's vector, or a
// private copy of D when its vector is one the method is about to write.
class DivisorArg {
public:
    DivisorArg(MultiSI& D, MultiSI& out1, MultiSI* out2 = nullptr) : d_(D) {
        if (SameStorage(D, out1) || (out2 != nullptr && SameStorage(D, *out2))) {
            dl.NMax(D.N);
            dl.SetTo(D);
        } else {
            dl.N = D.N;
            dl.M = D.M;
            dl.V = D.V;
            dl.S = D.S;
        }
    }
    ~DivisorArg() {
        if (dl.V == d_.V) dl.V = nullptr;
    }
    DivisorArg(const DivisorArg&) = delete;
    DivisorArg& operator=(const DivisorArg&) = delete;
    MultiSI dl;

private:
    MultiSI& d_;
};

using Kernel = void (*)(MultiSI&, MultiSI&, MultiSI&, MultiSI&);

// this = U / D through `kernel`; the remainder lands in a dropped copy of U.
void Quotient(MultiSI& self, MultiSI& U, MultiSI& D, Kernel kernel) {
    DivisorArg DL(D, self);
    MultiSI RL(U.N);
    RL.SetTo(U);
    kernel(RL, DL.dl, self, RL);
}

// this = U / D, R = U mod D through `kernel`.
void QuotientRemainder(MultiSI& self, MultiSI& U, MultiSI& D, MultiSI& R, Kernel kernel) {
    if (SameStorage(self, R)) {
        MuWriteErr("Cannot set same location to both quotient and remainder, continuing...");
        return;
    }
    DivisorArg DL(D, self, &R);
    if (!SameStorage(R, U)) Reserve(R, U.N);
    R.SetTo(U);
    kernel(R, DL.dl, self, R);
}

}  // namespace

// The quotient alone by the reciprocal kernel: U is only read, so it is not
// copied, and the last remainder is formed only when the estimate needs it.
static bool QuotientOnly(MultiSI& self, MultiSI& U, MultiSI& D) {
    DivisorArg DL(D, self);
    return internal::DivFastQuotient(U, DL.dl, self);
}

void MultiSI::Divi(MultiSI& U, MultiSI& D) {
    if (internal::UseShortQuotient(U, D)) {
        DivisorArg DL(D, *this);
        ShortQuotientDiv(U, DL.dl, *this, nullptr);
        return;
    }
    if (internal::UseFastKernel(U, D) && QuotientOnly(*this, U, D)) return;
    Quotient(*this, U, D, IpDiv);
}
void MultiSI::DivSlow(MultiSI& U, MultiSI& D) { Quotient(*this, U, D, IpDivSlow); }
void MultiSI::DivFast(MultiSI& U, MultiSI& D) {
    if (QuotientOnly(*this, U, D)) return;
    Quotient(*this, U, D, IpDivFast);
}
void MultiSI::RDiv(MultiSI& D) { Divi(*this, D); }

void MultiSI::Modu(MultiSI& U, MultiSI& D) {
    DivisorArg DL(D, *this);
    MultiSI QL(U.N);
    if (!SameStorage(*this, U)) Reserve(*this, U.N);
    SetTo(U);
    IpDiv(*this, DL.dl, QL, *this);
}

void MultiSI::RMod(MultiSI& D) { Modu(*this, D); }

void MultiSI::DivQR(MultiSI& U, MultiSI& D, MultiSI& R) {
    QuotientRemainder(*this, U, D, R, IpDiv);
}
void MultiSI::DivQRSlow(MultiSI& U, MultiSI& D, MultiSI& R) {
    QuotientRemainder(*this, U, D, R, IpDivSlow);
}
void MultiSI::DivQRFast(MultiSI& U, MultiSI& D, MultiSI& R) {
    QuotientRemainder(*this, U, D, R, IpDivFast);
}
void MultiSI::RDivQR(MultiSI& D, MultiSI& R) { DivQR(*this, D, R); }

// this = this mod MuMB with this number's sign; nothing happens without a
// modulus or when |this| < |MuMB|.
void MultiSI::ModMB() {
    if (MuMB.ZTest()) return;
    if (AbComp(MuMB) < 0) return;
    if (SameStorage(*this, MuMB)) {
        // The modulus reduced by itself: the kernel cannot use one vector as
        // both divisor and remainder, and the answer is plainly 0.
        Clear();
        return;
    }
    MultiSI QL(N);
    IpDiv(*this, MuMB, QL, *this);
}
