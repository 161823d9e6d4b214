// Spekto1: convolves three fixed pairs of eight-element sequences with the
// single-precision transform kernel and shows inputs and results on the
// console and in the file "Spekto1.Out".  The operator's only input is a key
// to start (Escape quits before anything is written) and a key to exit.
//
// Every pair is short enough that the cyclic convolution of length 8 does not
// wrap around, so the results are the ordinary convolutions, up to the
// rounding of single precision.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>

#include "fft_single.h"
#include "platform.h"

const char* Name = "Spekto1 - Test Convolution and Deconvolution using FFT (single precision).";
const char* Version = "Version 1.00, last revised: 92/04/09, 0600 hours";
const char* Author = "Author: the Trevalux developers, multi-precision arithmetic group";
const char* Address = "Address: Trevalux Workshop, 12 Harbour Lane, Newport.  All rights reserved.";

namespace {

char Ch = 0;                   // the last key read
char FileSt[13] = "";          // the output file name
std::ofstream Disk;            // the output file

// Reads one key; a key that delivers two codes (0 first) counts as one, and
// its second code is discarded so that Ch stays 0.
void ReadOneKey() {
    Ch = char(platform::ReadKey());
    if (Ch == 0) platform::ReadKey();
}

// Keys typed before a prompt is shown are not taken as its answer.
void DiscardWaitingKeys() {
    while (platform::KeyWaiting()) Ch = char(platform::ReadKey());
}

void WriteBanner(std::ostream& os) {
    os << "\n" << Name << "\n" << Version << "\n" << Author << "\n" << Address << "\n\n";
}

// A block: its title line, then the values 1 ... n each followed by two spaces.
void WriteValues(std::ostream& os, const char* title, const float* v, std::int16_t n) {
    os << title << "\n";
    for (int i = 1; i <= n; ++i) os << v[i] << "  ";
}

void init() {
    platform::StartConsole();
    platform::ClearScreen();
    std::ostream& con = platform::Console();
    WriteBanner(con);
    std::snprintf(FileSt, sizeof FileSt, "%s", "Spekto1.Out");
    con << "Will write file: " << FileSt << " containing the output" << "\n\n";
    con << "Type any key to continue...  (or Esc to quit)" << "\n" << std::flush;

    DiscardWaitingKeys();
    ReadOneKey();
    if (Ch == platform::keys::kEscape) std::exit(0);

    Disk.open(FileSt, std::ios::out | std::ios::trunc);
    if (!Disk) {
        con << "Cannot open " << FileSt << "\n" << std::flush;
        std::exit(1);
    }
    WriteBanner(Disk);
    con << "\n";
    Disk << "\n";
}

void TestIt(float* data, std::int16_t n, float* respns, std::int16_t m, std::int16_t isign, float* ans) {
    std::ostream& con = platform::Console();
    WriteValues(con, "data =", data, n);
    con << "\n";
    WriteValues(con, "respns =", respns, n);
    con << "\n" << std::flush;
    WriteValues(Disk, "data =", data, n);
    Disk << "\n";
    WriteValues(Disk, "respns =", respns, n);
    Disk << "\n";

    convlv(data, n, respns, m, isign, ans);

    WriteValues(con, "ans =", ans, n);
    con << "\n\n" << std::flush;
    WriteValues(Disk, "ans =", ans, n);
    Disk << "\n\n";
}

void test1() {
    constexpr std::int16_t n = 8;      // sequence length, a power of two
    constexpr std::int16_t m = 0;      // the response is passed whole, in wrap-around order
    constexpr std::int16_t isign = 1;  // convolve
    float* data = vector(1, n);
    float* respns = vector(1, n);
    float* ans = vector(1, 2 * n);

    // The three pairs; the nonzero runs of each are together at most eight
    // long, so nothing wraps around.
    const float testData[3][n] = {
        {1, 2, 3, 4, 0, 0, 0, 0},
        {999, 999, 999, 999, 0, 0, 0, 0},
        {1, 2, 3, 4, 5, 0, 0, 0},
    };
    const float testRespns[3][n] = {
        {5, 6, 7, 0, 0, 0, 0, 0},
        {999, 999, 999, 999, 999, 0, 0, 0},
        {6, 7, 8, 9, 0, 0, 0, 0},
    };
    for (int t = 0; t < 3; ++t) {
        for (int k = 1; k <= n; ++k) {
            data[k] = testData[t][k - 1];
            respns[k] = testRespns[t][k - 1];
        }
        TestIt(data, n, respns, m, isign, ans);
    }

    free_vector(ans, 1, 2 * n);
    free_vector(respns, 1, n);
    free_vector(data, 1, n);
}

// Closes the file and ends after a key: status 0, or 1 with "Cannot write"
// and the file's name when any of its writes failed.
[[noreturn]] void quit() {
    Disk.close();
    const bool failed = Disk.fail();
    if (failed) platform::Console() << "Cannot write " << FileSt << "\n";
    DiscardWaitingKeys();
    platform::Console() << "Type any key to exit..." << "\n" << std::flush;
    ReadOneKey();
    std::exit(failed ? 1 : 0);
}

}  // namespace

int main() {
    init();
    test1();
    quit();
}
