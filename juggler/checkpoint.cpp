// The checkpoint "Trevalux.Chk" and the continuation of a stopped run.
//
// The checkpoint is a file in the form of "X(0)", so that it can also start
// a new run (--from): a few lines without "=" (which the reader of "X(0)"
// skips), then the last complete term in full under its name x(i):
//
//   Trevalux checkpoint: Trevalux --continue goes on from the term below
//   start 5d0f6a0c2b41e7a9     a check of the files' header and first term
//   up 30                      odd and even steps done, as the run counts them
//   down 27
//   seconds 1.23               the run's time up to this term
//   largest 60 972463 1234...  index, digits and residue of the largest term
//   check 98765432101234567    residue of the term below
//   x(57) = 1,23456,...        the term, wrapped at 65 columns, its count after it
//
// It is rewritten (by way of a temporary name) after a step when at least
// the interval has passed since the last time, and at every end that does
// not reach 1.  --continue accepts it only when "Trevalux.Out" and
// "Trevalux.Log" begin with the header it names, "Trevalux.Out" holds its
// term's line, the run there did not reach its end, and "Trevalux.Max" holds
// the largest term it names; it then appends to both files.

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "longrun.h"
#include "longrun_internal.h"
#include "platform.h"
#include "trevalux.h"

using namespace longrun;

namespace {

constexpr const char* kMagic = "Trevalux checkpoint: Trevalux --continue goes on from the term below";
constexpr const char* kSequenceHead = "x(i) = x (digits in x)\n\n";
constexpr double kDefaultInterval = 60;

MultiSI kept;             // the term a step is working from
long long keptIndex = 0;  // its index
bool keptHolds = false;   // true from KeepTerm until the step is done

// The last complete term's counters and time, as the checkpoint records them.
long long doneUp = 0, doneDown = 0;
double doneSeconds = 0;

double interval = kDefaultInterval;
double lastWritten = 0;  // clock reading of the last checkpoint
std::uint64_t startCheck = 0;
std::string startText;  // the first term's line, for the picture's title

double Interval() {
    const char* v = std::getenv("TREVALUX_CHECKPOINT_SECONDS");
    if (v == nullptr || *v == '\0') return kDefaultInterval;
    char* end = nullptr;
    const double s = std::strtod(v, &end);
    return (end != v && s >= 0) ? s : kDefaultInterval;
}

std::uint64_t Fnv(const std::string& s, std::size_t n) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t k = 0; k < n && k < s.size(); ++k) {
        h ^= static_cast<unsigned char>(s[k]);
        h *= 1099511628211ull;
    }
    return h;
}

// ------------------------------------------------- the sequence file, parsed

// A term line of "Trevalux.Out" with its wrapped continuation lines.
struct TermEntry {
    long long index;
    std::size_t begin, end;  // its bytes, the last newline included
};

struct SequenceFile {
    std::size_t headEnd = 0;  // just past the "x(i) = x ..." line and the blank line after it
    std::vector<TermEntry> terms;
    std::vector<std::pair<std::size_t, std::string>> others;  // other lines after the header
};

bool StartsWithTermName(const std::string& line, long long& index) {
    if (line.rfind("x(", 0) != 0) return false;
    char* end = nullptr;
    index = std::strtoll(line.c_str() + 2, &end, 10);
    return end != line.c_str() + 2 && std::strncmp(end, ") = ", 4) == 0;
}

bool ParseSequence(const std::string& text, SequenceFile& seq) {
    const std::size_t head = text.find(std::string("\n") + kSequenceHead);
    if (head == std::string::npos) return false;
    seq.headEnd = head + 1 + std::strlen(kSequenceHead);
    std::size_t at = seq.headEnd;
    bool inTerm = false;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();  // a last line cut short
        const std::string line = text.substr(at, nl - at);
        long long index = 0;
        const char c = line.empty() ? '\0' : line[0];
        if (StartsWithTermName(line, index)) {
            seq.terms.push_back({index, at, std::min(nl + 1, text.size())});
            inTerm = true;
        } else if (inTerm && (std::isdigit(static_cast<unsigned char>(c)) || c == ',' || c == '(')) {
            seq.terms.back().end = std::min(nl + 1, text.size());
        } else {
            seq.others.push_back({at, line});
            inTerm = false;
        }
        at = nl + 1;
    }
    return !seq.terms.empty();
}

