// One start of a scan: its juggler sequence run to 1, with its step count
// and its largest term.  Terms below 2^320 are computed in machine integers
// (scan_words.h), larger ones with the library's numbers, as a run computes
// them; a sequence moves between the two as its terms cross the limit.
#pragma once

#include <cstdint>
#include <vector>

#include "multiprec.h"

namespace scan {

// The largest term of a start as starts are compared: its decimal digit
// count and, when it is whole, its base-10^7 digits from the most
// significant (a term that cannot tie the record travels without them).
struct Peak {
    long long digits = 0;
    std::vector<std::uint32_t> top;
    bool whole = false;
};

// -1, 0 or 1 as a is smaller than, equal to or larger than b.  Exact when
// the digit counts differ or both are whole; otherwise `decided` is false
// and 0 is returned.
int ComparePeaks(const Peak& a, const Peak& b, bool& decided);

// What a start's sequence is: its step count (terms minus one), the index
// of its largest term and that term.  `failed` when its numbers outgrew
// memory: the rest is then not the sequence's.
struct StartFacts {
    std::uint64_t start = 0;
    long long steps = 0;
    long long maxIndex = 0;
    Peak peak;
    bool failed = false;
};

// The largest terms computed in machine integers: none (every term with
// the library), terms below 2^64, 2^128 or 2^320 (whose up steps, of terms
// below 2^192 only, are roots of up to 576 bits).  Every choice gives the
// same facts; the tests compare them.
enum class Words { kNone, k64, k128, kWide };

// Runs starts one after the other with the library's numbers it keeps
// between them.  Not for concurrent use: the library is one per process.
class StartRunner {
public:
    explicit StartRunner(Words words = Words::kWide) : words_(words) {}

    // The facts of `start` (at least 1), its largest term whole when it
    // has at least `wholeFrom` decimal digits.  Leaves MuErr as it found
    // it (zero).
    StartFacts Run(std::uint64_t start, long long wholeFrom);

private:
    struct State;
    bool LibraryStep(State& s);
    void WordsToNumber(State& s);
    void Release();

    Words words_;
    MultiSI x_, y_, z_, best_, r_;
};

}  // namespace scan
