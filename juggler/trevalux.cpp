// Trevalux's globals, its start-up dialogue and its end.

#include "trevalux.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>

#include "platform.h"
#include "power_form.h"

const char Name[] = "Trevalux computes the juggler sequence of a starting number until it reaches 1";
const char Version[] = "Version 3.10, last revised: 92/07/26, 0600 hours";
const char Author[] = "Written by the Trevalux team";
const char Address[] = "on multiprec, an integer library of base 10^7 digits with FFT products";

char St[128];
char FileSt[13];
char LogSt[13];
std::FILE* R = nullptr;
char VName[128];
char* sp = nullptr;
Int16 OK = 0;
Long L = 0;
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

// Capacity given to x(0) read from the file "X(0)": about a million places.
constexpr Long kFileDigits = 150000;

// The starting value when the operator types nothing.
constexpr const char* kDefaultStart = "48443";

// The index at the start of Text: leading blanks and a sign allowed, digits
// up to the first non-digit, 0 when there are none.  Out-of-range indices
// saturate at the 32-bit limits.
Long ParseIndex(const char* Text) {
    long long v = std::strtoll(Text, nullptr, 10);
    if (v > std::numeric_limits<Long>::max()) v = std::numeric_limits<Long>::max();
    if (v < std::numeric_limits<Long>::min()) v = std::numeric_limits<Long>::min();
    return static_cast<Long>(v);
}

[[noreturn]] void EndProgram(int status) {
    platform::Console().flush();
    std::exit(status);
}

}  // namespace

// x(0) from the file StartFile: a name, "=", and the number.  The index in
// the name, as in x(125), becomes the index of the first term.
void ReadStartFile() {
    std::ostream& con = platform::Console();
    R = std::fopen(StartFile, "r");
    if (R == nullptr) {
        con << "Cannot open file " << StartFile << "\n";
        EndProgram(1);
    }
    n.NMax(kFileDigits);
    n.ReadSI(R, VName, OK);
    std::fclose(R);
    R = nullptr;
    if (OK == 0) {
        con << "Cannot read file " << StartFile << "\n";
        EndProgram(1);
    }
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
    con << "Input starting number, x(0)"
        << " (Try 10^255, 0 => Read file X(0), ENTER => 48443):\n";
    con.flush();

    ReadSt(St);
    std::size_t blanks = std::strspn(St, " ");
    std::memmove(St, St + blanks, std::strlen(St + blanks) + 1);
    if (St[0] == '\0') std::strcpy(St, kDefaultStart);

    n |= St;
    // A power form "a^b": n holds the base a as parsed and becomes a^b.
    ApplyPowerForm(St, n, P);

    // Without storage for the starting number (or for 1) there is nothing
    // to run on: say so and end before any file is made.
    if (n.V == nullptr || One.V == nullptr) {
        con << "Numbers got too big for memory\n";
        EndProgram(1);
    }

    OK = 0;
    L = 0;
    if (n < One) ReadStartFile();

    // An overflow reported while reading, or an abort chosen during a long
    // file read, does not stop the run: it goes on with the number as read.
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

void quit() {
    Disk.close();
    LogF.close();
    EndProgram(0);
}
