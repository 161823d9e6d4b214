// Integer powers, greatest common divisor and factorial of signed numbers,
// with the power operator.  Powers and factorials are reduced modulo MuMB
// after every product when MuMB is non-zero; with MuMB zero they are exact.
//
// Reduction modulo MuMB follows the truncating rule of the division: the
// remainder keeps the sign of the number reduced.  Because |x*y| mod m only
// depends on |x| mod m and |y| mod m, reducing the operands early gives the
// same result as reducing every product, so the base is reduced once before
// the first product and the result once more at the end (which turns the
// unreduced 1 of B^0, 0! and (+-1)^P into 0 when the modulus is 1).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <utility>

#include "crossovers.h"
#include "digits.h"
#include "gcd_half.h"
#include "gcd_lehmer.h"
#include "internal.h"
#include "mul_kernels.h"
#include "multiprec.h"
#include "progress.h"

namespace {

// True when the magnitude of X is exactly 1.
bool IsUnit(const MultiUI& X) { return X.N == 1 && X.V[0] == 1.0f; }

// True when X is negative (a normalised zero is never negative).
bool IsNegative(const MultiSI& X) { return X.S != 0 && !(X.N == 1 && X.V[0] == 0.0f); }

// A number that is about to receive a value needs a vector; an empty one is
// given the smallest storage, as a number built with a capacity of 1.
void NeedStorage(MultiSI& X) {
    if (X.V == nullptr) X.NMax(1);
}

// Capacity of a power's result when MuMB is set: each product of two
// reduced factors is formed in full before it is reduced, and may take
// twice the modulus's digits.
Long ModularPowerDigits() { return 2 * MuMB.N; }

}  // namespace

namespace {

// The exponent as an integer when it has at most two digits (below 10^14);
// false for a longer one.
bool SmallExponent(const MultiSI& P, std::uint64_t& e) {
    if (P.N > 2) return false;
    e = static_cast<std::uint64_t>(P.V[0]);
    if (P.N == 2) e += static_cast<std::uint64_t>(P.V[1]) * digits::kBaseU64;
    return true;
}

// An upper bound on the digits of |B|^e for |B| >= 2: e * log_Base |B|
// from the two leading digits rounded up, with a margin for the rounding of
// the logarithm.
double PowerDigitsBound(const MultiSI& B, std::uint64_t e) {
    double top = B.V[B.N - 1];
    if (B.N >= 2) top += (static_cast<double>(B.V[B.N - 2]) + 1.0) / digits::kBase;
    const double logB = std::log10(top) / 7.0 + (B.N - 1);
    return std::floor(static_cast<double>(e) * logB * (1.0 + 1e-12)) + 2.0;
}

// The power loop as the library always ran it: right-to-left, the running
// square in BL, every product reduced modulo MuMB.  It serves the modular
// powers and the powers that do not fit the destination (whose products
// then keep their low digits, reported by the multiplication).  A working
// copy that cannot be had leaves zero, with the memory report.
void PowerRightToLeft(MultiSI& self, MultiSI& B, MultiSI& P) {
    const Long bm = std::max(self.M, B.N);
    MultiSI BL(bm);
    MultiSI PL(P.N);
    if (BL.V == nullptr || BL.M < bm || PL.V == nullptr || PL.M < P.N) {
        self.Clear();
        return;
    }
    BL.SetTo(B);
    PL.SetTo(P);
    BL.ModMB();
    self.SetTo1(1.0f);

    // The products poll; this loop only reads their stop.
    const Progress stop(nullptr);
    Bool Fini = 0;
    while (Fini == 0) {
        const Long L = static_cast<Long>(std::floor(PL.V[0]));
        if ((L & 1) != 0) {
            self.Mul(BL, self);
            self.ModMB();
        }
        float R = 0.0f;
        IpDiv1(PL, 2.0f, R);
        if (PL.ZTest()) {
            Fini = 1;
        } else {
            BL.Mul(BL, BL);
            BL.ModMB();
        }
        if (stop.Stopped() || self.V == nullptr || BL.V == nullptr) {
            self.Clear();
            Fini = 1;
        }
    }
    self.ModMB();
}

}  // namespace

