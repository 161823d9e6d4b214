// The tests' record of the kernels' corrections: the library's watch points
// at it from the start of the test program, so that every estimating kernel
// notes its last correction there.
#pragma once

#include "watch.h"

inline kernel::Corrections g_corrections_record;
inline kernel::Corrections* const g_corrections_watch = kernel::g_watch = &g_corrections_record;

inline kernel::Corrections& Watched() { return *g_corrections_watch; }
