// Long division by a reciprocal of the divisor, quotient block by quotient
// block from the top.
//
// The quotient's qn = un - dn + 1 digits are formed in blocks of at most k
// digits (see BlockLength), from the top: with the reciprocal
// I ~ B^(k + 1) / d to k + 1 digits (within 1.1 units) and the running
// remainder A = R' B^k' + the next k' digits of u (A < D B^k'), the block
// estimate floor(At I / B^(k + 4)), At = floor(A / B^(dn - 3)), is within
// 1.02 of A / D, so the exact correction of each block, R = A - q D, moves q
// by at most 2.  The cost is the reciprocal (about 2.5 products of k
// digits) and two products of k by dn digits per block.
//
// Without the remainder (quotient only) the last block's estimate is taken
// with one digit more, floor(At I / B^(k + 3)), which is within 2.11 of
// B A / D; when that digit lies in 3 ... B - 4 it decides the block for
// certain, and the last remainder, a product of k by dn digits, is never
// formed.
#include <algorithm>
#include <cstring>

#include "crossovers.h"
#include "div_kernels.h"
#include "mul_kernels.h"
#include "watch.h"

namespace {

using kernel::Progress;

// The length of x[0 .. n) without its top zeros (0 for zero).
Long Used(const Mu1Digit* x, Long n) {
    while (n > 0 && x[n - 1] == 0) --n;
    return n;
}

// The sign of a - b for a[0 .. an) and b[0 .. bn), both without top zeros.
int Compare(const Mu1Digit* a, Long an, const Mu1Digit* b, Long bn) {
    if (an != bn) return an < bn ? -1 : 1;
    for (Long i = an - 1; i >= 0; --i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// x[0 .. n) without its s lowest digits (floor(x / B^s)); returns the length
// left.
Long DropLow(Mu1Digit* x, Long n, Long s) {
    if (s >= n) return 0;
    std::memmove(x, x + s, sizeof(Mu1Digit) * (n - s));
    return n - s;
}

// The block length for a quotient of qn digits under a divisor of dn.
Long BlockLength(Long un, Long dn) {
    const Long qn = un - dn + 1;
    // A quotient about as long as the divisor goes in two halves: the
    // reciprocal to half the length costs half as much, and the two
    // half-length blocks cost less than the full one saved.
    Long k = std::min(qn, dn);
    if (k >= kHalfBlocksFrom && 4 * qn >= 3 * dn && 2 * qn <= 3 * dn) k = (k + 1) / 2;
    // A short divisor under a long quotient: blocks longer than the divisor,
    // so that the fixed cost of a block is shared by more digits.
    if (k < kBlockAtLeast) k = std::min(qn, kBlockAtLeast);
    return k;
}

// The working numbers of a division, in the caller's scratch: the running
// remainder a (dn + k + 4 digits), the block's estimate e (2 k + 8; the
// product At I, then its top) and the product p = e d (k + dn + 4).
struct Work {
    const Mu1Digit* d;
    Long dn;
    const Mu1Digit* inv;
    Long invN, p;  // I ~ B^p / d
    Mu1Digit* a;
    Long an;  // without top zeros
    Mu1Digit* e;
    Long en;
    Mu1Digit* prod;
};

Work MakeWork(const Mu1Digit* d, Long dn, const Mu1Digit* inv, Long invN, Long k, Mu1Digit* s) {
    Work w{d, dn, inv, invN, k + 1, s, 0, s + (dn + k + 4), 0, s + (dn + k + 4) + (2 * k + 8)};
    return w;
}

// a = a B^kb + u[0 .. kb).
void BringDown(Work& w, const Mu1Digit* u, Long kb) {
    std::memmove(w.a + kb, w.a, sizeof(Mu1Digit) * w.an);
    std::memcpy(w.a, u, sizeof(Mu1Digit) * kb);
    w.an = Used(w.a, w.an + kb);
}

// e = floor(At I / B^(p + drop)), At the top digits of a from digit dn - 3
// on.  False after a stop.
bool EstimateBlock(Work& w, Long drop, Progress& progress) {
    const Long at = w.dn - 3;
    w.en = 0;
    if (w.an <= at) return true;
    const Long n = kernel::Mul(w.e, w.an - at + w.invN, w.a + at, w.an - at, w.inv, w.invN, progress);
    if (n == 0) return false;
    w.en = DropLow(w.e, n, w.p + drop);
    return true;
}

// a = a - e d, corrected into [0, d) with e moved to match; returns the
// count of corrections.  False (with steps of no meaning) after a stop.
bool CorrectBlock(Work& w, Long& steps, Progress& progress) {
    Long pn = 0;
    if (w.en > 0) {
        pn = kernel::Mul(w.prod, w.en + w.dn, w.e, w.en, w.d, w.dn, progress);
        if (pn == 0) return false;
    }
    // The difference modulo B^L, with its borrow: below zero by at most 2 d.
    const Long L = std::max({w.an, pn, w.dn});
    std::fill(w.a + w.an, w.a + L, 0.0f);
    int borrow = kernel::SubN(w.a, w.prod, pn);
    borrow = kernel::SubBorrow(w.a + pn, L - pn, borrow);
    steps = 0;
    while (borrow != 0) {
        const int carry = kernel::AddCarry(w.a + w.dn, L - w.dn, kernel::AddN(w.a, w.d, w.dn));
        kernel::SubBorrow(w.e, w.en, 1);  // e >= 1 here: the true block is not negative
        borrow -= carry;
        ++steps;
    }
    w.an = Used(w.a, L);
    w.en = Used(w.e, w.en);
    while (Compare(w.a, w.an, w.d, w.dn) >= 0) {
        kernel::SubBorrow(w.a + w.dn, w.an - w.dn, kernel::SubN(w.a, w.d, w.dn));
        w.an = Used(w.a, w.an);
        if (kernel::AddCarry(w.e, w.en, 1) != 0) w.e[w.en++] = 1;
        ++steps;
    }
    return true;
}

// q[0 .. kb) = e (its digits, then zeros).
void WriteBlock(Mu1Digit* q, Long kb, const Work& w) {
    const Long n = std::min(w.en, kb);
    std::memcpy(q, w.e, sizeof(Mu1Digit) * n);
    std::fill(q + n, q + kb, 0.0f);
}

// The last block of a quotient alone: true, with q[0 .. kb) written, when
// the estimate's digit below its units decides it (see above).
bool DecidedLastBlock(Work& w, Mu1Digit* q, Long kb) {
    const double below = w.en > 0 ? w.e[0] : 0.0;
    w.en = DropLow(w.e, w.en, 1);
    if (below < 3 || below > digits::kBase - 4) return false;
    WriteBlock(q, kb, w);
    return true;
}

}  // namespace

Long kernel::DivBlocksPrecision(Long un, Long dn) { return BlockLength(un, dn) + 1; }

std::size_t kernel::DivBlocksScratch(Long un, Long dn) {
    const Long k = BlockLength(un, dn);
    return static_cast<std::size_t>(2 * dn + 4 * k + 16);
}

bool kernel::DivBlocks(Mu1Digit* q, Mu1Digit* r, const Mu1Digit* u, Long un, const Mu1Digit* d,
                       Long dn, const Mu1Digit* inv, Long invN, Mu1Digit* scratch, Progress& progress) {
    const Long k = BlockLength(un, dn);
    KERNEL_ASSERT(dn >= 3 && un >= dn + 3 && d[dn - 1] != 0 && u[un - 1] != 0);
    KERNEL_ASSERT(invN >= k + 2 && invN <= k + 3 && inv[invN - 1] != 0);
    KERNEL_ASSERT(Apart(q, un - dn + 1, r, r != nullptr ? dn : 0) && Apart(q, un - dn + 1, d, dn) &&
                  (r == nullptr || Apart(r, dn, d, dn)));
    Work w = MakeWork(d, dn, inv, invN, k, scratch);
    // The running remainder starts as the top dn - 1 digits of u (< d).
    Long pos = un - (dn - 1);  // digits of u not yet brought down
    std::memcpy(w.a, u + pos, sizeof(Mu1Digit) * (dn - 1));
    w.an = Used(w.a, dn - 1);
    const Long blocks = (pos + k - 1) / k;
    Long worst = 0;
    for (Long block = 0; pos > 0; ++block) {
        if (progress.Check(block, blocks)) return false;
        const Long kb = pos - k * ((pos - 1) / k);  // the first block takes the odd part
        pos -= kb;
        BringDown(w, u + pos, kb);
        const bool alone = pos == 0 && r == nullptr;
        if (!EstimateBlock(w, alone ? 2 : 3, progress)) return false;
        if (alone && DecidedLastBlock(w, q, kb)) {
            kernel::Watch([&](kernel::Corrections& c) {
                c.division = worst;
                c.lastBlockChecked = false;
            });
            return !progress.Stopped();
        }
        Long steps = 0;
        if (!CorrectBlock(w, steps, progress)) return false;
        worst = std::max(worst, steps);
        WriteBlock(q + pos, kb, w);
    }
    kernel::Watch([&](kernel::Corrections& c) {
        c.division = worst;
        c.lastBlockChecked = true;
    });
    if (r != nullptr) {
        std::memcpy(r, w.a, sizeof(Mu1Digit) * w.an);
        std::fill(r + w.an, r + dn, 0.0f);
    }
    return !progress.Stopped();
}
