// The console, clock, processor and memory services that the programs of
// the suite share.
//
// The programs were written for a console that can be polled for keys, a clock
// that reads the time of day to a hundredth of a second, and an allocator of
// large zero-filled blocks.  This layer gives them those services on a POSIX
// machine; the scriptable console and clock of the tests are a library of
// their own (platform_testing.h).
//
// Keys: a key read returns one code.  Keys that a terminal sends as escape
// sequences (arrows, function keys, Home, Delete, ...) are delivered as two
// codes, 0 first, so that they never read as Escape (27).  A lone Escape is 27.
// On a terminal the Enter key reads as 13 and Backspace as 8, as on the
// keyboard the programs were written for; input that is not a terminal is
// delivered byte for byte.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace platform {

// ---------------------------------------------------------------- console out

// The console output stream.  Every text the programs show on the console
// goes through this one object (standard output by default), so that tests
// can capture it and the number writer can tell the console from a file.
std::ostream& Console();

// Clears the console window: the ANSI home-and-clear sequence when standard
// output is a terminal, nothing otherwise (and nothing on a scripted console).
void ClearScreen();

// ------------------------------------------------------------------ keyboard

// Key codes.  kBackspace, kReturn, kEscape and kSpace are single codes; the
// others are the second code of a two-code key (the first code is 0).
namespace keys {
constexpr int kBackspace = 8;
constexpr int kReturn = 13;
constexpr int kEscape = 27;
constexpr int kSpace = 32;
constexpr int kCtrlSpace = 3;        // the terminal sends a zero byte
constexpr int kShiftTab = 15;
constexpr int kF1 = 59;              // F1 ... F10 are 59 ... 68
constexpr int kF10 = 68;
constexpr int kHome = 71;
constexpr int kUp = 72;
constexpr int kPageUp = 73;
constexpr int kLeft = 75;
constexpr int kRight = 77;
constexpr int kEnd = 79;
constexpr int kDown = 80;
constexpr int kPageDown = 81;
constexpr int kInsert = 82;
constexpr int kDelete = 83;
constexpr int kF11 = 133;
constexpr int kF12 = 134;
constexpr int kOtherKey = 255;       // any other escape sequence
}  // namespace keys

// Puts the terminal (when standard input is one) into non-canonical, no-echo
// mode and arranges that it is restored on every way out: normal end, exit
// with any status, and SIGINT, SIGTERM and SIGHUP.  Also ignores SIGPIPE,
// so that a program whose console reader has gone away goes on to write its
// files (console output is then lost).  Idempotent; the keyboard calls
// below make it on first use.
void StartConsole();

// While on, SIGINT, SIGTERM and SIGHUP no longer end the program: each one
// requests a stop, which KeyWaiting reports as a waiting key and
// TakeStopRequest hands over, so that the long loops of the library see it
// at their next check and stop as after an operator abort; a key read
// blocking at that time returns Escape.  Off (the default), those signals
// restore the terminal and end the program.  Signals the program was
// started with ignored stay ignored.
void CatchStopSignals(bool on);

// The stop signal received while stop signals were caught, or 0.
int StopRequested();

// The stop signal not yet handed over, or 0; hands it over, so that
// KeyWaiting no longer reports it.
int TakeStopRequest();

// Restores the terminal mode saved by StartConsole.  Idempotent.
void RestoreConsole();

// True when a key is waiting.  Cheap enough for every row of a long loop:
// the real check of the input is made at most once every few milliseconds.
bool KeyWaiting();

// Reads one key without echo, waiting for it.  At the end of non-terminal
// input it returns 13 (carriage return).  Pending console output is flushed
// first, so that a prompt is visible while the program waits.
int ReadKey();

// Reads one console line into buf: at most maxChars characters, up to and not
// including the newline, which is consumed when it is reached; the rest of a
// longer line is left for the next read.  buf receives a terminating zero.
// On a terminal the line is read cooked and echoed, then the no-echo mode is
// restored.  At the end of input the line is empty.  A carriage return ends
// a line like a newline (a carriage return and newline count as one end).
// Bytes read ahead while keys were polled are served first, in order.
// Returns true when the whole line was taken (its end was reached within
// maxChars, or the input ended), false when characters of it are left.  On
// a terminal an end of input (Ctrl-D) ends the line being read and is then
// forgotten: it is not latched as for other input.
bool ReadLine(char* buf, int maxChars);

// ---------------------------------------------------------------- processors

// The processors this process may run on (its affinity mask), at least 1.
int AvailableProcessors();

// --------------------------------------------------------------------- clock

struct TimeOfDay {
    int hours, minutes, seconds, hundredths;
};

// The time of day to a hundredth of a second.
TimeOfDay ReadTimeOfDay();

// --------------------------------------------------------------------- memory

// One contiguous zero-filled block of the given size, or null.  A block is
// refused when the live total would exceed the physical memory available, so
// that an over-large request fails here instead of getting the process killed
// later.  AllocZero(0) returns a valid block of its own.  Blocks are aligned
// to at least 16 bytes (64 for blocks of a megabyte and more).  Usable from
// static initialisation on.
void* AllocZero(std::size_t bytes);

// A block like AllocZero's whose contents are undefined: working arrays
// that are written before they are read.  A large one is taken from the
// freed mappings kept for reuse whenever one of them holds it, whatever its
// size, without clearing.
void* AllocScratch(std::size_t bytes);

// Releases a block from AllocZero or AllocScratch; null is ignored.
void Free(void* block);

// Bytes in live blocks.
std::size_t LiveBytes();

// The most bytes that may be live at once (the limit AllocZero refuses
// blocks beyond): the physical memory available when the first block was
// asked for, within the address-space and data limits of the process.
std::size_t MemoryLimit();

}  // namespace platform
