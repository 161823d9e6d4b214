// Internals of the platform layer that its tests and their seams reach
// directly.
#pragma once

#include <cstddef>
#include <functional>

#include "platform.h"

namespace platform::detail {

// One key decoded from the bytes a terminal delivered.
struct DecodedKey {
    int codes[2];          // the key's codes: one, or 0 and a second code
    int count;             // 1 or 2
    std::size_t consumed;  // bytes of the input that made the key
    bool needMore;         // the bytes may be the start of a longer sequence
};

// Decodes the first key of bytes[0 .. length) (length >= 1).  When the bytes
// could be the start of an escape sequence that has not fully arrived and
// `final` is false, the result has needMore set and nothing else; the caller
// waits briefly for more bytes and calls again, with `final` true once no
// more came, so that an incomplete sequence reads as a lone Escape.
DecodedKey DecodeTerminalKey(const unsigned char* bytes, std::size_t length, bool final);

// A script in place of the keyboard: while one is installed, KeyWaiting,
// ReadKey and ReadLine ask it instead of the input (and ClearScreen does
// nothing).
class ConsoleScript {
public:
    virtual bool KeyWaiting() = 0;
    virtual int ReadKey() = 0;
    // True when the whole line was taken (ReadLine's result).
    virtual bool ReadLine(char* buf, std::size_t maxChars) = 0;

protected:
    ~ConsoleScript() = default;
};

// Installs `script` (null: the real keyboard) and returns the previous one.
ConsoleScript* InstallScript(ConsoleScript* script);

// The clock in place of the real one, when not empty.
std::function<TimeOfDay()>& ClockSource();

}  // namespace platform::detail
