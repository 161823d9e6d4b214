// The transform kernel's instances for tests: no check points, and the
// library's block and tile sizes.
#pragma once

#include <cstdlib>

#include "crossovers.h"

struct NoReport {
    static constexpr bool kPolls = false;
    bool Check(const char*, long long, long long) { return false; }
    bool Aborted() const { return false; }
    [[noreturn]] void Fatal(const char*) { std::abort(); }
};

struct LibraryTuning {
    static constexpr int kBlockLog = kTranBlockLog;
    static constexpr int kTileBits = kTranTileBits;
};
