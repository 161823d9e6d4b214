// Trevalux's command line.
//
//   Trevalux                 the start-up dialogue
//   Trevalux 48443           x(0) = 48443 (commas allowed: 48,443)
//   Trevalux 10^255          x(0) = 10 to the power 255
//   Trevalux --from FILE     x(0) from FILE, written as the file "X(0)"
//   Trevalux --continue      the run stopped in this folder goes on
//   Trevalux --scan A..B [--every FILE] [--jobs N]
//                            every start from A to B, its records in Trevalux.Scan
//   Trevalux --scan --continue [--jobs N]
//                            the scan stopped (or finished) in this folder goes on
//   Trevalux --help | -h | --version
//   Trevalux --threads N ... any of the above on N threads of the library
//
// A start from the command line begins the run at once: no banner, no
// prompt, no confirmation.  The console shows the run's trace as a dialogue
// run does, and the interrupt keys work the same way.

#include "cli.h"

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "multiprec.h"
#include "platform.h"
#include "power_form.h"
#include "trevalux.h"

namespace {

constexpr const char* kUsage =
    "Usage: Trevalux [--threads N] [NUMBER | BASE^EXPONENT | --from FILE | --continue | --scan A..B [--every FILE] "
    "[--jobs N] | --scan --continue [--jobs N] | --help | --version]";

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
        "  --threads N        before any of the above: compute on N threads (1 to %d;\n"
        "                     by default MULTIPREC_THREADS, else every processor the\n"
        "                     program may run on); every count gives the same terms\n"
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
        "two checkpoints (60 by default; 1 for a scan).\n"
        "\n"
        "  --scan A..B        run every start from A to B (commas allowed) on every\n"
        "                     processor and write the records to Trevalux.Scan: the\n"
        "                     starts whose largest term, or whose step count, is\n"
        "                     larger than that of every smaller start\n"
        "  --every FILE       with --scan: also write every start's row to FILE\n"
        "  --jobs N           with --scan: N worker processes (default: the\n"
        "                     processors this process may run on)\n"
        "  --scan --continue  go on with the scan stopped in this folder; the same\n"
        "                     --scan A..B again does too, and --scan A..C with C > B\n"
        "                     extends a scan of A..B\n"
        "Files of a scan: Trevalux.Scan (the records), Trevalux.Scan.svg (the\n"
        "largest term's digits against the start), Trevalux.Scan.Max (the largest\n"
        "term in full), Trevalux.Scan.Chk (the checkpoint) and Trevalux.Scan.Ahead.0\n"
        "or .1 (starts done beyond the last one in the table, kept for going on).\n",
        kUsage, MuMaxThreads);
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

// A usage error naming `arg`.
Arguments Bad(const std::string& arg, const std::string& why) {
    Arguments a;
    a.refused = true;
    a.named = arg;
    a.why = why;
    return a;
}

// The count of --threads: decimal digits alone, 1 ... kMaxThreads; 0 when
// the text is not such a count.
int ThreadCount(const std::string& text) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int count = std::atoi(text.c_str());
    return count <= MuMaxThreads ? count : 0;
}

// --threads N, then the rest of the command line as without it.
Arguments WithThreads(int argc, const char* const* argv) {
    if (argc < 3) return Bad(argv[1], "needs a number of threads");
    const int count = ThreadCount(argv[2]);
    if (count == 0)
        return Bad(argv[2], "the number of threads must be 1 to " + std::to_string(MuMaxThreads));
    if (argc > 3 && std::strcmp(argv[3], "--threads") == 0) return Bad(argv[3], "given twice");
    Arguments a = ReadArguments(argc - 2, argv + 2);
    a.threads = count;
    return a;
}

