// Runs a program on a pseudo-terminal, the way an operator at a terminal
// would: its standard input, output and error are the terminal, the test
// types bytes into it and reads what the program shows.
//
//   PtyProcess p;
//   ASSERT_TRUE(p.Start(TREVALUX_BIN, dir.path));   // dir: a fresh directory
//   ASSERT_TRUE(p.WaitFor("Input starting number")) << p.Output();
//   p.Write("3\r");                                 // Enter sends "\r"
//   ASSERT_TRUE(p.WaitForPrompt("Type any key")) << p.Output();
//   p.Write("\x1b");                                // Escape
//   PtyProcess::Exit e = p.WaitExit();
//   EXPECT_TRUE(e.exited);
//   EXPECT_EQ(e.code, 0);
//
// WaitFor looks for the text in the output that follows its previous match,
// so successive calls walk forward through the dialogue.  Output() is all of
// the output so far, terminal echo included.  The terminal starts in the
// kernel's default (cooked, echoing) mode, 80 by 24.  A program still
// running when the object is destroyed is killed.  The default timeouts are
// failsafes for a machine under heavy load: every wait returns as soon as
// its condition holds, and a wait for output also ends when the program
// has closed the terminal.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

class PtyProcess {
public:
    struct Exit {
        bool exited = false;    // ended by exit or return from main
        int code = -1;          // its exit status, when exited
        bool signaled = false;  // ended by a signal
        int signal = 0;         // the signal, when signaled
        bool timedOut = false;  // still running when the wait gave up
        double cpuSeconds = 0;  // processor time it used (user and system), when ended
    };

    PtyProcess() = default;
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    // Starts `path` with the given arguments (argv[0] is the path) in the
    // directory `workdir` (empty: the current one), with the current
    // environment plus `env` ("NAME=value" entries, which override).  False
    // when the terminal or the process cannot be made; a program that cannot
    // be executed exits with status 127.
    bool Start(const std::string& path, const std::string& workdir = "",
               const std::vector<std::string>& env = {}, const std::vector<std::string>& args = {});

    // Types the bytes into the terminal.
    bool Write(std::string_view bytes);

    // Reads output until `text` appears after the previous match, or the
    // timeout passes, or the program closes the terminal.  True when found.
    bool WaitFor(std::string_view text, int timeoutMs = 60000);

    // Reads output until the program is blocked waiting for input on its
    // terminal (a read or an unbounded poll of its standard input), so that
    // bytes typed now are taken by that read and not by an earlier discard of
    // keys typed ahead.  False on the timeout or when the program ended.
    // Where the system does not show a process's system call, it waits
    // until the process has been seen asleep on three checks in a row.
    bool WaitForInputWait(int timeoutMs = 60000);

    // WaitFor(text), then WaitForInputWait: the prompt is shown and the
    // program waits for its answer.
    bool WaitForPrompt(std::string_view text, int timeoutMs = 60000);

    // Waits for the program to end, reading its output meanwhile.
    Exit WaitExit(int timeoutMs = 60000);

    // Sends a signal to the program.
    bool Kill(int sig);

    // The processor time (user and system) the running program has used so
    // far, to the resolution of the system's clock ticks; -1 when unknown.
    // Against Exit::cpuSeconds it gives the work done in between, which a
    // loaded machine does not stretch as it stretches the time on a clock.
    double CpuSeconds() const;

    // Everything the program has shown so far (after reading what is ready).
    const std::string& Output();

    // The current mode of the terminal, and the mode it started with.
    bool Mode(struct termios* mode) const;
    const struct termios& InitialMode() const { return initialMode_; }

    pid_t pid() const { return pid_; }

private:
    // Reads what the terminal has within timeoutMs; false when nothing came.
    bool ReadSome(int timeoutMs);

    pid_t pid_ = -1;
    int master_ = -1;
    bool closed_ = false;  // the terminal has no writer left
    bool reaped_ = false;
    Exit exit_;
    std::string output_;
    std::size_t searchFrom_ = 0;
    struct termios initialMode_ = {};
};

// In a child between fork and exec: every signal to its default action and
// none blocked, so that the program starts the same however the test was
// started (an ignored signal would stay ignored across exec).
void ResetSignalsInChild();

// True when two terminal modes are the same in every field that matters.
bool SameMode(const struct termios& a, const struct termios& b);