namespace {

// The powers whose value needs no product: zero to any power (a negative or
// zero power reported), any base but +-1 to a negative power (0), and +-1
// to any power.  False, with nothing done, for the other powers.
bool PowerWithoutProducts(MultiSI& self, MultiSI& B, MultiSI& P) {
    const bool expNegative = IsNegative(P);
    if (B.ZTest()) {
        if (expNegative) {
            MuWriteErr("Cannot raise zero to a negative power");
        } else if (P.ZTest()) {
            MuWriteErr("Cannot raise zero to the zero power");
        }
        self.Clear();
        return true;
    }
    if (!IsUnit(B)) {
        if (expNegative) self.Clear();
        return expNegative;
    }
    // +-1 to any power: the sign survives only for a negative base and an
    // odd exponent.  The base is even, so the parity of P is that of its
    // lowest digit.
    const bool oddExp = (static_cast<Long>(P.V[0]) & 1) != 0;
    self.N = 1;
    self.V[0] = 1.0f;
    self.S = (B.S != 0 && oddExp) ? 1 : 0;
    self.ModMB();
    return true;
}

// this = B^e (e >= 1) by left-to-right binary exponentiation in this, which
// has room for the power: one square per bit of e after the first, each
// made in place through the multiplication's square path, and one product
// by B per further set bit.  A base sharing this number's vector is copied
// first, as every product by B reads it.  An abort or a failed product
// leaves zero.
void PowerLeftToRight(MultiSI& self, MultiSI& B, std::uint64_t e) {
    MultiSI copy;
    MultiSI* base = &B;
    if (B.V == self.V) {
        copy.NMax(B.N);
        if (copy.V == nullptr || copy.M < B.N) {
            self.Clear();
            return;
        }
        copy.SetTo(B);
        base = &copy;
    }
    internal::ErrorWatch watch;
    Progress stop(nullptr);
    self.SetTo(*base);
    int bit = 63;
    while (((e >> bit) & 1) == 0) --bit;
    for (--bit; bit >= 0; --bit) {
        self.Mul(self, self);
        if (((e >> bit) & 1) != 0) self.Mul(self, *base);
        if (stop.Poll() || watch.Failed()) {
            self.Clear();
            return;
        }
    }
}

}  // namespace

// this = B^P, reduced modulo MuMB when it is non-zero.  For P < 0 the
// integer part of B^P: 0 unless |B| = 1.  Zero to a negative or zero power
// is reported and gives 0; an operator abort gives 0 silently, and so does
// a product that fails for want of memory (MuErr set by its report).
//
// Without a modulus, and when this has room for the power (at most
// B.N * P digits are needed), the power is formed in this from left to
// right, each product formed once at its final size and no intermediate
// result copied.  Otherwise the right-to-left loop above runs.  B and P may
// be this number; both are read or copied before this is written.
void MultiSI::PowMB(MultiSI& B, MultiSI& P) {
    NeedStorage(*this);
    if (V == nullptr) return;  // no storage at all: reported, left empty (zero)
    if (PowerWithoutProducts(*this, B, P)) return;
    std::uint64_t e = 0;
    if (!MuMB.ZTest() || !SmallExponent(P, e) || PowerDigitsBound(B, e) > M) {
        PowerRightToLeft(*this, B, P);
        return;
    }
    if (e == 0) {
        SetTo1(1.0f);
        return;
    }
    PowerLeftToRight(*this, B, e);
}

void MultiSI::RPowMB(MultiSI& P) { PowMB(*this, P); }

