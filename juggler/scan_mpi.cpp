// TrevaluxMPI: Trevalux's scan across the ranks of an MPI job.  Rank 0 is
// the coordinator, as Trevalux --scan runs it on one machine, and writes
// every file; the other ranks are its workers, and so is one process that
// rank 0 forks.  The same protocol runs over
// MPI messages as over the pipes of a local scan, so the files are the
// same, byte for byte.
//
//   mpirun -np 16 --hostfile hosts TrevaluxMPI --scan 1..100,000,000
//   srun -n 64 TrevaluxMPI --scan 1..100,000,000
//
// Only scans run here (a single start has nothing to spread); a rank that
// dies ends the job, as MPI ends it, and the scan goes on from its
// checkpoint with the same command, or --scan --continue.

#include <mpi.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "multiprec.h"
#include "platform.h"
#include "scan.h"
#include "trevalux.h"

namespace {

constexpr int kTag = 17;

// Set when the coordinator leaves workers at work it will not wait for:
// the job is then ended with MPI_Abort rather than a clean finish.
bool abandoned = false;
bool stopped = false;  // the workers have been told to stop
int ranks = 1;

bool Receive(int from, scan::Packet& packet, int* source) {
    MPI_Status status;
    if (MPI_Probe(from, kTag, MPI_COMM_WORLD, &status) != MPI_SUCCESS) return false;
    int n = 0;
    MPI_Get_count(&status, MPI_BYTE, &n);
    packet.resize(static_cast<std::size_t>(n));
    if (source != nullptr) *source = status.MPI_SOURCE;
    return MPI_Recv(packet.data(), n, MPI_BYTE, status.MPI_SOURCE, kTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE) ==
           MPI_SUCCESS;
}

bool Send(int to, const scan::Packet& packet) {
    return MPI_Send(packet.data(), static_cast<int>(packet.size()), MPI_BYTE, to, kTag, MPI_COMM_WORLD) ==
           MPI_SUCCESS;
}

// A worker's link to rank 0.  Facts go out by a send that the worker does
// not wait for: it computes while the coordinator, which looks at its links
// in turns, comes to take them, and waits only for the packet before when
// it sends the next or asks for work.
class MpiWorkerLink : public scan::WorkerLink {
public:
    ~MpiWorkerLink() override { Finish(); }
    bool Receive(scan::Packet& packet) override { return Finish() && ::Receive(0, packet, nullptr); }
    bool Send(const scan::Packet& packet) override {
        if (!Finish()) return false;
        out_ = packet;
        return MPI_Isend(out_.data(), static_cast<int>(out_.size()), MPI_BYTE, 0, kTag, MPI_COMM_WORLD, &sending_) ==
               MPI_SUCCESS;
    }

private:
    // Waits for the packet under way, if any; false when its send failed.
    bool Finish() {
        if (sending_ == MPI_REQUEST_NULL) return true;
        return MPI_Wait(&sending_, MPI_STATUS_IGNORE) == MPI_SUCCESS;
    }

