// Trevalux --scan: the arguments it refuses, the records of 1..100000, the
// rows of every start against GMP, the same files for every number of jobs
// and under MPI, a scan stopped (by the menu, a signal, SIGKILL) and
// continued without a start skipped or repeated, a scan extended, and
// checkpoints that do not fit refused with every file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/juggler_run.h"
#include "support/long_run.h"
#include "support/pty.h"
#include "support/scan_ref.h"

namespace {

using namespace juggler_run;
using namespace long_run;
namespace fs = std::filesystem;

const std::string kUsage =
    "Usage: Trevalux [--threads N] [NUMBER | BASE^EXPONENT | --from FILE | --continue | --scan A..B [--every FILE] [--jobs N] | "
    "--scan --continue [--jobs N] | --help | --version]";

// The files a scan leaves, with the --every file "every.txt".
const std::vector<std::string> kScanFiles = {"Trevalux.Scan", "Trevalux.Scan.Max", "Trevalux.Scan.svg", "every.txt"};

// The range most tests scan: large enough for a stop in its middle, small
// enough to take a fraction of a second.
constexpr std::uint64_t kLast = 200000;

std::map<std::string, std::string> RegularFiles(const RunDir& d) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(d.path()))
        if (fs::is_regular_file(fs::symlink_status(e.path()))) files[e.path().filename()] = FileBytes(e.path());
    return files;
}

ArgsRun Scan(const RunDir& d, const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = {"--scan"};
    all.insert(all.end(), args.begin(), args.end());
    return RunArgs(d, all, env);
}

// Expects the scan files of two folders to be the same, byte for byte.
void ExpectSameFiles(const RunDir& a, const RunDir& b) {
    for (const std::string& f : kScanFiles) EXPECT_TRUE(FileBytes(a.file(f)) == FileBytes(b.file(f))) << f;
}

// 1..kLast scanned once in 3 jobs with its --every file: the reference of
// the tests that stop, continue, extend or spread a scan.
const RunDir& Reference() {
    static const RunDir* dir = [] {
        auto* d = new RunDir;
        const ArgsRun run = Scan(*d, {"1.." + std::to_string(kLast), "--every", "every.txt", "--jobs", "3"});
        EXPECT_EQ(run.status, 0) << run.console << run.err;
        return d;
    }();
    return *dir;
}

class TrevaluxScan : public ::testing::Test {
protected:
    void SetUp() override {
        if (kProgram.empty()) GTEST_SKIP() << "Trevalux is not built";
    }
};

