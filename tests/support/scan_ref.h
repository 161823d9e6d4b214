// The facts of a juggler start computed with GMP, the reference of the scan's
// tests: its step count, the index of its largest term (the first of equal
// ones) and that term's decimal text.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <string>

#include "gmp_ref.h"

namespace scan_ref {

struct Facts {
    long long steps = 0, maxIndex = 0;
    std::string max;
};

inline Facts GmpFacts(std::uint64_t start) {
    Facts f;
    Mpz x(std::to_string(start).c_str()), best(std::to_string(start).c_str());
    while (mpz_cmp_ui(x.get(), 1) > 0) {
        if (mpz_odd_p(x.get())) mpz_pow_ui(x, x, 3);
        mpz_sqrt(x, x);
        ++f.steps;
        if (mpz_cmp(x, best) > 0) {
            mpz_set(best, x);
            f.maxIndex = f.steps;
        }
    }
    f.max = best.str();
    return f;
}

}  // namespace scan_ref
