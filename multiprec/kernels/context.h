// The stop context as the kernels see it: the one object through which a
// kernel polls the operator, reports its progress, takes its scratch memory
// and learns that it must stop.  The number classes implement it (see
// progress.h there for the lines it writes and its test seam); a kernel
// knows nothing of keyboards, consoles or allocators.
//
//   * Check(done, total) is the check point of a loop; it returns true when
//     the kernel must stop.
//   * Poll() is a check point that writes no progress line.
//   * Stopped() tells, without polling, whether the kernel must stop.
//   * CheckKey(label, done, total) is the cheap check point of the
//     transform's tight loops: one key test when nothing was typed; returns
//     Stopped().
//   * NoteKey(label, lo, hi) reports a step that cannot stop when a key is
//     waiting.  It is not a check.
//   * Alloc(bytes, message) gives a zero-filled block, AllocScratch one of
//     undefined contents; null after reporting `message`, after which
//     Stopped() is true.  A null message asks for a block the kernel can do
//     without: null then comes back with no report.  Blocks go back through
//     Free.
//   * Trace() is the stream of the lines a kernel traces on request.
//
// After a stop the kernel returns at once; what it leaves in its outputs is
// stated by the kernel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace kernel {

class Progress {
public:
    virtual bool Check(std::int64_t done, std::int64_t total) = 0;
    virtual bool Poll() = 0;
    virtual bool Stopped() const = 0;
    virtual bool CheckKey(const char* label, std::int64_t done, std::int64_t total) = 0;
    virtual void NoteKey(const char* label, std::int64_t lo, std::int64_t hi) = 0;
    virtual std::ostream& Trace() = 0;
    virtual void* Alloc(std::size_t bytes, const char* message) = 0;
    virtual void* AllocScratch(std::size_t bytes, const char* message) = 0;
    virtual void Free(void* block) = 0;

protected:
    Progress() = default;
    ~Progress() = default;
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
};

// A context that polls through another but writes no progress line: each
// of its checks is the other's Poll.  For the inner loops of a kernel whose
// own progress line counts the outer ones.
class Quiet final : public Progress {
public:
    explicit Quiet(Progress& inner) : inner_(inner) {}
    bool Check(std::int64_t, std::int64_t) override { return inner_.Poll(); }
    bool Poll() override { return inner_.Poll(); }
    bool Stopped() const override { return inner_.Stopped(); }
    bool CheckKey(const char*, std::int64_t, std::int64_t) override { return inner_.Poll(); }
    void NoteKey(const char* label, std::int64_t lo, std::int64_t hi) override {
        inner_.NoteKey(label, lo, hi);
    }
    std::ostream& Trace() override { return inner_.Trace(); }
    void* Alloc(std::size_t bytes, const char* message) override { return inner_.Alloc(bytes, message); }
    void* AllocScratch(std::size_t bytes, const char* message) override {
        return inner_.AllocScratch(bytes, message);
    }
    void Free(void* block) override { inner_.Free(block); }

private:
    Progress& inner_;
};

// A block of a context's scratch, given back when it goes out of scope.
class ScratchBlock {
public:
    ScratchBlock(Progress& progress, std::size_t bytes, const char* message, bool zero = false)
        : progress_(progress),
          p_(zero ? progress.Alloc(bytes, message) : progress.AllocScratch(bytes, message)) {}
    ~ScratchBlock() {
        if (p_ != nullptr) progress_.Free(p_);
    }
    ScratchBlock(const ScratchBlock&) = delete;
    ScratchBlock& operator=(const ScratchBlock&) = delete;

    void* get() const { return p_; }
    template <typename T>
    T* as() const {
        return static_cast<T*>(p_);
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    Progress& progress_;
    void* p_;
};

}  // namespace kernel
