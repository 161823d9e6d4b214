// Runs of Trevalux from its command line, and the files a long run keeps
// beside its sequence: the checkpoint, the largest term and the picture.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/juggler_run.h"

namespace long_run {

using juggler_run::RunDir;

// A run from the command line: status, signal, standard output (console)
// and standard error (err).
using ArgsRun = juggler_run::PipedRun;

// Runs Trevalux with `args` in `dir`, standard input empty (or `input`),
// `env` ("NAME=value") added to the environment; waits for its end.
inline ArgsRun RunArgs(const RunDir& dir, const std::vector<std::string>& args,
                       const std::vector<std::string>& env = {}, const std::string& input = "") {
    juggler_run::RunOptions options;
    options.args = args;
    options.env = env;
    return juggler_run::RunPiped(juggler_run::kProgram, dir, input, options);
}

// The number of a file in the form of "X(0)": the name before "=" and the
// digits after it, commas and line breaks dropped, up to the digit count.
struct TermFile {
    std::string name;
    std::string digits;
};

inline TermFile ReadTermFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    const std::string text = s.str();
    TermFile t;
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) return t;
    const std::size_t lineStart = text.rfind('\n', eq);
    t.name = text.substr(lineStart == std::string::npos ? 0 : lineStart + 1, eq - (lineStart == std::string::npos ? 0 : lineStart + 1));
    std::size_t i = eq + 1;
    while (i < text.size() && (text[i] == ' ')) ++i;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') t.digits += c;
        else if (c != ',' && c != '\n') break;
    }
    return t;
}

// The sequence file of a continued run with each stop taken out: the lines
// after the last line of the term the run went on from, up to and with the
// line that marks the continuation.  `dropped` receives the lines taken out
// (each mark last).
inline std::vector<std::string> JoinedSequence(std::vector<std::string> lines,
                                               std::vector<std::string>* dropped = nullptr) {
    const std::string markStart = "Run continued from x(";
    for (;;) {
        std::size_t m = 0;
        while (m < lines.size() && lines[m].rfind(markStart, 0) != 0) ++m;
        if (m == lines.size()) return lines;
        const std::string from = "x(" + lines[m].substr(markStart.size()) + " = ";  // "x(57) = "
        std::size_t at = m;
        while (at > 0 && lines[at - 1].rfind(from, 0) != 0) --at;
        EXPECT_GT(at, 0u) << "no line of " << from << "before the mark";
        if (at == 0) return lines;
        if (dropped) dropped->insert(dropped->end(), lines.begin() + static_cast<long>(at), lines.begin() + static_cast<long>(m) + 1);
        lines.erase(lines.begin() + static_cast<long>(at), lines.begin() + static_cast<long>(m) + 1);
    }
}

// The index of the largest of terms[0 .. last] (decimal texts), the first
// of equal ones.
inline std::size_t LargestIndex(const std::vector<std::string>& terms, std::size_t last) {
    std::size_t best = 0;
    for (std::size_t k = 1; k <= last && k < terms.size(); ++k) {
        if (terms[k].size() > terms[best].size() || (terms[k].size() == terms[best].size() && terms[k] > terms[best]))
            best = k;
    }
    return best;
}

// Runs `start` with allocations failing after k successes, for the first k
// at which the run stops in the middle; returns false if none does.
inline bool StopForMemory(const RunDir& d, const char* start = "193") {
    for (int k = 40; k < 4000; k += k / 4) {
        std::filesystem::remove_all(d.path());
        std::filesystem::create_directory(d.path());
        const ArgsRun run = RunArgs(d, {start}, {"PLATFORM_FAIL_ALLOC_AFTER=" + std::to_string(k)});
        const std::vector<std::string> out = juggler_run::ReadLines(d.file("Trevalux.Out"));
        if (run.status == 0 && out.size() > 20 && out.back() == "Numbers got too big for memory") return true;
    }
    return false;
}

inline std::string FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace long_run
