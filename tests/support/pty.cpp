/*
 * Runs a program on a pseudo-terminal of its own, so that a test can type to it, follow what it
 * shows and learn how it ended. Start forks the child and keeps the master end; from then on all
 * reading goes through ReadSome, which appends to output_ and sets closed_ at the end of the
 * output. The waiting methods read while they wait, so that a child with much to say does not
 * block on a full terminal. WaitExit reaps the child once, and reaped_ then keeps its pid from
 * being used again.
 */
#include "support/pty.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// Never negative: poll takes a negative timeout as no limit, so a deadline 5 ms past must give 0,
// not -5.
int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The kernel's default mode of a fresh terminal.
bool DefaultMode(struct termios* mode) {
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
    const bool ok = tcgetattr(slave, mode) == 0;
    close(slave);
    close(master);
    return ok;
}

enum class CallState { kWaitingForInput, kOther, kUnknown };

// The fields of /proc/<pid>/stat after the command name (the state is the
// first), or none.
std::vector<std::string> StatFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    // The command name stands in parentheses and may itself hold spaces or ")", so the last ")"
    // ends it. Field n of the line lands at index n - 3.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream rest(line.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    return fields;
}

// What the process is doing, from /proc/<pid>/syscall: its system call
// number and arguments while it is blocked in one, "running" otherwise.
CallState ReadCallState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string line;
    if (!in || !std::getline(in, line) || line.empty()) return CallState::kUnknown;
    std::istringstream fields(line);
    long nr = -1;
    if (!(fields >> nr)) return CallState::kOther;  // "running"
    // The call number is decimal but its arguments are hexadecimal, and std::hex stays set on the
    // stream, so the number has to be read first.
    unsigned long long arg[3] = {};
    for (unsigned long long& a : arg) fields >> std::hex >> a;
    if (nr == SYS_read && arg[0] == 0) return CallState::kWaitingForInput;
#ifdef SYS_poll
    // The third argument is the timeout, an int shown in a wider register: 0xffffffff becomes -1
    // by the cast, a wait without limit. A poll with a limit counts as kOther, since it may be a
    // mere pause.
    if (nr == SYS_poll && static_cast<int>(arg[2]) < 0) return CallState::kWaitingForInput;
#endif
    // Here the third argument is a pointer to the timeout, and null means no limit.
    if (nr == SYS_ppoll && arg[2] == 0) return CallState::kWaitingForInput;
    return CallState::kOther;
}

}  // namespace

PtyProcess::~PtyProcess() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        int status;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (master_ >= 0) close(master_);
}

