// Long juggler runs as whole processes: Trevalux (its dialogue answered
// through a pipe, in a fresh temporary directory) and the GMP loop
// (gmp_juggler), one after the other, several times, for each start.  For
// both it prints the medians of wall, user and system time, the share of
// system time in the run, the peak resident memory (wait4's ru_maxrss) and
// that memory per decimal digit of the sequence's largest term; then the
// median of the pairwise ratios Trevalux / GMP of the wall times.  The minor
// page faults (ru_minflt) count the fresh pages the run touched: a figure
// of the memory traffic behind the system time that does not move with the
// load of the machine the way the system time does.
//
//   bm_longrun [--runs K] [START ...]     (default: 3 runs; 5812827 3^400000)
//
// Trevalux's run is checked against the GMP loop: "Trevalux.Out" must end
// with the line "Length = <terms>" for the number of terms GMP found.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Usage {
    double wall = 0, user = 0, sys = 0;
    double maxrssBytes = 0;
    double minorFaults = 0;
    int status = -1;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; }

// Runs argv in `dir` with `input` on its standard input and its standard
// output in the file `out`; returns what wait4 reports.
Usage RunProcess(const std::vector<std::string>& argv, const fs::path& dir, const std::string& input,
                 const fs::path& out) {
    Usage u;
    int in[2];
    if (pipe(in) != 0) return u;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            close(fd);
        }
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    }
    close(in[1]);
    int status = 0;
    rusage ru{};
    while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    u.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    u.user = Seconds(ru.ru_utime);
    u.sys = Seconds(ru.ru_stime);
    u.maxrssBytes = static_cast<double>(ru.ru_maxrss) * 1024.0;
    u.minorFaults = static_cast<double>(ru.ru_minflt);
    u.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return u;
}

std::string LastLine(const fs::path& file) {
    std::ifstream f(file);
    std::string line, last;
    while (std::getline(f, line))
        if (!line.empty()) last = line;
    return last;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct Series {
    std::vector<double> wall, user, sys, share, rss, faults;
    void Add(const Usage& u) {
        wall.push_back(u.wall);
        user.push_back(u.user);
        sys.push_back(u.sys);
        share.push_back(u.user + u.sys > 0 ? u.sys / (u.user + u.sys) : 0);
        rss.push_back(u.maxrssBytes);
        faults.push_back(u.minorFaults);
    }
};

bool RunStart(const std::string& start, int runs) {
    char tmpl[] = "/tmp/bm_longrun.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("mkdtemp");
        return false;
    }
    const fs::path dir = tmpl;
    Series lib, gmp;
    std::vector<double> ratios;
    long terms = 0, peak = 0, peakAt = 0;
    bool ok = true;
    for (int r = 0; r < runs && ok; ++r) {
        const fs::path gmpOut = dir / "gmp.txt";
        const Usage g = RunProcess({GMP_JUGGLER_BIN, start}, dir, "", gmpOut);
        std::ifstream f(gmpOut);
        std::string w1, w2, w3;
        f >> w1 >> terms >> w2 >> peak >> w3 >> peakAt;
        if (g.status != 0 || w1 != "terms" || peak <= 0) {
            std::printf("start %s: the GMP loop failed (status %d)\n", start.c_str(), g.status);
            ok = false;
            break;
        }
        const fs::path run = dir / "trevalux";
        fs::remove_all(run);
        fs::create_directory(run);
        const Usage t = RunProcess({TREVALUX_BIN}, run, start + "\n\n", dir / "console.txt");
        const std::string want = "Length = " + std::to_string(terms);
        const std::string got = LastLine(run / "Trevalux.Out");
        if (t.status != 0 || got != want) {
            std::printf("start %s: Trevalux ended with status %d and \"%s\", expected \"%s\"\n",
                        start.c_str(), t.status, got.c_str(), want.c_str());
            ok = false;
            break;
        }
        gmp.Add(g);
        lib.Add(t);
        ratios.push_back(t.wall / g.wall);
        std::printf("  run %d: Trevalux %.2f s (sys %.2f) %.0f MiB, GMP %.2f s (sys %.2f) %.0f MiB\n",
                    r + 1, t.wall, t.sys, t.maxrssBytes / 1048576.0, g.wall, g.sys,
                    g.maxrssBytes / 1048576.0);
        std::fflush(stdout);
    }
    fs::remove_all(dir);
    if (!ok) return false;
    std::printf("start %s: %ld terms, largest x(%ld) with %ld decimal digits; medians of %d runs\n",
                start.c_str(), terms, peakAt, peak, runs);
    std::printf("  %-22s %12s %12s\n", "", "Trevalux", "GMP loop");
    std::printf("  %-22s %12.2f %12.2f\n", "wall s", Median(lib.wall), Median(gmp.wall));
    std::printf("  %-22s %12.2f %12.2f\n", "user s", Median(lib.user), Median(gmp.user));
    std::printf("  %-22s %12.2f %12.2f\n", "system s", Median(lib.sys), Median(gmp.sys));
    std::printf("  %-22s %11.1f%% %11.1f%%\n", "system share", 100 * Median(lib.share),
                100 * Median(gmp.share));
    std::printf("  %-22s %12.0f %12.0f\n", "minor page faults", Median(lib.faults),
                Median(gmp.faults));
    std::printf("  %-22s %12.1f %12.1f\n", "peak resident MiB", Median(lib.rss) / 1048576.0,
                Median(gmp.rss) / 1048576.0);
    std::printf("  %-22s %12.2f %12.2f\n", "bytes per peak digit", Median(lib.rss) / peak,
                Median(gmp.rss) / peak);
    std::printf("  ratio Trevalux / GMP (wall, median of pairs): %.2f\n\n", Median(ratios));
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> starts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            starts.push_back(argv[i]);
        }
    }
    if (starts.empty()) starts = {"5812827", "3^400000"};
    bool ok = true;
    for (const std::string& s : starts) ok = RunStart(s, runs) && ok;
    return ok ? 0 : 1;
}