TEST_F(TrevaluxScan, ArgumentsItCannotTakeAreNamedWithTheUsageLine) {
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    const std::vector<Case> cases = {
        {{"--scan"}, "--scan"},
        {{"--scan", "5..3"}, "5..3"},
        {{"--scan", "0..5"}, "0..5"},
        {{"--scan", "1..9223372036854775808"}, "1..9223372036854775808"},
        {{"--scan", "1-5"}, "1-5"},
        {{"--scan", "1..5..7"}, "1..5..7"},
        {{"--scan", "..5"}, "..5"},
        {{"--scan", "x..5"}, "x..5"},
        {{"--scan", "1..5", "--jobs", "0"}, "0"},
        {{"--scan", "1..5", "--jobs", "4097"}, "4097"},
        {{"--scan", "1..5", "--jobs"}, "--jobs"},
        {{"--scan", "1..5", "--jobs", "2", "--jobs", "2"}, "--jobs"},
        {{"--scan", "1..5", "--every"}, "--every"},
        {{"--scan", "1..5", "--every", "a", "--every", "b"}, "--every"},
        {{"--scan", "1..5", "--every", "Trevalux.Scan"}, "Trevalux.Scan"},
        {{"--scan", "1..5", "--every", "./Trevalux.Scan.Chk"}, "./Trevalux.Scan.Chk"},
        {{"--scan", "1..5", "extra"}, "extra"},
        {{"--scan", "--continue", "--every", "a"}, "--every"},
        {{"--scan", "--continue", "1..5"}, "1..5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        RunDir d;
        const ArgsRun run = RunArgs(d, c.args);
        EXPECT_EQ(run.status, 2);
        const std::vector<std::string> lines = SplitLines(run.err);
        ASSERT_EQ(lines.size(), 2u) << run.err;
        EXPECT_EQ(lines[0].rfind("Trevalux: " + c.named + ": ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], kUsage);
        EXPECT_TRUE(fs::is_empty(d.path())) << "a file was made";
    }
}

// The max records of 1..100000 (the numbers of the juggler sequences whose
// largest term beats every smaller start's) and the table's form.
TEST_F(TrevaluxScan, MaxRecordsOfTheFirstHundredThousandStarts) {
    RunDir d;
    const ArgsRun run = Scan(d, {"1..100,000", "--jobs", "2"});
    ASSERT_EQ(run.status, 0) << run.console << run.err;
    const std::vector<std::string> lines = ReadLines(d.file("Trevalux.Scan"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "kind\tstart\tsteps\tmax_index\tmax_digits");
    EXPECT_EQ(lines.back(), "# scanned 1..100000");
    EXPECT_EQ(SplitLines(run.console).back(), "# scanned 1..100000");
    std::vector<std::string> maxStarts;
    for (const std::string& l : lines)
        if (l.rfind("max\t", 0) == 0) maxStarts.push_back(l.substr(4, l.find('\t', 4) - 4));
    const std::vector<std::string> want = {"1",     "2",     "3",     "9",     "25",    "37",    "113",  "173",
                                           "193",   "2183",  "11229", "15065", "15845", "30817", "48443"};
    EXPECT_EQ(maxStarts, want);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "max\t48443\t157\t60\t972463"), lines.end());
    // The largest term in full: x(60) of 48443, as a run writes it.
    const TermFile max = ReadTermFile(d.file("Trevalux.Scan.Max"));
    EXPECT_EQ(max.name, "x(60) ");
    EXPECT_EQ(max.digits, JugglerTerms("48443")[60]);
}

// Every row of two ranges against GMP, and the records as GMP finds them:
// the largest terms compared in full, so that terms of one digit count,
// equal ones among them (3 and 5 both reach 36), are told apart.
TEST_F(TrevaluxScan, EveryRowAndEveryRecordAgreeWithGmp) {
    for (const auto& [first, last] : {std::pair<std::uint64_t, std::uint64_t>{1, 3000}, {99990, 100100}}) {
        SCOPED_TRACE(first);
        RunDir d;
        const std::string range = std::to_string(first) + ".." + std::to_string(last);
        ASSERT_EQ(Scan(d, {range, "--every", "every.txt", "--jobs", "2"}).status, 0);
        std::vector<std::string> every = {"start\tsteps\tmax_index\tmax_digits"}, table = {
                                                                                 "kind\tstart\tsteps\tmax_index\tmax_digits"};
        Mpz best;
        long long mostSteps = -1;
        for (std::uint64_t s = first; s <= last; ++s) {
            const scan_ref::Facts f = scan_ref::GmpFacts(s);
            const std::string row = std::to_string(s) + "\t" + std::to_string(f.steps) + "\t" +
                                    std::to_string(f.maxIndex) + "\t" + std::to_string(f.max.size());
            every.push_back(row);
            Mpz max(f.max.c_str());
            if (s == first || mpz_cmp(max, best) > 0) {
                table.push_back("max\t" + row);
                mpz_set(best, max);
            }
            if (f.steps > mostSteps) table.push_back("steps\t" + row);
            mostSteps = std::max(mostSteps, f.steps);
        }
        table.push_back("# scanned " + range);
        EXPECT_EQ(ReadLines(d.file("every.txt")), every);
        EXPECT_EQ(ReadLines(d.file("Trevalux.Scan")), table);
    }
}

TEST_F(TrevaluxScan, TheSameFilesForEveryNumberOfJobs) {
    RunDir d;
    ASSERT_EQ(Scan(d, {"1.." + std::to_string(kLast), "--every", "every.txt", "--jobs", "1"}).status, 0);
    ExpectSameFiles(d, Reference());
    EXPECT_FALSE(FileBytes(Reference().file("Trevalux.Scan.svg")).empty());
}

// Starts Trevalux with `args` in `d`, checkpoints as often as it can,
// calls `act` with its process id once its checkpoint makes `ready` true,
// and returns the status of its end (-signal for a signal).
int ActWhen(const RunDir& d, const std::vector<std::string>& args, const std::function<bool(const std::string&)>& ready,
            const std::function<void(pid_t)>& act) {
    std::vector<char*> argv = {const_cast<char*>(kProgram.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        LeaveTheTestsGroup(parent);
        ResetSignalsInChild();
        if (chdir(d.path().c_str()) != 0) _exit(127);
        setenv("TREVALUX_CHECKPOINT_SECONDS", "0", 1);
        execv(kProgram.c_str(), argv.data());
        _exit(127);
    }
    for (int k = 0; k < 60000 && !ready(FileBytes(d.file("Trevalux.Scan.Chk"))); ++k) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return -1000;  // ended before it was stopped
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    act(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// The number after `key` in a checkpoint, or 0.
std::uint64_t ValueIn(const std::string& chk, const std::string& key) {
    const std::size_t at = chk.find("\n" + key + " ");
    return at == std::string::npos ? 0 : std::stoull(chk.substr(at + key.size() + 2));
}

// The scan of 1..kLast acted on once more than a tenth of it is settled.
int ActMidway(const RunDir& d, const std::function<void(pid_t)>& act) {
    return ActWhen(d, {"--scan", "1.." + std::to_string(kLast), "--every", "every.txt", "--jobs", "2"},
                   [](const std::string& chk) { return ValueIn(chk, "done") > kLast / 10; }, act);
}

int StopMidway(const RunDir& d, int signal) {
    return ActMidway(d, [signal](pid_t pid) { kill(pid, signal); });
}

// A scan stopped by a signal (its end written) or killed (its last
// checkpoint left), then continued: the files of a scan never stopped.
TEST_F(TrevaluxScan, StoppedOrKilledAndContinuedSkipsNoStartAndRepeatsNone) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
        RunDir d;
        const int status = StopMidway(d, signal);
        ASSERT_EQ(status, signal == SIGTERM ? 0 : -SIGKILL);
        const std::vector<std::string> table = ReadLines(d.file("Trevalux.Scan"));
        ASSERT_FALSE(table.empty());
        ASSERT_EQ(table.back().rfind("# stopped after ", 0), 0u) << table.back();
        const std::uint64_t stoppedAt = std::stoull(table.back().substr(16));
        // A killed scan leaves the table of its last checkpoint but one
        // when the kill came between the checkpoint and the table.
        if (signal == SIGTERM) {
            EXPECT_GT(stoppedAt, kLast / 10);
        }
        EXPECT_LT(stoppedAt, kLast);
        // Every start up to the stop is in the --every file, in order.
        const std::vector<std::string> rows = ReadLines(d.file("every.txt"));
        ASSERT_GE(rows.size(), stoppedAt + 1);
        EXPECT_EQ(rows[stoppedAt].rfind(std::to_string(stoppedAt) + "\t", 0), 0u);
        const ArgsRun resumed = Scan(d, {"--continue", "--jobs", "3"});
        ASSERT_EQ(resumed.status, 0) << resumed.console;
        EXPECT_EQ(SplitLines(resumed.console).back(), "# scanned 1.." + std::to_string(kLast));
        ExpectSameFiles(d, Reference());
    }
}

// A scan stopped while its first start, 275485, is under way: the starts
// done beyond it are kept (the checkpoint's "ahead" file), not done again,
// and the files are those of a scan never stopped.
TEST_F(TrevaluxScan, StartsDoneBeyondAStartUnderWayAreKeptThroughAStop) {
    const std::vector<std::string> args = {"--scan", "275485..290000", "--every", "every.txt", "--jobs", "2"};
    RunDir whole, d;
    ASSERT_EQ(RunArgs(whole, args).status, 0);
    const int status = ActWhen(
        d, args, [](const std::string& chk) { return ValueIn(chk, "ahead 0") > 0; },
        [](pid_t pid) { kill(pid, SIGTERM); });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ReadLines(d.file("Trevalux.Scan")).back(), "# stopped after 275484");
    // Those starts cut short: refused, nothing written.
    {
        RunDir cut;
        for (const auto& [name, bytes] : RegularFiles(d)) cut.Write(name, bytes);
        cut.Write("Trevalux.Scan.Ahead.0", FileBytes(d.file("Trevalux.Scan.Ahead.0")).substr(0, 100));
        const auto before = RegularFiles(cut);
        const ArgsRun refused = Scan(cut, {"--continue"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.console, "Cannot continue: Trevalux.Scan.Ahead.0 is shorter than the scan wrote it\n");
        EXPECT_TRUE(RegularFiles(cut) == before);
    }
    const ArgsRun resumed = Scan(d, {"--continue", "--jobs", "2"});
    ASSERT_EQ(resumed.status, 0);
    EXPECT_NE(resumed.console.find(" starts done ahead\n"), std::string::npos) << resumed.console;
    ExpectSameFiles(d, whole);
}

// A worker killed in the middle of a scan: its starts are done by the
// other, and the files are those of a scan without a loss.
TEST_F(TrevaluxScan, AWorkerThatDiesHasItsStartsDoneByTheOther) {
    RunDir d;
    const int status = ActMidway(d, [](pid_t pid) {
        const std::string children = FileBytes("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        ASSERT_FALSE(children.empty()) << "no worker to kill";
        kill(static_cast<pid_t>(std::stol(children)), SIGKILL);
    });
    EXPECT_EQ(status, 0);
    ExpectSameFiles(d, Reference());
}

// A finished scan of 1..kLast / 2 extended to 1..kLast: the files of the
// scan of 1..kLast; the same range again finds nothing left to do.
TEST_F(TrevaluxScan, ExtendedToALargerRangeAsIfScannedAtOnce) {
    RunDir d;
    ASSERT_EQ(Scan(d, {"1.." + std::to_string(kLast / 2), "--every", "every.txt"}).status, 0);
    const ArgsRun extended = Scan(d, {"1.." + std::to_string(kLast), "--jobs", "2"});
    ASSERT_EQ(extended.status, 0) << extended.console;
    ExpectSameFiles(d, Reference());
    const auto before = RegularFiles(d);
    const ArgsRun again = Scan(d, {"1.." + std::to_string(kLast)});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.console, "# scanned 1.." + std::to_string(kLast) + "\n");
    EXPECT_TRUE(RegularFiles(d) == before);
}

// A scan of 1..20000 whose files are changed one way or another: each
// refused with its reason and status 1, every file as it was.
TEST_F(TrevaluxScan, CheckpointsThatDoNotFitAreRefusedWithNothingWritten) {
    RunDir scanned;
    ASSERT_EQ(Scan(scanned, {"1..20000", "--every", "every.txt", "--jobs", "2"}).status, 0);
    const auto files = RegularFiles(scanned);
    const std::string chk = files.at("Trevalux.Scan.Chk");
    std::string edited = files.at("every.txt");
    edited[edited.size() / 2] = edited[edited.size() / 2] == '1' ? '2' : '1';
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::map<std::string, std::string> replaced;  // files written over the scan's ("" removes)
        std::string why;
    };
    const std::string range = "the scan in this folder is of 1..20000";
    const std::vector<Case> cases = {
        {"a digit changed", {"--continue"}, {{"Trevalux.Scan.Chk", std::string(chk).replace(chk.find("done 2"), 6, "done 1")}},
         "Trevalux.Scan.Chk is damaged"},
        {"cut short", {"--continue"}, {{"Trevalux.Scan.Chk", chk.substr(0, chk.size() / 2)}}, "Trevalux.Scan.Chk is damaged"},
        {"largest term missing", {"--continue"}, {{"Trevalux.Scan.Max", ""}}, "Trevalux.Scan.Max is missing"},
        {"another largest term", {"--continue"}, {{"Trevalux.Scan.Max", "x(32) = 12345 (5)\n"}},
         "Trevalux.Scan.Max does not hold the scan's largest term"},
        {"rows cut short", {"--continue"}, {{"every.txt", files.at("every.txt").substr(0, 1000)}},
         "every.txt is shorter than the scan wrote it"},
        {"a row changed", {"--continue"}, {{"every.txt", edited}}, "every.txt is not the file the scan wrote"},
        {"another first start", {"2..30000"}, {}, range + ", not 2..30000"},
        {"a smaller range", {"1..10000"}, {}, range + ", not 1..10000"},
        {"another --every file", {"1..30000", "--every", "other.txt"}, {}, range + " and writes its rows to every.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunDir d;
        for (const auto& [name, bytes] : files) d.Write(name, bytes);
        for (const auto& [name, bytes] : c.replaced) {
            if (bytes.empty()) fs::remove(d.file(name));
            if (!bytes.empty()) d.Write(name, bytes);
        }
        const auto before = RegularFiles(d);
        const ArgsRun run = Scan(d, c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.console, "Cannot continue: " + c.why + "\n");
        EXPECT_TRUE(RegularFiles(d) == before) << "a file was changed";
    }
    RunDir empty;
    const ArgsRun nothing = Scan(empty, {"--continue"});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.console, "Cannot continue: no scan to go on with here: no Trevalux.Scan.Chk\n");
    EXPECT_TRUE(fs::is_empty(empty.path()));
}

// On a terminal: a key shows the progress line at once; Escape opens the
// menu, whose Escape aborts and whose space lets the starts under way
// finish; either way the table says where the scan stopped and the
// terminal is as it was.
TEST_F(TrevaluxScan, KeysShowTheProgressAndTheMenuStopsTheScan) {
    for (const char* answer : {"\x1b", " "}) {
        SCOPED_TRACE(answer[0] == ' ' ? "soft abort" : "abort");
        RunDir d;
        PtyProcess p;
        ASSERT_TRUE(p.Start(kProgram, d.path().string(), {}, {"--scan", "1..100000000", "--jobs", "2"}));
        ASSERT_TRUE(p.WaitFor("on 2 worker processes\r\n", 60000)) << p.Output();
        ASSERT_TRUE(p.Write("x"));
        ASSERT_TRUE(p.WaitFor(" done (", 60000)) << p.Output();
        ASSERT_TRUE(p.Write("\x1b"));
        ASSERT_TRUE(p.WaitFor("To Abort Computation Press ESCAPE Key;", 60000)) << p.Output();
        ASSERT_TRUE(p.Write(answer));
        const PtyProcess::Exit end = p.WaitExit(60000);
        ASSERT_TRUE(end.exited) << p.Output();
        EXPECT_EQ(end.code, 0);
        const std::vector<std::string> lines = SplitLines(p.Output());
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], answer[0] == ' ' ? "Soft abort by operator" : "Scan aborted by operator");
        EXPECT_EQ(lines.back().rfind("# stopped after ", 0), 0u);
        EXPECT_EQ(ReadLines(d.file("Trevalux.Scan")).back(), lines.back());
        struct termios mode;
        ASSERT_TRUE(p.Mode(&mode));
        EXPECT_TRUE(SameMode(mode, p.InitialMode()));
    }
}

#if defined(MPIEXEC_BIN) && defined(TREVALUX_MPI_BIN)
// The scan over MPI ranks on this machine: the files of the local scan.
TEST_F(TrevaluxScan, OverMpiRanksTheFilesOfTheLocalScan) {
    RunDir d;
    RunOptions options;
    options.args = {"--oversubscribe", "-np", "3", TREVALUX_MPI_BIN, "--scan", "1.." + std::to_string(kLast), "--every",
                    "every.txt"};
    options.env = {"OMPI_ALLOW_RUN_AS_ROOT=1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1", "ASAN_OPTIONS=detect_leaks=0"};
    const PipedRun run = RunPiped(MPIEXEC_BIN, d, "", options);
    ASSERT_EQ(run.status, 0) << run.console << run.err;
    EXPECT_EQ(SplitLines(run.console).back(), "# scanned 1.." + std::to_string(kLast));
    ExpectSameFiles(d, Reference());
}
#endif

}  // namespace
