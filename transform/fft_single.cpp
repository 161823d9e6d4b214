// Single-precision variant of the transform kernel, for Spekto1.
#include "fft_single.h"

#include <cstdio>
#include <cstdlib>

#include "fft_kernel.h"

namespace {

// No polling, no progress; faults end the program.
struct QuietReport {
    static constexpr bool kPolls = false;
    bool Check(const char*, long long, long long) { return false; }
    bool Aborted() const { return false; }
    // Goes through nrerror, which exits the process, so control never returns to the caller and
    // nothing is unwound.
    [[noreturn]] void Fatal(const char* text) { nrerror(text); }
};

// The library's block and tile sizes (its crossovers.h, measured on its
// own transforms).  Spekto1's transforms, of at most 16 points, are one
// block each and take the plain bit reversal under any sizes from 2^4
// points and 2^3 bits up.
struct Tuning {
    static constexpr int kBlockLog = 11;
    static constexpr int kTileBits = 4;
};

using K = fftk::Kernel<float, double, QuietReport, Tuning>;

}  // namespace

void nrerror(const char* error_text) {
    std::fprintf(stderr, "Transform kernel run-time error...\n");
    std::fprintf(stderr, "%s\n", error_text);
    std::fprintf(stderr, "...now exiting to system...\n");
    std::exit(1);
}

float* vector(std::int16_t nl, std::int16_t nh) {
    const long count = long(nh) - long(nl) + 1;
    // An empty range such as vector(1, 0) has count 0 and still requests one float, because
    // malloc(0) may return null and would look like a failure.
    float* v = static_cast<float*>(std::malloc(sizeof(float) * (count > 0 ? count : 1)));
    if (v == nullptr) nrerror("allocation failed in vector()");
    // Shifted so that v[nl] is the first float: vector(1, 8) holds 8 floats at v[1] to v[8], and
    // v[0] is out of bounds.
    return v - nl;
}

// Undoes the shift made by vector, so nl must match the allocating call; nh is ignored.
void free_vector(float* v, std::int16_t nl, std::int16_t /*nh*/) { std::free(v + nl); }

void four1(float* data, std::int16_t nn, std::int16_t isign) {
    QuietReport r;
    K::four1(data, nn, isign, r);
}

void twofft(float* data1, float* data2, float* fft1, float* fft2, std::int16_t n) {
    QuietReport r;
    K::twofft(data1, data2, fft1, fft2, n, r);
}

void realft(float* data, std::int16_t n, std::int16_t isign) {
    QuietReport r;
    K::realft(data, n, isign, r);
}

void convlv(float* data, std::int16_t n, float* respns, std::int16_t m, std::int16_t isign,
            float* ans) {
    QuietReport r;
    // Scratch for 2n floats; 2n must fit in 16 bits, so the largest power-of-two n is 8192.
    float* fft = vector(1, std::int16_t(2 * n));
    K::convlv(data, n, respns, m, isign, ans, fft, r);
    free_vector(fft, 1, std::int16_t(2 * n));
}