// A number or a power a^b of two numbers, the whole argument; x(0) must be
// at least 1.
Arguments TypedArgument(const std::string& arg) {
    const char* s = arg.c_str();
    if (arg.size() > kLongestNumberText) return Bad(arg.substr(0, 20) + "...", "too long; put it in a file and use --from");
    const std::size_t baseLen = NumberText(s);
    if (baseLen == 0) return Bad(arg, "not a number, a power a^b or an option");
    std::size_t end = baseLen;
    if (s[end] == '^') {
        const std::size_t expLen = NumberText(s + end + 1);
        if (expLen == 0) return Bad(arg, "the exponent of a power a^b must be a number");
        end += 1 + expLen;
    }
    if (s[end] != '\0') return Bad(arg, "not a number, a power a^b or an option");
    if (arg.find_first_of("123456789") >= baseLen) return Bad(arg, "x(0) must be 1 or more");
    Arguments a;
    a.kind = StartKind::Typed;
    a.text = arg;
    a.baseLength = baseLen;
    return a;
}

// n = n^P for a typed power.  A power refused for its size, or one that
// runs out of memory while it is formed, ends the program with the one
// message of a power too big for memory; an abort is left in MuAbort.
void FormTypedPower() {
    // A long power stops on SIGINT, SIGTERM and SIGHUP as on the menu's
    // abort, so that the program still ends with its message.
    platform::CatchStopSignals(true);
    const bool formed = RaiseToPower(n, P);
    platform::CatchStopSignals(false);
    if (platform::StopRequested() != 0) MuAbort = 1;
    if (!formed || (MuErr != 0 && MuAbort == 0)) {
        platform::Console() << "Cannot form the power: numbers too big for memory\n";
        EndWith(1);
    }
}

// x(0) from a number or a power a^b into n (the argument as TypedArgument
// took it).
void TypedStart(const Arguments& a) {
    const char* s = a.text.c_str();
    // The base: room for every digit the text can hold.
    n.NMax(static_cast<Long>(a.baseLength / 7 + 2));
    Int16 at = 0;
    n.Value(s, at);
    if (s[a.baseLength] == '^' && MuErr == 0) {
        // The exponent: room for every digit its text holds, too.
        const char* exponent = s + a.baseLength + 1;
        P.NMax(static_cast<Long>(std::strlen(exponent) / 7 + 2));
        P.Value(exponent, at);
        if (MuErr == 0) FormTypedPower();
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

// Sets up the library; ends the program when not even 1 can be stored.
void SetUpForARun() {
    std::strcpy(FileSt, "Trevalux.Out");
    std::strcpy(LogSt, "Trevalux.Log");
    SetUpLibrary();
    if (One.V == nullptr) {
        platform::Console() << "Numbers got too big for memory\n";
        EndWith(1);
    }
}

// The largest start of a scan, and the most workers.
constexpr std::uint64_t kScanLimit = std::uint64_t{1} << 63;
constexpr int kMostJobs = 4096;

// The value of a number's text (digits and commas) into v, false when it is
// 2^63 or more.
bool ScanNumber(const std::string& text, std::uint64_t& v) {
    v = 0;
    for (char c : text) {
        if (c == ',') continue;
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (v > (kScanLimit - 1 - d) / 10) return false;
        v = v * 10 + d;
    }
    return true;
}

// "A..B" into the request, or the usage error that names it.
Arguments ScanRange(const std::string& arg, Arguments a) {
    const std::size_t dots = arg.find("..");
    if (dots == std::string::npos) return Bad(arg, "a range of starts is written A..B");
    const std::string first = arg.substr(0, dots), last = arg.substr(dots + 2);
    if (NumberText(first.c_str()) != first.size() || NumberText(last.c_str()) != last.size() || first.empty() ||
        last.empty())
        return Bad(arg, "a range of starts is written A..B, A and B numbers");
    if (!ScanNumber(first, a.scan.first) || !ScanNumber(last, a.scan.last))
        return Bad(arg, "the starts of a scan must be below 2^63");
    if (a.scan.first < 1) return Bad(arg, "the starts of a scan must be 1 or more");
    if (a.scan.first > a.scan.last) return Bad(arg, "the first start of a range must not be larger than its last");
    return a;
}

// --every FILE or --jobs N at argv[i] into the request (i moved past it),
// or the usage error that names it.
Arguments ScanOption(int argc, const char* const* argv, int& i, Arguments a) {
    const std::string arg = argv[i];
    if (arg != "--every" && arg != "--jobs") return Bad(arg, "not an option of --scan");
    if (i + 1 >= argc) return Bad(arg, arg == "--every" ? "needs the name of a file" : "needs a number");
    const std::string value = argv[++i];
    if (arg == "--every") {
        if (a.scan.resume) return Bad(arg, "--scan --continue writes the file its scan names");
        if (!a.scan.every.empty()) return Bad(arg, "given twice");
        if (value.empty() || value.find('\n') != std::string::npos) return Bad(value, "not a file name");
        const std::size_t slash = value.rfind('/');
        if (value.compare(slash == std::string::npos ? 0 : slash + 1, 9, "Trevalux.") == 0)
            return Bad(value, "a name of Trevalux's own files");
        a.scan.every = value;
        return a;
    }
    if (a.scan.jobs != 0) return Bad(arg, "given twice");
    std::uint64_t n = 0;
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || value.size() > 5 ||
        !ScanNumber(value, n) || n < 1 || n > kMostJobs)
        return Bad(value, "the number of jobs must be 1 to 4096");
    a.scan.jobs = static_cast<int>(n);
    return a;
}

// --scan and what follows it.
Arguments ScanArguments(int argc, const char* const* argv) {
    Arguments a;
    a.kind = StartKind::Scan;
    if (argc < 3) return Bad("--scan", "needs a range A..B or --continue");
    const std::string what = argv[2];
    if (what == "--continue") {
        a.scan.resume = true;
    } else {
        a = ScanRange(what, a);
        if (a.refused) return a;
    }
    for (int i = 3; i < argc; ++i) {
        a = ScanOption(argc, argv, i, a);
        if (a.refused) return a;
    }
    return a;
}

Arguments asked;  // the command line as StartFromCommandLine read it

}  // namespace