namespace {

// The trace of remainders as "step remainder" lines: the remainder is one
// of the two working numbers, whose digits the kernels have written.
class RemainderLines final : public kernel::GcdTrace {
public:
    RemainderLines(MultiSI& a, MultiSI& b, std::ostream& out) : a_(a), b_(b), out_(out) {}
    void Remainder(const Mu1Digit* y, Long yn, Long step) override {
        MultiSI& R = y == a_.V ? a_ : b_;
        R.N = yn;
        Line(R, step);
    }
    void Line(MultiSI& R, Long step) {
        out_ << step << ' ';
        R.WritLn(out_);
    }

private:
    MultiSI& a_;
    MultiSI& b_;
    std::ostream& out_;
};

// The lengths of the kernel's pair (whose spans are the numbers' digits).
void Settle(const kernel::GcdPair& p, MultiSI& x, MultiSI& y) {
    x.N = p.xn;
    y.N = p.yn;
}

// How the half-gcd reductions ended: the pair short enough for Lehmer
// rounds, the gcd found, or a stop or a failed allocation.
enum class HalfGcdEnd { kShort, kFound, kFailed };

// Half-gcd reductions (gcd_half.h) of the pair x, y (both non-zero) while
// the smaller has kHalfGcdFrom digits or more; a division, x mod y, in
// place of one that makes no step (a long quotient first) or when the two
// differ in length by more than a digit.  x is kept the longer; at kFound
// it holds the gcd (y zero).
HalfGcdEnd HalfGcdSteps(MultiSI*& x, MultiSI*& y, Progress& stop, internal::ErrorWatch& watch) {
    for (;;) {
        if (x->N < y->N) std::swap(x, y);
        if (y->ZTest()) return HalfGcdEnd::kFound;
        if (y->N < kHalfGcdFrom) return HalfGcdEnd::kShort;
        auto r = kernel::HalfGcdResult::kUnchanged;
        if (x->N - y->N <= 1) r = kernel::HalfGcdReduce(x->V, x->N, y->V, y->N, stop);
        if (r == kernel::HalfGcdResult::kStopped) return HalfGcdEnd::kFailed;
        if (r == kernel::HalfGcdResult::kReduced) continue;
        x->Modu(*x, *y);
        if (stop.Stopped() || watch.Failed()) return HalfGcdEnd::kFailed;
        std::swap(x, y);
    }
}

// Euclid's steps on AL and BL (both non-zero, with room for the longer and
// a digit more): untraced, half-gcd reductions while both are long; then
// each either a run of Lehmer rounds (gcd_lehmer.h) or one division, x mod
// y, after which the two change roles.  Returns the gcd, one of the two,
// or null after a stop or a failed allocation.
MultiSI* EuclidSteps(MultiSI& AL, MultiSI& BL, RemainderLines* trace, Progress& stop) {
    internal::ErrorWatch watch;
    MultiSI* x = &AL;
    MultiSI* y = &BL;
    if (trace == nullptr) {
        const HalfGcdEnd end = HalfGcdSteps(x, y, stop, watch);
        if (end == HalfGcdEnd::kFailed) return nullptr;
        if (end == HalfGcdEnd::kFound) return x;
    }
    // The rounds run on the pair held in lanes; without memory for them they
    // run on the numbers themselves (so the lanes are asked for without a
    // report).
    const std::size_t words = kernel::LehmerLanes::Words(std::max(x->N, y->N));
    kernel::ScratchBlock lanes(stop, words * sizeof(double), nullptr);
    kernel::GcdPair p{x->V, x->N, y->V, y->N};
    for (;;) {
        kernel::Rounds r = kernel::Rounds::kPlainStep;
        if (kernel::LehmerFits(p.xn, p.yn)) {
            r = kernel::LehmerRounds(p, lanes.as<double>(), trace, stop);
            Settle(p, *x, *y);
        }
        if (r == kernel::Rounds::kStopped) return nullptr;
        if (r == kernel::Rounds::kZero) return x;
        if (r == kernel::Rounds::kAgain) continue;
        ++p.steps;
        x->Modu(*x, *y);
        if (stop.Stopped() || watch.Failed()) return nullptr;
        if (trace != nullptr) trace->Line(*x, p.steps);
        if (x->ZTest()) return y;
        std::swap(x, y);
        p = kernel::GcdPair{x->V, x->N, y->V, y->N, p.steps};
    }
}

// this = X, grown when it is too small; without the memory (reported by
// NMax) zero.
void TakeGcd(MultiSI& self, MultiSI& X) {
    if (self.V == nullptr || self.M < X.N) self.NMax(X.N);
    if (self.V == nullptr || self.M < X.N) {
        self.Clear();
        return;
    }
    self.SetTo(X);
}

}  // namespace

