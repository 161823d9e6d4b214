// The console: output stream and keyboard (terminal or not).  A console
// script installed by the tests replaces the keyboard.
//
// All input goes through one read-ahead buffer: bytes read while keys are
// polled stay there and are served, in order, to later key and line reads.
// On a terminal the keyboard runs in non-canonical, no-echo mode with the
// carriage-return translation off (so Enter reads as 13); a line read
// switches to the cooked, echoed mode for its duration.
#include "platform.h"
#include "platform_internal.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>
#include <utility>

namespace platform {

namespace {

// The installed script, or null: the real console.
constinit detail::ConsoleScript* g_script = nullptr;

// ---------------------------------------------------------------- input state

enum class InputKind { kUnknown, kTerminal, kStream };

constinit InputKind g_kind = InputKind::kUnknown;
constinit bool g_endOfInput = false;

// The read-ahead buffer: bytes g_begin .. g_end of g_buffer are unread.
constexpr std::size_t kBufferSize = 16384;
constinit unsigned char g_buffer[kBufferSize] = {};
constinit std::size_t g_begin = 0;
constinit std::size_t g_end = 0;

// The second code of a two-code key whose first code was delivered, or -1.
constinit int g_secondCode = -1;

// True while a key is known to be waiting (buffered bytes, a second code or
// a stop request), so that KeyWaiting answers without any check until the
// key is read or the stop handed over.
constinit bool g_keyKnown = false;

// Terminal modes: the one found at start and the key mode derived from it.
constinit struct termios g_savedMode = {};
constinit struct termios g_keyMode = {};
// True while the terminal is in a mode other than the saved one.
constinit volatile std::sig_atomic_t g_modeChanged = 0;
constinit bool g_handlersInstalled = false;

// Stop signals (SIGINT, SIGTERM, SIGHUP) while they are caught: the last
// one received, and whether it is still to be handed over.
constinit volatile std::sig_atomic_t g_stopSignal = 0;
constinit volatile std::sig_atomic_t g_stopPending = 0;
constinit bool g_catchingStops = false;
constinit bool g_signalsNoted = false;
// Per stop signal: its action at start was the default (so it is ours).
constinit bool g_ownSignal[3] = {};
constexpr int kStopSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// How long an Escape waits for the rest of a sequence before it counts as a
// lone Escape: terminals send a sequence in one write, so a few tens of
// milliseconds separate a typed Escape from a sequence even over ssh.
constexpr int kEscapeWaitMs = 30;

// ------------------------------------------------------------- rate limiting

// The real check of the input (a poll system call) is made at most once per
// kPollIntervalNs.  Between checks KeyWaiting only counts calls down; every
// g_stride calls it reads the monotonic clock.  The stride adapts so that
// the clock is read a few times per interval whatever the calling rate:
// doubled while calls come fast, halved while they come slowly, between 1
// and kMaxStride (which bounds the delay when calls suddenly slow down).
constexpr std::int64_t kPollIntervalNs = 3'000'000;
constexpr int kMaxStride = 64;

// Atomic (relaxed: plain loads and stores) so that a stop signal can zero it
// and have the very next call make the real check.
constinit std::atomic<int> g_countdown{0};
constinit int g_stride = 1;
constinit std::int64_t g_lastClockRead = 0;
constinit std::int64_t g_lastCheck = INT64_MIN / 2;

std::int64_t MonotonicNs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// Makes the next KeyWaiting check the input for real: after a blocking read
// the operator may have typed ahead, and a caller that discards waiting keys
// must see them.
void ForceCheck() {
    g_countdown.store(0, std::memory_order_relaxed);
    g_lastCheck = INT64_MIN / 2;
}

void UpdateKeyKnown() { g_keyKnown = g_secondCode >= 0 || g_end > g_begin || g_stopPending != 0; }

std::size_t Buffered() { return g_end - g_begin; }

void Consume(std::size_t n) {
    g_begin += n;
    if (g_begin == g_end) g_begin = g_end = 0;
}

// Reads what the input has into the buffer.  With `timeoutMs` 0 it does not
// wait; with -1 it waits for at least one byte.  Returns false when nothing
// was read (no byte within the time, or the end of input).
bool Fill(int timeoutMs) {
    if (g_endOfInput) return false;
    if (g_begin > 0 && g_end == kBufferSize) {
        std::memmove(g_buffer, g_buffer + g_begin, Buffered());
        g_end -= g_begin;
        g_begin = 0;
    }
    if (g_end == kBufferSize) return false;
    for (;;) {
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) {
            if (g_stopPending) return false;  // a stop signal ends the wait
            continue;
        }
        if (ready <= 0) return false;
        const ssize_t got = read(STDIN_FILENO, g_buffer + g_end, kBufferSize - g_end);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (g_stopPending) return false;
            continue;
        }
        // On a terminal an end of input (Ctrl-D on a line) ends the line
        // being read, once; the keyboard stays alive.
        if (got == 0 && g_kind == InputKind::kTerminal) return false;
        if (got <= 0) {
            g_endOfInput = true;
            return false;
        }
        g_end += static_cast<std::size_t>(got);
        return true;
    }
}

