// Trevalux's main program: the start-up dialogue, then the juggler sequence
// with its two files and the console trace, then the end of the program.
//
// Every term goes to "Trevalux.Out"; every phase of every step, with its
// elapsed times, goes to "Trevalux.Log" and to the console.  Both files are
// flushed after every step, so that whenever the run stops they hold every
// finished step.  The run stops when x reaches 1, when a library error is
// reported (in practice: the numbers outgrew memory), when the operator
// aborts or asks for a soft abort through the interrupt menu (SIGINT,
// SIGTERM and SIGHUP abort as the menu does), or when a write to either
// file fails.  A step cut short by an error or an abort writes no term
// line: both files end with the last term computed and the end line.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>

#include "cli.h"
#include "longrun.h"
#include "multiprec.h"
#include "platform.h"
#include "trevalux.h"

namespace {

// Numbers of more than ShortN / 7 base digits are written in short form
// from the first term on: 42 lets a term of up to 42 decimal places be
// written in full and shortens every longer one.
constexpr Long kShortTermDigits = 42;

// A file that cannot be opened ends the program before the run starts.
[[noreturn]] void CannotOpen(const char* FileName) {
    std::ostream& con = platform::Console();
    con << "Cannot open " << FileName << "\n";
    con.flush();
    std::exit(1);
}

// Creates (or empties) both output files, never through a link and only
// as regular files.  Both are first opened without emptying them, so that
// a file that cannot be opened ends the program with the other one as it
// was: a failed start loses no earlier results (and a file made by the
// attempt alone is removed again).  The files an earlier run kept beside
// them go before they are emptied.
void OpenOutputs() {
    const char* names[2] = {FileSt, LogSt};
    bool made[2] = {false, false};
    int fds[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        const bool existed = access(names[i], F_OK) == 0;
        fds[i] = OpenRunFile(names[i], true);
        if (fds[i] < 0) {
            for (int j = 0; j < i; ++j)
                if (made[j]) unlink(names[j]);
            CannotOpen(names[i]);
        }
        made[i] = !existed;
    }
    RemoveKeptFiles();
    if (!AttachRunFile(Disk, FileSt, fds[0], true)) CannotOpen(FileSt);
    if (!AttachRunFile(LogF, LogSt, fds[1], true)) CannotOpen(LogSt);
}

// Line 2 of both file headers: where x(0) came from.  The number, when
// typed, is written in full and wrapped, its first line already holding St
// and "= ".
void WriteStartLine(std::ofstream& File) {
    File << St;
    MuTot = static_cast<Int16>(std::strlen(St) + 2);
    if (OK != 0) {
        File << "from file " << StartFile << " (Trevalux)\n";
    } else {
        File << "= ";
        n.Writ(File);
        File << " (Trevalux)\n";
    }
}

// The length of the prefix "x(" + Index + ") = " that precedes a term.
Int16 TermPrefixLength(long long Index) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%lld", Index);
    return static_cast<Int16>(std::strlen(digits) + 6);
}

// One term line of the sequence file.
void WriteTermLine(long long Index) {
    MuTot = TermPrefixLength(Index);
    Disk << "x(" << Index << ") = ";
    x.WritLn(Disk);
}

// A phase report: the label and the elapsed times, on the console and in
// the log, both showing the same clock reading.
void PhaseReport(const char* Label) {
    platform::Console() << Label;
    Diag("");
    LogF << Label;
    DiagL(LogF, "");
}

// The step line after a new term: its index, the upper bound 7 * N of its
// decimal places and the elapsed times.
void StepReport() {
    const long long places = 7LL * x.N;
    std::ostream& con = platform::Console();
    con << "  i = " << L << "  N = " << places << "  ";
    Diag("");
    LogF << "  i = " << L << "  N = " << places << "  ";
    DiagL(LogF, "");
}

// True while the sequence goes on.  The flags are tested before x is
// touched: after a failed allocation x may be left without storage, and it
// is then not compared at all.  A stop signal that came between the
// library's checks aborts here.
bool KeepGoing() {
    if (FailedOutput() != nullptr) return false;
    if (platform::StopRequested() != 0) MuAbort = 1;
    if (MuErr != 0 || MuAbort != 0 || SoftAbort != 0) return false;
    if (x.V == nullptr) return false;
    return x > One;
}

