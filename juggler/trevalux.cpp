// Trevalux's globals, its start-up dialogue and its end.

#include "trevalux.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "infile.h"
#include "platform.h"
#include "power_form.h"

const char Name[] = "Trevalux computes the juggler sequence of a starting number until it reaches 1";
const char Version[] = "Version 3.10, last revised: 92/07/26, 0600 hours";
const char Author[] = "Written by the Trevalux team";
const char Address[] = "on multiprec, an integer library of base 10^7 digits with FFT products";

char St[128];
char FileSt[13];
char LogSt[13];
char VName[128];
char* sp = nullptr;
Int16 OK = 0;
long long L = 0;
char Ch = 0;
const char* StartFile = "X(0)";

MultiSI n;
MultiSI P;
MultiSI One;
MultiSI x;
MultiSI x2;

Long Up = 0;
Long Down = 0;
Long LSD = 0;

namespace {

constexpr int kEscape = 27;

// The longest typed line taken.
constexpr int kLineChars = 80;

// The starting value when the operator types nothing.
constexpr const char* kDefaultStart = "48443";

// Indices of the file "X(0)" are taken up to 18 places, so that counting
// on from one can never overflow the 64-bit index.
constexpr long long kIndexLimit = 999'999'999'999'999'999LL;

[[noreturn]] void EndProgram(int status) {
    platform::Console().flush();
    std::exit(status);
}

// The index at the start of Text: leading blanks and a sign allowed, digits
// up to the first non-digit, 0 when there are none.  An index beyond 18
// places ends the program: the run could not number its terms.
long long ParseIndex(const char* Text) {
    errno = 0;
    const long long v = std::strtoll(Text, nullptr, 10);
    if (errno == ERANGE || v > kIndexLimit || v < -kIndexLimit) {
        platform::Console() << "Index in file " << StartFile << " out of range\n";
        EndProgram(1);
    }
    return v;
}

// The end before any file is made when the numbers do not fit in memory.
[[noreturn]] void NoMemory() {
    platform::Console() << "Numbers got too big for memory\n";
    EndProgram(1);
}

[[noreturn]] void CannotRead(const char* why) {
    platform::Console() << "Cannot read file " << StartFile << why << "\n";
    EndProgram(1);
}

// Ends the program when the start file could not be read whole: it is
// never run on cut short.
void CheckStartFileRead(infile::Status status) {
    using infile::Status;
    switch (status) {
        case Status::kOk:
            return;
        case Status::kMissing:
        case Status::kCannotOpen:
            platform::Console() << "Cannot open file " << StartFile << "\n";
            EndProgram(1);
        case Status::kNotRegular:
            CannotRead(": not a regular file");
        case Status::kTextAfter:
            CannotRead(": text follows the number");
        case Status::kCountMismatch:
            CannotRead(": the digit count after the number is not its count");
        case Status::kNoMemory:
            NoMemory();
        case Status::kAborted:
            platform::Console() << "Start aborted by operator\n";
            EndProgram(1);
        case Status::kNoNumber:
        case Status::kCannotRead:
            break;
    }
    CannotRead("");
}

}  // namespace

// x(0) from the file StartFile: a name, "=", and the number, read whole.
// The index in the name, as in x(125), becomes the index of the first term.
// A long read stops on SIGINT, SIGTERM and SIGHUP as on the menu's abort.
void ReadStartFile() {
    infile::Reader in;
    infile::Status status = in.Open(StartFile);
    if (status == infile::Status::kOk) {
        MuAbort = 0;
        platform::CatchStopSignals(true);
        status = infile::ReadNumber(in, n, VName);
        platform::CatchStopSignals(false);
        if (platform::StopRequested() != 0) status = infile::Status::kAborted;
    }
    CheckStartFileRead(status);
    if (n < One) CannotRead(": x(0) must be 1 or more");
    OK = 1;
    sp = std::strchr(VName, '(');
    if (sp != nullptr) {
        ++sp;
        L = ParseIndex(sp);
    }
}

