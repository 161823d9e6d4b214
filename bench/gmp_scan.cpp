// The scan on GMP, the peer of Trevalux --scan in the scan benchmark: every
// start from A to B run to 1 on one core (x -> floor(sqrt(x)) by mpz_sqrt
// for even x, floor(sqrt(x^3)) by mpz_mul and mpz_sqrt for odd x), its
// largest term tracked and compared in full.  It prints the records as
// Trevalux.Scan writes them, between its header and its last line:
//
//   gmp_scan A B
//   max   1  0  0  1          (kind, start, steps, max_index, max_digits)
//   steps 1  0  0  1
//   ...
#include <gmp.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

// The exact decimal digits of x > 0 (mpz_sizeinbase may count one more).
long Digits(mpz_t x, mpz_t scratch) {
    long d = static_cast<long>(mpz_sizeinbase(x, 10));
    mpz_ui_pow_ui(scratch, 10, static_cast<unsigned long>(d - 1));
    if (mpz_cmp(x, scratch) < 0) --d;
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gmp_scan FIRST LAST\n");
        return 2;
    }
    const unsigned long first = std::strtoul(argv[1], nullptr, 10), last = std::strtoul(argv[2], nullptr, 10);
    mpz_t x, t, best, record, scratch;
    for (mpz_ptr z : {x, t, best, record, scratch}) mpz_init(z);
    long mostSteps = -1;
    for (unsigned long s = first; s <= last; ++s) {
        mpz_set_ui(x, s);
        mpz_set_ui(best, s);
        long steps = 0, at = 0;
        while (mpz_cmp_ui(x, 1) > 0) {
            if (mpz_odd_p(x)) {
                mpz_mul(t, x, x);
                mpz_mul(t, t, x);
                mpz_sqrt(x, t);
            } else if (mpz_cmp(x, best) > 0) {
                // The new largest term is kept by exchange, not copied.
                mpz_sqrt(t, x);
                mpz_swap(best, x);
                mpz_swap(x, t);
                at = steps;
            } else {
                mpz_sqrt(x, x);
            }
            ++steps;
        }
        const bool max = s == first || mpz_cmp(best, record) > 0;
        const bool more = steps > mostSteps;
        if (!max && !more) continue;
        const long digits = Digits(best, scratch);
        if (max) {
            mpz_swap(record, best);
            std::printf("max\t%lu\t%ld\t%ld\t%ld\n", s, steps, at, digits);
        }
        if (more) std::printf("steps\t%lu\t%ld\t%ld\t%ld\n", s, steps, at, digits);
        if (more) mostSteps = steps;
    }
    for (mpz_ptr z : {x, t, best, record, scratch}) mpz_clear(z);
    return 0;
}
