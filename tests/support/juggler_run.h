// End-to-end runs of Trevalux: a fresh run directory, the program started
// with its standard input from a pipe, the juggler sequence computed with
// GMP, the written form of a term built from GMP's decimal text, and checks
// of "Trevalux.Out" and "Trevalux.Log" against that reference.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "gmp_ref.h"
#include "support/temp_dir.h"
#include "support/pty.h"

namespace juggler_run {

// The Trevalux binary under test (empty when it is not built).
#ifdef TREVALUX_BIN
inline const std::string kProgram = TREVALUX_BIN;
#else
inline const std::string kProgram;
#endif

// A fresh, empty directory for one run, removed afterwards.
using RunDir = TempDir;

struct PipedRun {
    int status = -1;      // exit status, or -1 when the program did not exit
    int signal = 0;       // the signal that ended the program, if one did
    std::string console;  // everything written on standard output
    std::string err;      // everything written on standard error
};

// How a piped run is started.
struct RunOptions {
    std::vector<std::string> args;      // the program's arguments
    std::vector<std::string> env;       // "NAME=value" added to the environment
    std::function<void()> inChild;      // run in the child before the program (limits)
    bool consoleReaderLeaves = false;   // nobody reads standard output at all
    std::string signalAt;               // once the console shows this text,
    int signal = 0;                     // the program is sent this signal
};

// Writes a program's whole standard input.  A program that ends before it
// reads (the loader refused it, or it ran out of memory at once) closes
// the pipe: that is its own outcome for the caller to check, not a fault of
// the write, and must not kill the test with SIGPIPE.  False on a short
// write to a program still reading.
inline bool WriteInput(int fd, const std::string& input) {
    if (input.empty()) return true;
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    const ssize_t n = write(fd, input.data(), input.size());
    const bool readerGone = n < 0 && errno == EPIPE;
    sigaction(SIGPIPE, &old, nullptr);
    return readerGone || n == static_cast<ssize_t>(input.size());
}

// In a child between fork and exec: a process group of its own, so that a
// signal sent to the test's group (a terminal's interrupt or hang-up, a
// stop of the job that runs the tests) cannot reach the program alone.
// The program catches SIGINT, SIGTERM and SIGHUP as an operator abort; a
// test started with them ignored (a shell's "&" or nohup) would go on and
// read that abort as the program's own end.  The program is killed when
// the test ends before it (`parent` is the test's process).
inline void LeaveTheTestsGroup(pid_t parent) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
}