bool PtyProcess::Start(const std::string& path, const std::string& workdir, const std::vector<std::string>& env,
                       const std::vector<std::string>& args) {
    if (pid_ > 0 || !DefaultMode(&initialMode_)) return false;
    // argStore is filled before any pointer is taken, since growing it could move the strings that
    // argv points into.
    std::vector<std::string> argStore{path};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    struct winsize size = {};
    size.ws_row = 24;
    size.ws_col = 80;
    // The child gets the slave side as its controlling terminal and as its standard input, output
    // and error.
    const pid_t pid = forkpty(&master_, nullptr, &initialMode_, &size);
    if (pid < 0) {
        master_ = -1;
        return false;
    }
    if (pid == 0) {
        ResetSignalsInChild();
        if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(127);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        // The directory has changed by now, so a relative path is looked up from workdir.
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    pid_ = pid;
    return true;
}

bool PtyProcess::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// False means that nothing was added, by timeout or by the end of the output; closed_ tells the
// two apart.
bool PtyProcess::ReadSome(int timeoutMs) {
    if (closed_ || master_ < 0) return false;
    struct pollfd p = {master_, POLLIN, 0};
    int ready;
    while ((ready = poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    if (ready <= 0) return false;
    char buf[4096];
    ssize_t n;
    while ((n = read(master_, buf, sizeof buf)) < 0 && errno == EINTR) {
    }
    if (n <= 0) {  // EIO: every writer of the terminal has closed it
        closed_ = true;
        return false;
    }
    output_.append(buf, static_cast<std::size_t>(n));
    return true;
}

bool PtyProcess::WaitFor(std::string_view text, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The search comes before any read, so text already received is found even with a timeout
        // of 0. It starts after the previous match: a prompt shown twice must be awaited twice.
        const std::size_t at = output_.find(text, searchFrom_);
        if (at != std::string::npos) {
            searchFrom_ = at + text.size();
            return true;
        }
        if (closed_ || MsLeft(deadline) == 0) return false;
        ReadSome(MsLeft(deadline));
    }
}

bool PtyProcess::WaitForInputWait(int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int asleep = 0;
    for (;;) {
        if (pid_ <= 0 || reaped_ || closed_) return false;
        switch (ReadCallState(pid_)) {
            case CallState::kWaitingForInput:
                return true;
            case CallState::kUnknown: {
                // Only the process's state can be seen: once it has shown the
                // prompt, the program sleeps only while it waits for input.
                const std::vector<std::string> stat = StatFields(pid_);
                // Counts sleeping samples in a row; S, S, R starts again from 0, so one short
                // sleep does not pass for a wait for input.
                asleep = !stat.empty() && stat[0] == "S" ? asleep + 1 : 0;
                if (asleep >= 3) return true;
                if (MsLeft(deadline) == 0) return false;
                ReadSome(20);
                continue;
            }
            case CallState::kOther:
                break;
        }
        if (MsLeft(deadline) == 0) return false;
        ReadSome(2);
    }
}

// Each of the two waits gets the whole timeout, so 60000 can last up to 120000 ms in all.
bool PtyProcess::WaitForPrompt(std::string_view text, int timeoutMs) {
    return WaitFor(text, timeoutMs) && WaitForInputWait(timeoutMs);
}

PtyProcess::Exit PtyProcess::WaitExit(int timeoutMs) {
    if (reaped_) return exit_;
    if (pid_ <= 0) {
        Exit none;
        none.timedOut = true;
        return none;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status;
        struct rusage usage = {};
        // WNOHANG returns at once while the child runs, which leaves this loop free to read; wait4
        // also reports the CPU time used.
        const pid_t done = wait4(pid_, &status, WNOHANG, &usage);
        if (done == pid_) {
            reaped_ = true;
            exit_.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
            exit_.exited = WIFEXITED(status);
            exit_.code = exit_.exited ? WEXITSTATUS(status) : -1;
            exit_.signaled = WIFSIGNALED(status);
            exit_.signal = exit_.signaled ? WTERMSIG(status) : 0;
            while (ReadSome(0)) {  // what it wrote before it ended
            }
            return exit_;
        }
        if (MsLeft(deadline) == 0) {
            Exit running;
            running.timedOut = true;
            return running;
        }
        // Keep reading so that a program with much to say is not blocked.
        if (!ReadSome(MsLeft(deadline) < 20 ? MsLeft(deadline) : 20)) usleep(1000);
    }
}

bool PtyProcess::Kill(int sig) { return pid_ > 0 && !reaped_ && kill(pid_, sig) == 0; }

double PtyProcess::CpuSeconds() const {
    if (pid_ <= 0 || reaped_) return -1;
    // Fields 14 and 15 of the line: user and system time in clock ticks.
    const std::vector<std::string> stat = StatFields(pid_);
    if (stat.size() < 13) return -1;
    // Indices 11 and 12 are fields 14 and 15. With 100 ticks a second, 150 + 50 ticks give 2.0
    // seconds.
    const double ticks = std::stod(stat[11]) + std::stod(stat[12]);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

const std::string& PtyProcess::Output() {
    while (ReadSome(0)) {
    }
    return output_;
}

bool PtyProcess::Mode(struct termios* mode) const {
    // On a pseudo-terminal the master reports the mode of the slave side.
    return master_ >= 0 && tcgetattr(master_, mode) == 0;
}

void ResetSignalsInChild() {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // The actions of SIGKILL and SIGSTOP cannot be changed. The mask is cleared only after this
    // loop, so a signal held back until then meets its default action.
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Compared field by field, so that padding in the structure cannot make equal modes differ; c_line
// is not compared.
bool SameMode(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}