// this = gcd(|A|, |B|) by Euclid's remainders, never negative; gcd(0, B) =
// |B| and gcd(0, 0) = 0.  this is grown when it is too small for the
// result, so the divisor is never cut.
//
// The remainders are formed by divisions while the numbers are short or
// far apart in length, and otherwise in Lehmer rounds: the cofactors of
// some 18 steps from the leading digits, applied to the full numbers in one
// pass.  Untraced, pairs of kHalfGcdFrom digits and more are first halved
// in length by half-gcd reductions (gcd_half.h), in time of a few products
// each, until the smaller is shorter.  With MuErrRep set, remainders are traced on the console as "step
// remainder", after an empty line: every step of the divisions, and the
// last remainder of each Lehmer round with its step number, so the lines
// are those of the plain method with the steps inside a round left out.
// The step counter is a Long: a trace of more than 32 767 steps (operands
// of some thousands of places) still counts correctly.  An operator abort,
// or memory that runs out, ends it with zero.
void MultiSI::GCD(MultiSI& A, MultiSI& B) {
    const Long room = std::max(A.N, B.N) + 1;
    MultiSI AL(room);
    MultiSI BL(room);
    if (AL.V == nullptr || AL.M < room || BL.V == nullptr || BL.M < room) {
        Clear();
        return;
    }
    AL.SetTo(A);
    BL.SetTo(B);
    AL.S = 0;
    BL.S = 0;
    if (AL.ZTest() || BL.ZTest()) {
        TakeGcd(*this, AL.ZTest() ? BL : AL);
        return;
    }
    Progress stop(nullptr);
    std::optional<RemainderLines> trace;
    if (MuErrRep != 0) {
        trace.emplace(AL, BL, stop.Trace());
        stop.Trace() << "\n";
    }
    MultiSI* g = EuclidSteps(AL, BL, trace ? &*trace : nullptr, stop);
    if (g == nullptr) {
        Clear();
        return;
    }
    TakeGcd(*this, *g);
}

void MultiSI::RGCD(MultiSI& A) { GCD(A, *this); }

