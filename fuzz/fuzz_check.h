// The fuzz targets' expectations: a broken one is a finding, so the line is
// named and the run ends.
#pragma once

#include <cstdio>
#include <cstdlib>

#define Check(ok) CheckAt((ok), __FILE__, __LINE__)

inline void CheckAt(bool ok, const char* file, int line) {
    if (ok) return;
    std::fprintf(stderr, "%s:%d: expectation broken\n", file, line);
    std::abort();
}
