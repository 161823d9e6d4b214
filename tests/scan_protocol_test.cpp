// The scan's protocol: its messages read back as written, a damaged packet
// refused, and a worker serving a link held in memory: the facts of each
// range in order, a thread count taken, the end at Stop.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "multiprec.h"
#include "scan_protocol.h"

namespace {

TEST(ScanProtocol, MessagesReadBackAsWritten) {
    scan::PacketWriter w;
    w.PutWork({5, 9, 42});
    w.PutThreads(3);
    scan::StartFacts f;
    f.start = 48443;
    f.steps = 157;
    f.maxIndex = 60;
    f.peak = {972463, {1783469, 3405164}, true};
    w.PutFacts(f);
    w.PutStop();
    scan::PacketReader r(w.bytes());
    scan::MessageKind kind;
    ASSERT_TRUE(r.Next(kind));
    ASSERT_EQ(kind, scan::MessageKind::kWork);
    const scan::Work work = r.TakeWork();
    EXPECT_EQ(work.first, 5u);
    EXPECT_EQ(work.last, 9u);
    EXPECT_EQ(work.wholeFrom, 42);
    ASSERT_TRUE(r.Next(kind));
    ASSERT_EQ(kind, scan::MessageKind::kThreads);
    EXPECT_EQ(r.TakeThreads(), 3);
    ASSERT_TRUE(r.Next(kind));
    ASSERT_EQ(kind, scan::MessageKind::kFacts);
    const scan::StartFacts g = r.TakeFacts();
    EXPECT_EQ(g.start, f.start);
    EXPECT_EQ(g.steps, f.steps);
    EXPECT_EQ(g.maxIndex, f.maxIndex);
    EXPECT_EQ(g.peak.digits, f.peak.digits);
    EXPECT_EQ(g.peak.top, f.peak.top);
    EXPECT_TRUE(g.peak.whole);
    ASSERT_TRUE(r.Next(kind));
    EXPECT_EQ(kind, scan::MessageKind::kStop);
    EXPECT_FALSE(r.Next(kind));
    EXPECT_TRUE(r.ok());
}

// Every packet cut short, and one of an unknown kind, is refused.
TEST(ScanProtocol, DamagedPacketsAreRefused) {
    scan::PacketWriter w;
    scan::StartFacts f;
    f.start = 7;
    f.peak = {20, {12, 3456789, 1234567}, true};
    w.PutFacts(f);
    for (std::size_t n = 1; n < w.bytes().size(); ++n) {
        const scan::Packet cut(w.bytes().begin(), w.bytes().begin() + static_cast<long>(n));
        scan::PacketReader r(cut);
        scan::MessageKind kind;
        if (r.Next(kind)) r.TakeFacts();
        EXPECT_FALSE(r.ok()) << n;
    }
    const scan::Packet unknown = {9};
    scan::PacketReader r(unknown);
    scan::MessageKind kind;
    EXPECT_FALSE(r.Next(kind));
    EXPECT_FALSE(r.ok());
}

// A link whose packets to the worker are queued and whose packets from it
// are kept.
class MemoryLink : public scan::WorkerLink {
public:
    std::deque<scan::Packet> in;
    std::vector<scan::Packet> out;
    bool Receive(scan::Packet& p) override {
        if (in.empty()) return false;
        p = in.front();
        in.pop_front();
        return true;
    }
    bool Send(const scan::Packet& p) override {
        out.push_back(p);
        return true;
    }
};

TEST(ScanProtocol, AWorkerAnswersEachRangeInOrderAndStopsAtStop) {
    InitMulti();
    MuErrRep = 0;
    MemoryLink link;
    scan::PacketWriter w;
    w.PutThreads(4);
    w.PutWork({3, 9, 1 << 30});
    link.in.push_back(w.bytes());
    scan::PacketWriter second;
    second.PutWork({1, 2, 0});
    second.PutStop();
    second.PutWork({100, 100, 0});  // after Stop: never run
    link.in.push_back(second.bytes());
    scan::ServeWork(link);
    EXPECT_EQ(scan::WorkerThreads(), 4);
    std::vector<std::uint64_t> starts;
    std::vector<bool> whole;
    for (const scan::Packet& p : link.out) {
        scan::PacketReader r(p);
        scan::MessageKind kind;
        while (r.Next(kind)) {
            ASSERT_EQ(kind, scan::MessageKind::kFacts);
            const scan::StartFacts f = r.TakeFacts();
            starts.push_back(f.start);
            whole.push_back(f.peak.whole);
            if (f.start == 3) {
                EXPECT_EQ(f.steps, 6);  // 3, 5, 11, 36, 6, 2, 1
                EXPECT_EQ(f.maxIndex, 3);
            }
        }
        ASSERT_TRUE(r.ok());
    }
    EXPECT_EQ(starts, (std::vector<std::uint64_t>{3, 4, 5, 6, 7, 8, 9, 1, 2}));
    // Whole from 2^30 digits: none; from 0: every one.
    EXPECT_EQ(whole, (std::vector<bool>{false, false, false, false, false, false, false, true, true}));
}

}  // namespace
