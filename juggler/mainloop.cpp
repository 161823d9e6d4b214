// Trevalux's main program: the start-up dialogue, then the juggler sequence
// with its two files and the console trace, then the end of the program.
//
// Every term goes to "Trevalux.Out"; every phase of every step, with its
// elapsed times, goes to "Trevalux.Log" and to the console.  Both files are
// flushed after every step, so that whenever the run stops they hold every
// finished step.  The run stops when x reaches 1, when a library error is
// reported (in practice: the numbers outgrew memory), or when the operator
// aborts or asks for a soft abort through the interrupt menu; the step in
// progress is always finished and written before the end line.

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

// Creates (or truncates) one of the output files; a file that cannot be
// created ends the program before the run starts.
void OpenOutput(std::ofstream& File, const char* FileName) {
    File.open(FileName, std::ios::out | std::ios::trunc);
    if (!File.is_open()) {
        std::ostream& con = platform::Console();
        con << "Cannot open " << FileName << "\n";
        con.flush();
        std::exit(1);
    }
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
Int16 TermPrefixLength(Long Index) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(Index));
    return static_cast<Int16>(std::strlen(digits) + 6);
}

// One term line of the sequence file.
void WriteTermLine(Long Index) {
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
    const Long places = 7 * x.N;
    std::ostream& con = platform::Console();
    con << "  i = " << L << "  N = " << places << "  ";
    Diag("");
    LogF << "  i = " << L << "  N = " << places << "  ";
    DiagL(LogF, "");
}

// True while the sequence goes on.  The flags are tested before x is
// touched: after a failed allocation x may be left without storage, and it
// is then not compared at all.
bool KeepGoing() {
    if (MuErr != 0 || MuAbort != 0 || SoftAbort != 0) return false;
    if (x.V == nullptr) return false;
    return x > One;
}

// An up step, for odd x: x becomes floor(sqrt(x^3)).  x, x^2 and x^3 are
// live together only while x^3 is formed; x^2 is released before the root.
void UpStep() {
    std::ostream& con = platform::Console();
    ++Up;
    LogF << "U";
    con << "U";
    TracN = Down;
    Trace = Up;
    PhaseReport("  Up started  ");
    x2 >>= x * x;
    PhaseReport("  x^2 ended  ");
    KeepTerm();
    x >>= KeptTerm() * x2;
    PhaseReport("  x * x^2 ended  ");
    x2 &= 0;
    // A product cut short by an error is kept as it is: rooting it would
    // only hide the error behind a wrong term.
    if (MuErr == 0) x >>= sqrt(x);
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

// The line that says how the run ended, on all three outputs; returns it.
const char* WriteEndLine() {
    static char text[64];
    if (MuErr != 0) {
        std::strcpy(text, "Numbers got too big for memory");
    } else if (MuAbort != 0) {
        std::strcpy(text, "Run aborted by operator");
    } else if (SoftAbort != 0) {
        std::strcpy(text, "Soft abort by operator");
    } else {
        std::snprintf(text, sizeof text, "Length = %ld", static_cast<long>(L) + 1);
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
    OpenOutput(Disk, FileSt);
    OpenOutput(LogF, LogSt);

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
    Disk.flush();
    LogF.flush();
    con.flush();
    RunStarted();

    TV0 = TV1 = TV2 = DosClock();
}

}  // namespace

int main(int argc, char** argv) {
    if (StartFromCommandLine(argc, argv) == StartKind::Continue) {
        ContinueRun();
    } else {
        StartFreshRun();
    }
    std::ostream& con = platform::Console();

    while (KeepGoing()) {
        LSD = static_cast<Long>(x.V[0]);
        if (LSD % 2 != 0) {
            UpStep();
        } else {
            DownStep();
        }
        PhaseReport("  SqRt ended  ");
        ++L;
        WriteTermLine(L);
        StepReport();
        Disk.flush();
        LogF.flush();
        con.flush();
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
