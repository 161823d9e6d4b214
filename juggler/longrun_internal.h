// Shared by the checkpoint, the largest term and the picture of a run.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "infile.h"
#include "multiprec.h"

namespace longrun {

constexpr const char* kCheckpointFile = "Trevalux.Chk";
constexpr const char* kLargestFile = "Trevalux.Max";
constexpr const char* kPictureFile = "Trevalux.svg";

// One term of the run as the picture shows it.
struct TermNote {
    long long index;
    long long digits;  // decimal digits
    bool odd;
};

// Every term of the run so far, x(first index) on, in order.
std::vector<TermNote>& Terms();

// The decimal digits of a normalised number.
long long DecimalDigits(const MultiSI& x);

inline bool IsOdd(const MultiSI& x) { return static_cast<long>(x.V[0]) % 2 != 0; }

// x modulo the prime 2^61 - 1: a check of every digit of a term written in
// full, so that a damaged file is recognised when it is read back.
std::uint64_t Residue(const MultiSI& x);

// Writes the term line "x(Index) = " and x, as the sequence file writes it:
// wrapped at MuMaxW (65) columns, the digit count appended, in short form
// above 42 places unless Full.  The library's writing settings are left as
// they were.
void WriteTerm(std::ostream& Out, MultiSI& x, long long Index, bool Full);

// The term line in short form, as a text (its lines joined by newlines,
// the last newline included).
std::string TermText(MultiSI& x, long long Index);

// Writes a file by way of a temporary one: the body is written to a file
// made new under the name Name + ".tmp." and a tag that no file has (never
// through a link), which is then renamed to Name, so that a stop of the
// program at any moment leaves either the old file or the new one, never a
// part, and a link at Name is replaced, not written through.  With Sync the
// data reach the disk before the rename, so that this holds for a crash of
// the machine too.  False (and no change of Name) when any write fails.
bool WriteAtomically(const char* Name, const std::function<void(std::ostream&)>& Body, bool Sync = false);

// Removes the temporaries of the kept files that a run killed while it
// wrote one left in the folder.
void RemoveStaleTemporaries();

// The same for the files named.
void RemoveStaleTemporaries(std::initializer_list<const char*> Names);

// Reads a file in the form of "X(0)" (name, "=", number) into x, with the
// index in its name: kOk, or why not (a name without an index is
// kNoNumber).  MuErr is left as it was.
infile::Status ReadTermFile(const char* Name, MultiSI& x, long long& Index);

// Says once on the console that a file could not be written.
void ReportWriteFailure(const char* Name);

// True once a failed write has been reported.
bool WriteFailureReported();

// ------------------------------------------------------------ largest term

struct Largest {
    bool known = false;
    long long index = 0;
    long long digits = 0;
    std::uint64_t residue = 0;
    std::vector<float> top;  // its leading base digits, most significant first
};

const Largest& Record();

// Offers x(Index) as the largest term.  An odd term is always beaten by the
// next one, so during the run only even terms are offered (OddToo false):
// one that beats the record becomes the pending record, written later
// (WriteLargest) or at once when it is long.  At a checkpoint and at the end
// the last term is offered whatever it is (OddToo true), and a term that
// beats the record then is written at once.  False when the file could not
// be written.
bool OfferLargest(MultiSI& x, long long Index, bool OddToo);

// After a step: when the kept term it rooted is the pending record, its
// vector moves here (Kept is left empty); otherwise nothing happens.
void ParkLargest(MultiSI& Kept, long long KeptIndex);

// Writes the pending record, parked or the last complete term Last, to
// "Trevalux.Max"; true when the file holds the record.
bool WriteLargest(MultiSI& Last, long long LastIndex);

// The record as a continued run finds it: the term of "Trevalux.Max".
void SetRecord(MultiSI& x, long long Index);

// -------------------------------------------------------------- continuing

// The first line of a checkpoint.
constexpr const char* kCheckpointMagic = "Trevalux checkpoint: Trevalux --continue goes on from the term below";

// The check of a run's files that a checkpoint names: a hash of the first
// n bytes of its sequence file (its header and first term).
std::uint64_t StartCheck(const std::string& text, std::size_t n);

// The lines of a checkpoint above its term.
struct CheckpointHead {
    std::uint64_t start = 0, check = 0, largestResidue = 0;
    long long up = -1, down = -1, largestIndex = -1, largestDigits = -1;
    double seconds = -1;
};

// A stopped run as --continue reads it back.
struct Continuation {
    CheckpointHead head;
    MultiSI term;  // the checkpoint's term, x(index)
    long long index = 0;
    MultiSI largest;  // the term of "Trevalux.Max", x(largestIndex)
    long long largestIndex = 0;
    std::string out, log;   // "Trevalux.Out" and "Trevalux.Log" as they are
    std::string startText;  // the first term's line
};

// Reads the checkpoint, the run's two files and the largest term from the
// current folder and checks that they belong to one stopped run, writing
// nothing: the empty text when they do, with C filled and Terms() holding
// the terms up to the checkpoint's, otherwise the reason why not.  Memory
// for the texts that runs out throws std::bad_alloc.
std::string ReadContinuation(Continuation& C);

// ----------------------------------------------------------------- picture

// Rewrites "Trevalux.svg" from Terms() and the record: StartText is the
// line of the first term, EndText the end line or the state of the run.
bool WritePicture(const std::string& StartText, const std::string& EndText);

}  // namespace longrun