namespace {

// r[0 .. n) *= g for 1 <= g < Base^2, the carry appended as new digits (r
// has room for them): g as its two digits g1 Base + g0, so that digit i of
// the product takes r_i g0 + r_(i-1) g1 and the carry, below 2^64, and the
// split by Base is a product by a constant, no division.
void MulByGroup(Mu1Digit* r, Long& n, std::uint64_t g) {
    if (g == 1) return;
    const std::uint64_t g0 = g % digits::kBaseU64, g1 = g / digits::kBaseU64;
    std::uint64_t carry = 0, below = 0;
    for (Long i = 0; i < n; ++i) {
        const auto d = static_cast<std::uint64_t>(static_cast<std::uint32_t>(r[i]));
        const std::uint64_t t = d * g0 + below * g1 + carry;
        carry = t / digits::kBaseU64;
        r[i] = static_cast<Mu1Digit>(static_cast<std::uint32_t>(t - carry * digits::kBaseU64));
        below = d;
    }
    carry += below * g1;
    while (carry != 0) {
        r[n++] = static_cast<Mu1Digit>(static_cast<std::uint32_t>(carry % digits::kBaseU64));
        carry /= digits::kBaseU64;
    }
}

// The factor f (below Base^2) into the running group, or the group into
// g[count++] and f the next group's first factor when the product would
// reach Base^2 (tested in 128 bits: it may pass 2^64).
inline void Gather(std::uint64_t* g, Long& count, std::uint64_t& group, std::uint64_t f) {
    constexpr std::uint64_t kBase2 = digits::kBaseU64 * digits::kBaseU64;
    if (static_cast<unsigned __int128>(group) * f < kBase2) {
        group *= f;
        return;
    }
    g[count++] = group;
    group = f;
}

// The factors lo ... hi gathered in groups, each the product of consecutive
// factors while it stays below Base^2, into g (room for hi - lo + 1);
// returns the count of groups.
Long FactorGroups(std::uint64_t lo, std::uint64_t hi, std::uint64_t* g) {
    Long count = 0;
    std::uint64_t group = 1;
    for (std::uint64_t f = lo; f <= hi; ++f) Gather(g, count, group, f);
    g[count++] = group;
    return count;
}

// out[0 .. outLen) = the product of the groups g[0 .. count) (each below
// Base^2, so the product has at most 2 count digits; outLen at least its
// length), its length returned, or 0 after a stop or a failed product.
// Ranges of up to kLeafGroups groups are multiplied group by group in out;
// longer ones are split in halves of equal count, whose products go to
// `scratch` (4 count digits, apart from out) and are multiplied into out.
Long GroupProduct(const std::uint64_t* g, Long count, Mu1Digit* out, Long outLen, Mu1Digit* scratch,
                  kernel::Progress& stop) {
    if (count <= kLeafGroups) {
        out[0] = 1;
        Long n = 1;
        for (Long i = 0; i < count; ++i) MulByGroup(out, n, g[i]);
        return stop.Poll() ? 0 : n;
    }
    const Long half = count / 2;
    Mu1Digit* left = scratch;
    Mu1Digit* right = scratch + 2 * half;
    Mu1Digit* below = scratch + 2 * count;
    const Long nl = GroupProduct(g, half, left, 2 * half, below, stop);
    if (nl == 0) return 0;
    const Long nr = GroupProduct(g + half, count - half, right, 2 * (count - half), below, stop);
    if (nr == 0) return 0;
    return kernel::Mul(out, std::min(outLen, nl + nr), left, nl, right, nr, stop);
}

// An upper bound on the digits of x!, from the logarithm of the gamma
// function with a margin for its rounding.
double FactorialDigitsBound(double x) {
    return std::floor(std::lgamma(x + 1.0) / std::log(digits::kBase) * (1.0 + 1e-9)) + 3.0;
}

// composite[i] = 1 for the odd composite numbers 2 i + 1 <= n, 0 for the
// odd primes (and for 1), i from 0 to n / 2.
void SieveOdd(std::uint8_t* composite, std::uint64_t n) {
    std::fill(composite, composite + n / 2 + 1, std::uint8_t(0));
    for (std::uint64_t p = 3; p * p <= n; p += 2) {
        if (composite[p / 2] != 0) continue;
        for (std::uint64_t m = p * p; m <= n; m += 2 * p) composite[m / 2] = 1;
    }
}

// The factors of the swing x! / (floor(x / 2)!)^2, p^e for each prime
// p <= x with e the count of odd floor(x / p^i) (so p^e <= x), gathered in
// groups below Base^2 into g (room for x / 2 + 2); returns their count.
Long SwingGroups(std::uint64_t x, const std::uint8_t* composite, std::uint64_t* g) {
    Long count = 0;
    std::uint64_t group = 1;
    for (std::uint64_t p = 2; p <= x; p = p == 2 ? 3 : p + 2) {
        if (p > 2 && composite[p / 2] != 0) continue;
        std::uint64_t pe = 1;
        for (std::uint64_t q = x / p; q != 0; q /= p) {
            if ((q & 1) != 0) pe *= p;
        }
        if (pe > 1) Gather(g, count, group, pe);
    }
    g[count++] = group;
    return count;
}

// out[0 .. outLen) = the product of the groups that `groups` forms (room
// for `room` of them; at most 2 count digits in the product), by
// GroupProduct; its length, or 0 after a stop or a failed allocation.
template <typename Groups>
Long ProductOfGroups(std::uint64_t room, Groups groups, Mu1Digit* out, Long outLen, Progress& stop) {
    const char* message = "Not enough memory for the factorial";
    kernel::ScratchBlock g(stop, room * sizeof(std::uint64_t), message);
    if (!g) return 0;
    const Long count = groups(g.as<std::uint64_t>());
    kernel::ScratchBlock scratch(stop, (4 * static_cast<std::size_t>(count) + 8) * sizeof(Mu1Digit), message);
    if (!scratch) return 0;
    return GroupProduct(g.as<std::uint64_t>(), count, out, outLen, scratch.as<Mu1Digit>(), stop);
}

// out[0 .. outLen) = x! (x >= 2, outLen at least its length), its length
// returned, or 0 after a stop or a failed allocation: below kSwingFrom the
// product of the factors 2 ... x; above it (floor(x / 2)!)^2 times the
// swing of x, so that most of the work is one square of half the length.
Long SwingFactorial(std::uint64_t x, const std::uint8_t* composite, Mu1Digit* out, Long outLen,
                    Progress& stop) {
    if (x < kSwingFrom) {
        return ProductOfGroups(
            x, [x](std::uint64_t* g) { return FactorGroups(2, x, g); }, out, outLen, stop);
    }
    const char* message = "Not enough memory for the factorial";
    Long sn = 0;
    const auto hn = static_cast<Long>(FactorialDigitsBound(static_cast<double>(x / 2)));
    kernel::ScratchBlock square(stop, 2 * static_cast<std::size_t>(hn) * sizeof(Mu1Digit), message);
    if (!square) return 0;
    {
        kernel::ScratchBlock half(stop, static_cast<std::size_t>(hn) * sizeof(Mu1Digit), message);
        if (!half) return 0;
        const Long n = SwingFactorial(x / 2, composite, half.as<Mu1Digit>(), hn, stop);
        if (n == 0) return 0;
        sn = kernel::Mul(square.as<Mu1Digit>(), 2 * n, half.as<Mu1Digit>(), n, half.as<Mu1Digit>(), n, stop);
        if (sn == 0) return 0;
    }
    const std::uint64_t room = x / 2 + 2;
    kernel::ScratchBlock swing(stop, 2 * room * sizeof(Mu1Digit), message);
    if (!swing) return 0;
    const Long wn = ProductOfGroups(
        room, [x, composite](std::uint64_t* g) { return SwingGroups(x, composite, g); },
        swing.as<Mu1Digit>(), static_cast<Long>(2 * room), stop);
    if (wn == 0) return 0;
    return kernel::Mul(out, std::min(outLen, sn + wn), square.as<Mu1Digit>(), sn, swing.as<Mu1Digit>(), wn,
                       stop);
}

// self = x! for x >= 2 by SwingFactorial, straight into self, which has
// room for it.  An abort or a failed allocation (reported) leaves zero.
void FactorialOfGroups(MultiSI& self, std::uint64_t x) {
    Progress stop(nullptr);
    const std::size_t odd = x >= kSwingFrom ? static_cast<std::size_t>(x / 2 + 1) : 1;
    kernel::ScratchBlock composite(stop, odd, "Not enough memory for the factorial");
    if (!composite) {
        self.Clear();
        return;
    }
    if (x >= kSwingFrom) SieveOdd(composite.as<std::uint8_t>(), x);
    const Long n = SwingFactorial(x, composite.as<std::uint8_t>(), self.V, self.M, stop);
    if (n == 0) {
        self.Clear();
        return;
    }
    self.N = n;
    self.S = 0;
}

}  // namespace

