// End-to-end runs of the two fetch test programs, each in a fresh temporary
// directory with standard input not a terminal.  The expected rows are built
// here from the values and addresses the programs must show: the extended
// reals are encoded by integer arithmetic, independently of the machine's
// long double, and the rows known by heart are pinned literally as well.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;  // everything written to standard output
};

// Runs `bin` in `dir` with standard input from /dev/null, with the extra
// environment entries `env` ("NAME=value").
RunResult RunProgram(const std::string& bin, const fs::path& dir, const std::vector<std::string>& env = {}) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFd[0]);
        dup2(pipeFd[1], STDOUT_FILENO);
        close(pipeFd[1]);
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        if (chdir(dir.c_str()) != 0) _exit(126);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        execl(bin.c_str(), bin.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFd[1]);
    RunResult r;
    char buf[4096];
    ssize_t got;
    while ((got = read(pipeFd[0], buf, sizeof buf)) > 0) r.out.append(buf, std::size_t(got));
    close(pipeFd[0]);
    int ws = 0;
    waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return r;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The ten bytes of the x87 extended real of a positive integer, byte 0 first:
// the significand with its explicit integer bit at the top, then the biased
// exponent.
std::vector<unsigned> Extended(std::uint64_t v) {
    int e = 63;
    while (!(v >> e)) --e;
    std::uint64_t significand = v << (63 - e);
    unsigned exponent = 16383 + unsigned(e);
    std::vector<unsigned> b;
    for (int k = 0; k < 8; ++k) b.push_back(unsigned(significand >> (8 * k)) & 0xFF);
    b.push_back(exponent & 0xFF);
    b.push_back(exponent >> 8);
    return b;
}

// The ten bytes byte 9 first, each as two hexadecimal digits padded with a space.
std::string ByteColumn(const std::vector<unsigned>& b) {
    std::string s;
    char two[3];
    for (int k = 9; k >= 0; --k) {
        std::snprintf(two, sizeof two, "%2X", b[std::size_t(k)]);
        s += two;
    }
    return s;
}

std::string RightAligned(const std::string& s, std::size_t width) {
    return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
}

std::string Hex4(unsigned v) {
    char s[8];
    std::snprintf(s, sizeof s, "%04X", v);
    return s;
}

std::string Row(std::uint64_t value, unsigned selector, unsigned offset, const std::string& shown) {
    std::string bytes = ByteColumn(Extended(value));
    return bytes + "  " + bytes + RightAligned(Hex4(selector) + ":" + Hex4(offset), 11) +
           RightAligned(shown, 16);
}

const char* const kHeader = "------in memory-----  -------fetched------  -pointer-  -fetched value-";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What distinguishes the two programs: the binary, the file, the first value
// (the element count), and the offsets of the five last elements with the
// index among them of the first one in the second tile.
struct FetchProgram {
    const char* name;
    const char* bin;
    const char* outFile;
    std::uint64_t size;
    unsigned lastOffsets[5];
    int firstInSecondTile;
    const char* firstRowBytes;  // the byte column of the first row, by heart
    const char* lastRowBytes;   // and of the last row
};

std::ostream& operator<<(std::ostream& os, const FetchProgram& p) { return os << p.name; }

class FetchTest : public ::testing::TestWithParam<FetchProgram> {
protected:
    TempDir tmp_{"fetch-test"};
    const fs::path& dir_ = tmp_.path();
};

TEST_P(FetchTest, RowsShowValuesBytesAndAddressesOnConsoleAndFile) {
    const FetchProgram& p = GetParam();
    // A longer file of the same name must be truncated, not appended to.
    std::ofstream(dir_ / p.outFile) << std::string(5000, 'x') << "\n";

    RunResult r = RunProgram(p.bin, dir_);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadFile(dir_ / p.outFile), r.out);

    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 8u) << r.out;
    EXPECT_EQ(lines[0], kHeader);
    for (std::size_t k = 1; k < lines.size(); ++k) EXPECT_EQ(lines[k].size(), 69u) << lines[k];

    // The selector of the first tile is the program's choice; read it back.
    unsigned sel = unsigned(std::stoul(lines[1].substr(44, 4), nullptr, 16));
    std::vector<std::string> expected = {
        Row(p.size, sel, 0, std::to_string(p.size)),
        Row(99999980000001ULL, sel, 0, "1e+14"),
    };
    for (int k = 0; k < 5; ++k) {
        std::uint64_t value = 2 * p.size - 5 + std::uint64_t(k);
        unsigned s = k >= p.firstInSecondTile ? sel + 8 : sel;
        expected.push_back(Row(value, s, p.lastOffsets[k], std::to_string(value)));
    }
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(lines[k + 1], expected[k]) << "row " << k;

    EXPECT_EQ(lines[1].substr(0, 20), p.firstRowBytes);
    EXPECT_EQ(lines[2].substr(0, 20), "402DB5E61E9226 2 0 0");
    EXPECT_EQ(lines[7].substr(0, 20), p.lastRowBytes);
}

TEST_P(FetchTest, RefusedAllocationSaysNotEnoughMemoryAndLeavesFileEmpty) {
    const FetchProgram& p = GetParam();
    RunResult r = RunProgram(p.bin, dir_, {"PLATFORM_FAIL_ALLOC_AFTER=0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Not enough memory\n");
    ASSERT_TRUE(fs::exists(dir_ / p.outFile));
    EXPECT_EQ(fs::file_size(dir_ / p.outFile), 0u);
}

TEST_P(FetchTest, UnopenableOutputFileIsReported) {
    const FetchProgram& p = GetParam();
    fs::create_directory(dir_ / p.outFile);
    RunResult r = RunProgram(p.bin, dir_);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string("Cannot open ") + p.outFile + "\n");
}

// A file that takes no write (a link to /dev/full): the rows still reach
// the console, then the failure is reported, status 1.
TEST_P(FetchTest, FailedWriteIsReported) {
    const FetchProgram& p = GetParam();
    fs::create_symlink("/dev/full", dir_ / p.outFile);
    RunResult r = RunProgram(p.bin, dir_);
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 9u) << r.out;
    EXPECT_EQ(lines[0], kHeader);
    EXPECT_EQ(lines.back(), std::string("Cannot write ") + p.outFile);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FetchTest,
    ::testing::Values(
        // 16-byte slots: 4094 and 4095 at the top of the first tile.
        FetchProgram{"Ombrelix", OMBRELIX_BIN, "Ombrelix.Out", 4099,
                     {0xFFE0, 0xFFF0, 0x0000, 0x0010, 0x0020}, 2,
                     "40 B8018 0 0 0 0 0 0", "40 C8014 0 0 0 0 0 0"},
        // 10-byte stride: 6553 at FFFA straddles the tile boundary.
        FetchProgram{"Ombrevak", OMBREVAK_BIN, "Ombrevak.Out", 6556,
                     {0xFFE6, 0xFFF0, 0xFFFA, 0x0004, 0x000E}, 3,
                     "40 BCCE0 0 0 0 0 0 0", "40 CCCDC 0 0 0 0 0 0"}),
    [](const ::testing::TestParamInfo<FetchProgram>& info) { return std::string(info.param.name); });

}  // namespace
