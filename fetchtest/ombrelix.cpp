// Ombrelix: stores and fetches 80-bit extended reals in an array of more than
// 64 KB whose elements are padded to 16 bytes, and shows for a few elements
// the ten bytes in memory next to the ten bytes of the value fetched, with the
// element's address as selector:offset and the fetched value.  Everything is
// written to the console and to "Ombrelix.Out".
//
// The array is reached through a segment-crossing ("huge") pointer kept as a
// (selector, offset) pair: one selector covers a 64 KB tile, the next tile
// has a selector 8 higher, and every address step is done on the pair.  On
// this flat-memory machine the pair is mapped back onto the contiguous block
// for each access, so the program shows where each element would lie on the
// segmented machine while every access touches the real block.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform.h"

static_assert(std::numeric_limits<long double>::digits == 64,
              "the fetch test needs the x87 80-bit extended real");

namespace {

// Bytes of an extended real that carry its value: the 64-bit significand and
// the sign and exponent word.  The rest of its storage is padding.
constexpr int kExtendedBytes = 10;

// One element: the extended real in bytes 0-9, bytes 10-15 padding that stays 0.
union bytes16 {
    long double ldV;
    signed char cV[16];
};
static_assert(sizeof(bytes16) == 16);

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

// Ten-byte store and fetch of an extended real.  memcpy keeps the padding of
// the element untouched and does not depend on the block's alignment.
void StoreExtended(unsigned char* at, long double v) { std::memcpy(at, &v, kExtendedBytes); }

long double FetchExtended(const unsigned char* at) {
    long double v = 0;
    std::memcpy(&v, at, kExtendedBytes);
    return v;
}

// Writes one line to the console and then, identically, to the file.
void Emit(std::FILE* disk, const char* line) {
    platform::Console() << line;
    std::fputs(line, disk);
}

// One row: the ten bytes of the element at cP (byte 9 first), the ten bytes
// of the fetched value T, the pointer and T.
void WriteRow(std::FILE* disk, HugePtr cP, long double T, HugePtr ptr) {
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

}  // namespace

int main() {
    const char* fileName = "Ombrelix.Out";
    std::FILE* disk = std::fopen(fileName, "w+");
    if (disk == nullptr) {
        // Writing on through a failed open would crash; say so and stop.
        platform::Console() << "Cannot open " << fileName << "\n" << std::flush;
        return 1;
    }

    std::int32_t size = 4099;
    void* block = platform::AllocZero(std::size_t(size) * sizeof(bytes16));
    if (block == nullptr) {
        platform::Console() << "Not enough memory\n" << std::flush;
        std::fclose(disk);
        return 1;
    }
    const HugePtr b16A{static_cast<unsigned char*>(block), kFirstSelector, 0};

    // Fill: walk the element pointer through the array, one element per store.
    HugePtr b16P = b16A;
    for (std::int32_t i = 0; i < size; ++i) {
        StoreExtended(b16P.Flat(), static_cast<long double>(size + i));
        b16P = b16P + sizeof(bytes16);
    }

    Emit(disk, "------in memory-----  -------fetched------  -pointer-  -fetched value-\n");

    // Element 0 as filled, then overwritten with 9 999 999 squared.
    long double T = FetchExtended(b16A.Flat());
    WriteRow(disk, b16A, T, b16A);
    StoreExtended(b16A.Flat(), 99999980000001.0L);
    T = FetchExtended(b16A.Flat());
    WriteRow(disk, b16A, T, b16A);

    // The last five elements: the first two lie at the top of the first tile,
    // the other three at the bottom of the second.  The value is fetched
    // through the element pointer and again by indexing the array; the
    // second fetch is the one shown.
    for (std::int32_t i = size - 5; i < size; ++i) {
        b16P = b16A + std::uint32_t(i) * sizeof(bytes16);
        T = FetchExtended(b16P.Flat());
        T = FetchExtended(b16A.base + std::size_t(i) * sizeof(bytes16));
        WriteRow(disk, b16P, T, b16P);
    }

    platform::Console() << std::flush;
    std::fclose(disk);
    platform::Free(block);
    return 0;
}
