// The test seams of the platform layer: a scripted console, a replaceable
// clock and forced allocation failures.  Only the tests and benchmarks link
// this library; the programs are built without it.
#pragma once

#include <functional>
#include <string>

#include "platform.h"

namespace platform::testing {

// After `successes` more successful allocations, every later allocation
// fails, until the seam is reset with a negative count.  A program started
// with the environment variable PLATFORM_FAIL_ALLOC_AFTER set to a count gets
// the same seam from its first allocation on (that part is in the programs,
// so that their end-to-end tests can drive their out-of-memory paths).
void FailAllocationsAfter(long successes);

// Replaces the clock with `source` (an empty function restores the real one).
void SetClock(std::function<TimeOfDay()> source);

// A scripted console: while an object of this class lives, console output
// is captured and the keyboard is the script.  Keys are queued to become
// waiting at a given poll count (the number of KeyWaiting calls made since
// the script was installed); lines are queued for ReadLine.  When the script
// has no key left, ReadKey returns 13 and KeyWaiting is false; when it has no
// line left, ReadLine returns an empty line.
class ScriptedConsole {
public:
    ScriptedConsole();
    ~ScriptedConsole();
    ScriptedConsole(const ScriptedConsole&) = delete;
    ScriptedConsole& operator=(const ScriptedConsole&) = delete;

    // The key becomes waiting once KeyWaiting has been called `atPoll` times
    // (0: waiting at once): the call made when Polls() == atPoll is the first
    // to report it.  Keys become waiting in the order queued, and a key stays
    // waiting until it is read.  ReadKey takes the next queued key even when
    // it is not due yet (the program is blocking for a key).
    void QueueKey(int key, long atPoll = 0);
    void QueueKeys(const std::string& keys, long atPoll = 0);
    void QueueLine(const std::string& line);

    long Polls() const;          // KeyWaiting calls so far
    std::string Output() const;  // everything written to Console()
    void ClearOutput();

    struct State;

private:
    State* state_;
};

}  // namespace platform::testing