// True when the operation just done was cut short: its result is not a
// term and the step ends there, with no further phase and no term line.
bool StepCut() { return MuErr != 0 || MuAbort != 0; }

// An up step, for odd x: x becomes floor(sqrt(x^3)).  x, x^2 and x^3 are
// live together only while x^3 is formed; x^2 is released before the root.
// Each phase is reported when it ends; a phase cut short is not.
void UpStep() {
    std::ostream& con = platform::Console();
    ++Up;
    LogF << "U";
    con << "U";
    TracN = Down;
    Trace = Up;
    PhaseReport("  Up started  ");
    x2 >>= x * x;
    if (StepCut()) return;
    PhaseReport("  x^2 ended  ");
    KeepTerm();
    x >>= KeptTerm() * x2;
    x2 &= 0;
    if (StepCut()) return;
    PhaseReport("  x * x^2 ended  ");
    x >>= sqrt(x);
}

// A down step, for even x: x becomes floor(sqrt(x)).
void DownStep() {
    std::ostream& con = platform::Console();
    ++Down;
    LogF << "D";
    con << "D";
    TracN = Down;
    Trace = Up;
    PhaseReport("  Down started  ");
    KeepTerm();
    x >>= sqrt(KeptTerm());
}

// Flushes both files and the console; false when a write to either file
// has failed (the end line then names the file).
bool FlushAll() {
    Disk.flush();
    LogF.flush();
    platform::Console().flush();
    return FailedOutput() == nullptr;
}

// The line that says how the run ended, on all three outputs; returns it.
const char* WriteEndLine() {
    static char text[64];
    if (const char* failed = FailedOutput()) {
        std::snprintf(text, sizeof text, "Cannot write %s", failed);
    } else if (MuErr != 0) {
        std::strcpy(text, "Numbers got too big for memory");
    } else if (MuAbort != 0) {
        std::strcpy(text, "Run aborted by operator");
    } else if (SoftAbort != 0) {
        std::strcpy(text, "Soft abort by operator");
    } else {
        std::snprintf(text, sizeof text, "Length = %lld", L + 1);
    }
    Disk << text << "\n";
    LogF << text << "\n";
    std::ostream& con = platform::Console();
    con << text << "\n";
    con.flush();
    return text;
}

// A new run: both files created, their headers and the line of x(0).
void StartFreshRun() {
    std::ostream& con = platform::Console();
    ClaimFolder();
    OpenOutputs();

    con << "\n";
    LogF << "\n";
    Disk << "\n";

    std::strcpy(St, "Juggler Sequence starting with x(0) ");
    WriteStartLine(LogF);
    WriteStartLine(Disk);
    LogF << "Computed by:\n" << Author << "\n\n";
    Disk << "Computed by:\n" << Author << "\n\n";
    Disk << "x(i) = x (digits in x)\n\n";

    x >>= n;
    Up = 0;
    Down = 0;
    MuLenD = 0;
    ShortN = kShortTermDigits;

    if (OK == 0) {
        MuTot = 2;
        LogF << "n=";
        x.WritLn(LogF);
        MuTot = 2;
        con << "n=";
        x.WritLn(con);
    }
    WriteTermLine(L);
    FlushAll();
    RunStarted();

    TV0 = TV1 = TV2 = DosClock();
}

}  // namespace

int main(int argc, char** argv) {
    const StartKind kind = StartFromCommandLine(argc, argv);
    if (kind == StartKind::Scan) scan::RunScan(ScanAsked(), scan::StartLocalWorkers);
    if (kind == StartKind::Continue) {
        ContinueRun();
    } else {
        StartFreshRun();
    }

    // From here on SIGINT, SIGTERM and SIGHUP abort the run as the menu
    // does, so that it still ends with the end line on all three outputs.
    platform::CatchStopSignals(true);
    while (KeepGoing()) {
        LSD = static_cast<Long>(x.V[0]);
        if (LSD % 2 != 0) {
            UpStep();
        } else {
            DownStep();
        }
        if (StepCut()) break;
        PhaseReport("  SqRt ended  ");
        ++L;
        WriteTermLine(L);
        StepReport();
        if (!FlushAll()) break;
        StepDone();
    }

    if (!RunEnded(WriteEndLine())) {
        // The run's own files are complete; a file kept beside them is not.
        Disk.close();
        LogF.close();
        std::exit(1);
    }
    quit();
}
