// The power form "a^b" of a typed starting value.
#pragma once

#include "multiprec.h"

// Applies a power form typed in St to n, which holds the base as parsed
// from the start of St.  When St holds a "^" with text after it, the text up
// to and including the "^" and the blanks after it are dropped from St, the
// rest is read as the exponent into P, n becomes n^P with its storage fitted
// to its digits, and P's storage is released.  Without a "^", or with
// nothing after it, n and St are left alone.  Errors of the power (zero to a
// non-positive power) are reported by it and leave n zero.
void ApplyPowerForm(char* St, MultiSI& n, MultiSI& P);