// ------------------------------------------------------------ terminal modes

void SetMode(const struct termios& mode) {
    while (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0 && errno == EINTR) {
    }
}

void EnterKeyMode() {
    SetMode(g_keyMode);
    g_modeChanged = 1;
}

void EnterLineMode() {
    struct termios line = g_savedMode;
    line.c_lflag |= ICANON | ECHO;
    line.c_iflag |= ICRNL;
    SetMode(line);
    g_modeChanged = 1;
}

// Signals that end the program: restore the terminal, then die of the signal
// with its default action, so the exit status still names it.
void OnFatalSignal(int sig) {
    if (g_modeChanged) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedMode);
    signal(sig, SIG_DFL);
    raise(sig);  // delivered when the handler returns
}

// Suspension (Ctrl-Z): give the shell its terminal mode back, stop, and take
// the key mode again when continued.
void OnStop(int) {
    const int saved = errno;
    const bool changed = g_modeChanged;
    if (changed) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedMode);
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // stops here until continued
    signal(SIGTSTP, OnStop);
    if (changed) tcsetattr(STDIN_FILENO, TCSANOW, &g_keyMode);
    errno = saved;
}

// A stop signal while stop signals are caught: noted for the next check of
// the keyboard, and any blocking wait for input returns.
void OnStopSignal(int sig) {
    g_stopSignal = sig;
    g_stopPending = 1;
    // The next key check looks at once: calls may be far apart by now, after
    // a burst of them had stretched the stride.
    g_countdown.store(0, std::memory_order_relaxed);
}

// Notes which stop signals have their default action at start: only those
// are ever given a handler here.
void NoteStopSignals() {
    if (g_signalsNoted) return;
    g_signalsNoted = true;
    for (int i = 0; i < 3; ++i) {
        struct sigaction old;
        g_ownSignal[i] = sigaction(kStopSignals[i], nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
                         old.sa_handler == SIG_DFL;
    }
}

// The action of one of our stop signals: a stop request while they are
// caught (no restart of an interrupted read, so that a wait for a key ends),
// otherwise the terminal's restorer on a terminal, or the default.
void SetStopAction(int sig) {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    if (g_catchingStops) {
        action.sa_handler = OnStopSignal;
    } else if (g_kind == InputKind::kTerminal) {
        action.sa_handler = OnFatalSignal;
        action.sa_flags = SA_RESTART;
    } else {
        action.sa_handler = SIG_DFL;
    }
    sigaction(sig, &action, nullptr);
}

void InstallHandler(int sig, void (*handler)(int)) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0) return;
    // A signal the program was started with ignored, or that someone else
    // handles, is left alone.
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return;
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

void RestoreAtExit() { RestoreConsole(); }

void InstallRestorers() {
    if (g_handlersInstalled) return;
    g_handlersInstalled = true;
    NoteStopSignals();
    std::atexit(RestoreAtExit);
    for (int i = 0; i < 3; ++i)
        if (g_ownSignal[i]) SetStopAction(kStopSignals[i]);
    InstallHandler(SIGQUIT, OnFatalSignal);
    InstallHandler(SIGTSTP, OnStop);
}

