// The two kernels of Lehmer's gcd: the cofactors of the Euclid steps that
// the leading digits of two numbers settle, and the linear combination
// that makes those steps on the full numbers in one pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "context.h"
#include "types.h"

namespace kernel {

// The matrix of `steps` Euclid steps on a pair (a, b): after them the pair
// is (A a + B b, C a + D b).  Every entry is below 2^29 in magnitude, and
// the two entries of a row have opposite signs or one of them is 0.
struct Cofactors {
    std::int64_t A = 1, B = 0, C = 0, D = 1;
    int steps = 0;
};

// The cofactors of the Euclid steps on a[0 .. n) and b[0 .. n) (n >= 3,
// a[n - 1] != 0, b zero-padded to n digits) whose quotients the leading 62
// bits of the pair settle; steps is 0 when not even the first is settled
// (a long quotient: then the step needs a division).
Cofactors LehmerCofactors(const Mu1Digit* a, const Mu1Digit* b, Long n);

// In place: a[0 .. n) = A a + B b and b[0 .. n) = C a + D b, for cofactors
// from LehmerCofactors on the same spans (both results are then exact
// non-negative numbers of at most n digits).  a and b are apart.
void LehmerCombine(Mu1Digit* a, Mu1Digit* b, Long n, const Cofactors& m);

}  // namespace kernel

namespace kernel {

// Two numbers held side by side for a run of Lehmer rounds: digit j of each
// as a double at index kParts (j mod h) + j div h of its array, for h the
// longer length over kParts rounded up.  So the kParts parts of a number
// lie in the lanes of kParts / W vectors of W, and a round's combination
// runs 2 kParts carry chains (the parts of both numbers) at once, enough
// that no chain waits on its own latency.  The carries out of the parts
// are then moved up into the next ones.
//
// Contract: Load takes x (xn >= 3 digits, the one a step reduces) and y
// (xn - 1 <= yn <= xn); scratch holds Words(xn) doubles.  Round makes the
// steps that LehmerCofactors settles on the leading digits and returns
// them (steps 0: none, the pair is unchanged).  Store writes both back as
// digits, XN() and YN() of them (YN() may be 0: y became zero).  When
// Stale() the top quarter of the parts has emptied and the caller stores
// and loads the pair again, so that the parts are even.
class LehmerLanes {
public:
    static constexpr Long kParts = 16;
    static std::size_t Words(Long n) {
        return 2 * static_cast<std::size_t>(kParts * ((n + kParts - 1) / kParts) + kParts);
    }

    void Load(const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn, double* scratch);
    Cofactors Round();
    // Round with the combination in lanes of W doubles (lanes.h): W = 1
    // always built, 4 and 8 where the target has them; Round takes the
    // fastest the target has.
    template <int W>
    Cofactors RoundIn();
    void Store(Mu1Digit* x, Mu1Digit* y) const;
    Long XN() const { return xn_; }
    Long YN() const { return yn_; }
    bool Stale() const { return xn_ <= (kParts - kParts / 4) * h_ && xn_ > kParts; }

private:
    Long TopLength(const double* v, Long from) const;

    double* a_ = nullptr;
    double* b_ = nullptr;
    Long h_ = 0;
    Long xn_ = 0;
    Long yn_ = 0;
};

}  // namespace kernel

namespace kernel {

// ------------------------------------------------------------ rounds

// True when the pair of xn and yn digits (x the one the next step reduces)
// is taken in Lehmer rounds: yn >= kLehmerFrom and xn - yn 0 or 1.
bool LehmerFits(Long xn, Long yn);

// The pair of a gcd between its steps: x the one the next step reduces, y
// the other, as spans (normalised; y not zero), and the count of Euclid
// steps made so far.
struct GcdPair {
    Mu1Digit* x;
    Long xn;
    Mu1Digit* y;
    Long yn;
    Long steps = 0;
};

// Told the remainder y[0 .. yn) of step `step` after each round, when the
// caller traces the remainders.
class GcdTrace {
public:
    virtual void Remainder(const Mu1Digit* y, Long yn, Long step) = 0;

protected:
    GcdTrace() = default;
    ~GcdTrace() = default;
};

// What a run of Lehmer rounds leaves: the pair for a division step (a
// quotient too long for the leading digits), the pair for more rounds, a
// zero remainder (the gcd is then x, y the single digit 0), or a stop.
enum class Rounds { kPlainStep, kAgain, kZero, kStopped };

// Lehmer rounds on a pair that LehmerFits, in place, until it no longer
// fits them or a round settles no step.  With lane scratch (LehmerLanes::
// Words(xn) doubles) the pair is held in lanes for the whole run and stored
// back after it, and after each round when traced; with null scratch one
// round is made on the spans themselves (y zero-padded to xn digits, for
// want of memory for the lanes).  x and y are apart, each with room for xn
// digits.  Each round's remainder goes to `trace` when it is not null;
// `progress` is polled after each round.  After a stop the pair is of no
// meaning.
Rounds LehmerRounds(GcdPair& p, double* laneScratch, GcdTrace* trace, Progress& progress);

}  // namespace kernel
