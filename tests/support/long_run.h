// Runs of Trevalux from its command line, and the files a long run keeps
// beside its sequence: the checkpoint, the largest term and the picture.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/juggler_run.h"

namespace long_run {

using juggler_run::RunDir;

struct ArgsRun {
    int status = -1;  // exit status, or -1 when the program did not exit
    int signal = 0;   // the signal that ended it, if one did
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs Trevalux with `args` in `dir`, standard input empty (or `input`),
// `env` ("NAME=value") added to the environment; waits for its end.
inline ArgsRun RunArgs(const RunDir& dir, const std::vector<std::string>& args,
                       const std::vector<std::string>& env = {}, const std::string& input = "") {
    ArgsRun run;
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
        ADD_FAILURE() << "pipe failed";
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(juggler_run::kProgram.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(juggler_run::kProgram.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (!input.empty() && !juggler_run::WriteInput(in[1], input)) ADD_FAILURE() << "short write to the program";
    close(in[1]);
    // Both pipes are drained together, so that neither can fill and block.
    char buf[65536];
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        fd_set set;
        FD_ZERO(&set);
        if (outOpen) FD_SET(out[0], &set);
        if (errOpen) FD_SET(err[0], &set);
        if (select(std::max(out[0], err[0]) + 1, &set, nullptr, nullptr, nullptr) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (auto [fd, open, text] : {std::tuple{out[0], &outOpen, &run.out}, std::tuple{err[0], &errOpen, &run.err}}) {
            if (!*open || !FD_ISSET(fd, &set)) continue;
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) text->append(buf, static_cast<std::size_t>(n));
            if (n == 0 || (n < 0 && errno != EINTR)) *open = false;
        }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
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

inline std::string FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace long_run
