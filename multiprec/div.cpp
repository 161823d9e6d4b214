// Long division: the kernel dispatcher and the MultiSI division methods.
#include "crossovers.h"
#include "internal.h"
#include "multiprec.h"

using internal::Reserve;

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

// Q = U / D, R = U mod D by the kernel that suits the lengths.
void IpDiv(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI& R) {
    if (internal::UseShortKernel(U, D)) {
        IpDivShort(U, D, Q, R);
    } else if (internal::UseFastKernel(U, D)) {
        IpDivFast(U, D, Q, R);
    } else {
        IpDivSlow(U, D, Q, R);
    }
}

namespace {

// True when a and b are the same number or share one digit vector.
bool SameStorage(const MultiSI& a, const MultiSI& b) {
    return &a == &b || (a.V != nullptr && a.V == b.V);
}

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
