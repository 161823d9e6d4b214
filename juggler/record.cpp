// The largest term of a run, kept in full in "Trevalux.Max".
//
// No copy of the record is held in memory: an odd term is always followed by
// a larger one, so the largest term of a run is an even term (or the last
// term before a stop).  Each even term that beats the record is written out
// at once, while it is x; the record keeps only its index, its digit count,
// its leading digits and its residue, which settle every later comparison
// but a tie of digit count and leading digits (then the file is read back).

#include <cstdio>

#include "longrun_internal.h"

namespace longrun {

namespace {

// Leading base digits kept of the record: 56 places decide nearly every tie
// of digit count.
constexpr Long kTopDigits = 8;

Largest record;

std::vector<float> TopDigits(const MultiSI& x) {
    std::vector<float> top;
    for (Long k = x.N - 1; k >= 0 && x.N - k <= kTopDigits; --k) top.push_back(x.V[k]);
    return top;
}

// True when x is larger than the record.
bool BeatsRecord(MultiSI& x) {
    if (!record.known) return true;
    const long long digits = DecimalDigits(x);
    if (digits != record.digits) return digits > record.digits;
    const std::vector<float> top = TopDigits(x);
    for (std::size_t k = 0; k < top.size() && k < record.top.size(); ++k) {
        if (top[k] != record.top[k]) return top[k] > record.top[k];
    }
    if (x.N <= kTopDigits) return false;  // every digit compared: equal
    // The same digit count and leading digits: compare with the file.
    MultiSI kept;
    long long index = 0;
    const bool readBack = ReadTermFile(kLargestFile, kept, index) && index == record.index;
    return readBack && x > kept;
}

void Note(MultiSI& x, long long Index) {
    record.known = true;
    record.index = Index;
    record.digits = DecimalDigits(x);
    record.residue = Residue(x);
    record.top = TopDigits(x);
}

}  // namespace

const Largest& Record() { return record; }

bool OfferLargest(MultiSI& x, long long Index, bool OddToo) {
    if (x.V == nullptr || x.N < 1) return true;
    if (!OddToo && IsOdd(x)) return true;
    if (!BeatsRecord(x)) return true;
    const bool written =
        WriteAtomically(kLargestFile, [&](std::ostream& f) { WriteTerm(f, x, Index, true); });
    if (!written) {
        ReportWriteFailure(kLargestFile);
        return false;
    }
    Note(x, Index);
    return true;
}

void SetRecord(MultiSI& x, long long Index) { Note(x, Index); }

}  // namespace longrun
