// Allocation failures injected all over a run: the default run and a run
// from a typed power, with the allocation seam set to many counts.  Whatever
// the count, the program never crashes, and it either ends before any file
// (the start could not be formed) with status 1, or its sequence file is
// the clean run's file up to some line, followed by the end line, which the
// log and the console end with too.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/juggler_run.h"

namespace {

using namespace juggler_run;

struct SweepCase {
    const char* name;
    const char* typed;  // the start line
    int dense;          // every count below this is tried
    int stride;         // then every stride-th, up to the first clean end
    int shards;         // the counts are shared among this many tests
};

const SweepCase kCases[] = {
    {"default", "48443", 200, 11, 4},
    {"power", "3^20000", 300, 3, 2},
};

struct Shard {
    const SweepCase* sweep;
    int shard;
};

std::ostream& operator<<(std::ostream& os, const Shard& s) { return os << s.sweep->name << s.shard; }

// The clean run's sequence file, once for each start.
const std::vector<std::string>& CleanFile(const SweepCase& c) {
    static std::map<std::string, std::vector<std::string>> files;
    auto found = files.find(c.typed);
    if (found != files.end()) return found->second;
    RunDir dir;
    const PipedRun run = RunPiped(kProgram, dir, std::string(c.typed) + "\n\n");
    EXPECT_EQ(run.status, 0);
    return files[c.typed] = ReadLines(dir.file("Trevalux.Out"));
}

class AllocationSweep : public ::testing::TestWithParam<Shard> {
protected:
    void SetUp() override {
        if (kProgram.empty()) GTEST_SKIP() << "Trevalux is not built";
    }
};

TEST_P(AllocationSweep, EveryLineWrittenIsTheCleanRunsOrTheEndLine) {
    const SweepCase& c = *GetParam().sweep;
    const std::vector<std::string>& clean = CleanFile(c);
    ASSERT_GT(clean.size(), 8u);
    ASSERT_EQ(clean.back().rfind("Length = ", 0), 0u);

    int tried = 0, failedStarts = 0, cutRuns = 0;
    bool reachedClean = false;
    for (int k = 0, index = 0; !reachedClean; k += k < c.dense ? 1 : c.stride, ++index) {
        if (index % c.shards != GetParam().shard) continue;
        SCOPED_TRACE("PLATFORM_FAIL_ALLOC_AFTER=" + std::to_string(k));
        RunDir dir;
        const PipedRun run = RunPiped(kProgram, dir, std::string(c.typed) + "\n\n",
                                      {"PLATFORM_FAIL_ALLOC_AFTER=" + std::to_string(k)});
        ++tried;
        ASSERT_EQ(run.signal, 0) << run.console;
        const std::string consoleEnd = SplitLines(run.console).empty() ? "" : SplitLines(run.console).back();
        if (run.status == 1) {
            // The start itself could not be formed.
            ++failedStarts;
            EXPECT_TRUE(dir.Files().empty());
            EXPECT_TRUE(consoleEnd == "Numbers got too big for memory" ||
                        consoleEnd == "Cannot form the power: numbers too big for memory")
                << run.console;
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.console;
        const std::vector<std::string> out = ReadLines(dir.file("Trevalux.Out"));
        ASSERT_GE(out.size(), 2u);
        const std::string end = out.back();
        if (end == clean.back()) {
            EXPECT_EQ(out, clean);
            reachedClean = true;
        } else {
            ++cutRuns;
            EXPECT_EQ(end, "Numbers got too big for memory");
            ASSERT_LT(out.size(), clean.size());
            for (std::size_t i = 0; i + 1 < out.size(); ++i) ASSERT_EQ(out[i], clean[i]) << "line " << i;
        }
        const std::vector<std::string> log = ReadLines(dir.file("Trevalux.Log"));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), end);
        // The files kept beside the run are written after the end line and
        // may add memory reports of their own below it.
        const std::vector<std::string> console = ConsoleAfterPrompt(run.console);
        EXPECT_NE(std::find(console.begin(), console.end(), end), console.end()) << run.console;
        ASSERT_LT(k, 1000000) << "the run never completed";
    }
    std::cout << c.name << " shard " << GetParam().shard << ": " << tried << " counts, " << failedStarts
              << " failed starts, " << cutRuns << " runs cut short\n";
    EXPECT_GT(cutRuns, 0);
}

std::vector<Shard> Shards() {
    std::vector<Shard> shards;
    for (const SweepCase& c : kCases)
        for (int s = 0; s < c.shards; ++s) shards.push_back({&c, s});
    return shards;
}

INSTANTIATE_TEST_SUITE_P(Seam, AllocationSweep, ::testing::ValuesIn(Shards()),
                         [](const ::testing::TestParamInfo<Shard>& info) {
                             return std::string(info.param.sweep->name) + std::to_string(info.param.shard);
                         });

}  // namespace
