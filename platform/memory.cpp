// Zero-filled blocks and scratch blocks, with a budget of the physical
// memory available.
//
// Every block carries a header in front of it that records its size, so
// that Free knows what it releases and the live total is exact.  Small
// blocks come from the C library's heap (calloc; malloc for scratch), which
// keeps freed memory for them; blocks of a megabyte and more are mapped
// directly.  A few freed mappings are kept for the next
// requests: a long product takes its transform arrays, fills them and
// releases them again, over and over, and a kept mapping saves the page
// faults and the kernel's clearing of fresh pages.
//
//   * A request takes the smallest kept mapping that holds it, whatever its
//     size: its pages are resident already, so a larger one costs nothing
//     more.  A kept mapping much larger than the request is split: the
//     request takes the pages it needs from the front and the rest stays
//     kept, so that one freed transform array serves several numbers.
//     Kept neighbours are joined again when freed.
//   * A zero-filled request clears the pages it takes; a scratch request
//     does not.
//   * When no kept mapping holds the request, the kept mappings smaller
//     than it are released before a fresh one is made: the new mapping will
//     serve the later requests of their sizes, and pages kept but not used
//     again would only stay resident.  A scratch request grows the largest
//     kept mapping last used as scratch instead, so that its pages are not
//     faulted in again.
//
// Kept mappings go back to the system as soon as fresh memory runs short.
//
// Everything here is constant-initialised: the library allocates numbers
// during static initialisation, before main.
#include "platform.h"

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// The header in front of each block; its size keeps big blocks 64-byte
// aligned (a mapping starts on a page) and small ones 16-byte aligned.
constexpr std::size_t kHeaderSize = 64;
constexpr std::uint64_t kMagic = 0x5472657661427b6bULL;

// Blocks from this size on are mapped instead of taken from calloc.
constexpr std::size_t kMapThreshold = std::size_t{1} << 20;

// Freed heap memory the C library may keep for the smaller blocks.
constexpr std::size_t kHeapKept = std::size_t{32} << 20;

struct Header {
    std::uint64_t magic;
    std::size_t bytes;  // the size asked for
    std::size_t span;   // of the mapping, header included (0: from calloc)
    bool scratch;       // asked for by AllocScratch
    unsigned mapping;   // the mapping the block lies in (see Kept)
};
static_assert(sizeof(Header) <= kHeaderSize);

constinit std::size_t g_liveBytes = 0;

// Freed mappings (or parts of them, whole pages) kept for reuse, and their
// total size.
constexpr int kKeptSlots = 16;
constexpr std::size_t kPage = 4096;

std::size_t WholePages(std::size_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }
struct Kept {
    void* base;
    std::size_t span;
    bool scratch;  // last used as scratch
    // Which mapping (one mmap or mremap result) the pages belong to: only
    // pieces of one mapping are joined, so that a kept block always lies in
    // one mapping of the kernel and can be grown with mremap.
    unsigned mapping;
};
constinit Kept g_kept[kKeptSlots] = {};
constinit std::size_t g_keptBytes = 0;
constinit unsigned g_lastMapping = 0;

constinit bool g_limitKnown = false;
constinit std::size_t g_limit = 0;

// Test seam: successes left before every allocation fails; negative: off.
constinit long g_successesLeft = -1;
constinit bool g_seamFromEnvironmentChecked = false;
constinit bool g_heapSetUp = false;

// MemAvailable from /proc/meminfo, in bytes, or 0 when it cannot be read.
// Read with plain system calls: streams may not exist yet.
std::size_t MemAvailableFromProc() {
    const int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[8192];
    std::size_t length = 0;
    for (;;) {
        const ssize_t got = read(fd, text + length, sizeof text - 1 - length);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        length += static_cast<std::size_t>(got);
        if (length == sizeof text - 1) break;
    }
    close(fd);
    text[length] = '\0';
    const char* field = std::strstr(text, "MemAvailable:");
    if (field == nullptr) return 0;
    const unsigned long long kib = std::strtoull(field + std::strlen("MemAvailable:"), nullptr, 10);
    return static_cast<std::size_t>(kib) * 1024;
}