namespace {

// The factorial modulo MuMB as a product tree: the factors lo ... hi are
// split in two halves of equal count, each half's product is formed the
// same way and the two are multiplied, so that the work sits in a few
// balanced products at the top.  Below kLeafFactors factors a range is one
// leaf: its factors are gathered into groups whose product stays below
// Base, and each group is one pass of a one-digit multiplication.  Every
// leaf step and every product is reduced at once.
class FactorialTree {
public:
    // R = lo * (lo + 1) * ... * hi (lo <= hi), reduced; R is
    // given its storage here.  False when the operator aborted or memory ran
    // out (R is then undefined).
    bool Product(std::uint64_t lo, std::uint64_t hi, MultiSI& R) {
        if (hi - lo < kLeafFactors) return Leaf(lo, hi, R);
        const std::uint64_t mid = lo + (hi - lo) / 2;
        MultiSI L, H;
        if (!Product(lo, mid, L) || !Product(mid + 1, hi, H)) return false;
        R.NMax(L.N + H.N);
        if (R.V == nullptr || R.M < L.N + H.N) return false;
        R.Mul(L, H);
        return Reduced(R);
    }

    // The last product of a tree over lo ... hi (hi - lo >= kLeafFactors)
    // formed in `out`, which must hold it.
    bool Root(std::uint64_t lo, std::uint64_t hi, MultiSI& out) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        MultiSI L, H;
        if (!Product(lo, mid, L) || !Product(mid + 1, hi, H)) return false;
        out.Mul(L, H);
        return Reduced(out);
    }

private:
    bool Reduced(MultiSI& R) {
        R.ModMB();
        return !stop_.Poll() && !watch_.Failed() && R.V != nullptr;
    }