// ----------------------------------------------------------------- key reads

// Reads one key from the terminal, decoding escape sequences.
int ReadTerminalKey() {
    if (Buffered() == 0 && !Fill(-1)) return keys::kReturn;
    for (;;) {
        detail::DecodedKey key = detail::DecodeTerminalKey(g_buffer + g_begin, Buffered(), false);
        if (key.needMore && !Fill(kEscapeWaitMs)) {
            key = detail::DecodeTerminalKey(g_buffer + g_begin, Buffered(), true);
        }
        if (key.needMore) continue;  // more bytes came; decode again
        Consume(key.consumed);
        if (key.count == 2) g_secondCode = key.codes[1];
        return key.codes[0];
    }
}

int ReadStreamKey() {
    if (Buffered() == 0 && !Fill(-1)) return keys::kReturn;
    const int key = g_buffer[g_begin];
    Consume(1);
    return key;
}

bool IsLineEnd(unsigned char c) { return c == '\n' || c == '\r'; }

// True when the buffer holds enough to answer a line read of maxChars: a line
// end within the first maxChars + 1 bytes, more than maxChars bytes, a full
// buffer, or the end of input.
bool LineReady(std::size_t maxChars) {
    const std::size_t n = Buffered();
    if (n > maxChars || g_endOfInput || (g_begin == 0 && g_end == kBufferSize)) return true;
    for (std::size_t i = 0; i < n; ++i) {
        if (IsLineEnd(g_buffer[g_begin + i])) return true;
    }
    return false;
}

// Takes a line of at most maxChars from the buffer into buf.  A line end that
// follows the taken characters is consumed (CR LF as one).  Returns the
// number of characters taken; `whole` tells whether the line ended there
// (its end consumed, or nothing more came).
std::size_t TakeLine(char* buf, std::size_t maxChars, bool& whole) {
    std::size_t n = 0;
    while (n < maxChars && n < Buffered() && !IsLineEnd(g_buffer[g_begin + n])) ++n;
    std::memcpy(buf, g_buffer + g_begin, n);
    buf[n] = '\0';
    Consume(n);
    whole = Buffered() == 0;
    if (Buffered() > 0 && IsLineEnd(g_buffer[g_begin])) {
        const bool cr = g_buffer[g_begin] == '\r';
        Consume(1);
        if (cr && Buffered() > 0 && g_buffer[g_begin] == '\n') Consume(1);
        whole = true;
    }
    return n;
}

// The slow half of KeyWaiting: reads the clock and, once per interval, the
// input.
bool KeyWaitingSlow() {
    const std::int64_t now = MonotonicNs();
    const std::int64_t sinceRead = now - g_lastClockRead;
    g_lastClockRead = now;
    if (sinceRead < kPollIntervalNs / 8) {
        if (g_stride < kMaxStride) g_stride *= 2;
    } else if (sinceRead > kPollIntervalNs / 2 && g_stride > 1) {
        g_stride /= 2;
    }
    g_countdown.store(g_stride, std::memory_order_relaxed);
    if (g_stopPending) {
        g_keyKnown = true;  // until the stop is handed over
        return true;
    }
    if (now - g_lastCheck < kPollIntervalNs) return false;
    g_lastCheck = now;
    StartConsole();
    if (Buffered() == 0) Fill(0);
    UpdateKeyKnown();
    return g_keyKnown;
}

}  // namespace

// ------------------------------------------------------------------- output

std::ostream& Console() {
    static std::ios_base::Init iostreamsReady;
    // Never destroyed: destructors of static objects that were built before
    // the first console output run after this one would be, and may write.
    // Built in static storage, not on the heap: the first console output
    // may be the report that memory has run out, before main.
    alignas(std::ostream) static unsigned char storage[sizeof(std::ostream)];
    static std::ostream* const console = ::new (storage) std::ostream(std::cout.rdbuf());
    return *console;
}

void ClearScreen() {
    if (g_script != nullptr || !isatty(STDOUT_FILENO)) return;
    Console() << "\x1b[H\x1b[2J" << std::flush;
}