// Digit count and parity of a term line: the count in its last parentheses
// and the last digit before them.
bool TermFacts(const std::string& entry, long long& digits, bool& odd) {
    std::string flat;
    for (char c : entry)
        if (c != '\n') flat += c;
    const std::size_t open = flat.rfind('(');
    if (open == std::string::npos || open < 4) return false;
    digits = std::strtoll(flat.c_str() + open + 1, nullptr, 10);
    std::size_t k = open;
    while (k > 0 && !std::isdigit(static_cast<unsigned char>(flat[k - 1]))) --k;
    if (k == 0) return false;
    odd = (flat[k - 1] - '0') % 2 != 0;
    return digits > 0;
}

// --------------------------------------------------------------- writing

bool WriteCheckpoint(MultiSI& term, long long index) {
    // The largest term reaches its file first, so that the checkpoint never
    // names a record the file does not hold.
    bool ok = OfferLargest(term, index, true);
    ok = WriteLargest(term, index) && ok;
    const Largest& rec = Record();
    const bool written = WriteAtomically(kCheckpointFile, [&](std::ostream& f) {
        char line[160];
        f << kMagic << "\n";
        std::snprintf(line, sizeof line, "start %016" PRIx64 "\n", startCheck);
        f << line;
        f << "up " << doneUp << "\ndown " << doneDown << "\n";
        std::snprintf(line, sizeof line, "seconds %.2f\n", doneSeconds);
        f << line;
        f << "largest " << rec.index << " " << rec.digits << " " << rec.residue << "\n";
        f << "check " << Residue(term) << "\n";
        WriteTerm(f, term, index, true);
    }, true);
    if (!written) ReportWriteFailure(kCheckpointFile);
    return ok && written;
}

bool Picture(const std::string& endText) {
    const bool ok = WritePicture(startText, endText);
    if (!ok) ReportWriteFailure(kPictureFile);
    return ok;
}

void NoteTerm(MultiSI& term, long long index) {
    Terms().push_back({index, DecimalDigits(term), IsOdd(term)});
}

// ----------------------------------------------------------- continuing

[[noreturn]] void Refuse(const std::string& why) {
    std::ostream& con = platform::Console();
    con << "Cannot continue: " << why << "\n";
    con.flush();
    std::exit(1);
}

struct Checkpoint {
    std::uint64_t start = 0, check = 0, largestResidue = 0;
    long long up = -1, down = -1, largestIndex = -1, largestDigits = -1;
    double seconds = -1;
};

bool ReadCheckpointHead(Checkpoint& c) {
    std::ifstream f(kCheckpointFile);
    std::string line;
    if (!std::getline(f, line) || line != kMagic) return false;
    while (std::getline(f, line) && line.find('=') == std::string::npos) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "start") s >> std::hex >> c.start;
        else if (key == "up") s >> c.up;
        else if (key == "down") s >> c.down;
        else if (key == "seconds") s >> c.seconds;
        else if (key == "largest") s >> c.largestIndex >> c.largestDigits >> c.largestResidue;
        else if (key == "check") s >> c.check;
        if (s.fail()) return false;
    }
    return c.up >= 0 && c.down >= 0 && c.seconds >= 0 && c.largestIndex >= 0 && c.largestDigits > 0;
}

// The checkpoint's head and its term; a missing or damaged one is refused.
void ReadCheckpoint(Checkpoint& c, MultiSI& term, long long& index) {
    std::FILE* probe = std::fopen(kCheckpointFile, "r");
    if (probe == nullptr) Refuse(std::string("no ") + kCheckpointFile + " in this folder");
    std::fclose(probe);
    if (!ReadCheckpointHead(c)) Refuse(std::string(kCheckpointFile) + " is damaged");
    if (ReadTermFile(kCheckpointFile, term, index) != infile::Status::kOk || Residue(term) != c.check) {
        Refuse(std::string(kCheckpointFile) + " is damaged");
    }
}

// "Trevalux.Out" and "Trevalux.Log" as the stopped run left them.
struct RunFiles {
    std::string out, log;
    SequenceFile seq;  // out, parsed
};

std::string NotOfThisRun() { return std::string(kCheckpointFile) + " does not belong to the run in " + FileSt; }

