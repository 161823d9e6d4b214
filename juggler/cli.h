// Trevalux's command line: a run started at once from a number, a power or a
// file, the continuation of a stopped run, help and version.
#pragma once

// How the program was asked to start.
enum class StartKind {
    Dialogue,  // no arguments: the start-up dialogue asks for x(0)
    Typed,     // x(0) given as a number or a power a^b
    File,      // x(0) read from a file (--from FILE)
    Continue,  // the run stopped in this folder goes on (--continue)
};

// Reads the command line and sets up the start it asks for.  With no
// arguments it runs the start-up dialogue (init).  With a number or a power
// it sets up the library as init does and leaves x(0) in n (OK = 0, L = 0);
// with --from FILE it reads x(0) from FILE as init reads "X(0)".  For
// --continue it only sets up the library; the run's files are checked
// later.  --help (or -h) and --version print their text and end the
// program with status 0 (1 when the text cannot be written); an argument it
// cannot take, or one after them, ends it with a one-line message that
// names the argument, the usage line and status 2.  Nothing is written to
// any file here.
StartKind StartFromCommandLine(int argc, char** argv);