    bool Leaf(std::uint64_t lo, std::uint64_t hi, MultiSI& R) {
        // Each group takes at most two digits; a reduced value at most the
        // modulus's digits and one more after a group.
        const Long need = static_cast<Long>(2 * (hi - lo + 1) + 2) + MuMB.N + 2;
        R.NMax(need);
        if (R.V == nullptr || R.M < need) return false;
        R.SetTo1(1.0f);
        std::uint64_t group = 1;
        for (std::uint64_t f = lo; f <= hi; ++f) {
            if (static_cast<unsigned __int128>(group) * f < digits::kBaseU64 && f < digits::kBaseU64) {
                group *= f;
                continue;
            }
            MulGroup(R, group);
            R.ModMB();
            group = f;
        }
        MulGroup(R, group);
        return Reduced(R);
    }

    static void MulGroup(MultiSI& R, std::uint64_t g) { MulByGroup(R.V, R.N, g); }

    internal::ErrorWatch watch_;
    Progress stop_{nullptr};
};

// The factorial loop as the library always ran it, one product of the
// running factorial by the next factor: it serves destinations too short
// for the factorial, whose products keep their low digits (reported by the
// multiplication).
void FactorialByFactors(MultiSI& self, MultiSI& X, double NN) {
    MultiSI XL(X.N);
    if (XL.V == nullptr || XL.M < X.N) {
        self.Clear();
        return;
    }
    XL.SetTo(X);
    self.SetTo1(1.0f);
    const Progress stop(nullptr);  // the products poll
    while (NN > 1.0) {
        self.Mul(XL, self);
        self.ModMB();
        if (stop.Stopped() || self.V == nullptr) {
            self.Clear();
            break;
        }
        NN -= 1.0;
        XL.SetToD(NN);
    }
    self.ModMB();
}

}  // namespace