    scan::Packet out_;
    MPI_Request sending_ = MPI_REQUEST_NULL;
};

// The coordinator's links: rank k + 1 is worker k.  Thread counts travel as
// messages, which a worker takes between two ranges.
class MpiLinks : public scan::Links {
public:
    explicit MpiLinks(int ranks) : ranks_(ranks), arriving_(static_cast<std::size_t>(ranks)) {}
    int Count() const override { return ranks_ - 1; }
    bool Send(int k, const scan::Packet& packet) override { return ::Send(k + 1, packet); }
    Event Wait(int timeoutMs, int& k, scan::Packet& packet) override {
        const struct timespec pause = {0, 100'000};
        for (int waited = 0;; ++waited) {
            while (PostReceive()) {
            }
            if (Arrived(k, packet)) return Event::kPacket;
            if (waited >= timeoutMs * 10) return Event::kNone;
            nanosleep(&pause, nullptr);
        }
    }
    void SetThreads(int k, int threads) override {
        scan::PacketWriter w;
        w.PutThreads(threads);
        ::Send(k + 1, w.bytes());
    }
    void Close(bool now) override {
        if (now) {
            abandoned = true;
            return;
        }
        scan::PacketWriter w;
        w.PutStop();
        for (int r = 1; r < ranks_; ++r) ::Send(r, w.bytes());
        stopped = true;
    }
    std::string Describe() const override {
        return std::to_string(ranks_ - 1) + (ranks_ == 2 ? " MPI rank" : " MPI ranks");
    }

private:
    // A packet on its way from a rank into `bytes`.
    struct Arriving {
        scan::Packet bytes;
        MPI_Request request = MPI_REQUEST_NULL;
    };

    // Posts the receive of a packet that has begun to arrive; false when
    // none has.  The coordinator never waits in a receive: a large packet
    // may need its sender's next call into MPI to move on.
    bool PostReceive() {
        int ready = 0;
        MPI_Status status;
        MPI_Iprobe(MPI_ANY_SOURCE, kTag, MPI_COMM_WORLD, &ready, &status);
        if (ready == 0) return false;
        int n = 0;
        MPI_Get_count(&status, MPI_BYTE, &n);
        auto a = std::make_unique<Arriving>();
        a->bytes.resize(static_cast<std::size_t>(n));
        MPI_Irecv(a->bytes.data(), n, MPI_BYTE, status.MPI_SOURCE, kTag, MPI_COMM_WORLD, &a->request);
        arriving_[static_cast<std::size_t>(status.MPI_SOURCE)].push_back(std::move(a));
        return true;
    }

    // A packet that has arrived, the ranks taken in turns and each rank's
    // packets in the order sent; false when none has.
    bool Arrived(int& k, scan::Packet& packet) {
        for (int j = 1; j < ranks_; ++j) {
            const int r = 1 + (nextRank_ + j) % (ranks_ - 1);
            auto& q = arriving_[static_cast<std::size_t>(r)];
            int done = 0;
            if (q.empty() || MPI_Test(&q.front()->request, &done, MPI_STATUS_IGNORE) != MPI_SUCCESS || done == 0)
                continue;
            packet = std::move(q.front()->bytes);
            q.pop_front();
            k = r - 1;
            nextRank_ = r - 1;
            return true;
        }
        return false;
    }

    int ranks_;
    int nextRank_ = 0;
    std::vector<std::deque<std::unique_ptr<Arriving>>> arriving_;
};

// The ranks but rank 0 are workers, and so is a process forked on rank 0,
// whose processor the coordinator leaves all but idle.  The forked worker
// never calls MPI.
scan::Links* StartMpiWorkers(int) {
    if (ranks < 2) return nullptr;
    scan::Links* mpi = new MpiLinks(ranks);
    scan::Links* local = scan::StartLocalWorkers(1);
    return local != nullptr ? scan::JoinLinks(local, mpi) : mpi;
}

// At the end of rank 0, however it ends: the workers stopped and MPI
// finished, or the job ended at once when workers were left at work.
void EndRank0() {
    int finalized = 0;
    MPI_Finalized(&finalized);
    if (finalized != 0) return;
    platform::Console().flush();
    std::fflush(stdout);
    if (abandoned) MPI_Abort(MPI_COMM_WORLD, 0);
    if (!stopped) {
        scan::PacketWriter w;
        w.PutStop();
        for (int r = 1; r < ranks; ++r) Send(r, w.bytes());
    }
    MPI_Finalize();
}

// Rank 0: the command line must ask for a scan; anything else ends the job
// with the usage error or the text it asks for.
[[noreturn]] void Coordinate(int argc, char** argv) {
    std::atexit(EndRank0);
    const Arguments a = ReadArguments(argc, argv);
    if (!a.refused && a.ask == Arguments::Ask::kStart && a.kind != StartKind::Scan) {
        std::fprintf(stderr, "TrevaluxMPI: runs scans only: --scan A..B or --scan --continue\n");
        std::exit(2);
    }
    if (!a.refused && a.kind == StartKind::Scan && a.scan.jobs != 0) {
        std::fprintf(stderr, "TrevaluxMPI: --jobs: the MPI ranks are the workers (mpirun -np N)\n");
        std::exit(2);
    }
    StartFromCommandLine(argc, argv);  // help, version and usage errors end here
    if (ranks < 2) {
        platform::Console() << "TrevaluxMPI needs two ranks or more: a coordinator and its workers\n";
        std::exit(1);
    }
    scan::RunScan(ScanAsked(), StartMpiWorkers);
}

}  // namespace

int main(int argc, char** argv) {
    // Open MPI's ob1 layer (shared memory, TCP) carries the scan's few
    // small messages as well as any, and starts in a tenth of the time its
    // default, which probes for UCX devices, takes: a fifth of a second of
    // each job.  A layer named in the environment or by mpirun's --mca is
    // kept.
    setenv("OMPI_MCA_pml", "ob1", 0);
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    if (rank == 0) Coordinate(argc, argv);
    SetUpLibrary();
    MuErrRep = 0;
    {
        MpiWorkerLink link;
        scan::ServeWork(link);
    }
    MPI_Finalize();
    return 0;
}
