// What a scan has found and the files that keep it:
//
//   Trevalux.Scan      the table of records (kind, start, steps, max_index,
//                      max_digits), and its last line: "# scanned A..B", or
//                      "# stopped after S" while the scan has not ended;
//   Trevalux.Scan.Chk  the checkpoint, from which a scan goes on;
//   Trevalux.Scan.Max  the largest term of the scan in full, in the form of
//                      the file X(0), which exact comparisons need when the
//                      scan goes on;
//   Trevalux.Scan.svg  the largest term's digits against the start;
//   the --every file   a row per start, appended as the scan goes.
//
// Every file but the --every file is rewritten whole by way of a temporary
// (made new, never through a link, renamed over the name), so that a stop at
// any moment leaves the old file or the new one.  The checkpoint and the
// largest term reach the disk before the rename.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scan_start.h"

namespace scan {

constexpr const char* kTableFile = "Trevalux.Scan";
constexpr const char* kCheckpointFile = "Trevalux.Scan.Chk";
constexpr const char* kLargestFile = "Trevalux.Scan.Max";
constexpr const char* kPictureFile = "Trevalux.Scan.svg";
// The facts of starts done beyond the last one settled, in one of two files
// by turns (scan_files.cpp).
constexpr const char* kAheadFiles[2] = {"Trevalux.Scan.Ahead.0", "Trevalux.Scan.Ahead.1"};

// Bins of starts in the picture: this many to a decade.
constexpr int kBinsPerDecade = 50;

// The hash of no bytes, where HashBytes starts.
constexpr std::uint64_t kHashStart = 0xcbf29ce484222325ull;

// A row of the table: a start that holds a record.
struct Row {
    enum class Kind { kMax, kSteps };
    Kind kind = Kind::kMax;
    std::uint64_t start = 0;
    long long steps = 0, maxIndex = 0, maxDigits = 0;
};

// A scan as far as it has gone: every start from `first` to `done` is in
// it (done = first - 1 before any).
struct Ledger {
    std::uint64_t first = 0, last = 0;
    std::uint64_t done = 0;
    double seconds = 0;           // time spent on the scan so far
    std::vector<Row> rows;        // the records, in the order of the starts
    Peak largest;                 // the largest term of the starts done, whole
    std::map<int, long long> bins;  // bin of starts -> greatest digit count in it
    std::string every;            // the --every file, or empty
    std::uint64_t everyBytes = 0;  // its length with every start up to `done`
    std::uint64_t everyHash = 0;   // and the hash of those bytes
    int aheadFile = 0;             // which of kAheadFiles holds the starts done beyond `done`,
    std::uint64_t aheadBytes = 0;  // its length so far
    std::uint64_t aheadHash = kHashStart;  // and the hash of those bytes
    std::vector<StartFacts> ahead;  // read back: the facts it holds

    bool Finished() const { return done == last; }
    // The last row of the kind, or null.
    const Row* LastRow(Row::Kind kind) const;
};

// The bin of a start in the picture, and the first start after a bin.
int BinOf(std::uint64_t start);
std::uint64_t BinEnd(int bin);

// The table's last line: "# scanned A..B" or "# stopped after S".
std::string EndLine(const Ledger& ledger);

// A row as the table writes it, its newline included.
std::string RowText(const Row& row);

// The header line of the --every file, its newline included.
std::string EveryHeader();

// A start's row as the --every file writes it, its newline included.
std::string EveryRow(const StartFacts& f);

// 64-bit FNV-1a of bytes, continued from h (start from kHashStart).
std::uint64_t HashBytes(std::uint64_t h, const char* p, std::size_t n);

// Each writes its file by way of a temporary; false (and the file as it
// was) when a write fails.
bool WriteTable(const Ledger& ledger);
bool WriteCheckpoint(const Ledger& ledger);
bool WriteLargest(const Ledger& ledger);
bool WritePicture(const Ledger& ledger, const std::string& state);

// Reads the checkpoint and the largest term into the ledger and checks
// them and the --every file against each other, writing nothing: the empty
// text, or the reason they do not fit.
std::string ReadCheckpoint(Ledger& ledger);

// Removes the table, the checkpoint, the largest term and the picture of
// an earlier scan, and the temporaries of a scan killed while it wrote one.
void RemoveScanFiles();

// The --every file, appended as the scan goes.
class EveryFile {
public:
    ~EveryFile();
    // A new file with its header; false when it cannot be made.
    bool Create(const std::string& name, Ledger& ledger);
    // The file of a scan that goes on, cut back to the ledger's length;
    // false when it is not the one the ledger names.
    bool Reopen(const Ledger& ledger);
    void Append(const StartFacts& f, Ledger& ledger);
    // Writes what is buffered and waits for the disk; false on a failure.
    bool Flush();
    bool open() const { return fd_ >= 0; }

private:
    void Drain();
    int fd_ = -1;
    std::string buffer_;
    bool failed_ = false;
};

// True when the file `name` holds a --every file whose first `bytes` bytes
// hash to `hash` (read, nothing written); the reason otherwise.
std::string CheckEveryFile(const std::string& name, std::uint64_t bytes, std::uint64_t hash);

// The facts of the starts done beyond the last one settled (a start under
// way before them holds them back), so that a scan that goes on after a
// stop or a crash need not do them again.  They are appended as Facts
// messages of the workers' protocol; when none is left unsettled, or the
// file has grown to many times what is left, the other file takes over
// with what is left, and the old one goes once a checkpoint names the new.
class AheadFile {
public:
    ~AheadFile();
    // The ledger's file, cut back to the length it names; false when it
    // cannot be opened.
    bool Open(const Ledger& ledger);
    void Append(const StartFacts& f, Ledger& ledger);
    // The other file, holding `keep` only, in the ledger's place.
    bool Restart(const std::vector<StartFacts>& keep, Ledger& ledger);
    // Writes what is buffered and waits for the disk; false on a failure.
    bool Flush();
    // Once a checkpoint names the file Restart made: the old one goes.
    void DropOld();

private:
    bool OpenFile(const char* name, bool fresh, std::uint64_t at);
    int fd_ = -1;
    std::string buffer_;
    bool failed_ = false;
    int old_ = -1;  // the file Restart left, while a checkpoint still names it
};

}  // namespace scan
