// The scalar types of digits and digit counts, shared by the kernels and
// the number classes above them.
#pragma once

#include <cstdint>

typedef float Mu1Digit;     // one digit, an integer 0 ... 9 999 999
typedef std::int32_t Long;  // digit counts and indices
typedef std::int16_t Int16;
