// One start of a scan: the juggler sequence to 1 on machine integers while
// its terms are small and on the library's numbers while they are not.
//
// The largest term of a sequence is an even term or its start: an odd term
// above 1 is always followed by a larger one.  A library term that beats
// the largest so far is kept in place (its vector exchanged, never copied)
// while its root is taken from it.

#include "scan_start.h"

#include "crossovers.h"
#include "scan_words.h"

namespace scan {

using scanword::Term;
using scanword::u128;

namespace {

// Library numbers of more base digits than this are let go after each
// start, so that a large start does not hold its memory through the rest.
constexpr Long kKeptDigits = 1 << 16;

long long DecimalDigits(const MultiSI& x) {
    long top = static_cast<long>(x.V[x.N - 1]);
    long long d = 0;
    while (top > 0) {
        ++d;
        top /= 10;
    }
    return 7LL * (x.N - 1) + (d == 0 ? 1 : d);
}

// Gives m room for n digits; what it held is not kept.
void Room(MultiSI& m, Long n) {
    if (m.V != nullptr && m.M >= n) return;
    m &= 0;
    m.NMax(n);
}

// root = floor(sqrt(x)), as SqRoot takes it; below its crossover SqRoot
// takes it by the digit-by-digit method with a remainder it makes anew each
// time, which `rem` here keeps from one root to the next.
void Root(MultiSI& root, MultiSI& x, MultiSI& rem) {
    if (x.N > kSqrtFastAbove) {
        root.SqRoot(x);
    } else {
        root.SqRtRem(x, rem);
    }
}

bool IsOne(const MultiSI& x) { return x.N == 1 && x.V[0] == 1; }

bool IsOdd(const MultiSI& x) { return static_cast<long>(x.V[0]) % 2 != 0; }

void SetNumber(MultiSI& x, Term v) {
    if (x.V == nullptr || x.M < 14) x.NMax(14);
    if (x.V == nullptr) return;
    std::uint32_t d[14];
    const int n = scanword::BaseDigits(v, d);
    for (int k = 0; k < n; ++k) x.V[k] = static_cast<Mu1Digit>(d[k]);
    x.N = n;
    x.S = 0;
}

}  // namespace

int ComparePeaks(const Peak& a, const Peak& b, bool& decided) {
    decided = true;
    if (a.digits != b.digits) return a.digits < b.digits ? -1 : 1;
    decided = a.whole && b.whole && a.top.size() == b.top.size();
    if (!decided) return 0;
    for (std::size_t k = 0; k < a.top.size(); ++k) {
        if (a.top[k] != b.top[k]) return a.top[k] < b.top[k] ? -1 : 1;
    }
    return 0;
}

struct StartRunner::State {
    int wordBits = 320;  // terms below 2^wordBits are machine integers
    bool inWords = true;
    Term w;              // the term, while it is a machine integer
    long long index = 0;
    bool bestInWords = true;  // else best_ holds the largest term
    Term bestWord;
    long long bestIndex = 0;

