// The schoolbook cores of the Karatsuba kernel, by columns over the
// integer lanes.
//
// A block of neighbouring sums is held in registers while every row adds
// its products to them, the digits of x for a row read at one offset from
// a zero-padded copy; each sum is stored once, never loaded.  The block is
// two groups of sums (a group being one register of lanes, or two plain
// words), so that each row's digit of y is broadcast once for both, and
// rows are taken two at a time into two sets of sums, so that the additions
// do not wait on each other: four registers of sums in all, which leaves
// room for the loads and broadcasts at every width (more sums per block
// spill at the narrower widths; measured in crossovers.h, kKaraCoreBelow).
#include <algorithm>

#include "kara.h"

namespace kernel::kara {
namespace {

// The sums of a group: G = kGroup<W> lanes.
template <int W>
inline constexpr int kGroup = W == 1 ? 2 : W;

template <int W>
struct Sums {
    using L = lanes::IntLanes<W>;
    using Row = typename L::V;
    static constexpr int G = kGroup<W>;
    static constexpr int kRegs = G / W;
    Row v[kRegs];

    Sums() {
        for (int k = 0; k < kRegs; ++k) v[k] = L::Zero();
    }
    static Row Broadcast(const std::uint64_t* y) { return L::Set(*y); }
    void Add(const std::uint64_t* x, Row y) {
        for (int k = 0; k < kRegs; ++k) v[k] = L::Add(v[k], L::MulLow32(L::Load(x + k * W), y));
    }
    // Adds only the lanes from `first` on (none when first >= G): the
    // square's rows that cross the diagonal.
    void AddFrom(const std::uint64_t* x, Row y, Long first) {
        if (first >= G) return;
        for (int k = 0; k < kRegs; ++k) {
            const Row p =
                L::KeepFrom(L::MulLow32(L::Load(x + k * W), y), static_cast<int>(first) - k * W);
            v[k] = L::Add(v[k], p);
        }
    }
    void Join(const Sums& o) {
        for (int k = 0; k < kRegs; ++k) v[k] = L::Add(v[k], o.v[k]);
    }
    // The first `lanes` sums (0 <= lanes <= G) to r.
    void Store(std::uint64_t* r, Long lanes) const {
        for (int k = 0; k < kRegs; ++k) {
            const Long left = lanes - k * W;
            if (left >= W) {
                L::Store(r + k * W, v[k]);
            } else if (left > 0) {
                L::StoreFirst(r + k * W, v[k], static_cast<int>(left));
            }
        }
    }
};

// The two groups of a block of 2G sums, each the join of the two row sets.
template <int W>
void StoreBlock(std::uint64_t* r, Long left, Sums<W>& lo0, const Sums<W>& lo1, Sums<W>& hi0,
                const Sums<W>& hi1) {
    constexpr Long G = kGroup<W>;
    lo0.Join(lo1);
    hi0.Join(hi1);
    lo0.Store(r, std::min(left, G));
    if (left > G) hi0.Store(r + G, std::min(left - G, G));
}

// xp[16 + i] = x[i] for i < n, zero in xp[0 .. 16) and xp[n + 16 .. n + 32):
// the row j of sum k + t reads xp[16 + k - j + t], which stays inside (a
// block has at most 16 sums).
void PadCopy(std::uint64_t* xp, const std::uint32_t* x, Long n) {
    for (Long i = 0; i < 16; ++i) xp[i] = 0;
    for (Long i = 0; i < n; ++i) xp[16 + i] = x[i];
    for (Long i = n + 16; i < n + 32; ++i) xp[i] = 0;
}

}  // namespace

// The digits are widened to 64 bits once.
template <int W>
void Core(std::uint64_t* r, const std::uint32_t* x, Long n, const std::uint32_t* y, Long m,
          std::uint64_t* xp) {
    using S = Sums<W>;
    constexpr Long G = kGroup<W>;
    PadCopy(xp, x, n);
    std::uint64_t* yw = xp + n + 32;
    for (Long i = 0; i < m; ++i) yw[i] = y[i];
    const Long size = n + m - 1;
    for (Long k = 0; k < size; k += 2 * G) {
        S lo0, hi0, lo1, hi1;
        const Long jFrom = std::max<Long>(k - n + 1, 0);
        const Long jTo = std::min(k + 2 * G - 1, m - 1);
        const std::uint64_t* xk = xp + 16 + k;
        Long j = jFrom;
        for (; j + 1 <= jTo; j += 2) {
            const typename S::Row y0 = S::Broadcast(yw + j);
            const typename S::Row y1 = S::Broadcast(yw + j + 1);
            lo0.Add(xk - j, y0);
            hi0.Add(xk + G - j, y0);
            lo1.Add(xk - j - 1, y1);
            hi1.Add(xk + G - 1 - j, y1);
        }
        if (j <= jTo) {
            const typename S::Row y0 = S::Broadcast(yw + j);
            lo0.Add(xk - j, y0);
            hi0.Add(xk + G - j, y0);
        }
        StoreBlock(r + k, size - k, lo0, lo1, hi0, hi1);
    }
}

// The sum k is 2 * (the products x_j x_(k - j) with j < k - j) plus
// x_(k/2)^2 for even k: row j adds to sum k + t only where k + t - j > j,
// every lane for the rows below the diagonal of the block, the lanes from
// 2j - k + 1 on for the rows that cross it.
template <int W>
void CoreSquare(std::uint64_t* r, const std::uint32_t* x, Long n, std::uint64_t* xp) {
    using S = Sums<W>;
    constexpr Long G = kGroup<W>;
    PadCopy(xp, x, n);
    const std::uint64_t* xw = xp + 16;
    const Long size = 2 * n - 1;
    for (Long k = 0; k < size; k += 2 * G) {
        S lo0, hi0, lo1, hi1;
        const Long jFrom = std::max<Long>(k - n + 1, 0);
        const Long jBelow = (k + 1) / 2;  // rows j < jBelow take every lane
        const Long jEnd = std::min((k + 2 * G - 2) / 2, n - 1) + 1;
        const Long jFull = std::min(jBelow, jEnd);
        const std::uint64_t* xk = xp + 16 + k;
        Long j = jFrom;
        for (; j + 1 < jFull; j += 2) {
            const typename S::Row y0 = S::Broadcast(xw + j);
            const typename S::Row y1 = S::Broadcast(xw + j + 1);
            lo0.Add(xk - j, y0);
            hi0.Add(xk + G - j, y0);
            lo1.Add(xk - j - 1, y1);
            hi1.Add(xk + G - 1 - j, y1);
        }
        if (j < jFull) {
            const typename S::Row y0 = S::Broadcast(xw + j);
            lo0.Add(xk - j, y0);
            hi0.Add(xk + G - j, y0);
            ++j;
        }
        for (; j < jEnd; ++j) {
            const typename S::Row y0 = S::Broadcast(xw + j);
            const Long first = 2 * j - k + 1;
            lo0.AddFrom(xk - j, y0, first);
            hi0.AddFrom(xk + G - j, y0, first - G);
        }
        StoreBlock(r + k, size - k, lo0, lo1, hi0, hi1);
    }
    for (Long i = 0; i < size; ++i) r[i] += r[i];
    for (Long i = 0; i < n; ++i) r[2 * i] += xw[i] * xw[i];
}

template void Core<kPlain>(std::uint64_t*, const std::uint32_t*, Long, const std::uint32_t*, Long,
                           std::uint64_t*);
template void CoreSquare<kPlain>(std::uint64_t*, const std::uint32_t*, Long, std::uint64_t*);
#if defined(__SSE2__)  // the targets with lanes wider than one
static_assert(kWidest > kPlain);
template void Core<kWidest>(std::uint64_t*, const std::uint32_t*, Long, const std::uint32_t*, Long,
                            std::uint64_t*);
template void CoreSquare<kWidest>(std::uint64_t*, const std::uint32_t*, Long, std::uint64_t*);
#endif

}  // namespace kernel::kara
