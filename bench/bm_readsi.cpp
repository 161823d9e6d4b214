// Reading a number of a million decimal places from a text file: ReadSI on
// the file as the library writes it (commas, lines of 65 columns), against
// GMP's mpz_inp_str on the same places without separators.  Prints the
// ratio library / GMP at the end.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "multiprec.h"

namespace {

constexpr long kPlaces = 1000000;
// Capacity of the number read: the juggler program's 150 000 digits.
constexpr Long kCapacity = 150000;

struct Files {
    std::string dir, written, plain;
};

// Writes the test files once into a fresh temporary directory: the places
// alone, and the number in the library's written form after "x(0) = ".
const Files& TestFiles() {
    static Files files = [] {
        Files f;
        std::string tmpl = (std::filesystem::temp_directory_path() / "bm_readsi_XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        f.dir = tmpl;
        f.written = f.dir + "/X(0)";
        f.plain = f.dir + "/plain.txt";

        std::mt19937_64 rng(1);
        std::uniform_int_distribution<int> digit(0, 9);
        std::string places(kPlaces, '0');
        places[0] = '7';
        for (long i = 1; i < kPlaces; ++i) places[i] = char('0' + digit(rng));
        {
            std::ofstream out(f.plain);
            out << "x(0) = " << places << "\n";
        }

        // The number is built by the reader from the plain file, then written
        // with commas and wrapped lines.
        MultiSI X(kCapacity);
        std::FILE* in = std::fopen(f.plain.c_str(), "r");
        char name[128];
        Int16 ok = 0;
        X.ReadSI(in, name, ok);
        std::fclose(in);
        if (ok != 1) std::abort();
        {
            std::ofstream out(f.written);
            out << "x(0) = ";
            MuTot = 7;
            X.WritLn(out);
        }
        // GMP reads the places alone.
        std::ofstream out(f.plain);
        out << places << "\n";
        return f;
    }();
    return files;
}

void BM_ReadSI(benchmark::State& state) {
    const Files& f = TestFiles();
    MultiSI X(kCapacity);
    char name[128];
    for (auto _ : state) {
        std::FILE* in = std::fopen(f.written.c_str(), "r");
        Int16 ok = 0;
        X.ReadSI(in, name, ok);
        std::fclose(in);
        if (ok != 1 || MuErr != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(X.V[0]);
    }
    state.counters["digits"] = double(X.N);
}
BENCHMARK(BM_ReadSI)->Unit(benchmark::kMillisecond);

void BM_GmpInpStr(benchmark::State& state) {
    const Files& f = TestFiles();
    mpz_t z;
    mpz_init(z);
    for (auto _ : state) {
        std::FILE* in = std::fopen(f.plain.c_str(), "r");
        if (mpz_inp_str(z, in, 10) == 0) state.SkipWithError("read failed");
        std::fclose(in);
        benchmark::DoNotOptimize(z);
    }
    mpz_clear(z);
}
BENCHMARK(BM_GmpInpStr)->Unit(benchmark::kMillisecond);

// Writing the same number back in the written form, wrapped at 65 columns,
// against GMP writing its plain decimal text (GMP converts from binary, the
// library only formats its decimal digits).
void BM_WritFile(benchmark::State& state) {
    const Files& f = TestFiles();
    MultiSI X(kCapacity);
    char name[128];
    Int16 ok = 0;
    std::FILE* in = std::fopen(f.written.c_str(), "r");
    X.ReadSI(in, name, ok);
    std::fclose(in);
    const std::string outName = f.dir + "/written.out";
    for (auto _ : state) {
        std::ofstream out(outName);
        out << "x(0) = ";
        MuTot = 7;
        X.WritLn(out);
    }
    std::remove(outName.c_str());
}
BENCHMARK(BM_WritFile)->Unit(benchmark::kMillisecond);

void BM_GmpOutStr(benchmark::State& state) {
    const Files& f = TestFiles();
    mpz_t z;
    mpz_init(z);
    std::FILE* in = std::fopen(f.plain.c_str(), "r");
    mpz_inp_str(z, in, 10);
    std::fclose(in);
    const std::string outName = f.dir + "/gmp.out";
    for (auto _ : state) {
        std::FILE* out = std::fopen(outName.c_str(), "w");
        mpz_out_str(out, 10, z);
        std::fclose(out);
    }
    std::remove(outName.c_str());
    mpz_clear(z);
}
BENCHMARK(BM_GmpOutStr)->Unit(benchmark::kMillisecond);

// Keeps the real time per iteration of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    double Time(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    InitMulti();
    MuErrRep = 1;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ours = reporter.Time("BM_ReadSI"), gmp = reporter.Time("BM_GmpInpStr");
    if (ours > 0 && gmp > 0)
        std::printf("ReadSI of %ld places: %.1f ms, GMP mpz_inp_str %.1f ms, ratio library/GMP %.2f\n",
                    kPlaces, ours, gmp, ours / gmp);
    double writ = reporter.Time("BM_WritFile"), gmpOut = reporter.Time("BM_GmpOutStr");
    if (writ > 0 && gmpOut > 0)
        std::printf("Writ of %ld places: %.1f ms, GMP mpz_out_str %.1f ms, ratio library/GMP %.2f\n",
                    kPlaces, writ, gmpOut, writ / gmpOut);
    const Files& f = TestFiles();
    std::remove(f.written.c_str());
    std::remove(f.plain.c_str());
    rmdir(f.dir.c_str());
    benchmark::Shutdown();
}
