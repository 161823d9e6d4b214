// The largest term of a run, kept in full in "Trevalux.Max".
//
// No copy of a term is ever made for it.  An odd term is always followed by
// a larger one, so the largest term of a run is an even term, or the last
// term before a stop.  An even term that beats the record becomes the
// pending record: its value is x, then the kept term of the step that roots
// it, and after that step its vector is parked here (moved, not copied)
// until a larger term replaces it or the file is written, at the next
// checkpoint or at the end.  A short run thus writes the file once.  A term
// too long to park (its memory would stay in use through the later steps)
// is written at once instead.  Apart from the parked vector, the record
// keeps only its index, its digit count, its leading digits and its residue,
// which settle every later comparison but a tie of digit count and leading
// digits (then the value is compared in full).

#include <cstdio>

#include "longrun_internal.h"

namespace longrun {

namespace {

// Leading base digits kept of the record: 56 places decide nearly every tie
// of digit count.
constexpr Long kTopDigits = 8;

// The longest pending record parked in memory, in base digits (4 MiB); a
// longer one is written as soon as it is found.
constexpr Long kParkDigits = 1L << 20;

Largest record;
bool written = true;  // the record is in the file (or there is none)
MultiSI parked;       // the pending record's vector, once x has moved on
bool isParked = false;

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
    // The same digit count and leading digits: compare in full, with the
    // parked value or the file.
    if (isParked) return x > parked;
    MultiSI kept;
    long long index = 0;
    const bool readBack = written && ReadTermFile(kLargestFile, kept, index) == infile::Status::kOk && index == record.index;
    return readBack && x > kept;
}

void Note(MultiSI& x, long long Index) {
    record.known = true;
    record.index = Index;
    record.digits = DecimalDigits(x);
    record.residue = Residue(x);
    record.top = TopDigits(x);
}

void Unpark() {
    parked &= 0;
    isParked = false;
}

bool WriteRecord(MultiSI& x) {
    const long long index = record.index;
    if (!WriteAtomically(kLargestFile, [&](std::ostream& f) { WriteTerm(f, x, index, true); })) {
        ReportWriteFailure(kLargestFile);
        return false;
    }
    written = true;
    return true;
}

}  // namespace

const Largest& Record() { return record; }

bool OfferLargest(MultiSI& x, long long Index, bool OddToo) {
    if (x.V == nullptr || x.N < 1) return true;
    if (!OddToo && IsOdd(x)) return true;
    if (!BeatsRecord(x)) return true;
    Unpark();
    Note(x, Index);
    written = false;
    if (OddToo || x.N > kParkDigits) return WriteRecord(x);
    return true;
}

void ParkLargest(MultiSI& Kept, long long KeptIndex) {
    if (written || isParked || KeptIndex != record.index) return;
    parked >>= Kept;
    isParked = true;
}

bool WriteLargest(MultiSI& Last, long long LastIndex) {
    if (written) return true;
    bool ok = false;
    if (isParked) {
        ok = WriteRecord(parked);
        if (ok) Unpark();
    } else if (LastIndex == record.index) {
        ok = WriteRecord(Last);
    }
    return ok;
}

void SetRecord(MultiSI& x, long long Index) {
    Unpark();
    Note(x, Index);
    written = true;
}

}  // namespace longrun