// Runs `program` in `dir` with `input` as its whole standard input, its
// standard output and error read apart; waits for its end.  The program
// starts with every signal at its default action and none blocked,
// whatever the test itself was started with (a shell's "&" or nohup leave
// SIGINT or SIGHUP ignored, and an ignored signal stays ignored across
// exec, which would take the stop signals away from the program).
inline PipedRun RunPiped(const std::string& program, const RunDir& dir, const std::string& input,
                         RunOptions options) {
    PipedRun run;
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
        ADD_FAILURE() << "pipe failed";
        return run;
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        LeaveTheTestsGroup(parent);
        ResetSignalsInChild();
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        for (const std::string& e : options.env) putenv(const_cast<char*>(e.c_str()));
        if (options.inChild) options.inChild();
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // The input is a few short lines: it fits the pipe, so writing it all
    // before reading cannot block.
    if (!WriteInput(in[1], input)) ADD_FAILURE() << "short write to the program";
    close(in[1]);
    if (options.consoleReaderLeaves) close(out[0]);
    // Both outputs are drained together, so that neither can fill and block.
    struct Stream {
        int fd;
        bool open;
        std::string* text;
    } streams[2] = {{out[0], !options.consoleReaderLeaves, &run.console}, {err[0], true, &run.err}};
    char buf[65536];
    while (streams[0].open || streams[1].open) {
        struct pollfd ready[2];
        nfds_t count = 0;
        for (const Stream& s : streams)
            if (s.open) ready[count++] = {s.fd, POLLIN, 0};
        if (poll(ready, count, -1) < 0) {
            if (errno == EINTR) continue;
            ADD_FAILURE() << "poll failed";
            break;
        }
        for (nfds_t k = 0; k < count; ++k) {
            if (ready[k].revents == 0) continue;
            Stream& s = ready[k].fd == streams[0].fd ? streams[0] : streams[1];
            const ssize_t n = read(s.fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                s.open = false;
                continue;
            }
            s.text->append(buf, static_cast<std::size_t>(n));
        }
        if (options.signal != 0 && !options.signalAt.empty() &&
            run.console.find(options.signalAt) != std::string::npos) {
            kill(pid, options.signal);
            options.signal = 0;
        }
    }
    if (!options.consoleReaderLeaves) close(out[0]);
    close(err[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

inline PipedRun RunPiped(const std::string& program, const RunDir& dir, const std::string& input,
                         const std::vector<std::string>& env = {}) {
    RunOptions options;
    options.env = env;
    return RunPiped(program, dir, input, options);
}

// The lines of a text (the last newline ends the last line; a text that
// does not end in one keeps its tail as a last line).  Carriage returns, as
// a terminal writes them, are dropped.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return SplitLines(s.str());
}

// The juggler sequence from x0 (decimal) down to 1, each term in decimal;
// computed once for each x0 in a test program.
inline const std::vector<std::string>& JugglerTerms(const std::string& x0) {
    static std::map<std::string, std::vector<std::string>> known;
    auto found = known.find(x0);
    if (found != known.end()) return found->second;
    std::vector<std::string>& terms = known[x0];
    Mpz x(x0.c_str()), cube;
    terms.push_back(x.str());
    while (mpz_cmp_ui(x.get(), 1) > 0) {
        if (mpz_odd_p(x.get())) {
            mpz_pow_ui(cube, x, 3);
            mpz_sqrt(x, cube);
        } else {
            mpz_sqrt(x, x);
        }
        terms.push_back(x.str());
    }
    return terms;
}

// A term as the sequence file and the trace write it: digit count always
// appended; 43 or more places in short form (first and last five places),
// fewer in full with commas grouping fives from the right.
inline std::string WrittenTerm(const std::string& dec) {
    const std::size_t d = dec.size();
    const std::string count = " (" + std::to_string(d) + ")";
    if (d >= 43) return dec.substr(0, 5) + ",...," + dec.substr(d - 5) + count;
    std::string s;
    for (std::size_t i = 0; i < d; ++i) {
        if (i > 0 && (d - i) % 5 == 0) s += ',';
        s += dec[i];
    }
    return s + count;
}

inline std::string TermLine(long index, const std::string& dec) {
    return "x(" + std::to_string(index) + ") = " + WrittenTerm(dec);
}

// What a run is expected to have written.
struct Expected {
    std::string startLine;           // line 2 of both files
    std::string nLine;               // the log's "n=" line; empty for a file start
    long firstIndex = 0;             // index of x(0)'s term line
    std::vector<std::string> terms;  // the reference sequence from x(0)
    std::string endLine;             // "Length = ..." or the reason of the stop
    // The run may have stopped inside a step (an abort or an error): that
    // step wrote no term line and no step line, only the reports of the
    // phases it finished, which the trace may show before the end line.
    bool stepCut = false;
};

// Checks the sequence file line by line; returns the number of term lines.
inline std::size_t CheckSequenceFile(const std::vector<std::string>& out, const Expected& e) {
    EXPECT_GE(out.size(), 9u);
    if (out.size() < 9) return 0;
    EXPECT_EQ(out[0], "");
    EXPECT_EQ(out[1], e.startLine);
    EXPECT_EQ(out[2], "Computed by:");
    EXPECT_NE(out[3], "");
    EXPECT_EQ(out[4], "");
    EXPECT_EQ(out[5], "x(i) = x (digits in x)");
    EXPECT_EQ(out[6], "");
    EXPECT_EQ(out.back(), e.endLine);
    const std::size_t written = out.size() - 8;
    EXPECT_LE(written, e.terms.size());
    if (e.endLine.rfind("Length = ", 0) == 0) {
        EXPECT_EQ(written, e.terms.size());
    }
    for (std::size_t k = 0; k < written && k < e.terms.size(); ++k) {
        EXPECT_EQ(out[7 + k], TermLine(e.firstIndex + static_cast<long>(k), e.terms[k])) << "term " << k;
    }
    return written;
}

// The phase and step lines of the trace: every step opens with "U" (odd
// term) or "D" (even term), reports each phase with the elapsed times, and
// ends with its step line.  Times: T since the loop started, DT since the
// previous report; both written with six significant digits.
inline void CheckTrace(const std::vector<std::string>& trace, const Expected& e, std::size_t steps) {
    static const std::string times = R"(T = (\S+)  DT = (\S+) sec\.)";
    static const std::regex upStart("U  Up started  " + times);
    static const std::regex square("  x\\^2 ended  " + times);
    static const std::regex cube("  x \\* x\\^2 ended  " + times);
    static const std::regex downStart("D  Down started  " + times);
    static const std::regex rooted("  SqRt ended  " + times);
    static const std::regex stepLine(R"(  i = (-?\d+)  N = (\d+)  )" + times);

    std::size_t at = 0;
    double lastT = 0;
    auto expectLine = [&](const std::regex& re, std::smatch& m) {
        EXPECT_LT(at, trace.size());
        if (at >= trace.size()) return false;
        const bool ok = std::regex_match(trace[at], m, re);
        EXPECT_TRUE(ok) << "trace line " << at << ": " << trace[at];
        if (!ok) return false;
        const double t = std::stod(m[m.size() - 2].str());
        const double dt = std::stod(m[m.size() - 1].str());
        EXPECT_GE(t + 1e-9, lastT) << trace[at];
        EXPECT_NEAR(dt, t - lastT, 0.02 + 1e-5 * t) << trace[at];
        lastT = t;
        ++at;
        return true;
    };

    std::smatch m;
    // The phase lines of the step from term k - 1, in order.
    auto phases = [&](std::size_t k) {
        Mpz prev(e.terms[k - 1].c_str());
        if (mpz_odd_p(prev.get())) return std::vector<const std::regex*>{&upStart, &square, &cube, &rooted};
        return std::vector<const std::regex*>{&downStart, &rooted};
    };
    for (std::size_t k = 1; k <= steps; ++k) {
        SCOPED_TRACE("step " + std::to_string(k));
        for (const std::regex* phase : phases(k))
            if (!expectLine(*phase, m)) return;
        if (!expectLine(stepLine, m)) return;
        EXPECT_EQ(std::stol(m[1].str()), e.firstIndex + static_cast<long>(k));
        EXPECT_EQ(std::stol(m[2].str()), 7 * static_cast<long>((e.terms[k].size() + 6) / 7));
    }
    if (e.stepCut && steps + 1 < e.terms.size()) {
        // The step cut short: the phases it finished, never its root.
        SCOPED_TRACE("the step cut short");
        const std::vector<const std::regex*> cut = phases(steps + 1);
        for (std::size_t p = 0; p + 1 < cut.size() && at + 1 < trace.size(); ++p)
            if (!expectLine(*cut[p], m)) return;
    }
    ASSERT_EQ(at + 1, trace.size()) << "after the steps: " << (at < trace.size() ? trace[at] : "");
    EXPECT_EQ(trace[at], e.endLine);
}

// Checks the log file: header, the "n=" line of a typed start, the trace.
// Returns the trace part (from the empty line after the header on), which
// the console repeats.
inline std::vector<std::string> CheckLogFile(const std::vector<std::string>& log, const Expected& e,
                                             std::size_t steps) {
    EXPECT_GE(log.size(), 6u);
    if (log.size() < 6) return {};
    EXPECT_EQ(log[0], "");
    EXPECT_EQ(log[1], e.startLine);
    EXPECT_EQ(log[2], "Computed by:");
    EXPECT_NE(log[3], "");
    EXPECT_EQ(log[4], "");
    std::size_t traceFrom = 5;
    if (!e.nLine.empty()) {
        EXPECT_EQ(log[5], e.nLine);
        traceFrom = 6;
    }
    CheckTrace(std::vector<std::string>(log.begin() + traceFrom, log.end()), e, steps);
    return std::vector<std::string>(log.begin() + 4, log.end());
}

// The lines the console shows after the confirmation prompt (a terminal's
// carriage returns dropped).
inline std::vector<std::string> ConsoleAfterPrompt(const std::string& console) {
    static const std::string prompt = "Type any key to continue...  (or Esc to quit)";
    std::vector<std::string> lines = SplitLines(console);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == prompt) return std::vector<std::string>(lines.begin() + i + 1, lines.end());
    }
    return {};
}