// The most that may be live at once: the physical memory available when the
// first block is asked for, and no more than the address-space and data
// limits of the process.
std::size_t Limit() {
    if (g_limitKnown) return g_limit;
    std::size_t limit = MemAvailableFromProc();
    if (limit == 0) {
        const long pages = sysconf(_SC_AVPHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        limit = pages > 0 && pageSize > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize)
                                          : SIZE_MAX;
    }
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit r;
        if (getrlimit(resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY && r.rlim_cur < limit) {
            limit = static_cast<std::size_t>(r.rlim_cur);
        }
    }
    // Test seam for the end-to-end tests of the programs: a program started
    // with PLATFORM_MEMORY_LIMIT=bytes in its environment has no more.
    if (const char* value = std::getenv("PLATFORM_MEMORY_LIMIT"); value != nullptr && *value != '\0') {
        char* end = nullptr;
        const unsigned long long bytes = std::strtoull(value, &end, 10);
        if (*end == '\0' && bytes < limit) limit = static_cast<std::size_t>(bytes);
    }
    g_limit = limit;
    g_limitKnown = true;
    return limit;
}

// Test seam for the end-to-end tests of the programs: a program started
// with PLATFORM_FAIL_ALLOC_AFTER=k in its environment lets k allocations
// succeed and refuses every later one, so that its out-of-memory paths can
// be driven from outside.
// The blocks below a megabyte stay on the C library's heap, which keeps up
// to kHeapKept bytes of freed memory for them instead of handing it back and
// faulting it in again at the next number of that size (by default it maps
// such blocks itself and trims its heap from 128 KiB on).
void SetUpHeapOnce() {
    if (g_heapSetUp) return;
    g_heapSetUp = true;
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMapThreshold));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapKept));
#endif
}

void CheckSeamFromEnvironment() {
    if (g_seamFromEnvironmentChecked) return;
    g_seamFromEnvironmentChecked = true;
    const char* value = std::getenv("PLATFORM_FAIL_ALLOC_AFTER");
    if (value == nullptr || *value == '\0') return;
    char* end = nullptr;
    const long count = std::strtol(value, &end, 10);
    if (*end == '\0') g_successesLeft = count < 0 ? -1 : count;
}

// A mapping of `total` bytes, a whole number of pages.  No huge pages are
// asked for: on the machines measured, faulting them in (with the kernel
// compacting memory to find them) cost more system time than their fewer
// translation misses saved in the transforms.
void* MapBlock(std::size_t total) {
    void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return base == MAP_FAILED ? nullptr : base;
}

// The kept mapping for a request of `total` bytes, or null.
void* TakeKept(std::size_t total, std::size_t& span, unsigned& mapping) {
    int best = -1;
    for (int i = 0; i < kKeptSlots; ++i) {
        const Kept& k = g_kept[i];
        if (k.base != nullptr && k.span >= total &&
            (best < 0 || k.span < g_kept[best].span))
            best = i;
    }
    if (best < 0) return nullptr;
    Kept& k = g_kept[best];
    void* base = k.base;
    mapping = k.mapping;
    const std::size_t use = WholePages(total);
    if (k.span - use >= kMapThreshold) {
        k.base = static_cast<unsigned char*>(k.base) + use;
        k.span -= use;
        span = use;
    } else {
        span = k.span;
        k = Kept{};
    }
    g_keptBytes -= span;
    return base;
}

// Clears a kept range of `total` bytes for a zero-filled request.  Below
// kClearInPlace the pages are cleared here: they are resident and about to
// be used.  From there on they are given back to the kernel, which maps a
// zero page at the first touch of each, so a block sized for its worst case
// and mostly left unused (a power's result: 80 MB for 3^20000000, of which
// 7 % is written) costs only the pages it uses.  The terms of the long runs
// stay below the threshold (20 MB at 3^400000), so their vectors are still
// cleared without page faults.
constexpr std::size_t kClearInPlace = std::size_t{32} << 20;

void ClearKept(void* base, std::size_t total) {
    if (total < kClearInPlace || madvise(base, WholePages(total), MADV_DONTNEED) != 0)
        std::memset(base, 0, total);
}

// Unmaps the kept mappings smaller than `total`.
void ReleaseKeptBelow(std::size_t total) {
    for (Kept& k : g_kept) {
        if (k.base == nullptr || k.span >= total) continue;
        munmap(k.base, k.span);
        g_keptBytes -= k.span;
        k = Kept{};
    }
}

// The largest kept scratch mapping, grown to `total` bytes (a whole number
// of pages), or null.  Its resident pages move with it, so only the part
// beyond its old end is faulted in fresh: scratch grows a step at a time as
// the products of a run get longer.
void* GrowKeptScratch(std::size_t total) {
    int best = -1;
    for (int i = 0; i < kKeptSlots; ++i) {
        const Kept& k = g_kept[i];
        if (k.base != nullptr && k.scratch && k.span < total && (best < 0 || k.span > g_kept[best].span))
            best = i;
    }
    if (best < 0) return nullptr;
    Kept& k = g_kept[best];
    void* moved = mremap(k.base, k.span, total, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) return nullptr;
    g_keptBytes -= k.span;
    k = Kept{};
    return moved;
}