// Reads both files; refused unless they hold the run whose first term the
// checkpoint names, with the log beginning with the sequence file's header.
void ReadRunFiles(const Checkpoint& c, RunFiles& run) {
    if (ReadWholeFile(FileSt, run.out) != infile::Status::kOk) Refuse(std::string("no ") + FileSt + " in this folder");
    if (ReadWholeFile(LogSt, run.log) != infile::Status::kOk) Refuse(std::string("no ") + LogSt + " in this folder");
    if (!ParseSequence(run.out, run.seq)) Refuse(std::string(FileSt) + " is not a sequence file of Trevalux");
    if (Fnv(run.out, run.seq.terms.front().end) != c.start) Refuse(NotOfThisRun());
    const std::size_t headerEnd = run.seq.headEnd - std::strlen(kSequenceHead);
    if (run.log.compare(0, headerEnd, run.out, 0, headerEnd) != 0) {
        Refuse(std::string(LogSt) + " does not belong to the run in " + FileSt);
    }
}

// The last line of x(index) in the sequence file, or null.
const TermEntry* LastLineOf(const SequenceFile& seq, long long index) {
    const TermEntry* line = nullptr;
    for (const TermEntry& t : seq.terms)
        if (t.index == index) line = &t;
    return line;
}

bool LineHolds(const RunFiles& run, const TermEntry& line, const std::string& text) {
    return run.out.compare(line.begin, line.end - line.begin, text) == 0;
}

// The checkpoint's term line, the last one of its index; refused when the
// sequence file lacks it or has reached its end after it.
const TermEntry& CheckpointLine(const RunFiles& run, MultiSI& term, long long index) {
    const TermEntry* at = LastLineOf(run.seq, index);
    if (at == nullptr || !LineHolds(run, *at, TermText(term, index))) Refuse(NotOfThisRun());
    for (const auto& other : run.seq.others) {
        if (other.first > at->begin && other.second.rfind("Length = ", 0) == 0) {
            Refuse(std::string("the run in ") + FileSt + " has reached its end");
        }
    }
    return *at;
}

// The largest term of "Trevalux.Max": the one the checkpoint names, or one
// found later (written after the checkpoint, before the stop) whose line the
// sequence file holds.
void ReadLargestTerm(const Checkpoint& c, const RunFiles& run, MultiSI& largest, long long& largestIndex) {
    const std::string badMax = std::string(kLargestFile) + " does not fit " + kCheckpointFile;
    if (ReadTermFile(kLargestFile, largest, largestIndex) != infile::Status::kOk) Refuse(badMax);
    if (largestIndex == c.largestIndex) {
        if (DecimalDigits(largest) != c.largestDigits || Residue(largest) != c.largestResidue) Refuse(badMax);
        return;
    }
    const TermEntry* line = LastLineOf(run.seq, largestIndex);
    if (largestIndex < c.largestIndex || line == nullptr ||
        !LineHolds(run, *line, TermText(largest, largestIndex))) {
        Refuse(badMax);
    }
}

// The terms so far, for the picture: each index's last line up to the
// checkpoint's term.
void NoteTermsUpTo(const RunFiles& run, const TermEntry& at) {
    Terms().clear();
    for (const TermEntry& t : run.seq.terms) {
        if (t.begin > at.begin) break;
        TermNote note{t.index, 0, false};
        if (!TermFacts(run.out.substr(t.begin, t.end - t.begin), note.digits, note.odd)) {
            Refuse(std::string(FileSt) + " has a damaged term line");
        }
        while (!Terms().empty() && Terms().back().index >= t.index) Terms().pop_back();
        Terms().push_back(note);
    }
}

// Opens both files for appending and says in them and on the console where
// the run goes on.
void MarkContinuation(const RunFiles& run, long long index) {
    Disk.open(FileSt, std::ios::out | std::ios::app);
    LogF.open(LogSt, std::ios::out | std::ios::app);
    if (!Disk.is_open() || !LogF.is_open()) Refuse(std::string("cannot open ") + FileSt + " or " + LogSt);
    // A file whose last line was cut short gets its newline first.
    if (!run.out.empty() && run.out.back() != '\n') Disk << "\n";
    if (!run.log.empty() && run.log.back() != '\n') LogF << "\n";
    const std::string mark = "Run continued from x(" + std::to_string(index) + ")";
    Disk << mark << "\n";
    LogF << mark << "\n";
    std::ostream& con = platform::Console();
    con << mark << "\n";
    Disk.flush();
    LogF.flush();
    con.flush();
}

