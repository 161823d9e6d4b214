// The coordinator of a scan.
//
// Work is handed out in pieces sized to take about kPieceSeconds on one
// worker at the rate the facts come back, so that small starts go in
// batches of thousands and large ones one at a time, and no piece of the
// last stretch is larger than a quarter of an even share.  Each worker holds
// at most two pieces, one under way and one waiting, so that it never
// waits for the coordinator.  Facts that come before those of the starts
// below them wait in slots until every start before theirs is settled; at
// most kWindow starts are handed out beyond the last one settled.
//
// A largest term travels whole only when its digit count is at least that
// of the record when its piece was handed out; the record only grows, so a
// start whose term ties the record on its digit count has always sent it
// whole, and ties are decided on every digit.

#include "scan_coordinator.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "multiprec.h"
#include "platform.h"

namespace scan {

namespace {

constexpr double kPieceSeconds = 0.02;
constexpr std::uint64_t kLargestPiece = 1 << 16;
constexpr std::uint64_t kFirstPiece = 64;
constexpr std::uint64_t kWindow = 1 << 22;
constexpr int kWaitMs = 20;

// 1234567 as "1,234,567".
std::string Grouped(std::uint64_t v) {
    const std::string digits = std::to_string(v);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string Duration(double s) {
    char b[48];
    if (s < 120) {
        std::snprintf(b, sizeof b, "%.0f s", s);
    } else if (s < 7200) {
        std::snprintf(b, sizeof b, "%.0f min", s / 60);
    } else {
        std::snprintf(b, sizeof b, "%.1f h", s / 3600);
    }
    return b;
}

}  // namespace

Coordinator::Coordinator(Ledger& ledger, Links& links, EveryFile& every, AheadFile& ahead, double interval)
    : l_(ledger), links_(links), every_(every), ahead_(ahead), interval_(interval), next_(ledger.done + 1) {
    const auto n = static_cast<std::size_t>(links.Count());
    pieces_.resize(n);
    alive_.assign(n, true);
    threads_.assign(n, 1);
    TakeAhead();
}

// The facts of starts done beyond the last settled, read back with the
// checkpoint, fill their slots: they are not handed out again.
void Coordinator::TakeAhead() {
    for (StartFacts& f : l_.ahead) {
        const auto i = static_cast<std::size_t>(f.start - (l_.done + 1));
        if (i >= slots_.size()) slots_.resize(i + 1);
        Slot& slot = slots_[i];
        slot.ready = true;
        slot.steps = f.steps;
        slot.maxIndex = f.maxIndex;
        slot.digits = f.peak.digits;
        if (f.peak.whole) peaks_[f.start] = std::move(f.peak);
        ++unsettled_;
    }
    l_.ahead.clear();
}

double Coordinator::Now() const {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// ---------------------------------------------------------------- handing out

std::uint64_t Coordinator::BatchSize() const {
    const auto alive = static_cast<std::uint64_t>(std::count(alive_.begin(), alive_.end(), true));
    std::uint64_t size = kFirstPiece;
    if (rate_ > 0 && alive > 0) {
        const double perWorker = rate_ / static_cast<double>(alive) * kPieceSeconds;
        size = perWorker < 1 ? 1 : perWorker > kLargestPiece ? kLargestPiece : static_cast<std::uint64_t>(perWorker);
    }
    const std::uint64_t left = l_.last - next_ + 1;
    const std::uint64_t share = alive > 0 ? left / (4 * alive) : left;
    return std::max<std::uint64_t>(1, std::min(size, share));
}

bool Coordinator::NextPiece(Piece& p) {
    if (!retry_.empty()) {
        p = retry_.front();
        const std::uint64_t size = BatchSize();
        if (p.last - p.next + 1 > size) {
            retry_.front().next = p.next + size;
            p.last = p.next + size - 1;
        } else {
            retry_.pop_front();
        }
        return true;
    }
    // Starts done before a stop, beyond the last one settled, are passed over.
    const auto slot = [&](std::uint64_t s) { return static_cast<std::size_t>(s - (l_.done + 1)); };
    while (next_ <= l_.last && slot(next_) < slots_.size() && slots_[slot(next_)].ready) ++next_;
    if (next_ > l_.last || next_ - (l_.done + 1) >= kWindow) return false;
    p.next = next_;
    p.last = std::min(l_.last, next_ + BatchSize() - 1);
    for (std::uint64_t s = p.next + 1; s <= p.last && slot(s) < slots_.size(); ++s) {
        if (slots_[slot(s)].ready) {
            p.last = s - 1;
            break;
        }
    }
    next_ = p.last + 1;
    if (slots_.size() < slot(next_)) slots_.resize(slot(next_));
    return true;
}

void Coordinator::Dispatch() {
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
        while (alive_[k] && pieces_[k].size() < 2) {
            Piece p;
            if (!NextPiece(p)) return;
            Work w;
            w.first = p.next;
            w.last = p.last;
            w.wholeFrom = l_.done >= l_.first ? l_.largest.digits : 0;
            PacketWriter out;
            out.PutWork(w);
            pieces_[k].push_back(p);
            if (!links_.Send(static_cast<int>(k), out.bytes())) {
                Lose(static_cast<int>(k));
                break;
            }
        }
    }
}

// ---------------------------------------------------------------- taking back

void Coordinator::Take(int k, const Packet& packet) {
    auto& mine = pieces_[static_cast<std::size_t>(k)];
    PacketReader r(packet);
    MessageKind kind;
    while (r.Next(kind)) {
        StartFacts f = kind == MessageKind::kFacts ? r.TakeFacts() : StartFacts{};
        if (kind != MessageKind::kFacts || !r.ok() || mine.empty() || f.start != mine.front().next) {
            Lose(k);  // a worker that says what it was not asked is not believed
            return;
        }
        if (++mine.front().next > mine.front().last) mine.pop_front();
        Slot& slot = slots_[static_cast<std::size_t>(f.start - (l_.done + 1))];
        slot.ready = true;
        slot.failed = f.failed;
        slot.steps = f.steps;
        slot.maxIndex = f.maxIndex;
        slot.digits = f.peak.digits;
        if (f.peak.whole && (l_.done < l_.first || f.peak.digits >= l_.largest.digits))
            peaks_[f.start] = std::move(f.peak);
        ++factsSeen_;
        ++unsettled_;
        fresh_.push_back(f.start);
    }
    if (!r.ok()) Lose(k);
}

void Coordinator::Lose(int k) {
    const auto i = static_cast<std::size_t>(k);
    if (!alive_[i]) return;
    alive_[i] = false;
    std::ostream& con = platform::Console();
    con << "A worker ended unexpectedly; its starts go to the others\n";
    con.flush();
    auto& mine = pieces_[i];
    if (!mine.empty() && !lostOnce_.insert(mine.front().next).second && !ended_) {
        ended_ = true;
        end_ = End::kWorkerLost;
        culprit_ = mine.front().next;
    }
    for (auto p = mine.rbegin(); p != mine.rend(); ++p) retry_.push_front(*p);
    mine.clear();
    if (std::count(alive_.begin(), alive_.end(), true) == 0 && !ended_) {
        ended_ = true;
        end_ = End::kWorkerLost;
        culprit_ = l_.done + 1;
    }
}

// ------------------------------------------------------------------ settling

// Settles a start whose every smaller start is settled; false when its
// facts cannot be taken (the scan ends before it).
bool Coordinator::Settle(std::uint64_t s, const Slot& slot) {
    const bool first = l_.done < l_.first;
    bool beats = first || slot.digits > l_.largest.digits;
    const auto peak = peaks_.find(s);
    if (!first && slot.digits == l_.largest.digits) {
        bool decided = false;
        if (peak != peaks_.end()) beats = ComparePeaks(peak->second, l_.largest, decided) > 0;
        if (!decided) return false;
    }
    if (beats && peak == peaks_.end()) return false;
    if (beats) {
        l_.largest = std::move(peak->second);
        l_.rows.push_back({Row::Kind::kMax, s, slot.steps, slot.maxIndex, slot.digits});
        largestWritten_ = false;
    }
    const Row* steps = l_.LastRow(Row::Kind::kSteps);
    if (steps == nullptr || slot.steps > steps->steps)
        l_.rows.push_back({Row::Kind::kSteps, s, slot.steps, slot.maxIndex, slot.digits});
    if (s < binFrom_ || s >= binEnd_) {
        const int bin = BinOf(s);
        binFrom_ = s;
        binEnd_ = BinEnd(bin);
        binDigits_ = &l_.bins[bin];
    }
    *binDigits_ = std::max(*binDigits_, slot.digits);
    if (every_.open()) {
        StartFacts f;
        f.start = s;
        f.steps = slot.steps;
        f.maxIndex = slot.maxIndex;
        f.peak.digits = slot.digits;
        every_.Append(f, l_);
    }
    if (peak != peaks_.end()) peaks_.erase(peak);
    return true;
}

void Coordinator::Advance() {
    while (!ended_ && !slots_.empty() && slots_.front().ready) {
        const std::uint64_t s = l_.done + 1;
        const Slot slot = slots_.front();
        if (slot.failed || !Settle(s, slot)) {
            ended_ = true;
            end_ = slot.failed ? End::kNoMemory : End::kDamaged;
            culprit_ = s;
            return;
        }
        l_.done = s;
        slots_.pop_front();
        --unsettled_;
    }
    if (l_.Finished()) ended_ = true;
}

// ---------------------------------------------------------------- the loop

bool Coordinator::Busy() const {
    for (std::size_t k = 0; k < pieces_.size(); ++k)
        if (alive_[k] && !pieces_[k].empty()) return true;
    return false;
}

// When nothing is left to hand out, the workers still at work share the
// processors of those that are idle.
void Coordinator::ShareThreads() {
    if (next_ <= l_.last || !retry_.empty()) return;
    std::vector<std::size_t> busy;
    int alive = 0;
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
        if (!alive_[k]) continue;
        ++alive;
        if (!pieces_[k].empty()) busy.push_back(k);
    }
    if (busy.empty()) return;
    const int each = alive / static_cast<int>(busy.size());
    int extra = alive % static_cast<int>(busy.size());
    for (const std::size_t k : busy) {
        const int t = each + (extra-- > 0 ? 1 : 0);
        if (t == threads_[k]) continue;
        links_.SetThreads(static_cast<int>(k), t);
        threads_[k] = t;
    }
}

void Coordinator::MeasureRate(double now) {
    if (now - rateAt_ < (rate_ == 0 ? 0.01 : 0.2)) return;
    const double measured = static_cast<double>(factsSeen_ - factsAtRate_) / (now - rateAt_);
    rate_ = rate_ == 0 ? measured : 0.5 * rate_ + 0.5 * measured;
    rateAt_ = now;
    factsAtRate_ = factsSeen_;
}

Coordinator::End Coordinator::Run() {
    platform::CatchStopSignals(true);
    startedAt_ = lastProgress_ = lastCheckpoint_ = rateAt_ = Now();
    secondsBefore_ = l_.seconds;
    doneAtStart_ = checkpointedDone_ = l_.done;
    std::ostream& con = platform::Console();
    con << "scan " << Grouped(l_.first) << ".." << Grouped(l_.last) << " on " << links_.Describe();
    if (l_.done >= l_.first) con << ", going on after " << Grouped(l_.done);
    if (unsettled_ > 0) con << (l_.done >= l_.first ? " and " : ", going on with ") << Grouped(unsettled_) << " starts done ahead";
    con << "\n";
    con.flush();
    Advance();
    while (!ended_) {
        if (!stopping_) Dispatch();
        if (stopping_ && !Busy()) break;
        int k = 0;
        Packet packet;
        const Links::Event e = links_.Wait(kWaitMs, k, packet);
        if (e == Links::Event::kPacket) Take(k, packet);
        if (e == Links::Event::kLost) Lose(k);
        Advance();
        MuInterrupt();
        if (platform::StopRequested() != 0) MuAbort = 1;
        if (KeyHit != 0) {
            KeyHit = 0;
            ProgressLine();
        }
        if (MuAbort != 0 && !ended_) {
            ended_ = true;
            end_ = End::kAborted;
        }
        if (SoftAbort != 0 && !stopping_) stopping_ = true;
        ShareThreads();
        Periodic(false);
    }
    if (!ended_ || end_ == End::kFinished) end_ = l_.Finished() ? End::kFinished : End::kSoftAborted;
    links_.Close(end_ != End::kFinished && end_ != End::kSoftAborted);
    Periodic(true);
    return end_;
}

// ------------------------------------------------------------ what it shows

void Coordinator::ProgressLine() {
    const double now = Now();
    lastProgress_ = now;
    const std::uint64_t total = l_.last - l_.first + 1, done = l_.done + 1 - l_.first;
    const double spent = now - startedAt_;
    const double rate = spent > 0 ? static_cast<double>(l_.done - doneAtStart_) / spent : 0;
    char share[32];
    std::snprintf(share, sizeof share, "%.1f%%", 100.0 * static_cast<double>(done) / static_cast<double>(total));
    std::ostream& con = platform::Console();
    con << "scan " << Grouped(l_.first) << ".." << Grouped(l_.last) << ": " << Grouped(done) << " done (" << share
        << "), " << Grouped(static_cast<std::uint64_t>(rate)) << " starts/s";
    if (rate > 0) con << ", about " << Duration(static_cast<double>(l_.last - l_.done) / rate) << " left";
    if (const Row* r = l_.LastRow(Row::Kind::kMax)) {
        con << "; last record " << r->start << ": " << Grouped(static_cast<std::uint64_t>(r->maxDigits))
            << " digits";
    }
    con << "\n";
    con.flush();
}

void Coordinator::Report(const char* name) {
    if (!failedWrites_.insert(name).second) return;
    std::ostream& con = platform::Console();
    con << "Cannot write " << name << "\n";
    con.flush();
}

// The facts of a start whose facts came and wait for those before them.
StartFacts Coordinator::FactsOf(std::uint64_t start) const {
    const Slot& slot = slots_[static_cast<std::size_t>(start - (l_.done + 1))];
    StartFacts f;
    f.start = start;
    f.steps = slot.steps;
    f.maxIndex = slot.maxIndex;
    f.peak.digits = slot.digits;
    const auto peak = peaks_.find(start);
    if (peak != peaks_.end()) f.peak = peak->second;
    return f;
}

// The facts of the starts done beyond the last settled, to their file:
// those that came since the last checkpoint, or all that wait in a new
// file when none waits (the file is emptied) or the file holds many times
// what waits.  False when the file could not be written.
bool Coordinator::KeepAhead() {
    constexpr std::uint64_t kCompactFrom = 1 << 24, kFactBytes = 48;
    const auto slot = [&](std::uint64_t s) { return static_cast<std::size_t>(s - (l_.done + 1)); };
    bool ok = true;
    if (unsettled_ == 0 && l_.aheadBytes > 0) {
        ok = ahead_.Restart({}, l_);
    } else if (l_.aheadBytes > kCompactFrom && l_.aheadBytes > 8 * kFactBytes * unsettled_) {
        std::vector<StartFacts> keep;
        for (std::uint64_t s = l_.done + 1; slot(s) < slots_.size(); ++s)
            if (slots_[slot(s)].ready && !slots_[slot(s)].failed) keep.push_back(FactsOf(s));
        ok = ahead_.Restart(keep, l_);
    } else {
        for (const std::uint64_t s : fresh_)
            if (s > l_.done && slots_[slot(s)].ready && !slots_[slot(s)].failed) ahead_.Append(FactsOf(s), l_);
    }
    fresh_.clear();
    return ahead_.Flush() && ok;
}

// The checkpoint: the --every rows, the starts done ahead and the largest
// term reach the disk first, so that the checkpoint never names what their
// files do not hold; when one fails, the old checkpoint stays.
void Coordinator::Checkpoint() {
    l_.seconds = secondsBefore_ + (Now() - startedAt_);
    bool ok = KeepAhead();
    if (!ok) Report(kAheadFiles[l_.aheadFile]);
    if (!every_.Flush()) {
        Report(l_.every.c_str());
        ok = false;
        if (!ended_) {
            ended_ = true;
            end_ = End::kWriteFailed;
        }
    }
    if (ok && !largestWritten_) {
        largestWritten_ = WriteLargest(l_);
        if (!largestWritten_) Report(kLargestFile);
        ok = largestWritten_;
    }
    if (ok && !WriteCheckpoint(l_)) Report(kCheckpointFile);
    if (ok) ahead_.DropOld();
    if (!WriteTable(l_)) Report(kTableFile);
    const std::string state = l_.Finished() ? EndLine(l_).substr(2) : "done up to " + Grouped(l_.done);
    if (!WritePicture(l_, state)) Report(kPictureFile);
    checkpointedDone_ = l_.done;
    lastCheckpoint_ = Now();
}

void Coordinator::Periodic(bool force) {
    const double now = Now();
    MeasureRate(now);
    if (!force && now - lastProgress_ >= 1) ProgressLine();
    // Starts done ahead of one under way are kept too, while nothing settles.
    const bool news = l_.done > checkpointedDone_ || !fresh_.empty();
    if (force || (news && now - lastCheckpoint_ >= interval_)) Checkpoint();
}

}  // namespace scan
