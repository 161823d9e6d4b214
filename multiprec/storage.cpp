// Storage of numbers: construction, resizing, copying, normalising, release
// and the hand-over of a result returned by value.
//
// A vector of a number with capacity M holds M + 1 digits, zero-filled at
// allocation, so that the digits above N read as 0 without further work.
#include <cstring>

#include "multiprec.h"
#include "platform.h"

namespace {

// Clamps a requested capacity to what a vector may hold.
Long ClampCapacity(Long m) {
    if (m > MuMaxDigits) return MuMaxDigits;
    if (m < 0) return 0;
    return m;
}

// A zero-filled vector of m + 1 digits, or null after the out-of-memory
// report: the message, then the byte count asked for on the console (and in
// the log when Echo is set).
VPtr AllocDigits(Long m) {
    void* block = platform::AllocZero(static_cast<std::size_t>(m + 1) * sizeof(Mu1Digit));
    if (block != nullptr) return static_cast<VPtr>(block);
    const long long size = 4LL * (m + 1);
    MuWriteErr("Insufficient memory for Multi-precision number");
    platform::Console() << "need " << size << '\n';
    if (Echo != 0) LogF << "need " << size << '\n';
    return nullptr;
}

}  // namespace

MultiUI::MultiUI() : N(0), M(0), V(nullptr) {}

// When even the two-digit fallback cannot be had, the number is left empty
// (no vector, N = M = 0) with MuErr set; Clear and SetTo give it storage
// again later if memory has come free.
MultiUI::MultiUI(Long NMaxI) : N(0), M(ClampCapacity(NMaxI)), V(nullptr) {
    V = AllocDigits(M);
    if (V == nullptr) {
        M = 1;
        V = static_cast<VPtr>(platform::AllocZero(2 * sizeof(Mu1Digit)));
        if (V == nullptr) {
            M = 0;
            return;
        }
    }
    N = 1;  // the vector is zero-filled: this is Clear without the virtual call
}

MultiUI::~MultiUI() {
    if (V == nullptr) return;
    if (V == ProtV) {
        // The vector now belongs to the number this one was returned as.
        ProtV = nullptr;
        return;
    }
    platform::Free(V);
    V = nullptr;
}

MultiSI::MultiSI() : MultiUI(), S(0) {}

MultiSI::MultiSI(Long NMaxI) : MultiUI(NMaxI), S(0) {}

MultiSI::~MultiSI() = default;

MultiSI::MultiSI(Long n, Long m, VPtr v, Sign s, FieldsTag) : MultiUI(), S(s) {
    N = n;
    M = m;
    V = v;
}

MultiSI MultiSI::HandOver(MultiSI& T) {
    ProtV = T.V;
    return MultiSI(T.N, T.M, T.V, T.S, FieldsTag{});
}

// A vector that cannot be had leaves the number as it was (old vector, N and
// M), with the out-of-memory report and MuErr set.
void MultiUI::NMax(Long NMaxI) {
    if (NMaxI < 1) {
        if (V != nullptr) platform::Free(V);
        V = nullptr;
        N = 0;
        M = 0;
        return;
    }
    NMaxI = ClampCapacity(NMaxI);
    if (NMaxI == M && V != nullptr) return;

    VPtr W = AllocDigits(NMaxI);
    if (W == nullptr) return;
    M = NMaxI;
    if (V == nullptr) {
        V = W;
        Clear();
        return;
    }
    // Shrinking keeps the low digits, the value modulo Base^M, unnormalised.
    if (N > M) N = M;
    if (N > 0) std::memcpy(W, V, static_cast<std::size_t>(N) * sizeof(Mu1Digit));
    platform::Free(V);
    V = W;
}

// An empty number is first given one digit of storage, so that Clear always
// leaves a usable zero unless memory has run out (then it stays empty).
void MultiUI::Clear() {
    if (V == nullptr) {
        NMax(1);  // NMax clears the new vector itself
        return;
    }
    N = 1;
    V[0] = 0;
}

void MultiSI::Clear() {
    MultiUI::Clear();
    S = 0;
}

void MultiUI::SetTo(MultiUI& X) {
    if (V == X.V) return;
    if (V == nullptr) NMax(X.N);
    N = X.N;
    if (N > M) {
        N = M;
        MuWriteErr("SetTo overflow, continuing...");
    }
    if (N > 0 && V != nullptr) std::memcpy(V, X.V, static_cast<std::size_t>(N) * sizeof(Mu1Digit));
}

void MultiUI::Norm() {
    if (N < 1) {
        Clear();
        if (V == nullptr) return;
        N = 1;
    }
    const Mu1Digit* v = V;
    Long i = N - 1;
    while (i > 0 && v[i] == 0) --i;
    N = i + 1;
}
