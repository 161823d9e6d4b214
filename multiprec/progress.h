// The stop context of a long operation: one object per kernel call, through
// which the kernel polls the operator, writes its progress line, takes its
// scratch memory and learns that it must stop.
//
// Contract:
//   * Check(done, total) is the check point of a loop.  It calls MuInterrupt
//     once (one key test when nothing was typed).  When a key was read it
//     writes one progress line, "<label><floor(100 * done / total)> Percent
//     done", or with kCount "<label><done> of <total>", and clears KeyHit.
//     It returns true when the kernel must stop: the operator aborted
//     (MuAbort), an allocation of this context failed, or the test seam
//     below fired.  No line is written on a check that stops.
//   * Alloc(bytes, message) gives a zero-filled block, or null after
//     reporting `message` through MuWriteErr; from then on Stopped() and
//     every Check are true.  AllocScratch is the same with the block's
//     contents undefined, for scratch whose every word is written before it
//     is read.  Blocks are released with Free.
//   * Poll() is a check point without a progress line: it calls MuInterrupt
//     once and leaves KeyHit as MuInterrupt set it, for the caller to see.
//     It returns true on the same stops as Check.
//   * Stopped() tells, without polling, whether the kernel must stop.
//   * CheckKey(label, done, total) is the check point of the transform and
//     its conversions, whose tight loops test for a key before they call
//     MuInterrupt: with no key waiting it costs that one test; with a key,
//     MuInterrupt takes it, KeyHit is cleared and, unless the kernel must
//     stop, the line "<label><done> of <total>" is written.  It returns
//     Stopped().
//   * NoteKey(label, lo, hi) reports a step that cannot stop (an array
//     placed in the transform's block): when a key is waiting, MuInterrupt
//     takes it, KeyHit is cleared and "<label><lo>..<hi>]" is written, even
//     after an abort, which the next check then sees.  It is not a check.
//   * A null message makes Alloc and AllocScratch ask for a block the
//     kernel can do without: null then comes back with no report, and the
//     context goes on.
//   * Trace() is the console stream, for the lines a kernel traces on
//     request (the remainders of a gcd).
//   * After a stop the kernel returns at once; what it leaves in its outputs
//     is stated by the kernel (the class methods clear their results).
//
// Test seam: StopAtCheck(k) makes the k-th Check, Poll or CheckKey from now
// (of any context) act as an operator abort: it sets MuAbort and returns
// true.  k <= 0 disables the seam; it also disarms itself once it has fired.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "context.h"
#include "multiprec.h"

class Progress final : public kernel::Progress {
public:
    enum class Line { kPercent, kCount };

    // `label` starts the progress line; it may be null for a context that
    // only polls.
    explicit Progress(const char* label, Line line = Line::kPercent) : label_(label), line_(line) {}

    bool Check(std::int64_t done, std::int64_t total) override;
    bool Poll() override;
    bool Stopped() const override { return MuAbort != 0 || failed_; }

    bool CheckKey(const char* label, std::int64_t done, std::int64_t total) override;
    void NoteKey(const char* label, std::int64_t lo, std::int64_t hi) override;
    std::ostream& Trace() override;

    void* Alloc(std::size_t bytes, const char* message) override;
    void* AllocScratch(std::size_t bytes, const char* message) override;
    void Free(void* block) override;

    // Free for a holder that keeps no context (every context's blocks come
    // from the same allocator).
    static void Release(void* block);

    static void StopAtCheck(long k);

private:
    void WriteLine(std::int64_t done, std::int64_t total) const;

    const char* label_;
    Line line_;
    bool failed_ = false;
};
