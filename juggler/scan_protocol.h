// The protocol between a scan's coordinator and its workers, and the links
// that carry it: pipes to worker processes on this machine, or MPI ranks.
//
// Everything travels in packets, each a sequence of messages:
//   coordinator -> worker: Work (a range of starts and the digit count from
//                          which a largest term is sent whole), Threads
//                          (the worker's thread count), Stop;
//   worker -> coordinator: Facts, one per start, in the order of the starts
//                          of each Work.
// A worker sends its facts as it goes, a packet at least every few
// milliseconds while it works, so that the coordinator sees progress within
// a long range.  Numbers travel in the machine's byte order: the ranks of
// one scan run on machines of one kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scan_start.h"

namespace scan {

using Packet = std::vector<unsigned char>;

// A range of starts for a worker.
struct Work {
    std::uint64_t first = 0, last = 0;
    long long wholeFrom = 0;  // largest terms of this many digits and more go whole
};

enum class MessageKind : unsigned char { kWork = 1, kThreads = 2, kStop = 3, kFacts = 4 };

// Appends messages to a packet.
class PacketWriter {
public:
    void PutWork(const Work& w);
    void PutThreads(int threads);
    void PutStop();
    void PutFacts(const StartFacts& f);

    Packet& bytes() { return bytes_; }
    bool empty() const { return bytes_.empty(); }
    void clear() { bytes_.clear(); }

private:
    void Put(const void* p, std::size_t n);
    template <typename T>
    void PutValue(T v) {
        Put(&v, sizeof v);
    }
    Packet bytes_;
};

// Reads the messages of a packet in order.  A packet cut short or of an
// unknown kind ends the reading with ok() false.
class PacketReader {
public:
    explicit PacketReader(const Packet& p) : p_(p) {}

    // The next message's kind; false at the end of the packet or on damage.
    bool Next(MessageKind& kind);
    Work TakeWork();
    int TakeThreads();
    StartFacts TakeFacts();
    bool ok() const { return ok_; }

private:
    bool Take(void* out, std::size_t n);
    template <typename T>
    T TakeValue() {
        T v{};
        Take(&v, sizeof v);
        return v;
    }
    const Packet& p_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// The coordinator's side of the links to its workers, numbered from 0.
class Links {
public:
    enum class Event { kNone, kPacket, kLost };

    virtual ~Links() = default;
    virtual int Count() const = 0;
    // Sends a packet to worker k; false when it is gone.
    virtual bool Send(int k, const Packet& packet) = 0;
    // Waits at most timeoutMs for a packet from any worker (kPacket, with
    // its worker in k) or the loss of one (kLost): a worker that ended or
    // whose link broke.  kNone when the time passed first.
    virtual Event Wait(int timeoutMs, int& k, Packet& packet) = 0;
    // Asks worker k, at once even while it computes, to run its library on
    // `threads` threads.
    virtual void SetThreads(int k, int threads) = 0;
    // Ends every worker: with a Stop message when they are idle, at once
    // (their work under way lost) when `now`.
    virtual void Close(bool now) = 0;
    // Where the workers run, for the console ("4 worker processes").
    virtual std::string Describe() const = 0;
};

// A worker's side of its link.
class WorkerLink {
public:
    virtual ~WorkerLink() = default;
    // Waits for the next packet; false when the link is closed.
    virtual bool Receive(Packet& packet) = 0;
    virtual bool Send(const Packet& packet) = 0;
};

// The thread count of this worker process's library calls: the hook for
// the library's thread control, called at once when the coordinator gives
// a worker the processors of idle ones (on its own thread for a local
// worker, between two ranges for an MPI rank).  It records the count, which
// WorkerThreads() reports; the library has no thread setting yet to pass it
// on to (an atomic store, safe from any thread), nor a worker's start its
// count of one.
void SetWorkerThreads(int threads);
int WorkerThreads();

// A worker: computes the starts of each Work it receives and sends their
// facts, until Stop or the end of the link.
void ServeWork(WorkerLink& link);

// `jobs` worker processes forked from this one, linked by pipes.  Each
// worker reads nothing from the console and ends with its coordinator.
// Null when not one could be started.
Links* StartLocalWorkers(int jobs);

// The workers of two sets of links as one: a's first, then b's.  Takes
// both over.
Links* JoinLinks(Links* a, Links* b);

// The processors this process may run on (its affinity mask), at least 1.
int UsableProcessors();

}  // namespace scan