namespace {

// Waits for the confirmation key.  Keys typed before the question are
// discarded first; a key that delivers two codes counts as one key.
void Confirm() {
    while (platform::KeyWaiting()) platform::ReadKey();
    int key = platform::ReadKey();
    Ch = static_cast<char>(key);
    if (key == 0) platform::ReadKey();
    if (key == kEscape) EndProgram(0);
}

void AskForStart() {
    platform::Console() << "Input starting number, x(0)"
                        << " (Try 10^255, 0 => Read file X(0), ENTER => 48443):\n";
}

// Reads the typed start into St: the question is asked again until the
// line is one the program takes whole (at most 80 characters, and a number
// or a power with nothing after it), and the operator is told why a line
// was not taken.  Leading blanks are removed; an empty line is the default.
void ReadStartLine() {
    std::ostream& con = platform::Console();
    AskForStart();
    for (;;) {
        if (!platform::ReadLine(St, kLineChars)) {
            char rest[kLineChars + 1];
            while (!platform::ReadLine(rest, kLineChars)) {
            }
            con << "Line too long: at most " << kLineChars << " characters\n";
            AskForStart();
            continue;
        }
        std::size_t blanks = std::strspn(St, " ");
        std::memmove(St, St + blanks, std::strlen(St + blanks) + 1);
        if (St[0] == '\0') std::strcpy(St, kDefaultStart);
        if (const char* problem = StartTextProblem(St)) {
            con << "Not taken: \"" << St << "\": " << problem << "\n";
            AskForStart();
            continue;
        }
        return;
    }
}

// Applies a power form typed in St to n.  A power that cannot be formed
// (too big for memory, or aborted while it is computed, also by a signal)
// ends the program before any file is made; zero to a non-positive power
// is reported by the power and leads to the file "X(0)" as zero does.
void FormPower() {
    const bool baseZero = n.ZTest();
    const Int16 parseErr = MuErr;
    MuErr = 0;
    MuAbort = 0;
    platform::CatchStopSignals(true);
    const bool formed = ApplyPowerForm(St, n, P);
    platform::CatchStopSignals(false);
    if (platform::StopRequested() != 0) MuAbort = 1;
    std::ostream& con = platform::Console();
    if (!formed) {
        con << "Cannot form the power: numbers too big for memory\n";
        EndProgram(1);
    }
    if (MuAbort != 0) {
        con << "Cannot form the power: aborted by operator\n";
        EndProgram(1);
    }
    if (MuErr != 0 && !baseZero) {
        con << "Cannot form the power: numbers too big for memory\n";
        EndProgram(1);
    }
    if (parseErr != 0) MuErr = 1;
}

}  // namespace

void SetUpLibrary() {
    InitMulti();
    MuMaxW = 65;
    MuLenD = 21;
    MuErrRep = 1;
    DiagOn = 1;
    One |= 1;
}

void init() {
    platform::StartConsole();
    std::ostream& con = platform::Console();

    platform::ClearScreen();
    con << "\n" << Name << "\n" << Version << "\n" << Author << "\n" << Address << "\n\n";

    std::strcpy(FileSt, "Trevalux.Out");
    std::strcpy(LogSt, "Trevalux.Log");
    con << "Will write file: " << FileSt
        << " containing the entire sequence from input starting number\n\n";
    con << "Will write file: " << LogSt << " containing a log of operations\n\n";

    SetUpLibrary();

    con << "Max_x limited to about 1,000,000 decimal digits.\n\n";
    ReadStartLine();

    // Without storage for the starting number (or for 1) there is nothing
    // to run on: say so and end before any file is made.
    n |= St;
    if (n.V == nullptr || One.V == nullptr) NoMemory();
    // A power form "a^b": n holds the base a as parsed and becomes a^b.
    FormPower();
    if (n.V == nullptr) NoMemory();

    OK = 0;
    L = 0;
    if (n < One) ReadStartFile();

    // The flags the typed line's parse and power left do not stop the run.
    MuErr = 0;
    MuAbort = 0;

    if (OK == 0) {
        con << "Input = ";
        n.Writ(con);
        con << "\n";
    }
    con << "Type any key to continue...  (or Esc to quit)\n";
    con.flush();
    Confirm();
}

const char* FailedOutput() {
    if (Disk.fail()) return FileSt;
    if (LogF.fail()) return LogSt;
    return nullptr;
}

void quit() {
    const bool known = FailedOutput() != nullptr;
    Disk.close();
    LogF.close();
    const char* failed = FailedOutput();
    if (failed != nullptr && !known) platform::Console() << "Cannot write " << failed << "\n";
    EndProgram(failed != nullptr ? 1 : 0);
}
