// Ombrelix: stores and fetches 80-bit extended reals in an array of more than
// 64 KB whose elements are padded to 16 bytes, and shows for a few elements
// the ten bytes in memory next to the ten bytes of the value fetched, with the
// element's address as selector:offset and the fetched value.  Everything is
// written to the console and to "Ombrelix.Out".

#include <cstdint>
#include <cstdio>

#include "fetch_rows.h"
#include "platform.h"

using namespace fetchtest;

namespace {

// One element: the extended real in bytes 0-9, bytes 10-15 padding that stays 0.
union bytes16 {
    long double ldV;
    signed char cV[16];
};
static_assert(sizeof(bytes16) == 16);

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

    Emit(disk, kHeading);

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

    // A write that did not reach the file is reported: status 1.
    const bool failed = std::ferror(disk) != 0;
    const bool closed = std::fclose(disk) == 0;
    platform::Free(block);
    if (failed || !closed) {
        platform::Console() << "Cannot write " << fileName << "\n" << std::flush;
        return 1;
    }
    platform::Console() << std::flush;
    return 0;
}
