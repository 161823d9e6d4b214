// The scan's messages and the worker's loop.

#include "scan_protocol.h"

#include <time.h>

#include <atomic>
#include <cstring>

#include "multiprec.h"

namespace scan {

namespace {

// A worker sends what it has once this much time passed since its last
// packet, or once the packet holds this many bytes.
constexpr long long kSendAfterNs = 5'000'000;
constexpr std::size_t kSendAfterBytes = 1 << 16;

std::atomic<int> workerThreads{1};

long long NowNs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

// ----------------------------------------------------------------- packets

void PacketWriter::Put(const void* p, std::size_t n) {
    if (n == 0) return;  // an empty vector's data may be null
    const auto* b = static_cast<const unsigned char*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
}

void PacketWriter::PutWork(const Work& w) {
    PutValue(MessageKind::kWork);
    PutValue(w.first);
    PutValue(w.last);
    PutValue(w.wholeFrom);
}

void PacketWriter::PutThreads(int threads) {
    PutValue(MessageKind::kThreads);
    PutValue(static_cast<std::int32_t>(threads));
}

void PacketWriter::PutStop() { PutValue(MessageKind::kStop); }

void PacketWriter::PutFacts(const StartFacts& f) {
    PutValue(MessageKind::kFacts);
    PutValue(f.start);
    PutValue(static_cast<std::int64_t>(f.steps));
    PutValue(static_cast<std::int64_t>(f.maxIndex));
    PutValue(static_cast<std::int64_t>(f.peak.digits));
    PutValue(static_cast<unsigned char>((f.failed ? 1 : 0) | (f.peak.whole ? 2 : 0)));
    PutValue(static_cast<std::uint64_t>(f.peak.top.size()));
    Put(f.peak.top.data(), f.peak.top.size() * sizeof(std::uint32_t));
}

bool PacketReader::Take(void* out, std::size_t n) {
    if (n == 0) return ok_;  // an empty vector's data may be null
    if (!ok_ || p_.size() - at_ < n) {
        ok_ = false;
        std::memset(out, 0, n);
        return false;
    }
    std::memcpy(out, p_.data() + at_, n);
    at_ += n;
    return true;
}

bool PacketReader::Next(MessageKind& kind) {
    if (!ok_ || at_ == p_.size()) return false;
    const auto k = TakeValue<unsigned char>();
    if (k < 1 || k > 4) ok_ = false;
    kind = static_cast<MessageKind>(k);
    return ok_;
}

Work PacketReader::TakeWork() {
    Work w;
    w.first = TakeValue<std::uint64_t>();
    w.last = TakeValue<std::uint64_t>();
    w.wholeFrom = TakeValue<long long>();
    return w;
}

int PacketReader::TakeThreads() { return TakeValue<std::int32_t>(); }

StartFacts PacketReader::TakeFacts() {
    StartFacts f;
    f.start = TakeValue<std::uint64_t>();
    f.steps = TakeValue<std::int64_t>();
    f.maxIndex = TakeValue<std::int64_t>();
    f.peak.digits = TakeValue<std::int64_t>();
    const auto flags = TakeValue<unsigned char>();
    f.failed = (flags & 1) != 0;
    f.peak.whole = (flags & 2) != 0;
    const auto n = TakeValue<std::uint64_t>();
    if (!ok_ || n > (p_.size() - at_) / sizeof(std::uint32_t)) {
        ok_ = false;
        return f;
    }
    f.peak.top.resize(n);
    Take(f.peak.top.data(), n * sizeof(std::uint32_t));
    return f;
}

// ------------------------------------------------------------ joined links

namespace {

// Waits on both sets in turns, without blocking in either, until one has
// something or the time is up.
class JoinedLinks : public Links {
public:
    JoinedLinks(Links* a, Links* b) : a_(a), b_(b) {}
    ~JoinedLinks() override {
        delete a_;
        delete b_;
    }
    int Count() const override { return a_->Count() + b_->Count(); }
    bool Send(int k, const Packet& packet) override {
        return k < a_->Count() ? a_->Send(k, packet) : b_->Send(k - a_->Count(), packet);
    }
    Event Wait(int timeoutMs, int& k, Packet& packet) override {
        const long long end = NowNs() + 1'000'000LL * timeoutMs;
        const struct timespec pause = {0, 100'000};
        for (;;) {
            Event e = a_->Wait(0, k, packet);
            if (e != Event::kNone) return e;
            e = b_->Wait(0, k, packet);
            if (e != Event::kNone) {
                k += a_->Count();
                return e;
            }
            if (NowNs() >= end) return Event::kNone;
            nanosleep(&pause, nullptr);
        }
    }
    void SetThreads(int k, int threads) override {
        if (k < a_->Count()) {
            a_->SetThreads(k, threads);
        } else {
            b_->SetThreads(k - a_->Count(), threads);
        }
    }
    void Close(bool now) override {
        a_->Close(now);
        b_->Close(now);
    }
    std::string Describe() const override { return a_->Describe() + " and " + b_->Describe(); }

private:
    Links* a_;
    Links* b_;
};

}  // namespace

Links* JoinLinks(Links* a, Links* b) { return new JoinedLinks(a, b); }

// ------------------------------------------------------------------ worker

// The library's threads follow the worker's count at once: the library
// reads its count atomically at the start of each parallel loop.
void SetWorkerThreads(int threads) {
    workerThreads.store(threads < 1 ? 1 : threads);
    MuSetThreads(workerThreads.load());
}

int WorkerThreads() { return workerThreads.load(); }

namespace {

// Runs the starts of one Work, sending their facts as it goes; false when
// the link broke.
bool RunWork(WorkerLink& link, StartRunner& runner, const Work& w, PacketWriter& out, long long& sentAt) {
    for (std::uint64_t s = w.first;; ++s) {
        out.PutFacts(runner.Run(s, w.wholeFrom));
        // The clock is read every few starts: small ones take well under
        // a microsecond.
        const bool look = s == w.last || (s - w.first) % 16 == 15 || out.bytes().size() >= kSendAfterBytes;
        const long long now = look ? NowNs() : sentAt;
        if (s == w.last || out.bytes().size() >= kSendAfterBytes || now - sentAt >= kSendAfterNs) {
            if (!link.Send(out.bytes())) return false;
            out.clear();
            sentAt = now;
        }
        if (s == w.last) return true;
    }
}

}  // namespace

void ServeWork(WorkerLink& link) {
    // A worker shares the processors with the others: one thread until
    // the coordinator gives it more.
    MuSetThreads(WorkerThreads());
    StartRunner runner;
    PacketWriter out;
    Packet in;
    long long sentAt = NowNs();
    while (link.Receive(in)) {
        PacketReader r(in);
        MessageKind kind;
        while (r.Next(kind)) {
            if (kind == MessageKind::kStop) return;
            if (kind == MessageKind::kThreads) SetWorkerThreads(r.TakeThreads());
            if (kind != MessageKind::kWork) continue;
            const Work w = r.TakeWork();
            if (!r.ok() || w.first == 0 || w.last < w.first) return;
            if (!RunWork(link, runner, w, out, sentAt)) return;
        }
        if (!r.ok()) return;
    }
}

}  // namespace scan
