// The juggler sequence on GMP, as the peer process of the long-run
// benchmark: from the start given as its one argument (a decimal number or
// a power a^b) down to 1, x -> floor(sqrt(x)) for even x and
// floor(sqrt(x^3)) for odd x.  It prints one line,
//   "terms <count> peak <decimal digits of the largest term> at <index>",
// the digit count by mpz_sizeinbase (exact or one too many).
#include <gmp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gmp_juggler START (a number or a^b)\n");
        return 2;
    }
    const std::string start = argv[1];
    mpz_t x, t;
    mpz_init(x);
    mpz_init(t);
    const std::size_t caret = start.find('^');
    if (caret == std::string::npos) {
        if (mpz_set_str(x, start.c_str(), 10) != 0) return 2;
    } else {
        const unsigned long base = std::strtoul(start.substr(0, caret).c_str(), nullptr, 10);
        const unsigned long exp = std::strtoul(start.substr(caret + 1).c_str(), nullptr, 10);
        mpz_ui_pow_ui(x, base, exp);
    }
    long terms = 1, peakAt = 0;
    std::size_t peak = mpz_sizeinbase(x, 10);
    while (mpz_cmp_ui(x, 1) > 0) {
        if (mpz_odd_p(x)) {
            mpz_mul(t, x, x);
            mpz_mul(x, x, t);
            mpz_set_ui(t, 0);
            mpz_realloc2(t, 1);
        }
        mpz_sqrt(x, x);
        const std::size_t d = mpz_sizeinbase(x, 10);
        if (d > peak) {
            peak = d;
            peakAt = terms;
        }
        ++terms;
    }
    std::printf("terms %ld peak %zu at %ld\n", terms, peak, peakAt);
    mpz_clear(t);
    mpz_clear(x);
    return 0;
}
