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
// It is rewritten (by way of a temporary file) after a step when at least
// the interval has passed since the last time, and at every end that does
// not reach 1.  --continue reads it back with the run's files (resume.cpp)
// and, when they fit, appends to both files.

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <string>

#include "longrun.h"
#include "longrun_internal.h"
#include "platform.h"
#include "trevalux.h"

using namespace longrun;

namespace {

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

// --------------------------------------------------------------- writing

bool WriteCheckpoint(MultiSI& term, long long index) {
    // The largest term reaches its file first, so that the checkpoint never
    // names a record the file does not hold.
    bool ok = OfferLargest(term, index, true);
    ok = WriteLargest(term, index) && ok;
    const Largest& rec = Record();
    const bool written = WriteAtomically(kCheckpointFile, [&](std::ostream& f) {
        char line[160];
        f << kCheckpointMagic << "\n";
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

// Opens both files for appending (regular files only, never through a
// link) and says in them and on the console where the run goes on.
void MarkContinuation(const Continuation& run, long long index) {
    const int outFd = OpenRunFile(FileSt, false);
    const int logFd = OpenRunFile(LogSt, false);
    if (outFd < 0 || logFd < 0 || !AttachRunFile(Disk, FileSt, outFd, false) ||
        !AttachRunFile(LogF, LogSt, logFd, false)) {
        Refuse(std::string("cannot open ") + FileSt + " or " + LogSt);
    }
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
void TakeOver(Continuation& c) {
    SetRecord(c.largest, c.largestIndex);
    c.largest &= 0;
    x >>= c.term;
    L = c.index;
    Up = static_cast<Long>(c.head.up);
    Down = static_cast<Long>(c.head.down);
    doneUp = c.head.up;
    doneDown = c.head.down;
    doneSeconds = c.head.seconds;
    startCheck = c.head.start;
    startText = c.startText;
    MuLenD = 0;
    ShortN = 42;
    interval = Interval();
    const double now = DosClock();
    lastWritten = now;
    TV0 = now - c.head.seconds;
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
    interval = Interval();
    lastWritten = DosClock();
    std::string text;
    infile::ReadText(FileSt, text);
    startCheck = StartCheck(text, text.size());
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
    // The time the step line shows, which a continuation checks the
    // checkpoint's time against.
    doneSeconds = Del0;
    OfferLargest(x, L, false);
    const double now = DosClock();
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
        unlink(kCheckpointFile);  // not remove: a folder of that name stays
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
    return ok && !WriteFailureReported();
}

// Reads the stopped run back and goes on from its checkpoint.  A stop
// signal (or an abort typed) while the files are read refuses the
// continuation as any reason would: nothing has been written yet.
static void Resume() {
    platform::CatchStopSignals(true);
    ClaimFolder();
    MuAbort = 0;
    Continuation c;
    std::string why = ReadContinuation(c);
    if (platform::StopRequested() != 0 || MuAbort != 0) why = "aborted by operator";
    if (!why.empty()) Refuse(why);
    MarkContinuation(c, c.index);
    RemoveStaleTemporaries();
    TakeOver(c);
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
