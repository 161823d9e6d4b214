// Trevalux --continue on files it must not go on from: a checkpoint whose
// step counters or time do not fit the run's files, and files that are not
// regular ones (a FIFO, a device).  Each is refused with the reason and
// status 1, at once, and every file is left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/juggler_run.h"
#include "support/long_run.h"

namespace {

using namespace juggler_run;
using namespace long_run;
namespace fs = std::filesystem;

class TrevaluxContinue : public ::testing::Test {
protected:
    void SetUp() override {
        if (kProgram.empty()) GTEST_SKIP() << "Trevalux is not built";
        ASSERT_TRUE(StopForMemory(stopped)) << "no allocation count stops the run in the middle";
    }

    // A copy of the stopped run's files, the checkpoint replaced by `chk`.
    void CopyStopped(const RunDir& d, const std::string& chk) const {
        for (const char* f : {"Trevalux.Out", "Trevalux.Log", "Trevalux.Max", "Trevalux.svg"}) {
            fs::copy_file(stopped.file(f), d.file(f));
        }
        d.Write("Trevalux.Chk", chk);
    }

    RunDir stopped;
};

// The regular files of a folder and their bytes.
std::map<std::string, std::string> RegularFiles(const RunDir& d) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(d.path()))
        if (fs::is_regular_file(fs::symlink_status(e.path()))) files[e.path().filename()] = FileBytes(e.path());
    return files;
}

// Runs --continue; a program that reads for ever is ended by an alarm.
ArgsRun Continue(const RunDir& d) {
    RunOptions options;
    options.args = {"--continue"};
    options.inChild = [] { alarm(20); };
    return RunPiped(kProgram, d, "", options);
}

// The checkpoint with the value of its line `key` replaced.
std::string WithValue(const std::string& chk, const std::string& key, const std::string& value) {
    const std::size_t at = chk.find("\n" + key + " ");
    EXPECT_NE(at, std::string::npos) << key;
    const std::size_t from = at + key.size() + 2, to = chk.find('\n', from);
    return chk.substr(0, from) + value + chk.substr(to);
}

long long ValueOf(const std::string& chk, const std::string& key) {
    const std::size_t at = chk.find("\n" + key + " ");
    return std::stoll(chk.substr(at + key.size() + 2));
}

// Step counters that are not the counts of odd and even terms before the
// checkpoint's term in the sequence file, and a time that is not the time
// of its step line in the log, are refused: the run would go on counting
// and timing from them.
TEST_F(TrevaluxContinue, CountersAndTimeThatDoNotFitTheFilesAreRefused) {
    const std::string chk = FileBytes(stopped.file("Trevalux.Chk"));
    const long long up = ValueOf(chk, "up"), down = ValueOf(chk, "down");
    ASSERT_GT(up + down, 2);
    struct Case {
        const char* what;
        std::string checkpoint;
    };
    const std::vector<Case> cases = {
        {"seconds 1e308", WithValue(chk, "seconds", "1e308")},
        {"seconds an hour more", WithValue(chk, "seconds", "3600.00")},
        {"seconds negative", WithValue(chk, "seconds", "-1")},
        {"seconds nan", WithValue(chk, "seconds", "nan")},
        {"seconds and more", WithValue(chk, "seconds", "0.00 12")},
        {"an up step for a down one",
         WithValue(WithValue(chk, "up", std::to_string(up + 1)), "down", std::to_string(down - 1))},
        {"one step more", WithValue(chk, "up", std::to_string(up + 1))},
        {"up beyond 32 bits", WithValue(chk, "up", "4294967296")},
        {"down not a number", WithValue(chk, "down", "12x")},
        {"no up line", std::string(chk).replace(chk.find("\nup "), 4, "\nupp ")},
    };
    // The checkpoint as it is goes on (in a copy), so each refusal is the
    // edit's alone.
    {
        RunDir d;
        CopyStopped(d, chk);
        ASSERT_EQ(Continue(d).status, 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunDir d;
        CopyStopped(d, c.checkpoint);
        const auto before = RegularFiles(d);
        const ArgsRun run = Continue(d);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.console, "Cannot continue: Trevalux.Chk is damaged\n");
        EXPECT_TRUE(RegularFiles(d) == before) << "a file was changed";
    }
}

// A checkpoint whose term is 0 or negative, its residue and its line in
// the sequence file made to fit: refused as a start file below 1 is, where
// a run would end at once as though it had reached 1.
TEST_F(TrevaluxContinue, TermBelowOneIsRefused) {
    const std::string chk = FileBytes(stopped.file("Trevalux.Chk"));
    const std::size_t term = chk.find("\nx(") + 1;
    const std::string name = chk.substr(term, chk.find(" = ", term) + 3 - term);  // "x(57) = "
    const std::string out = FileBytes(stopped.file("Trevalux.Out"));
    const std::size_t line = out.rfind("\n" + name) + 1;
    for (const char* value : {"0 (1)", "-7 (1)"}) {
        SCOPED_TRACE(value);
        RunDir d;
        const std::string residue = value[0] == '0' ? "0" : "7";
        CopyStopped(d, WithValue(chk.substr(0, term), "check", residue) + name + value + "\n");
        d.Write("Trevalux.Out", out.substr(0, line) + name + value + out.substr(out.find('\n', line)));
        const auto before = RegularFiles(d);
        const ArgsRun run = Continue(d);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.console, "Cannot continue: Trevalux.Chk is damaged\n");
        EXPECT_TRUE(RegularFiles(d) == before) << "a file was changed";
    }
}

// Each of the files --continue reads, made a FIFO or a link to a device:
// refused at once, named, with status 1, and the other files as they were.
TEST_F(TrevaluxContinue, FileThatIsNotARegularOneIsRefusedAtOnce) {
    const std::string chk = FileBytes(stopped.file("Trevalux.Chk"));
    for (const char* name : {"Trevalux.Chk", "Trevalux.Max", "Trevalux.Out", "Trevalux.Log"}) {
        for (const bool fifo : {true, false}) {
            SCOPED_TRACE(std::string(name) + (fifo ? " as a FIFO" : " as /dev/zero"));
            RunDir d;
            CopyStopped(d, chk);
            fs::remove(d.file(name));
            if (fifo) {
                ASSERT_EQ(mkfifo(d.file(name).c_str(), 0600), 0);
            } else {
                fs::create_symlink("/dev/zero", d.file(name));
            }
            const auto before = RegularFiles(d);
            const ArgsRun run = Continue(d);
            EXPECT_EQ(run.signal, 0) << "still reading after the alarm";
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.console, std::string("Cannot continue: cannot read ") + name + ": not a regular file\n");
            EXPECT_TRUE(RegularFiles(d) == before) << "a file was changed";
        }
    }
}

}  // namespace
