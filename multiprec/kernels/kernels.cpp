// What the kernels share: the failure of a checked precondition and the
// digit test of the checks.
#include "kernels.h"

#include "watch.h"

#include <cstdio>
#include <cstdlib>

kernel::Corrections* kernel::g_watch = nullptr;

void kernel::AssertFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: kernel precondition failed: %s\n", file, line, what);
    std::abort();
}

bool kernel::AreDigits(const Mu1Digit* x, Long n) {
    for (Long i = 0; i < n; ++i) {
        if (!(x[i] >= 0 && x[i] <= digits::kMaxDigit) || x[i] != static_cast<float>(static_cast<int>(x[i])))
            return false;
    }
    return true;
}
