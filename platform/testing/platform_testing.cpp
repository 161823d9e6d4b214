// The scripted console and the replaceable clock of the tests, installed
// through the platform layer's hooks.
#include "platform_testing.h"

#include <cstring>
#include <deque>
#include <sstream>
#include <utility>

#include "platform_internal.h"

namespace platform::testing {

// Answers the platform layer's keyboard calls from two queues, one of keys and one of lines, and
// collects console output in a string buffer. Constructing a ScriptedConsole swaps both in and
// remembers what they replaced; destroying it puts those back, so nested consoles must end in
// reverse order. SetClock works apart from this, and no console's end undoes it.
struct ScriptedConsole::State final : detail::ConsoleScript {
    std::deque<std::pair<int, long>> keys;  // key code, poll count when due
    std::deque<std::string> lines;
    long polls = 0;
    std::stringbuf output;
    std::streambuf* savedBuffer = nullptr;
    detail::ConsoleScript* previous = nullptr;

    bool KeyWaiting() override {
        // Counted even when no key is queued. A key due at 2 is reported by the third call, and
        // only the front key is examined.
        const long now = polls++;
        return !keys.empty() && keys.front().second <= now;
    }

    int ReadKey() override {
        if (keys.empty()) return keys::kReturn;
        const int key = keys.front().first;
        keys.pop_front();
        return key;
    }

    bool ReadLine(char* buf, std::size_t maxChars) override {
        if (lines.empty()) {
            buf[0] = '\0';
            return true;
        }
        std::string& line = lines.front();
        // buf needs maxChars + 1 bytes. With maxChars 4, "abcdef" gives "abcd" and false, then
        // "ef" and true.
        const std::size_t n = line.size() < maxChars ? line.size() : maxChars;
        std::memcpy(buf, line.data(), n);
        buf[n] = '\0';
        if (line.size() > maxChars) {
            line.erase(0, n);  // the rest is the next line read
            return false;
        }
        lines.pop_front();
        return true;
    }
};

ScriptedConsole::ScriptedConsole() : state_(new State) {
    state_->savedBuffer = Console().rdbuf(&state_->output);
    state_->previous = detail::InstallScript(state_);
}

ScriptedConsole::~ScriptedConsole() {
    // The stream must let go of the buffer before delete frees it.
    Console().rdbuf(state_->savedBuffer);
    detail::InstallScript(state_->previous);
    delete state_;
}

void ScriptedConsole::QueueKey(int key, long atPoll) { state_->keys.emplace_back(key, atPoll); }

void ScriptedConsole::QueueKeys(const std::string& keys, long atPoll) {
    // The unsigned type keeps bytes above 127 from becoming negative codes.
    for (unsigned char c : keys) state_->keys.emplace_back(c, atPoll);
}

void ScriptedConsole::QueueLine(const std::string& line) { state_->lines.push_back(line); }

long ScriptedConsole::Polls() const { return state_->polls; }

std::string ScriptedConsole::Output() const { return state_->output.str(); }

void ScriptedConsole::ClearOutput() { state_->output.str(std::string()); }

void SetClock(std::function<TimeOfDay()> source) { detail::ClockSource() = std::move(source); }

}  // namespace platform::testing