void ReleaseKept() {
    for (Kept& k : g_kept) {
        if (k.base != nullptr) munmap(k.base, k.span);
        k = Kept{};
    }
    g_keptBytes = 0;
}

// Keeps a freed mapping in place of the smallest kept one, or unmaps it.
void KeepOrUnmap(void* base, std::size_t span, bool scratch, unsigned mapping) {
    for (bool joined = true; joined;) {
        joined = false;
        for (Kept& k : g_kept) {
            if (k.base == nullptr || k.mapping != mapping) continue;
            unsigned char* const b = static_cast<unsigned char*>(base);
            unsigned char* const kb = static_cast<unsigned char*>(k.base);
            if (kb + k.span == b) {
                base = kb;
            } else if (b + span != kb) {
                continue;
            }
            span += k.span;
            scratch = scratch || k.scratch;
            g_keptBytes -= k.span;
            k = Kept{};
            joined = true;
        }
    }
    int slot = 0;
    for (int i = 1; i < kKeptSlots; ++i)
        if (g_kept[i].span < g_kept[slot].span) slot = i;
    Kept& k = g_kept[slot];
    if (k.base != nullptr && k.span >= span) {
        munmap(base, span);
        return;
    }
    if (k.base != nullptr) {
        munmap(k.base, k.span);
        g_keptBytes -= k.span;
    }
    k = Kept{base, span, scratch, mapping};
    g_keptBytes += span;
}

Header* HeaderOf(void* block) {
    Header* header = reinterpret_cast<Header*>(static_cast<unsigned char*>(block) - kHeaderSize);
    if (header->magic != kMagic) {
        std::fputs("platform::Free: not a block of AllocZero\n", stderr);
        std::abort();
    }
    return header;
}


// A block of `bytes`, zero-filled when `zero` is set.
void* Alloc(std::size_t bytes, bool zero) {
    SetUpHeapOnce();
    CheckSeamFromEnvironment();
    if (g_successesLeft == 0) return nullptr;
    if (bytes > SIZE_MAX - kHeaderSize || bytes > Limit() || g_liveBytes > Limit() - bytes) return nullptr;

    const std::size_t total = bytes + kHeaderSize;
    std::size_t span = 0;
    unsigned mapping = 0;
    void* base;
    if (total >= kMapThreshold) {
        base = TakeKept(total, span, mapping);
        if (base != nullptr) {
            if (zero) ClearKept(base, total);
        } else {
            base = zero ? nullptr : GrowKeptScratch(WholePages(total));
            ReleaseKeptBelow(total);
            // Fresh memory, within the budget together with the kept mappings.
            if (g_keptBytes > Limit() - g_liveBytes - bytes) ReleaseKept();
            if (base == nullptr) base = MapBlock(WholePages(total));
            if (base == nullptr && g_keptBytes != 0) {
                ReleaseKept();
                base = MapBlock(WholePages(total));
            }
            if (base == nullptr) return nullptr;
            span = WholePages(total);
            mapping = ++g_lastMapping;  // moved or new: a mapping of its own
        }
    } else {
        base = zero ? std::calloc(1, total) : std::malloc(total);
        if (base == nullptr) return nullptr;
    }
    Header* header = static_cast<Header*>(base);
    header->magic = kMagic;
    header->bytes = bytes;
    header->span = span;
    header->scratch = !zero;
    header->mapping = mapping;
    g_liveBytes += bytes;
    if (g_successesLeft > 0) --g_successesLeft;
    return static_cast<unsigned char*>(base) + kHeaderSize;
}

}  // namespace

void* AllocZero(std::size_t bytes) { return Alloc(bytes, true); }

void* AllocScratch(std::size_t bytes) { return Alloc(bytes, false); }

void Free(void* block) {
    if (block == nullptr) return;
    Header* header = HeaderOf(block);
    const std::size_t bytes = header->bytes;
    const std::size_t span = header->span;
    header->magic = 0;  // a stale pointer to the block no longer passes for one
    g_liveBytes -= bytes;
    if (span != 0) {
        KeepOrUnmap(header, span, header->scratch, header->mapping);
    } else {
        std::free(header);
    }
}

std::size_t LiveBytes() { return g_liveBytes; }

std::size_t MemoryLimit() { return Limit(); }

namespace testing {

void FailAllocationsAfter(long successes) {
    g_seamFromEnvironmentChecked = true;  // an explicit setting wins
    g_successesLeft = successes < 0 ? -1 : successes;
}

}  // namespace testing
}  // namespace platform
