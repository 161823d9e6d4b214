// The stop context of the long operations.
#include "progress.h"

#include <cmath>

#include "platform.h"

namespace {

// Checks left until the test seam fires; 0 when it is disarmed.
constinit long g_stopIn = 0;

// The test seam: true, with MuAbort set, on the check it was armed for.
bool SeamFires() {
    // The left operand guards the decrement, so a disarmed count stays at 0. Armed with 3, two
    // calls leave 2 and then 1 and return false; the third reaches 0 and fires.
    if (g_stopIn > 0 && --g_stopIn == 0) [[unlikely]] {
        MuAbort = 1;
        return true;
    }
    return false;
}

}  // namespace

bool Progress::Poll() {
    if (SeamFires()) return true;
    MuInterrupt();
    return Stopped();
}

bool Progress::Check(std::int64_t done, std::int64_t total) {
    if (SeamFires()) return true;
    MuInterrupt();
    if (Stopped()) return true;
    // With a null label no line can be written, and KeyHit stays set for the caller.
    if (KeyHit && label_ != nullptr) {
        WriteLine(done, total);
        KeyHit = 0;
    }
    return false;
}

bool Progress::CheckKey(const char* label, std::int64_t done, std::int64_t total) {
    if (SeamFires()) return true;
    // Even with no key waiting, an earlier abort or failed allocation must still end the loop.
    if (!platform::KeyWaiting()) return Stopped();
    MuInterrupt();
    // Cleared before the stop test, so a key that aborts leaves no stale KeyHit behind.
    KeyHit = 0;
    if (Stopped()) return true;
    platform::Console() << label << done << " of " << total << '\n';
    return false;
}

void Progress::NoteKey(const char* label, std::int64_t lo, std::int64_t hi) {
    if (!platform::KeyWaiting()) return;
    MuInterrupt();
    KeyHit = 0;
    platform::Console() << label << lo << ".." << hi << "]\n";
}

std::ostream& Progress::Trace() { return platform::Console(); }

void Progress::WriteLine(std::int64_t done, std::int64_t total) const {
    std::ostream& con = platform::Console();
    if (line_ == Line::kCount) {
        con << label_ << done << " of " << total << '\n';
    } else {
        // The 100.0 makes the arithmetic floating point, avoiding integer overflow and truncation
        // to zero: 2 of 3 gives 66.
        con << label_ << std::floor(100.0 * done / total) << " Percent done\n";
    }
}

void* Progress::Alloc(std::size_t bytes, const char* message) {
    void* block = platform::AllocZero(bytes);
    if (block == nullptr && message != nullptr) {
        // Nothing resets this flag, so a later successful allocation does not lift the stop.
        failed_ = true;
        MuWriteErr(message);
    }
    return block;
}

void* Progress::AllocScratch(std::size_t bytes, const char* message) {
    void* block = platform::AllocScratch(bytes);
    if (block == nullptr && message != nullptr) {
        failed_ = true;
        MuWriteErr(message);
    }
    return block;
}

void Progress::Free(void* block) { Release(block); }

void Progress::Release(void* block) { platform::Free(block); }

// A new call replaces whatever count was still running.
void Progress::StopAtCheck(long k) { g_stopIn = k > 0 ? k : 0; }
