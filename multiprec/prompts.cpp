// Prompted number input with a range and a default, and the memory budget
// of the power operator.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "multiprec.h"
#include "platform.h"

namespace {

// Memory, in bytes, that the numbers may share.
constexpr Long kMemAvail = 300000;

// Converts the start of St as a signed decimal integer (leading blanks, an
// optional sign, digits; the rest ignored).  Returns false when St holds no
// number.  A value beyond 64 bits saturates, which keeps it out of any range
// a caller can ask for.
bool ConvertInteger(const char* St, long long& value, const char*& rest) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(St, &end, 10);
    rest = end;
    return end != St;
}

// The longest line a prompt takes.
constexpr int kLineChars = 80;

// Prompts until a value in [Min, Max] is typed or an empty line takes Nom.
long long Prompt(const char* Mess, long long Min, long long Max, long long Nom) {
    std::ostream& con = platform::Console();
    for (;;) {
        con << Mess << "\n";
        con << "  [" << Min << ", " << Max << "] (ENTER => " << Nom << "): ";
        con.flush();
        // A line is never cut: one longer than the prompt takes, or a
        // number followed by anything but blanks, is reported and the
        // prompt is written again.
        char St[kLineChars + 1];
        if (!platform::ReadLine(St, kLineChars)) {
            char rest[kLineChars + 1];
            while (!platform::ReadLine(rest, kLineChars)) {
            }
            con << "Line too long: at most " << kLineChars << " characters\n";
            continue;
        }
        long long value = 0;
        const char* rest = St;
        const bool converted = ConvertInteger(St, value, rest);
        if (converted && rest[std::strspn(rest, " ")] != '\0') {
            con << "Not taken: \"" << St << "\": type a whole number, with nothing after it\n";
            continue;
        }
        if (converted && value >= Min && value <= Max) return value;
        if (St[0] == '\0') return Nom;
    }
}

}  // namespace

void ReadLInt(const char* Mess, Long Min, Long Max, Long Nom, Long& II) {
    II = static_cast<Long>(Prompt(Mess, Min, Max, Nom));
    platform::Console() << "Input = " << II << "\n";
}

void ReadInt(const char* Mess, Int16 Min, Int16 Max, Int16 Nom, Int16& II) {
    II = static_cast<Int16>(Prompt(Mess, Min, Max, Nom));
    platform::Console() << "Input = " << II << "\n";
}

// Asks what share of the available memory the numbers may use and sets MMax
// to the digits one of NRegs numbers may then hold.  NRegs below 1 counts as
// one number, and the divisor is formed in 32 bits, so that no count of
// numbers divides by zero or wraps.
void MuSetMMax(Int16 NRegs) {
    Long max = kMemAvail;
    platform::Console() << "MemAvail = " << max << " bytes\n";
    if (Echo != 0) LogF << "MemAvail = " << max << "\n";

    Int16 percent = 100;
    ReadInt("Input % of available memory to use:", 0, 100, 100, percent);

    Long regs = NRegs < 1 ? 1 : NRegs;
    max = (max - 256) * percent / (regs * 100);
    MMax = (max - 16) / 4 - 1;
    if (MMax > MuMaxDigits) MMax = MuMaxDigits;
    if (MMax < 5) MMax = 5;
}

void ReadSt(char* St) { platform::ReadLine(St, 80); }
