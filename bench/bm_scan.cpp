// The scan as whole processes: the GMP scan (gmp_scan, one core) and
// Trevalux --scan A..B --jobs J (in a fresh temporary folder), and with
// --mpi N also mpirun -np N TrevaluxMPI --scan A..B, one after the other,
// several times for each range.  It prints the median wall time of each and
// the medians of the ratios Trevalux / GMP in the same run, and checks that
// Trevalux.Scan holds the records the GMP scan found.
//
//   bm_scan [--runs K] [--jobs J] [--mpi N] [A..B ...]
//
// Defaults: 3 runs, 1 job, no MPI, the range 1..1000000.  Pin it with
// taskset: the GMP scan runs on one of the processors given, Trevalux's
// jobs and the MPI ranks on all of them.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs argv in `dir`, standard output into `out`; the wall time, or a
// negative one when it did not end with status 0.
double Timed(const std::vector<std::string>& argv, const fs::path& dir, const fs::path& out) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen("/dev/null", "r", stdin)) _exit(127);
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? wall : -1;
}

std::string Text(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The rows of a table: its lines but the header and the last.
std::string Rows(const std::string& table) {
    const std::size_t from = table.find('\n') + 1, to = table.rfind('#');
    return from < to && to != std::string::npos ? table.substr(from, to - from) : "";
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Options {
    int runs = 3, jobs = 1, mpi = 0;
    std::vector<std::string> ranges;
};

// One round: GMP, Trevalux, TrevaluxMPI; false when one failed or a table
// is not GMP's.
bool Round(const Options& o, const std::string& range, const fs::path& dir, std::vector<double>& t) {
    const std::string first = range.substr(0, range.find("..")), last = range.substr(range.find("..") + 2);
    t.assign(3, 0);
    t[0] = Timed({GMP_SCAN_BIN, first, last}, dir, dir / "gmp.txt");
    const std::string gmp = Text(dir / "gmp.txt");
    fs::remove(dir / "Trevalux.Scan.Chk");
    t[1] = Timed({TREVALUX_BIN, "--scan", range, "--jobs", std::to_string(o.jobs)}, dir, dir / "con.txt");
    bool ok = t[0] > 0 && t[1] > 0 && Rows(Text(dir / "Trevalux.Scan")) == gmp;
#ifdef TREVALUX_MPI_BIN
    if (o.mpi > 0) {
        fs::remove(dir / "Trevalux.Scan.Chk");
        setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 0);
        setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 0);
        t[2] = Timed({MPIEXEC_BIN, "--oversubscribe", "-np", std::to_string(o.mpi), TREVALUX_MPI_BIN, "--scan", range},
                     dir, dir / "mpi.txt");
        ok = ok && t[2] > 0 && Rows(Text(dir / "Trevalux.Scan")) == gmp;
    }
#endif
    return ok;
}

Options Read(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--runs" || a == "--jobs" || a == "--mpi") && i + 1 < argc) {
            (a == "--runs" ? o.runs : a == "--jobs" ? o.jobs : o.mpi) = std::atoi(argv[++i]);
        } else {
            o.ranges.push_back(a);
        }
    }
    if (o.ranges.empty()) o.ranges.push_back("1..1000000");
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Read(argc, argv);
    const fs::path dir = fs::temp_directory_path() / ("bm_scan-" + std::to_string(getpid()));
    fs::create_directories(dir);
    bool ok = true;
    for (const std::string& range : o.ranges) {
        std::vector<double> gmp, ours, mpi, ratio, mpiRatio;
        for (int r = 0; r < o.runs && ok; ++r) {
            std::vector<double> t;
            ok = Round(o, range, dir, t);
            gmp.push_back(t[0]);
            ours.push_back(t[1]);
            ratio.push_back(t[1] / t[0]);
            if (o.mpi > 0) mpi.push_back(t[2]);
            if (o.mpi > 0) mpiRatio.push_back(t[2] / t[0]);
        }
        if (!ok) {
            std::fprintf(stderr, "bm_scan: %s: a scan failed or its records are not GMP's (%s)\n", range.c_str(),
                         dir.c_str());
            return 1;
        }
        std::printf("%s: GMP (1 core) %.3f s, Trevalux --jobs %d %.3f s, ratio %.3f", range.c_str(), Median(gmp),
                    o.jobs, Median(ours), Median(ratio));
        if (o.mpi > 0) std::printf(", TrevaluxMPI -np %d %.3f s, ratio %.3f", o.mpi, Median(mpi), Median(mpiRatio));
        std::printf("  (medians of %d runs)\n", o.runs);
    }
    fs::remove_all(dir);
    return 0;
}
