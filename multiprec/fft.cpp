// The library's transform on bytes8 slots, over the kernel's instance.
#include "fft.h"

#include <cstdint>

#include "fft_double.h"
#include "progress.h"

namespace {

static_assert(sizeof(bytes8) == sizeof(double), "bytes8 must be a bare double");

double* D(bytes8* v) { return reinterpret_cast<double*>(v); }

// Arrays are aligned to a cache line so that the vector loads of the
// butterflies never straddle two lines; the block's own address is kept in
// the slot just below the aligned start.
constexpr std::size_t kAlign = 64;

}  // namespace

bytes8* vector8(Long nl, Long nh) {
    const std::size_t count = static_cast<std::size_t>(std::int64_t(nh) - nl + 1);
    Progress progress(nullptr);
    void* raw = progress.Alloc(count * sizeof(bytes8) + kAlign + sizeof(void*), nullptr);
    if (raw == nullptr) return nullptr;
    const std::uintptr_t start =
        (reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*) + kAlign - 1) & ~(kAlign - 1);
    reinterpret_cast<void**>(start)[-1] = raw;
    progress.NoteKey("vector8: Allocated array[", nl, nh);
    return reinterpret_cast<bytes8*>(start) - nl;
}

void free_vector8(bytes8* v, Long nl, Long /*nh*/) {
    if (v == nullptr) return;
    Progress::Release(reinterpret_cast<void**>(v + nl)[-1]);
}

void four1(bytes8* data, Long nn, Int16 isign) {
    Progress progress(nullptr);
    kernel::Four1(D(data), nn, isign, progress);
}

void twofft(bytes8* data1, bytes8* data2, bytes8* fft1, bytes8* fft2, Long n) {
    Progress progress(nullptr);
    kernel::TwoFft(D(data1), D(data2), D(fft1), D(fft2), n, progress);
}

void realft(bytes8* data, Long n, Int16 isign) {
    Progress progress(nullptr);
    kernel::RealFt(D(data), n, isign, progress);
}

void convlv(bytes8* data, Long n, bytes8* respns, Long m, Int16 isign, bytes8* ans,
            bytes8* fft) {
    Progress progress(nullptr);
    if (const char* fault = kernel::Convlv(D(data), n, D(respns), m, isign, D(ans), D(fft), progress))
        FatalErr(fault);
}
