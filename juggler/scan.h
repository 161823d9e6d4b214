// Trevalux --scan: every start of a range run, the starts that set a record
// (the largest term above that of every smaller start, or more steps than
// every smaller start) written to the table "Trevalux.Scan", on worker
// processes of this machine or on MPI ranks.
#pragma once

#include <cstdint>
#include <string>

#include "scan_protocol.h"

namespace scan {

// A scan as the command line asks for it.
struct Request {
    bool resume = false;  // --scan --continue: the scan in this folder goes on
    std::uint64_t first = 0, last = 0;  // --scan A..B
    std::string every;                  // --every FILE, or empty
    int jobs = 0;                       // --jobs N; 0: the processors usable
};

// Starts the workers of a scan: `jobs` of them, or as many as the starter
// has (MPI ranks); null when none could be started.
using WorkerStarter = Links* (*)(int jobs);

// Runs the scan asked for in the current folder and ends the program:
// status 0 when every file is complete (the scan finished, or stopped by
// the operator or by a start too big for memory, its table saying where),
// 1 when a file could not be written, a worker was lost or the checkpoint
// does not fit ("Cannot continue:" and the reason, nothing written).
[[noreturn]] void RunScan(const Request& request, WorkerStarter start);

}  // namespace scan
