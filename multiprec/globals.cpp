// The library's globals block, its start-up, the error reports, the clock
// and the count of threads.
//
// Every global is zero (or closed, or empty) until InitMulti gives it its
// working value; only the static objects below exist before main.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "digits.h"
#include "multiprec.h"
#include "parallel.h"
#include "platform.h"

Real Base = 0;
Mu1Digit MaxDigit = 0;
Real BaseSq = 0;
Real BSMB = 0;
RealPlus Pi = 0, Pi2 = 0;
Int16 MuErr = 0;
Int16 MuErrRep = 0;
Int16 MuAbort = 0;
Int16 SoftAbort = 0;
Int16 KeyHit = 0;
char KeyCh = 0;
Int16 Echo = 0;
Int16 MuDpG = 0;
Int16 MuLenD = 0;
Long MMax = 0;
long long TracN = 0, Trace = 0;
Long ShortN = 0;
Int16 DiagOn = 0;
Real TV0 = 0, TV1 = 0, TV2 = 0, TV3 = 0;
Real Del0 = 0, Del1 = 0;
Real DosClockP = 0;
Int16 DosDays = 0;
Int16 MuMaxW = 0;
Int16 MuTot = 0;
VPtr ProtV = nullptr;  // constant-initialised: numbers are destroyed after main

// The static objects, in this order so that they are destroyed in the
// reverse one (the modulus first, then the log, then the sequence file).
// All three live in this file, so their construction order is fixed; the
// modulus allocates through the platform layer, which is usable from static
// initialisation on, and ProtV above is set before any dynamic initialiser.
std::ofstream Disk;
std::ofstream LogF;
MultiSI MuMB(1);

namespace {

// The default count of the kernels' threads: MULTIPREC_THREADS when it is
// a count the kernels take (decimal digits alone, 1 ... kMaxThreads), else
// the processors the process may run on.
int DefaultThreads() {
    const char* text = std::getenv("MULTIPREC_THREADS");
    if (text != nullptr && text[0] != '\0' && std::strlen(text) <= 3 &&
        std::strspn(text, "0123456789") == std::strlen(text)) {
        const int count = std::atoi(text);
        if (count >= 1 && count <= kernel::parallel::kMaxThreads) return count;
    }
    return platform::AvailableProcessors();
}

static_assert(MuMaxThreads == kernel::parallel::kMaxThreads);

// The kernels ask for the default when they first need the count.
const bool g_threadsKnown = (kernel::parallel::SetThreadDefault(&DefaultThreads), true);

}  // namespace

void MuSetThreads(int n) { kernel::parallel::SetThreads(n); }

int MuThreads() { return kernel::parallel::Threads(); }

void InitMulti() {
    Base = digits::kBase;
    MaxDigit = digits::kMaxDigit;
    BaseSq = Base * Base;
    BSMB = BaseSq - Base;

    Pi = std::atan2(0.0L, -1.0L);
    Pi2 = Pi + Pi;

    MuDpG = 5;
    MuLenD = 21;
    MuErr = 0;
    MuErrRep = 1;
    MuAbort = 0;
    SoftAbort = 0;
    KeyHit = 0;
    KeyCh = ' ';
    Echo = 0;
    MMax = MuMaxDigits;
    TracN = 0;
    Trace = 0;
    ShortN = 0;
    DiagOn = 0;
    DosClockP = 86400;
    DosDays = 0;
    MuMaxW = 65;
    MuTot = 0;
    ProtV = nullptr;

    if (Disk.is_open()) Disk.close();
    if (LogF.is_open()) LogF.close();

    // DosClockP starts a day ahead, so this first reading counts as a
    // roll-over; only differences of readings are ever used.
    const double now = DosClock();
    TV0 = TV1 = TV2 = TV3 = now;
}

void MuWriteErr(const char* St) {
    MuErr = 1;
    if (MuErrRep != 0) platform::Console() << St << '\n';
}

void FatalErr(const char* error_text) {
    std::fputs("Fatal run-time error...\n", stderr);
    std::fputs(error_text, stderr);
    std::fputs("\n...now exiting to system...\n", stderr);
    std::fflush(stderr);
    std::exit(1);
}

// The allocator of the platform layer checks its own blocks; there is no
// further heap check to make.
Bool HeapOk() { return 1; }

double DosClock() {
    const platform::TimeOfDay t = platform::ReadTimeOfDay();
    double DC = DosDays * 86400.0 + t.hours * 3600.0 + t.minutes * 60.0 + t.seconds +
                t.hundredths / 100.0;
    // The time of day went backwards: midnight has passed since the last call.
    if (DC < DosClockP) {
        DosDays = static_cast<Int16>(DosDays + 1);
        DC += 86400.0;
    }
    DosClockP = DC;
    return DC;
}

bool MuIsConsole(const std::ostream& Out) { return &Out == &platform::Console(); }
