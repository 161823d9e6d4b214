// Trevalux's command line.
//
//   Trevalux                 the start-up dialogue
//   Trevalux 48443           x(0) = 48443 (commas allowed: 48,443)
//   Trevalux 10^255          x(0) = 10 to the power 255
//   Trevalux --from FILE     x(0) from FILE, written as the file "X(0)"
//   Trevalux --continue      the run stopped in this folder goes on
//   Trevalux --help | -h | --version
//
// A start from the command line begins the run at once: no banner, no
// prompt, no confirmation.  The console shows the run's trace as a dialogue
// run does, and the interrupt keys work the same way.

#include "cli.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "multiprec.h"
#include "platform.h"
#include "power_form.h"
#include "trevalux.h"

namespace {

constexpr const char* kUsage =
    "Usage: Trevalux [NUMBER | BASE^EXPONENT | --from FILE | --continue | --help | --version]";

// Typed starts longer than this are refused: such numbers belong in a file.
constexpr std::size_t kLongestNumberText = 10000;

[[noreturn]] void BadArgument(const std::string& arg, const char* why) {
    platform::Console().flush();
    std::fprintf(stderr, "Trevalux: %s: %s\n%s\n", arg.c_str(), why, kUsage);
    std::exit(2);
}

[[noreturn]] void EndWith(int status) {
    platform::Console().flush();
    std::exit(status);
}

// The end after the help or the version: status 0 when the text reached
// standard output, 1 when it did not (a full disk, /dev/full).
[[noreturn]] void EndAfterText() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("Cannot write standard output\n", stderr);
        std::exit(1);
    }
    EndWith(0);
}

void PrintHelp() {
    std::printf(
        "%s\n"
        "\n"
        "Computes the juggler sequence of x(0): x becomes floor(sqrt(x)) when x is\n"
        "even and floor(sqrt(x^3)) when x is odd, until x reaches 1.\n"
        "\n"
        "  (no argument)      ask for x(0) at the console, as always\n"
        "  NUMBER             start at once from NUMBER (commas allowed), e.g. 48443\n"
        "  BASE^EXPONENT      start at once from a power, e.g. 10^255 or 3^400000\n"
        "  --from FILE        start at once from the number in FILE, written as the\n"
        "                     file X(0): a name such as x(125), \"=\", the number\n"
        "  --continue         go on with the run stopped in this folder, from its\n"
        "                     checkpoint Trevalux.Chk, appending to its files\n"
        "  --help, -h         this text\n"
        "  --version          the version\n"
        "\n"
        "Files written in the current folder:\n"
        "  Trevalux.Out  every term       Trevalux.Log  every step with its times\n"
        "  Trevalux.Max  the largest term in full, with its index\n"
        "  Trevalux.svg  the digits of every term against its index (open in a browser)\n"
        "  Trevalux.Chk  the last complete term in full, rewritten at least a minute\n"
        "                apart and whenever a run stops before it reaches 1\n"
        "\n"
        "While it runs, a key shows the progress; Escape opens the menu (abort, soft\n"
        "abort, continue).  TREVALUX_CHECKPOINT_SECONDS sets the least time between\n"
        "two checkpoints (60 by default).\n",
        kUsage);
    EndAfterText();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number's text as the command line takes it: a digit, then digits and
// commas.  Returns the length of that text at the start of s (0 if none).
std::size_t NumberText(const char* s) {
    if (!IsDigit(s[0])) return 0;
    std::size_t i = 1;
    while (IsDigit(s[i]) || s[i] == ',') ++i;
    return i;
}

// x(0) from a number or a power a^b into n.  The whole argument must be
// that text; x(0) must be at least 1.
void TypedStart(const std::string& arg) {
    const char* s = arg.c_str();
    if (arg.size() > kLongestNumberText) BadArgument(arg.substr(0, 20) + "...", "too long; put it in a file and use --from");
    const std::size_t baseLen = NumberText(s);
    if (baseLen == 0) BadArgument(arg, "not a number, a power a^b or an option");
    std::size_t end = baseLen;
    const char* exponent = nullptr;
    if (s[end] == '^') {
        exponent = s + end + 1;
        const std::size_t expLen = NumberText(exponent);
        if (expLen == 0) BadArgument(arg, "the exponent of a power a^b must be a number");
        end += 1 + expLen;
    }
    if (s[end] != '\0') BadArgument(arg, "not a number, a power a^b or an option");

    // The base: room for every digit the text can hold.
    n.NMax(static_cast<Long>(baseLen / 7 + 2));
    Int16 at = 0;
    n.Value(s, at);
    if (MuErr == 0 && n < One) BadArgument(arg, "x(0) must be 1 or more");
    if (exponent != nullptr && MuErr == 0) {
        P |= exponent;
        if (MuErr == 0) {
            // A long power stops on SIGINT, SIGTERM and SIGHUP as on the
            // menu's abort, so that the program still ends with its message.
            platform::CatchStopSignals(true);
            const bool formed = RaiseToPower(n, P);
            platform::CatchStopSignals(false);
            if (!formed) {
                platform::Console() << "Cannot form the power: numbers too big for memory\n";
                EndWith(1);
            }
            if (platform::StopRequested() != 0) MuAbort = 1;
        }
        P &= 0;
    }
    // A number or power that could not be formed (memory, or the operator
    // stopped a long power) ends the program before any file is made.
    if (MuErr != 0 || MuAbort != 0 || n.V == nullptr) {
        platform::Console() << (MuAbort != 0 ? "Start aborted by operator\n" : "Numbers got too big for memory\n");
        EndWith(1);
    }
    OK = 0;
    L = 0;
}

}  // namespace

StartKind StartFromCommandLine(int argc, char** argv) {
    if (argc <= 1) {
        init();
        return StartKind::Dialogue;
    }
    const std::string first = argv[1];
    const bool help = first == "--help" || first == "-h";
    if ((help || first == "--version") && argc > 2) BadArgument(argv[2], (first + " takes nothing more").c_str());
    if (help) PrintHelp();
    if (first == "--version") {
        std::printf("Trevalux %s\n", Version);
        EndAfterText();
    }

    StartKind kind;
    if (first == "--from") {
        if (argc < 3) BadArgument(first, "needs the name of a file");
        if (argc > 3) BadArgument(argv[3], "one start only");
        kind = StartKind::File;
    } else if (first == "--continue") {
        if (argc > 2) BadArgument(argv[2], "--continue takes nothing more");
        kind = StartKind::Continue;
    } else if (first.size() > 1 && first[0] == '-' && !IsDigit(first[1])) {
        BadArgument(first, "no such option");
    } else {
        if (argc > 2) BadArgument(argv[2], "one start only");
        kind = StartKind::Typed;
    }

    std::strcpy(FileSt, "Trevalux.Out");
    std::strcpy(LogSt, "Trevalux.Log");
    SetUpLibrary();
    if (One.V == nullptr) {
        platform::Console() << "Numbers got too big for memory\n";
        EndWith(1);
    }

    switch (kind) {
        case StartKind::Typed:
            TypedStart(first);
            break;
        case StartKind::File:
            StartFile = argv[2];
            OK = 0;
            L = 0;
            ReadStartFile();
            if (n.V == nullptr) {
                platform::Console() << "Numbers got too big for memory\n";
                EndWith(1);
            }
            break;
        default:
            break;
    }
    // The run starts with no error or abort of the start left over.
    MuErr = 0;
    MuAbort = 0;
    // The keyboard is polled during the run as after the dialogue.
    platform::StartConsole();
    return kind;
}