    bool Fits(const Term& v) const {
        return wordBits == 320 || (v.Narrow() && (wordBits == 128 || (wordBits == 64 && (v.low >> 64) == 0)));
    }
    // The next term in machine integers into `next`; false when it is not
    // one (the up step of a term of 2^192 or more, or a term that does
    // not fit).
    bool WordStep(Term& next) const {
        // Terms below 2^64, most of a scan's, take the shortest way.
        if (w.Narrow() && (w.low >> 64) == 0) {
            const auto x = static_cast<std::uint64_t>(w.low);
            if ((x & 1) == 0) {
                next = {scanword::FloorRoot(x)};
                return true;
            }
            if ((x >> 42) == 0) {
                next = {scanword::FloorRoot(u128{x} * x * x)};  // x^3 below 2^126
                return Fits(next);
            }
        }
        if ((w.low & 1) == 0) {
            next = w.Narrow() ? Term{scanword::FloorRoot(w.low)} : scanword::FloorRoot(w);
            return true;
        }
        u128 r = 0;
        if (w.Narrow() && scanword::UpStep(w.low, r)) {
            next = {r};
            return Fits(next);
        }
        if (wordBits < 320 || w.high[1] != 0 || w.high[2] != 0) return false;
        next = scanword::UpStepWide(w);
        return true;
    }
};

void StartRunner::WordsToNumber(State& s) {
    SetNumber(x_, s.w);
    s.inWords = false;
}

// One step of the library's term x_; false when memory ran out.  An even
// term larger than every term before it moves into best_ and is rooted
// there.
bool StartRunner::LibraryStep(State& s) {
    if (IsOdd(x_)) {
        Room(y_, 2 * x_.N);
        y_.Mul(x_, x_);
        if (MuErr != 0) return false;
        Room(z_, 3 * x_.N);
        z_.Mul(y_, x_);
        if (y_.M > kKeptDigits) y_ &= 0;  // x^2 goes before the root, as in a run
        if (MuErr != 0) return false;
        Root(x_, z_, r_);
        if (z_.M > kKeptDigits) z_ &= 0;
    } else {
        Term v;
        const bool beats = s.bestInWords ? !scanword::FromBaseDigits(x_.V, x_.N, v) || v > s.bestWord : x_ > best_;
        if (beats) {
            best_ >>= x_;
            s.bestInWords = false;
            s.bestIndex = s.index;
            Root(x_, best_, r_);
        } else {
            Root(y_, x_, r_);
            x_ >>= y_;
        }
    }
    ++s.index;
    if (MuErr != 0 || x_.V == nullptr) return false;
    Term v;
    if (scanword::FromBaseDigits(x_.V, x_.N, v) && s.Fits(v)) {
        s.w = v;
        s.inWords = true;
    }
    return true;
}

void StartRunner::Release() {
    for (MultiSI* m : {&x_, &y_, &z_, &best_, &r_})
        if (m->M > kKeptDigits) *m &= 0;
}

StartFacts StartRunner::Run(std::uint64_t start, long long wholeFrom) {
    State s;
    s.wordBits = words_ == Words::kNone ? 0 : words_ == Words::k64 ? 64 : words_ == Words::k128 ? 128 : 320;
    s.w = {start};
    s.bestWord = s.w;
    if (s.wordBits == 0) WordsToNumber(s);
    bool ok = MuErr == 0;
    while (ok) {
        if (s.inWords) {
            if (s.w == Term{1}) break;
            Term next;
            if (s.WordStep(next)) {
                s.w = next;
                ++s.index;
                if (s.bestInWords && s.w > s.bestWord) {
                    s.bestWord = s.w;
                    s.bestIndex = s.index;
                }
                continue;
            }
            WordsToNumber(s);
            if (MuErr != 0) break;
        } else if (IsOne(x_)) {
            break;
        }
        ok = LibraryStep(s);
        if (ok && s.inWords && s.bestInWords && s.w > s.bestWord) {
            s.bestWord = s.w;
            s.bestIndex = s.index;
        }
    }
    StartFacts f;
    f.start = start;
    f.steps = s.index;
    f.maxIndex = s.bestIndex;
    f.failed = MuErr != 0;
    if (!f.failed) {
        f.peak.digits = s.bestInWords ? scanword::DecimalDigits(s.bestWord) : DecimalDigits(best_);
        f.peak.whole = f.peak.digits >= wholeFrom;
    }
    if (f.peak.whole && s.bestInWords) {
        std::uint32_t d[14];
        const int n = scanword::BaseDigits(s.bestWord, d);
        for (int k = n - 1; k >= 0; --k) f.peak.top.push_back(d[k]);
    } else if (f.peak.whole) {
        f.peak.top.reserve(static_cast<std::size_t>(best_.N));
        for (Long k = best_.N - 1; k >= 0; --k) f.peak.top.push_back(static_cast<std::uint32_t>(best_.V[k]));
    }
    MuErr = 0;
    Release();
    return f;
}

}  // namespace scan
