// Trevalux: the juggler sequence of a starting number x(0).  The start-up
// dialogue (init), the end of the program (quit) and the program's globals,
// shared by the dialogue, the power form of the starting value and the main
// loop.
#pragma once

#include "multiprec.h"

// Banner lines.
extern const char Name[];
extern const char Version[];
extern const char Author[];
extern const char Address[];

extern char St[128];      // the typed line, later a scratch buffer
extern char FileSt[13];   // the sequence file: "Trevalux.Out"
extern char LogSt[13];    // the log file: "Trevalux.Log"
extern char VName[128];   // the name in front of "=" in the file "X(0)"
extern char* sp;          // position in VName just after "("
extern Int16 OK;          // 1 when x(0) came from the file "X(0)"
extern long long L;       // index of the current term (64-bit: never overflows)
extern char Ch;           // the key pressed at the confirmation
extern const char* StartFile;  // the file x(0) is read from: "X(0)" or --from

extern MultiSI n;    // x(0) as read
extern MultiSI P;    // the exponent of a power form
extern MultiSI One;  // the constant 1
extern MultiSI x;    // the current term
extern MultiSI x2;   // its square during an up step

extern Long Up, Down;  // counts of odd (up) and even (down) steps
extern Long LSD;       // the lowest base digit of x

// The start-up dialogue: banner, library settings, x(0) typed or read from
// the file "X(0)", echo and confirmation.  Returns with n, OK and L set, or
// ends the program (status 1 when "X(0)" cannot be used, 0 on Escape).
void init();

// The library and its settings for this program (line width 65, digit
// counts from 21 places, error messages shown, timing on) and One = 1.
void SetUpLibrary();

// Reads x(0) from the file StartFile into n, whole, with its name into
// VName, and sets OK = 1 and L from the index in the name.  A file that is
// not a regular one, cannot be opened or read, holds other text after its
// number, or a number below 1, or one that memory cannot hold, ends the
// program with its reason and status 1.
void ReadStartFile();

// The name of the first output file ("Trevalux.Out" or "Trevalux.Log")
// whose writes did not all reach it, or null while both are good.
const char* FailedOutput();

// Closes both output files and ends the program: status 0, or 1 when a
// write to either file failed ("Cannot write " and its name on the console
// when closing found it).
[[noreturn]] void quit();
