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

// Checks a typed start line (leading blanks removed) before it is used:
// null when the line is a number, or a power "a^b" of two numbers, with
// nothing but blanks after it (an empty line, a line without any digit,
// which leads to the file "X(0)", and "a^" with nothing but blanks after
// the "^" are taken as well).  Otherwise
// the reason, for the operator, why the line is not taken.
const char* StartTextProblem(const char* St);
