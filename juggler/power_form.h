// The power form "a^b" of a typed starting value.
#pragma once

#include "multiprec.h"

// n = n^P, with no modulus set (MuMB zero).  The result's storage is sized
// by an upper bound of its digits from n's leading digits and P, and fitted
// to its digits afterwards; P's storage is released.  A power whose bound
// is more than a number may hold, or whose forming would take more memory
// than the program may use, is refused at once: false, with n and P as
// they were and no product made.  Otherwise true; a power that runs out of
// memory or is aborted while it is formed then leaves n zero with MuErr or
// MuAbort set, and zero to a non-positive power is reported by the power.
// A number without storage (its allocation failed) is left as it is.
bool RaiseToPower(MultiSI& n, MultiSI& P);

// Applies a power form typed in St to n, which holds the base as parsed
// from the start of St.  When St holds a "^" with text after it, the text up
// to and including the "^" and the blanks after it are dropped from St, the
// rest is read as the exponent into P, and n becomes n^P as RaiseToPower
// makes it.  Without a "^", or with nothing after it, n and St are left
// alone.  False when the power was refused for its size (n is then the base
// and P the exponent).
bool ApplyPowerForm(char* St, MultiSI& n, MultiSI& P);

// Checks a typed start line (leading blanks removed) before it is used:
// null when the line is a number, or a power "a^b" of two numbers with an
// exponent that is not negative, with nothing but blanks after it (an empty
// line, a line without any digit, which leads to the file "X(0)", and "a^"
// with nothing but blanks after the "^" are taken as well).  Otherwise the
// reason, for the operator, why the line is not taken.
const char* StartTextProblem(const char* St);
