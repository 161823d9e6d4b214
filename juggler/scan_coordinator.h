// The coordinator of a scan: hands ranges of starts to its workers as they
// become free, takes their facts back in any order, and settles them in
// the order of the starts into the ledger: the records, the picture's
// bins and the --every rows.  The output is thus the same whatever the
// number of workers and however the work was spread.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "scan_files.h"
#include "scan_protocol.h"

namespace scan {

class Coordinator {
public:
    enum class End { kFinished, kAborted, kSoftAborted, kNoMemory, kWorkerLost, kWriteFailed, kDamaged };

    // `interval`: the least time between two checkpoints, in seconds.  The
    // facts the ledger holds of starts done beyond its last settled one are
    // taken as done.
    Coordinator(Ledger& ledger, Links& links, EveryFile& every, AheadFile& ahead, double interval);

    // Runs the scan to its end (the range done, the operator's abort or
    // soft abort, a start that outgrew memory, a worker lost twice on one
    // start, the --every file that cannot be written) and writes the files
    // for the last time.  SIGINT, SIGTERM and SIGHUP abort as the menu does.
    End Run();

    // The start the scan stopped at (kNoMemory, kWorkerLost, kDamaged).
    std::uint64_t Culprit() const { return culprit_; }
    // True when a write of a file failed at any time (the console said which).
    bool WriteFailed() const { return !failedWrites_.empty(); }

private:
    // A Work's starts not yet reported: next .. last.
    struct Piece {
        std::uint64_t next, last;
    };
    // The facts of a start waiting for the starts before it.
    struct Slot {
        bool ready = false, failed = false;
        long long steps = 0, maxIndex = 0, digits = 0;
    };

    void Dispatch();
    bool NextPiece(Piece& p);
    std::uint64_t BatchSize() const;
    void Take(int k, const Packet& packet);
    void Lose(int k);
    void Advance();
    bool Settle(std::uint64_t start, const Slot& slot);
    bool Busy() const;
    void ShareThreads();
    void Periodic(bool force);
    void Checkpoint();
    bool KeepAhead();
    StartFacts FactsOf(std::uint64_t start) const;
    void TakeAhead();
    void Report(const char* name);
    void ProgressLine();
    void MeasureRate(double now);
    double Now() const;

    Ledger& l_;
    Links& links_;
    EveryFile& every_;
    AheadFile& ahead_;
    double interval_;
    std::vector<std::uint64_t> fresh_;  // starts whose facts came since the last checkpoint
    std::uint64_t unsettled_ = 0;       // starts whose facts wait for those before them

    std::vector<std::deque<Piece>> pieces_;  // per worker, in the order sent
    std::vector<bool> alive_;
    std::vector<int> threads_;
    std::deque<Piece> retry_;  // pieces of lost workers, to hand out again
    std::set<std::uint64_t> lostOnce_;
    std::uint64_t next_;  // the first start never handed out
    std::deque<Slot> slots_;  // slots_[i]: start l_.done + 1 + i
    std::unordered_map<std::uint64_t, Peak> peaks_;  // whole peaks that may tie the record

    bool stopping_ = false;  // soft abort: no more work handed out
    bool ended_ = false;
    End end_ = End::kFinished;
    std::uint64_t culprit_ = 0;
    bool largestWritten_ = true;
    std::set<std::string> failedWrites_;

    double startedAt_ = 0, secondsBefore_ = 0;
    double lastProgress_ = 0, lastCheckpoint_ = 0;
    std::uint64_t doneAtStart_ = 0, checkpointedDone_ = 0;
    double rateAt_ = 0, rate_ = 0;  // facts per second, smoothed
    std::uint64_t binFrom_ = 0, binEnd_ = 0;  // the starts of the bin settled last
    long long* binDigits_ = nullptr;          // and its greatest digit count
    std::uint64_t factsSeen_ = 0, factsAtRate_ = 0;
};

}  // namespace scan
