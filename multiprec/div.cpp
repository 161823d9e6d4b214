// Long division: the kernel dispatcher and the MultiSI division methods.
#include <cstddef>

#include "crossovers.h"
#include "div_kernels.h"
#include "internal.h"
#include "multiprec.h"
#include "progress.h"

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

// Where the short-quotient kernel leaves the remainder r (null: none).
kernel::Remainder RemainderAt(const MultiSI& U, const Mu1Digit* r) {
    if (r == nullptr) return kernel::Remainder::kNone;
    return r == U.V ? kernel::Remainder::kOverU : kernel::Remainder::kApart;
}

// The short-quotient kernel for the quotients it takes in steps, its
// scratch on the stack when it is short enough, else from the heap (the
// division's report when it cannot be had).  q and r as the kernel takes
// them; false after a stop or a failed allocation.
bool ShortQuotientInSteps(MultiSI& U, MultiSI& D, Mu1Digit* q, Mu1Digit* r, Progress& stop) {
    const std::size_t bytes = kernel::DivShortQuotientScratch(U.N, D.N, RemainderAt(U, r));
    double stackBlock[kStackScratch];
    void* scratch = stackBlock;
    if (bytes > sizeof stackBlock) {
        scratch = stop.AllocScratch(bytes, kNoMemory);
        if (scratch == nullptr) return false;
    }
    const bool done = kernel::DivShortQuotient(q, r, U.V, U.N, D.V, D.N, nullptr, 0, scratch, stop);
    if (scratch != stackBlock) Progress::Release(scratch);
    return done;
}

// The short-quotient kernel for the quotients it estimates in one by the
// block kernel: the Newton reciprocal of D's top digits to the kernel's
// precision, and the scratch in digits of a work number (the storage's
// report when it cannot be had).
bool ShortQuotientInOne(MultiSI& U, MultiSI& D, Mu1Digit* q, Mu1Digit* r, Progress& stop) {
    const Long un = U.N;
    const Long dn = D.N;
    const Long t = un - dn + 2;  // the divisor's top digits
    MultiSI I;
    if (!internal::RecipApprox(internal::Digits{D.V + (dn - t), t}, kernel::DivShortQuotientPrecision(un, dn), I,
                               stop))
        return false;
    const std::size_t bytes = kernel::DivShortQuotientScratch(un, dn, RemainderAt(U, r));
    const Long words = static_cast<Long>((bytes + sizeof(Mu1Digit) - 1) / sizeof(Mu1Digit));
    MultiUI work(words);
    return internal::Has(work, words) &&
           kernel::DivShortQuotient(q, r, U.V, un, D.V, dn, I.V, I.N, work.V, stop);
}

// Q = U / D (truncated, signed) and, when R is not null, R = U mod D with
// U's sign, for the shapes UseShortQuotient takes, by
// kernel::DivShortQuotient.  Contract as IpDiv: U and R may be the same
// number, D is only read, Q may be U when R is null; after an abort or a
// failed allocation Q and R are 0.  A remainder apart from U needs room
// for D's digits only: the kernel's work area is its scratch.
void ShortQuotientDiv(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI* R) {
    const Sign us = U.S;
    const Sign ds = D.S;
    const Long un = U.N;
    const Long qn = un - D.N + 1;
    Progress stop("Integer Divide: ");
    const bool stored = Reserve(Q, qn) && (R == nullptr || SameStorage(*R, U) || Reserve(*R, D.N));
    Mu1Digit* r = R != nullptr ? R->V : nullptr;
    if (!stored || !(kernel::DivShortQuotientPrecision(un, D.N) > 0 ? ShortQuotientInOne(U, D, Q.V, r, stop)
                                                                     : ShortQuotientInSteps(U, D, Q.V, r, stop))) {
        Q.Clear();
        if (R != nullptr) R->Clear();
        return;
    }
    Q.N = qn;
    Q.S = ((us != 0) != (ds != 0)) ? 1 : 0;
    Q.Norm();
    if (R != nullptr) {
        R->N = D.N;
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

// The divisor as the kernels get it: D itself, or a private copy of D when
// its vector is one the method is about to write.
class DivisorArg {
public:
    DivisorArg(MultiSI& D, MultiSI& out1, MultiSI* out2 = nullptr) : d_(&D) {
        if (SameStorage(D, out1) || (out2 != nullptr && SameStorage(D, *out2))) {
            copy_.NMax(D.N);
            copy_.SetTo(D);
            d_ = &copy_;
        }
    }
    DivisorArg(const DivisorArg&) = delete;
    DivisorArg& operator=(const DivisorArg&) = delete;
    MultiSI& get() const { return *d_; }

private:
    MultiSI copy_;
    MultiSI* d_;
};

using Kernel = void (*)(MultiSI&, MultiSI&, MultiSI&, MultiSI&);

// this = U / D through `kernel`; the remainder lands in a dropped copy of U.
void Quotient(MultiSI& self, MultiSI& U, MultiSI& D, Kernel kernel) {
    DivisorArg DL(D, self);
    MultiSI RL(U.N);
    RL.SetTo(U);
    kernel(RL, DL.get(), self, RL);
}

// this = U / D, R = U mod D through `kernel`.  Every kernel reads U where
// it is and sizes R for what it writes there (the schoolbook kernel, which
// works in place, copies U into R itself), so U is first copied into R only
// when the quotient is to go over it (or R is another number on U's
// vector).
void QuotientRemainder(MultiSI& self, MultiSI& U, MultiSI& D, MultiSI& R, Kernel kernel) {
    if (SameStorage(self, R)) {
        MuWriteErr("Cannot set same location to both quotient and remainder, continuing...");
        return;
    }
    DivisorArg DL(D, self, &R);
    if (!SameStorage(self, U) && (&R == &U || !SameStorage(R, U))) {
        kernel(U, DL.get(), self, R);
        return;
    }
    if (!SameStorage(R, U)) Reserve(R, U.N);
    R.SetTo(U);
    kernel(R, DL.get(), self, R);
}

}  // namespace

// The quotient alone by the reciprocal kernel: U is only read, so it is not
// copied, and the last remainder is formed only when the estimate needs it.
static bool QuotientOnly(MultiSI& self, MultiSI& U, MultiSI& D) {
    DivisorArg DL(D, self);
    return internal::DivFastQuotient(U, DL.get(), self);
}

void MultiSI::Divi(MultiSI& U, MultiSI& D) {
    if (internal::UseShortQuotient(U, D)) {
        DivisorArg DL(D, *this);
        ShortQuotientDiv(U, DL.get(), *this, nullptr);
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

// this = U mod D: U read where it is, as DivQR does (copied into this
// number first only when this is another number on U's vector).
void MultiSI::Modu(MultiSI& U, MultiSI& D) {
    DivisorArg DL(D, *this);
    MultiSI QL;  // each kernel sizes the quotient it writes
    if (&U == this || !SameStorage(*this, U)) {
        IpDiv(U, DL.get(), QL, *this);
        return;
    }
    SetTo(U);
    IpDiv(*this, DL.get(), QL, *this);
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
    MultiSI QL;  // each kernel sizes the quotient it writes
    IpDiv(*this, MuMB, QL, *this);
}
