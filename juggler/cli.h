// Trevalux's command line: a run started at once from a number, a power or a
// file, the continuation of a stopped run, help and version.
#pragma once

#include <cstddef>
#include <string>

#include "scan.h"

// How the program was asked to start.
enum class StartKind {
    Dialogue,  // no arguments: the start-up dialogue asks for x(0)
    Typed,     // x(0) given as a number or a power a^b
    File,      // x(0) read from a file (--from FILE)
    Continue,  // the run stopped in this folder goes on (--continue)
    Scan,      // every start of a range (--scan A..B, --scan --continue)
};

// The command line as read, before anything is done: what it asks for, or
// the argument it cannot take and why (a usage error).
struct Arguments {
    enum class Ask { kStart, kHelp, kVersion };
    Ask ask = Ask::kStart;
    StartKind kind = StartKind::Dialogue;
    bool refused = false;  // a usage error:
    std::string named;     // the argument it names,
    std::string why;       // and its reason
    std::string text;  // Typed: the number or power; File: the file's name
    std::size_t baseLength = 0;  // Typed: the length of the base's text, "^exponent" after it
    int threads = 0;  // --threads N: the library's threads; 0 leaves its default
    scan::Request scan;          // Scan: the range, or the scan to go on with, and its options
};

// Reads the arguments argv[1 .. argc - 1]; nothing is written or formed.
// A typed start is a number (a digit, then digits and commas) or a power
// a^b of two numbers, at most 10000 characters, of at least 1.  A scan is
// --scan A..B (A and B numbers as a typed start, 1 <= A <= B < 2^63) or
// --scan --continue, followed by --every FILE (not with --continue) and
// --jobs N (1 to 4096), each at most once and
// the command line may begin with --threads N (N decimal digits, 1 to 256),
// once.
Arguments ReadArguments(int argc, const char* const* argv);

// Reads the command line and sets up the start it asks for.  With no
// arguments it runs the start-up dialogue (init).  With a number or a power
// it sets up the library as init does and leaves x(0) in n (OK = 0, L = 0);
// --threads N gives the library N threads first;
// with --from FILE it reads x(0) from FILE as init reads "X(0)".  For
// --continue it only sets up the library; the run's files are checked
// later.  For a scan it sets up the library and leaves the console alone
// (ScanAsked() tells the scan).  --help (or -h) and --version print their text and end the
// program with status 0 (1 when the text cannot be written); an argument it
// cannot take, or one after them, ends it with a one-line message that
// names the argument, the usage line and status 2.  Nothing is written to
// any file here.
StartKind StartFromCommandLine(int argc, char** argv);

// The scan the command line asked for (StartKind::Scan).
const scan::Request& ScanAsked();
