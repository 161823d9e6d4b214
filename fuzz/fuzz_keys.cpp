// The decoder of terminal keys on any bytes: every call either asks for
// more bytes (only while more may come) or gives one key of one or two codes
// made of at least one of the bytes; a whole buffer decodes to keys to its
// end, as the console reads them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform_internal.h"

namespace {

// A broken expectation is a finding: the line is named and the run ends.
#define Check(ok) CheckAt((ok), __LINE__)
void CheckAt(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "%s:%d: expectation broken\n", __FILE__, line);
    std::abort();
}

// Checks one decoded key of the bytes [0, length).
void CheckKey(const platform::detail::DecodedKey& key, const unsigned char* bytes, std::size_t length,
              bool final) {
    if (key.needMore) {
        Check(!final);
        Check(bytes[0] == 27);  // only an Escape can start a longer key
        return;
    }
    Check(key.consumed >= 1 && key.consumed <= length);
    Check(key.count == 1 || key.count == 2);
    if (key.count == 2) {
        Check(key.codes[0] == 0);
        Check(key.codes[1] >= 1 && key.codes[1] <= 255);
    } else {
        Check(key.codes[0] >= 1 && key.codes[0] <= 255);  // never a lone 0
    }
    if (bytes[0] != 27) Check(key.consumed == 1);
    if (key.count == 1 && key.codes[0] == 27) Check(key.consumed == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    for (bool final : {false, true}) CheckKey(platform::detail::DecodeTerminalKey(data, size, final), data, size, final);

    // The whole buffer, key by key, as the console decodes what arrived:
    // a key that may go on is decoded again as final when nothing more came.
    std::size_t at = 0;
    while (at < size) {
        platform::detail::DecodedKey key = platform::detail::DecodeTerminalKey(data + at, size - at, false);
        if (key.needMore) key = platform::detail::DecodeTerminalKey(data + at, size - at, true);
        CheckKey(key, data + at, size - at, true);
        at += key.consumed;
    }
    Check(at == size);
    return 0;
}