// A typed start: x(0) in the header, the "n=" line, indices from 0.
inline Expected Typed(const std::string& x0) {
    Expected e;
    e.startLine = "Juggler Sequence starting with x(0) = " + x0 + " (Trevalux)";
    e.nLine = "n=" + WrittenTerm(x0);
    e.terms = JugglerTerms(x0);
    e.endLine = "Length = " + std::to_string(e.terms.size());
    return e;
}

// Answers the confirmation question of a run on a terminal with `keys` (a
// space; more keys after it reach the run).  The program discards the keys
// waiting when it asks, so they are typed once it waits for its answer,
// and only once: a key typed again would reach the run as well.
inline void ConfirmOnTerminal(PtyProcess& p, int timeoutMs = 60000, std::string_view keys = " ") {
    ASSERT_TRUE(p.WaitForPrompt("Type any key to continue...  (or Esc to quit)\r\n", timeoutMs)) << p.Output();
    ASSERT_TRUE(p.Write(keys));
}

// Runs to the end and checks the three outputs against `e`.
inline void CheckCompleteRun(const RunDir& dir, const PipedRun& run, const Expected& e) {
    EXPECT_EQ(run.status, 0) << "ended by signal " << run.signal << "\n" << run.console;
    const std::size_t written = CheckSequenceFile(ReadLines(dir.file("Trevalux.Out")), e);
    ASSERT_GE(written, 1u);
    const std::vector<std::string> trace = CheckLogFile(ReadLines(dir.file("Trevalux.Log")), e, written - 1);
    // The console shows the trace of the log, times included, line by line.
    EXPECT_EQ(ConsoleAfterPrompt(run.console), trace);
}

}  // namespace juggler_run
