// TrevaluxMPI when a rank dies: a worker rank killed in the middle of a
// scan ends the job, as MPI ends it; the coordinator's checkpoint is left,
// and the scan continued from it (on the ranks again, or on this machine's
// workers) has the files of a scan never broken: no start skipped, none
// written twice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/juggler_run.h"
#include "support/long_run.h"
#include "support/pty.h"

namespace {

using namespace juggler_run;
using namespace long_run;

#if defined(MPIEXEC_BIN) && defined(TREVALUX_MPI_BIN)

const std::vector<std::string> kScanFiles = {"Trevalux.Scan", "Trevalux.Scan.Max", "Trevalux.Scan.svg", "every.txt"};
constexpr std::uint64_t kLast = 400000;
const std::string kRange = "1.." + std::to_string(kLast);
const std::vector<std::string> kMpiEnv = {"OMPI_ALLOW_RUN_AS_ROOT=1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1",
                                          "ASAN_OPTIONS=detect_leaks=0"};

std::uint64_t DoneIn(const std::string& chk) {
    const std::size_t at = chk.find("\ndone ");
    return at == std::string::npos ? 0 : std::stoull(chk.substr(at + 6));
}

// The process ids of the children of `pid`.
std::vector<pid_t> Children(pid_t pid) {
    std::istringstream in(FileBytes("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
    std::vector<pid_t> out;
    for (long c = 0; in >> c;) out.push_back(static_cast<pid_t>(c));
    return out;
}

// The child of mpirun that runs rank `rank`, or -1.
pid_t RankProcess(pid_t mpirun, int rank) {
    const std::string mark = "OMPI_COMM_WORLD_RANK=" + std::to_string(rank) + '\0';
    for (const pid_t c : Children(mpirun)) {
        const std::string env = '\0' + FileBytes("/proc/" + std::to_string(c) + "/environ");
        if (env.find('\0' + mark) != std::string::npos) return c;
    }
    return -1;
}

// mpirun -np 3 TrevaluxMPI --scan kRange in `d`, checkpointing as often as
// it can; rank 1 is killed once more than a tenth of the range is settled.
// The status of mpirun's end, or -1000 when the scan ended first.
int KillRankMidway(const RunDir& d) {
    const std::vector<std::string> args = {MPIEXEC_BIN, "--oversubscribe", "-np", "3", TREVALUX_MPI_BIN,
                                           "--scan", kRange, "--every", "every.txt"};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        ResetSignalsInChild();
        if (chdir(d.path().c_str()) != 0) _exit(127);
        setenv("TREVALUX_CHECKPOINT_SECONDS", "0", 1);
        for (const std::string& e : kMpiEnv) putenv(const_cast<char*>(e.c_str()));
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    for (int k = 0; k < 60000 && DoneIn(FileBytes(d.file("Trevalux.Scan.Chk"))) <= kLast / 10; ++k) {
        if (waitpid(pid, &status, WNOHANG) == pid) return -1000;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const pid_t rank1 = RankProcess(pid, 1);
    EXPECT_GT(rank1, 0) << "no rank 1 among mpirun's children";
    if (rank1 > 0) kill(rank1, SIGKILL);
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(ScanOverMpi, ARankKilledMidwayLosesNoStartAndTheCheckpointGoesOn) {
    RunDir whole;
    ASSERT_EQ(RunArgs(whole, {"--scan", kRange, "--every", "every.txt", "--jobs", "3"}).status, 0);
    // Continued on the ranks, and on this machine's workers.
    for (const bool onRanks : {true, false}) {
        SCOPED_TRACE(onRanks ? "continued on the ranks" : "continued on local workers");
        RunDir d;
        const int status = KillRankMidway(d);
        ASSERT_NE(status, -1000) << "the scan ended before a rank could be killed";
        EXPECT_NE(status, 0);
        const std::vector<std::string> table = ReadLines(d.file("Trevalux.Scan"));
        ASSERT_FALSE(table.empty());
        ASSERT_EQ(table.back().rfind("# stopped after ", 0), 0u) << table.back();
        const std::uint64_t stoppedAt = std::stoull(table.back().substr(16));
        EXPECT_LT(stoppedAt, kLast);
        // The rows of the --every file reach at least the stop, in order.
        const std::vector<std::string> rows = ReadLines(d.file("every.txt"));
        ASSERT_GE(rows.size(), stoppedAt + 1);
        EXPECT_EQ(rows[stoppedAt].rfind(std::to_string(stoppedAt) + "\t", 0), 0u);
        PipedRun resumed;
        if (onRanks) {
            RunOptions options;
            options.args = {"--oversubscribe", "-np", "3", TREVALUX_MPI_BIN, "--scan", "--continue"};
            options.env = kMpiEnv;
            resumed = RunPiped(MPIEXEC_BIN, d, "", options);
        } else {
            resumed = RunArgs(d, {"--scan", "--continue", "--jobs", "2"});
        }
        ASSERT_EQ(resumed.status, 0) << resumed.console << resumed.err;
        EXPECT_EQ(SplitLines(resumed.console).back(), "# scanned " + kRange);
        for (const std::string& f : kScanFiles) EXPECT_TRUE(FileBytes(d.file(f)) == FileBytes(whole.file(f))) << f;
    }
}

#endif

}  // namespace
