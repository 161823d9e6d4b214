// A scan from its command line to its end: the folder claimed, a new scan
// set up or the checkpoint of one stopped (or finished, to be extended)
// read back and checked before anything is written, the workers started,
// the coordinator run, the end said.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>

#include "longrun.h"
#include "longrun_internal.h"
#include "multiprec.h"
#include "platform.h"
#include "scan.h"
#include "scan_coordinator.h"

namespace scan {

namespace {

// Checkpoints of a scan are small: one a second by default, so that a
// crash loses little more than the starts under way.
constexpr double kDefaultInterval = 1;

double Interval() {
    const char* v = std::getenv("TREVALUX_CHECKPOINT_SECONDS");
    if (v == nullptr || *v == '\0') return kDefaultInterval;
    char* end = nullptr;
    const double s = std::strtod(v, &end);
    return (end != v && s >= 0) ? s : kDefaultInterval;
}

[[noreturn]] void EndWith(int status) {
    platform::Console().flush();
    std::exit(status);
}

[[noreturn]] void Refuse(const std::string& why) {
    platform::Console() << "Cannot continue: " << why << "\n";
    EndWith(1);
}

std::string RangeText(std::uint64_t a, std::uint64_t b) { return std::to_string(a) + ".." + std::to_string(b); }

bool Exists(const char* name) {
    struct stat st;
    return lstat(name, &st) == 0;
}

// The stopped or finished scan of this folder, read back and checked
// against the request; the program ends when it does not fit.
void TakeUp(const Request& r, Ledger& l, EveryFile& every, AheadFile& ahead) {
    std::string why;
    try {
        why = ReadCheckpoint(l);
    } catch (const std::bad_alloc&) {
        why = "not enough memory to read the files";
    }
    if (!why.empty()) Refuse(why);
    if (!r.resume) {
        const std::string range = "the scan in this folder is of " + RangeText(l.first, l.last);
        if (r.first != l.first || r.last < l.last) Refuse(range + ", not " + RangeText(r.first, r.last));
        if (!r.every.empty() && r.every != l.every) {
            Refuse(l.every.empty() ? range + " and writes no --every file" : range + " and writes its rows to " + l.every);
        }
        if (r.last == l.last && l.Finished()) {
            platform::Console() << EndLine(l) << "\n";
            EndWith(0);
        }
        l.last = r.last;
    }
    if (!l.every.empty() && !every.Reopen(l)) Refuse("cannot open " + l.every);
    if (!ahead.Open(l)) Refuse(std::string("cannot open ") + kAheadFiles[l.aheadFile]);
    longrun::RemoveStaleTemporaries({kTableFile, kCheckpointFile, kLargestFile, kPictureFile});
    unlink(kAheadFiles[1 - l.aheadFile]);  // left by a stop between a new one and its checkpoint
}

void SetUpNew(const Request& r, Ledger& l, EveryFile& every, AheadFile& ahead) {
    RemoveScanFiles();
    l.first = r.first;
    l.last = r.last;
    l.done = r.first - 1;
    const char* cannot = !r.every.empty() && !every.Create(r.every, l) ? r.every.c_str()
                         : !ahead.Open(l)                              ? kAheadFiles[0]
                                                                       : nullptr;
    if (cannot != nullptr) {
        platform::Console() << "Cannot open " << cannot << "\n";
        EndWith(1);
    }
}

// The console's last lines: why the scan ended, when it did not finish,
// and the table's last line.
int SayEnd(const Coordinator& c, Coordinator::End end, const Ledger& l) {
    using End = Coordinator::End;
    std::ostream& con = platform::Console();
    const std::string at = std::to_string(c.Culprit());
    switch (end) {
        case End::kFinished: break;
        case End::kAborted: con << "Scan aborted by operator\n"; break;
        case End::kSoftAborted: con << "Soft abort by operator\n"; break;
        case End::kNoMemory: con << "Numbers got too big for memory at start " << at << "\n"; break;
        case End::kWorkerLost: con << "A worker ended unexpectedly on start " << at << "\n"; break;
        case End::kWriteFailed: break;  // the file was named when it failed
        case End::kDamaged: con << "The facts of start " << at << " cannot be compared\n"; break;
    }
    con << EndLine(l) << "\n";
    const bool bad = end == End::kWorkerLost || end == End::kWriteFailed || end == End::kDamaged;
    return bad || c.WriteFailed() ? 1 : 0;
}

}  // namespace

void RunScan(const Request& r, WorkerStarter start) {
    ClaimFolder();
    Ledger ledger;
    EveryFile every;
    AheadFile ahead;
    if (r.resume && !Exists(kCheckpointFile)) Refuse(std::string("no scan to go on with here: no ") + kCheckpointFile);
    if (Exists(kCheckpointFile)) {
        TakeUp(r, ledger, every, ahead);
    } else {
        SetUpNew(r, ledger, every, ahead);
    }
    // The workers are started before the console is, so that they inherit
    // none of its state.
    Links* links = start(r.jobs > 0 ? r.jobs : UsableProcessors());
    if (links == nullptr) {
        platform::Console() << "Cannot start the scan's workers\n";
        EndWith(1);
    }
    platform::StartConsole();
    MuAbort = 0;
    SoftAbort = 0;
    Trace = 0;
    Coordinator c(ledger, *links, every, ahead, Interval());
    const Coordinator::End end = c.Run();
    delete links;
    if (ledger.Finished() && ledger.aheadBytes == 0) unlink(kAheadFiles[ledger.aheadFile]);
    EndWith(SayEnd(c, end, ledger));
}

}  // namespace scan