// ----------------------------------------------------------------- keyboard

void StartConsole() {
    if (g_script != nullptr) return;  // the script is the keyboard
    if (g_kind == InputKind::kUnknown) {
        struct sigaction pipeAction;
        if (sigaction(SIGPIPE, nullptr, &pipeAction) == 0 && !(pipeAction.sa_flags & SA_SIGINFO) &&
            pipeAction.sa_handler == SIG_DFL)
            signal(SIGPIPE, SIG_IGN);
        if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_savedMode) == 0) {
            g_kind = InputKind::kTerminal;
            g_keyMode = g_savedMode;
            g_keyMode.c_lflag &= ~(ICANON | ECHO);
            g_keyMode.c_iflag &= ~ICRNL;
            g_keyMode.c_cc[VMIN] = 1;
            g_keyMode.c_cc[VTIME] = 0;
            InstallRestorers();
        } else {
            g_kind = InputKind::kStream;
        }
    }
    if (g_kind == InputKind::kTerminal && !g_modeChanged) EnterKeyMode();
}

void RestoreConsole() {
    if (g_modeChanged) {
        SetMode(g_savedMode);
        g_modeChanged = 0;
    }
}

void CatchStopSignals(bool on) {
    if (g_script != nullptr) return;
    StartConsole();
    NoteStopSignals();
    g_catchingStops = on;
    for (int i = 0; i < 3; ++i)
        if (g_ownSignal[i]) SetStopAction(kStopSignals[i]);
}

int StopRequested() { return g_stopSignal; }

int TakeStopRequest() {
    if (!g_stopPending) return 0;
    g_stopPending = 0;
    UpdateKeyKnown();
    return g_stopSignal;
}

bool KeyWaiting() {
    if (g_script != nullptr) [[unlikely]] return g_script->KeyWaiting();
    if (g_keyKnown) return true;
    const int left = g_countdown.load(std::memory_order_relaxed) - 1;
    g_countdown.store(left, std::memory_order_relaxed);
    if (left > 0) [[likely]] return false;
    return KeyWaitingSlow();
}

int ReadKey() {
    if (g_script != nullptr) return g_script->ReadKey();
    Console().flush();
    StartConsole();
    ForceCheck();
    // A stop requested by a signal answers a wait for a key as Escape.
    if (g_stopPending) return keys::kEscape;
    int key;
    if (g_secondCode >= 0) {
        key = g_secondCode;
        g_secondCode = -1;
    } else if (g_kind == InputKind::kTerminal) {
        key = ReadTerminalKey();
    } else {
        key = ReadStreamKey();
    }
    UpdateKeyKnown();
    if (g_stopPending) return keys::kEscape;
    return key;
}

bool ReadLine(char* buf, int maxChars) {
    const std::size_t limit = maxChars > 0 ? static_cast<std::size_t>(maxChars) : 0;
    if (g_script != nullptr) return g_script->ReadLine(buf, limit);
    bool whole = true;
    Console().flush();
    StartConsole();
    ForceCheck();
    g_secondCode = -1;  // the rest of a special key is not text
    if (g_kind == InputKind::kTerminal) {
        while (Fill(0)) {
        }
        if (LineReady(limit)) {
            // Typed ahead while keys were polled, so never echoed: show it.
            const std::size_t n = TakeLine(buf, limit, whole);
            Console().write(buf, static_cast<std::streamsize>(n)) << '\n' << std::flush;
        } else {
            EnterLineMode();
            Console().write(reinterpret_cast<const char*>(g_buffer + g_begin),
                            static_cast<std::streamsize>(Buffered()));
            Console().flush();
            while (!LineReady(limit) && Fill(-1)) {
            }
            TakeLine(buf, limit, whole);
            EnterKeyMode();
        }
    } else {
        while (!LineReady(limit) && Fill(-1)) {
        }
        TakeLine(buf, limit, whole);
    }
    UpdateKeyKnown();
    return whole;
}

namespace detail {

ConsoleScript* InstallScript(ConsoleScript* script) { return std::exchange(g_script, script); }

}  // namespace detail
}  // namespace platform
