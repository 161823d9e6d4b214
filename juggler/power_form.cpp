// The power form "a^b" of a typed starting value.

#include "power_form.h"

#include <cstring>

void ApplyPowerForm(char* St, MultiSI& n, MultiSI& P) {
    char* hat = std::strchr(St, '^');
    if (hat == nullptr || hat[1] == '\0') return;

    // Keep only the exponent's text: everything after the "^" and the
    // blanks that follow it.
    const char* rest = hat + 1;
    while (*rest == ' ') ++rest;
    std::memmove(St, rest, std::strlen(rest) + 1);

    P |= St;
    n >>= n ^ P;
    // The power's storage is sized for the worst case; fit it to the value.
    n |= n;
    P &= 0;
}