const scan::Request& ScanAsked() { return asked.scan; }

Arguments ReadArguments(int argc, const char* const* argv) {
    Arguments a;
    if (argc <= 1) return a;
    const std::string first = argv[1];
    if (first == "--threads") return WithThreads(argc, argv);
    const bool help = first == "--help" || first == "-h";
    if (help || first == "--version") {
        if (argc > 2) return Bad(argv[2], first + " takes nothing more");
        a.ask = help ? Arguments::Ask::kHelp : Arguments::Ask::kVersion;
        return a;
    }
    if (first == "--from") {
        if (argc < 3) return Bad(first, "needs the name of a file");
        if (argc > 3) return Bad(argv[3], "one start only");
        a.kind = StartKind::File;
        a.text = argv[2];
        return a;
    }
    if (first == "--scan") return ScanArguments(argc, argv);
    if (first == "--continue") {
        if (argc > 2) return Bad(argv[2], "--continue takes nothing more");
        a.kind = StartKind::Continue;
        return a;
    }
    if (first.size() > 1 && first[0] == '-' && !IsDigit(first[1])) return Bad(first, "no such option");
    if (argc > 2) return Bad(argv[2], "one start only");
    return TypedArgument(first);
}

StartKind StartFromCommandLine(int argc, char** argv) {
    asked = ReadArguments(argc, argv);
    const Arguments& a = asked;
    if (a.refused) BadArgument(a.named, a.why.c_str());
    if (a.threads > 0) MuSetThreads(a.threads);
    if (a.ask == Arguments::Ask::kHelp) PrintHelp();
    if (a.ask == Arguments::Ask::kVersion) {
        std::printf("Trevalux %s\n", Version);
        EndAfterText();
    }
    if (a.kind == StartKind::Dialogue) {
        init();
        return StartKind::Dialogue;
    }
    SetUpForARun();
    // A scan starts its workers before the console.
    if (a.kind == StartKind::Scan) return a.kind;
    switch (a.kind) {
        case StartKind::Typed:
            TypedStart(a);
            break;
        case StartKind::File:
            StartFile = argv[argc - 1];  // --from FILE ends the command line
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
    return a.kind;
}