// The run's state as it was after the checkpoint's term: the term, the
// record, the counters, the time so far and the library's settings.
void TakeOver(const Checkpoint& c, MultiSI& term, long long index, MultiSI& largest, long long largestIndex) {
    SetRecord(largest, largestIndex);
    largest &= 0;
    x >>= term;
    L = index;
    Up = static_cast<Long>(c.up);
    Down = static_cast<Long>(c.down);
    doneUp = c.up;
    doneDown = c.down;
    doneSeconds = c.seconds;
    MuLenD = 0;
    ShortN = 42;
    interval = Interval();
    const double now = DosClock();
    lastWritten = now;
    TV0 = now - c.seconds;
    TV1 = TV2 = now;
}

}  // namespace

// ------------------------------------------------------------------ hooks

void KeepTerm() {
    kept >>= x;
    keptIndex = L;
    keptHolds = true;
}

MultiSI& KeptTerm() { return kept; }

static void NoteStart() {
    std::remove(kCheckpointFile);
    RemoveStaleTemporaries();
    interval = Interval();
    lastWritten = DosClock();
    std::string text;
    ReadWholeFile(FileSt, text);
    startCheck = Fnv(text, text.size());
    startText = TermText(x, L);
    if (!startText.empty() && startText.back() == '\n') startText.pop_back();
    Terms().clear();
    NoteTerm(x, L);
    doneUp = doneDown = 0;
    doneSeconds = 0;
    OfferLargest(x, L, false);
}

static void NoteStep() {
    // A step cut short by an error or an abort is no term.
    if (MuErr != 0 || MuAbort != 0) return;
    ParkLargest(kept, keptIndex);
    kept &= 0;
    keptHolds = false;
    NoteTerm(x, L);
    doneUp = Up;
    doneDown = Down;
    const double now = DosClock();
    doneSeconds = now - TV0;
    OfferLargest(x, L, false);
    if (now - lastWritten >= interval) {
        WriteCheckpoint(x, L);
        Picture("running, x(" + std::to_string(L) + ") so far");
        lastWritten = DosClock();
    }
}

static bool NoteEnd(const char* EndLine) {
    const bool reachedOne = std::strncmp(EndLine, "Length = ", 9) == 0;
    bool ok = true;
    if (reachedOne) {
        std::remove(kCheckpointFile);
        ok = OfferLargest(x, L, true);
        ok = WriteLargest(x, L) && ok;
    } else {
        MultiSI& term = keptHolds ? kept : x;
        const long long index = keptHolds ? keptIndex : L;
        if (term.V != nullptr && term.N > 0) ok = WriteCheckpoint(term, index);
    }
    ok = Picture(EndLine) && ok;
    kept &= 0;
    keptHolds = false;
    return ok;
}

static void Resume() {
    ClaimFolder();
    Checkpoint c;
    MultiSI term;
    long long index = 0;
    ReadCheckpoint(c, term, index);
    RunFiles run;
    ReadRunFiles(c, run);
    const TermEntry& at = CheckpointLine(run, term, index);
    MultiSI largest;
    long long largestIndex = 0;
    ReadLargestTerm(c, run, largest, largestIndex);
    NoteTermsUpTo(run, at);
    const TermEntry& firstTerm = run.seq.terms.front();
    startText = run.out.substr(firstTerm.begin, firstTerm.end - firstTerm.begin - 1);
    startCheck = c.start;

    // Everything fits: go on from the checkpoint.
    MarkContinuation(run, index);
    TakeOver(c, term, index, largest, largestIndex);
}

// The hooks never end a run by an exception: when even the few bytes they
// need for texts and lists cannot be had, the files kept beside the run are
// left as they are and the console says so.
void RunStarted() {
    try {
        NoteStart();
    } catch (const std::bad_alloc&) {
        ReportWriteFailure(kCheckpointFile);
    }
}

void StepDone() {
    try {
        NoteStep();
    } catch (const std::bad_alloc&) {
        ReportWriteFailure(kCheckpointFile);
    }
}

bool RunEnded(const char* EndLine) {
    try {
        return NoteEnd(EndLine);
    } catch (const std::bad_alloc&) {
        ReportWriteFailure(kCheckpointFile);
        return false;
    }
}

void ContinueRun() {
    try {
        Resume();
    } catch (const std::bad_alloc&) {
        Refuse("not enough memory to read the files");
    }
}
