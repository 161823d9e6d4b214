// What the tests watch of the exact corrections: how far the last
// correction of each estimating algorithm moved its estimate, in units.
// The bounds of the estimates keep every count at 2 or less.  The programs
// watch nothing: the record is null, and each kernel's note is one test of
// it.  A test points it at a record of its own (tests/support/corrections.h).
#pragma once

#include "types.h"

namespace kernel {

struct Corrections {
    Long root = 0;  // the Newton root's steps
    // Whether the root was checked by its remainder (always when the caller
    // wants the remainder; for a root alone only when the estimate lies too
    // near a whole number to decide).
    bool rootChecked = false;
    Long division = 0;  // the reciprocal division's, largest over its quotient blocks
    bool lastBlockChecked = false;  // the same as rootChecked, of its last block
    Long shortDivision = 0;  // add-backs and subtractions of the short-divisor kernel's end
    Long shortQuotient = 0;  // add-backs of the truncated-operand estimate (at most 1)
};

// Null but in the tests.
extern Corrections* g_watch;

// Runs note(record) when a test watches.
template <typename Note>
inline void Watch(Note note) {
    if (g_watch != nullptr) [[unlikely]]
        note(*g_watch);
}

}  // namespace kernel
