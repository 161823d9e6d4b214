// The transform kernel of the library: double elements in bytes8 slots,
// 32-bit lengths, twiddles computed in extended precision.  Long loops test
// the keyboard at their check points; a key press gives one progress line,
// and an operator abort makes every routine return at once (the array
// contents are then meaningless and the caller discards them).
#include <cstdint>

#include "fft.h"
#include "fft_kernel.h"
#include "mul_internal.h"
#include "multiprec.h"
#include "platform.h"

namespace {

// Reporting of the library: poll, progress line, abort, fatal error.
struct LibReport {
    static constexpr bool kPolls = true;

    bool Check(const char* text, long long counter, long long limit) {
        if (!platform::KeyWaiting()) return false;
        MuInterrupt();
        KeyHit = 0;
        if (MuAbort) return true;
        platform::Console() << text << counter << " of " << limit << '\n';
        return false;
    }
    bool Aborted() const { return MuAbort != 0; }
    [[noreturn]] void Fatal(const char* text) { FatalErr(text); }
};

using K = fftk::Kernel<double, Long, RealPlus, LibReport>;

static_assert(sizeof(bytes8) == sizeof(double), "bytes8 must be a bare double");

double* D(bytes8* v) { return reinterpret_cast<double*>(v); }

// Arrays are aligned to a cache line so that the vector loads of the
// butterflies never straddle two lines; the block's own address is kept in
// the slot just below the aligned start.
constexpr std::size_t kAlign = 64;

}  // namespace

bytes8* vector8(Long nl, Long nh) {
    const std::size_t count = static_cast<std::size_t>(std::int64_t(nh) - nl + 1);
    void* raw = platform::AllocZero(count * sizeof(bytes8) + kAlign + sizeof(void*));
    if (raw == nullptr) return nullptr;
    const std::uintptr_t start =
        (reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*) + kAlign - 1) & ~(kAlign - 1);
    reinterpret_cast<void**>(start)[-1] = raw;
    if (platform::KeyWaiting()) {
        MuInterrupt();
        KeyHit = 0;
        platform::Console() << "vector8: Allocated array[" << nl << ".." << nh << "]\n";
    }
    return reinterpret_cast<bytes8*>(start) - nl;
}

void free_vector8(bytes8* v, Long nl, Long /*nh*/) {
    if (v == nullptr) return;
    platform::Free(reinterpret_cast<void**>(v + nl)[-1]);
}

void four1(bytes8* data, Long nn, Int16 isign) {
    LibReport r;
    K::four1(D(data), nn, isign, r);
}

void twofft(bytes8* data1, bytes8* data2, bytes8* fft1, bytes8* fft2, Long n) {
    LibReport r;
    K::twofft(D(data1), D(data2), D(fft1), D(fft2), n, r);
}

void realft(bytes8* data, Long n, Int16 isign) {
    LibReport r;
    K::realft(D(data), n, isign, r);
}

void convlv(bytes8* data, Long n, bytes8* respns, Long m, Int16 isign, bytes8* ans,
            bytes8* fft) {
    LibReport r;
    K::convlv(D(data), n, D(respns), m, isign, D(ans), D(fft), r);
}

void autoconvlv(bytes8* data, Long n) {
    LibReport r;
    K::autoconvolve(D(data), n, r);
}

void mulspectra(bytes8* data, const bytes8* other, Long n) {
    LibReport r;
    K::mulpacked(D(data), reinterpret_cast<const double*>(other), n, r);
}
