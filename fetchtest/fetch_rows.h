// What the two extended-real fetch tests share: the segmented address model
// of their array, the ten-byte store and fetch, and the rows they show.
//
// The array is reached through a segment-crossing ("huge") pointer kept as a
// (selector, offset) pair: one selector covers a 64 KB tile, the next tile
// has a selector 8 higher, and every address step is done on the pair.  On
// this flat-memory machine the pair is mapped back onto the contiguous block
// for each access, so the program shows where each element would lie on the
// segmented machine while every access touches the real block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform.h"

static_assert(std::numeric_limits<long double>::digits == 64,
              "the fetch test needs the x87 80-bit extended real");

namespace fetchtest {

// Bytes of an extended real that carry its value: the 64-bit significand and
// the sign and exponent word.  The rest of its storage is padding.
constexpr int kExtendedBytes = 10;

// The selector of the first 64 KB tile of the array.  A flat machine has no
// selectors, so a fixed value is shown: a typical application selector (local
// descriptor table, privilege 3).  Keeping it fixed makes the output file the
// same from run to run.
constexpr std::uint16_t kFirstSelector = 0x1E07;
// The selector step from one 64 KB tile to the next.
constexpr std::uint16_t kHugeIncrement = 8;
constexpr std::uint32_t kTileBytes = 65536;

// A segment-crossing pointer into one block: selector of the tile and offset
// within it.  `base` is the flat start of the block, which lies at offset 0
// of the selector kFirstSelector.
struct HugePtr {
    unsigned char* base;
    std::uint16_t sel;
    std::uint16_t off;

    // The pointer n bytes further on, with the carry out of the offset moved
    // into the selector.
    HugePtr operator+(std::uint32_t n) const {
        std::uint32_t sum = std::uint32_t(off) + n;
        HugePtr p = *this;
        p.sel = std::uint16_t(sel + kHugeIncrement * (sum / kTileBytes));
        p.off = std::uint16_t(sum % kTileBytes);
        return p;
    }

    // The flat address the pair stands for.
    unsigned char* Flat() const {
        std::uint32_t tile = std::uint16_t(sel - kFirstSelector) / kHugeIncrement;
        return base + std::size_t(tile) * kTileBytes + off;
    }
};

// Ten-byte store and fetch of an extended real.  memcpy leaves any padding of
// the element untouched and does not depend on the element's alignment
// (packed elements are mostly misaligned).
inline void StoreExtended(unsigned char* at, long double v) { std::memcpy(at, &v, kExtendedBytes); }

inline long double FetchExtended(const unsigned char* at) {
    long double v = 0;
    std::memcpy(&v, at, kExtendedBytes);
    return v;
}

// Writes one line to the console and then, identically, to the file.
inline void Emit(std::FILE* disk, const char* line) {
    platform::Console() << line;
    std::fputs(line, disk);
}

// One row: the ten bytes of the element at cP (byte 9 first), the ten bytes
// of the fetched value T, the pointer and T.
inline void WriteRow(std::FILE* disk, HugePtr cP, long double T, HugePtr ptr) {
    char line[160];
    int at = 0;
    for (int j = kExtendedBytes - 1; j >= 0; --j)
        at += std::snprintf(line + at, sizeof line - at, "%2X", unsigned(*(cP + j).Flat()));
    at += std::snprintf(line + at, sizeof line - at, "  ");
    unsigned char tBytes[kExtendedBytes];
    std::memcpy(tBytes, &T, kExtendedBytes);
    for (int j = kExtendedBytes - 1; j >= 0; --j)
        at += std::snprintf(line + at, sizeof line - at, "%2X", unsigned(tBytes[j]));
    char pointer[16];
    std::snprintf(pointer, sizeof pointer, "%04X:%04X", unsigned(ptr.sel), unsigned(ptr.off));
    std::snprintf(line + at, sizeof line - at, "%11s%16Lg\n", pointer, T);
    Emit(disk, line);
}

// The heading of the rows.
inline constexpr const char* kHeading =
    "------in memory-----  -------fetched------  -pointer-  -fetched value-\n";

}  // namespace fetchtest
