// Ombrevak: stores and fetches 80-bit extended reals packed at a 10-byte
// stride in an array of more than 64 KB, so that one element straddles the
// boundary between the first and the second 64 KB, and shows for a few elements
// the ten bytes in memory next to the ten bytes of the value fetched, with the
// element's address as selector:offset and the fetched value.  Everything is
// written to the console and to "Ombrevak.Out".

#include <cstdint>
#include <cstdio>

#include "fetch_rows.h"
#include "platform.h"

using namespace fetchtest;

namespace {

// Elements are packed: each extended real takes exactly its ten value bytes,
// which is why they are copied in and out rather than accessed in place.
constexpr std::uint32_t kElementBytes = kExtendedBytes;

}  // namespace

int main() {
    const char* fileName = "Ombrevak.Out";
    std::FILE* disk = std::fopen(fileName, "w+");
    if (disk == nullptr) {
        // Writing on through a failed open would crash; say so and stop.
        platform::Console() << "Cannot open " << fileName << "\n" << std::flush;
        return 1;
    }

    std::int32_t size = 6556;
    void* block = platform::AllocZero(std::size_t(size) * kElementBytes);
    if (block == nullptr) {
        platform::Console() << "Not enough memory\n" << std::flush;
        std::fclose(disk);
        return 1;
    }
    const HugePtr ldA{static_cast<unsigned char*>(block), kFirstSelector, 0};

    // Fill: the address of each element is computed afresh from the start.
    for (std::int32_t i = 0; i < size; ++i)
        StoreExtended((ldA + std::uint32_t(i) * kElementBytes).Flat(), static_cast<long double>(size + i));

    Emit(disk, kHeading);

    // Element 0 as filled, then overwritten with 9 999 999 squared.
    long double T = FetchExtended(ldA.Flat());
    WriteRow(disk, ldA, T, ldA);
    StoreExtended(ldA.Flat(), 99999980000001.0L);
    T = FetchExtended(ldA.Flat());
    WriteRow(disk, ldA, T, ldA);

    // The last five elements: 6551 and 6552 lie at the top of the first tile,
    // 6553 straddles the tile boundary (bytes 65 530 ... 65 539), 6554 and
    // 6555 lie in the second tile.  The value is fetched through the element
    // pointer and again by indexing the array; the second fetch is the one
    // shown.
    for (std::int32_t i = size - 5; i < size; ++i) {
        HugePtr ldP = ldA + std::uint32_t(i) * kElementBytes;
        T = FetchExtended(ldP.Flat());
        T = FetchExtended(ldA.base + std::size_t(i) * kElementBytes);
        WriteRow(disk, ldP, T, ldP);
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