// this = X! for 0 <= X < 10^14, reduced modulo MuMB when it is non-zero
// (every product reduced at once).  A negative X or one of more than two
// digits is reported and gives 0; an operator abort gives 0 silently, and
// so does a failed allocation (with its report).  Without a modulus the
// factorial is formed by the swing from kSwingFrom on and as the product
// tree of groups of its factors below (SwingFactorial), in this; with one,
// by the product tree of FactorialTree, every product reduced.  A
// destination without room for the factorial gets the old
// one-factor-at-a-time loop, so that it keeps the low digits as before.  X
// may be this number.
void MultiSI::FacMB(MultiSI& X) {
    NeedStorage(*this);
    if (V == nullptr) return;  // no storage at all: reported, left empty (zero)
    if (IsNegative(X)) {
        MuWriteErr("Cannot take factorial of number < zero");
        Clear();
        return;
    }
    if (X.N > 2) {
        MuWriteErr("Number too large for factorial function");
        Clear();
        return;
    }
    double NN = 0.0;
    X.GetD(NN);
    const bool modular = !MuMB.ZTest();
    if (!modular && FactorialDigitsBound(NN) > M) {
        FactorialByFactors(*this, X, NN);
        return;
    }
    const std::uint64_t x = static_cast<std::uint64_t>(NN);
    if (!modular && x >= 2) {
        FactorialOfGroups(*this, x);
        return;
    }
    if (x < 2 + kLeafFactors) {
        // A single leaf: formed in a temporary, as X may be this number.
        FactorialTree tree;
        MultiSI R;
        if (x < 2) {
            SetTo1(1.0f);
        } else if (tree.Product(2, x, R)) {
            SetTo(R);
        } else {
            Clear();
            return;
        }
        ModMB();
        return;
    }
    FactorialTree tree;
    // The last product needs twice the modulus's digits
    // before its reduction: it is formed apart and the remainder copied.
    MultiSI R(2 * MuMB.N + 2);
    if (R.V == nullptr || R.M < 2 * MuMB.N + 2 || !tree.Root(2, x, R)) {
        Clear();
        return;
    }
    SetTo(R);
    ModMB();
}

void MultiSI::RFacMB() { FacMB(*this); }

// this^X handed back by value; this is unchanged.  Without a modulus the
// result gets N * X digits (enough, since this < Base^N), capped at MMax;
// the count is formed as a number, so no exponent can overflow it.  A
// negative or zero count still leaves one digit for the results 0 and +-1.
MultiSI MultiSI::operator^(MultiSI& X) {
    Long digits = 1;
    if (!MuMB.ZTest()) {
        digits = ModularPowerDigits();
    } else {
        MultiSI NN(9);
        NN <<= static_cast<long>(N);
        NN >>= NN * X;
        MultiSI Max(2);
        Max <<= static_cast<long>(MMax);
        if (NN >= Max) {
            digits = MMax;
        } else if (!IsNegative(NN) && !NN.ZTest()) {
            digits <<= NN;
        }
    }
    MultiSI T(std::max<Long>(digits, 1));
    T.PowMB(*this, X);
    return HandOver(T);
}

// this^p with p rounded to an integer below 10^14 (through SetToD).  The
// size of the result is N times the rounded exponent, capped at MMax: a
// count from the unrounded p could fall one digit short when p rounds up.
MultiSI MultiSI::operator^(double p) {
    MultiSI E(2);
    E.SetToD(p);
    Long digits = 1;
    if (!MuMB.ZTest()) {
        digits = ModularPowerDigits();
    } else {
        double pe = 0.0;
        E.GetD(pe);
        const double d = static_cast<double>(N) * pe;
        if (static_cast<double>(MMax) > d) {
            if (d >= 1.0) digits = static_cast<Long>(d);
        } else {
            digits = MMax;
        }
    }
    MultiSI T(std::max<Long>(digits, 1));
    T.PowMB(*this, E);
    return HandOver(T);
}
