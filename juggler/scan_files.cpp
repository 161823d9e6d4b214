// The scan's table, checkpoint, largest term and --every file.
//
// The checkpoint, a text of lines, the last a hash of all before it:
//
//   Trevalux scan checkpoint: Trevalux --scan --continue goes on after start 48500
//   range 1 100000             the scan's first and last start
//   done 48500                 every start up to this one is in the files
//   seconds 12.34              the time spent on the scan so far
//   largest 972463 1234...     digits and residue of Trevalux.Scan.Max's term
//   every 1234 89ab... NAME    the --every file: its length and hash (or "every -")
//   bin 234 972463             a bin of starts and its greatest digit count
//   row max 48443 157 60 972463  a record, as the table writes it
//   check 0123456789abcdef     the hash of the lines above

#include "scan_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "infile.h"
#include "longrun_internal.h"
#include "scan_protocol.h"

namespace scan {

namespace {

// Turns a Ledger into files on disk and back again. On the way out, the table, checkpoint and
// largest term are rewritten whole, while the two row streams gather bytes in memory and update
// their length and hash in the ledger at once. A checkpoint must therefore be written after both
// streams have been flushed, or it would name bytes the disk does not hold. On the way in,
// ReadCheckpoint first verifies the checkpoint's own hash, then uses its lengths, hashes and
// residue to verify the other files. Appending goes on after that, from exactly the lengths the
// ledger names.
constexpr const char* kMagic = "Trevalux scan checkpoint: Trevalux --scan --continue goes on after start ";

// The residue of a whole peak modulo 2^61 - 1, as longrun::Residue takes
// it of a number.
std::uint64_t PeakResidue(const Peak& p) {
    // Since 2^61 leaves 1 modulo m, the bits above the low 61 can be added to the low ones without
    // changing the residue. One fold may still leave a carry into bit 61, so a second follows; the
    // last step turns m itself into 0.
    constexpr std::uint64_t m = (std::uint64_t{1} << 61) - 1;
    std::uint64_t r = 0;
    // The digits are in base 10^7, the most significant first, so each step multiplies what came
    // before by 10000000: the digits 12 and 5 give 120000005.
    for (const std::uint32_t d : p.top) {
        const unsigned __int128 t = static_cast<unsigned __int128>(r) * 10000000u + d;
        std::uint64_t s = static_cast<std::uint64_t>(t & m) + static_cast<std::uint64_t>(t >> 61);
        s = (s & m) + (s >> 61);
        r = s >= m ? s - m : s;
    }
    return r;
}

// The number keeps its least significant digit first, the reverse of the peak: with three digits,
// V[0] is top[2] and V[2] is top[0]. The peak must be whole, or the result is a different number.
// False when the room for n digits could not be had.
bool ToNumber(const Peak& p, MultiSI& x) {
    const auto n = static_cast<Long>(p.top.size());
    x.NMax(n);
    if (x.V == nullptr || x.M < n) return false;
    for (Long k = 0; k < n; ++k) x.V[k] = static_cast<Mu1Digit>(p.top[static_cast<std::size_t>(n - 1 - k)]);
    x.N = n;
    x.S = 0;
    return true;
}

const char* KindName(Row::Kind k) { return k == Row::Kind::kMax ? "max" : "steps"; }

std::string Hex(std::uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "%016" PRIx64, v);
    return b;
}

}  // namespace

// Searches from the back because rows are added in the order of the starts. The pointer leads into
// `rows` and is good only until a row is added.
const Row* Ledger::LastRow(Row::Kind kind) const {
    for (auto r = rows.rbegin(); r != rows.rend(); ++r)
        if (r->kind == kind) return &*r;
    return nullptr;
}

// The start must be at least 1, as the logarithm of 0 is not finite. The 1e-9 keeps a start on a
// bin's edge in its bin when the logarithm rounds to just below the whole number. Start 2 gives
// 0.30103 * 50 = 15.05, so bin 15.
int BinOf(std::uint64_t start) {
    return static_cast<int>(std::floor(std::log10(static_cast<double>(start)) * kBinsPerDecade + 1e-9));
}

std::uint64_t BinEnd(int bin) {
    // The power is only a first guess, which the two loops move until it agrees with BinOf,
    // rounding included. For bin 15 it is 10^0.32 = 2.09, rounded up to 3, and 3 stands since
    // start 2 is in bin 15 and start 3 in bin 23. Bins 16 to 22 hold no start and give 3 as well.
    auto end = static_cast<std::uint64_t>(std::ceil(std::pow(10.0, (bin + 1.0) / kBinsPerDecade)));
    while (BinOf(end) <= bin) ++end;
    while (end > 1 && BinOf(end - 1) > bin) --end;
    return end;
}

std::string EndLine(const Ledger& ledger) {
    if (ledger.Finished())
        return "# scanned " + std::to_string(ledger.first) + ".." + std::to_string(ledger.last);
    return "# stopped after " + std::to_string(ledger.done);
}

std::string RowText(const Row& row) {
    return std::string(KindName(row.kind)) + "\t" + std::to_string(row.start) + "\t" + std::to_string(row.steps) +
           "\t" + std::to_string(row.maxIndex) + "\t" + std::to_string(row.maxDigits) + "\n";
}

std::string EveryHeader() { return "start\tsteps\tmax_index\tmax_digits\n"; }

std::string EveryRow(const StartFacts& f) {
    return std::to_string(f.start) + "\t" + std::to_string(f.steps) + "\t" + std::to_string(f.maxIndex) + "\t" +
           std::to_string(f.peak.digits) + "\n";
}

std::uint64_t HashBytes(std::uint64_t h, const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // Without the cast, a byte of 128 or more would be sign-extended where char is signed and
        // would change the upper bits of the hash too. The product wraps modulo 2^64. As the state
        // is just h, hashing a text in pieces gives the same as hashing it at once, which both
        // Append methods rely on.
        h ^= static_cast<unsigned char>(p[i]);
        h *= 0x100000001b3ull;
    }
    return h;
}

// Nothing is read back from the table when a scan goes on: the checkpoint carries the same rows.
bool WriteTable(const Ledger& ledger) {
    return longrun::WriteAtomically(kTableFile, [&](std::ostream& f) {
        f << "kind\tstart\tsteps\tmax_index\tmax_digits\n";
        for (const Row& r : ledger.rows) f << RowText(r);
        f << EndLine(ledger) << "\n";
    });
}

namespace {

// The checkpoint's lines above its check line.
std::string CheckpointBody(const Ledger& ledger) {
    std::ostringstream s;
    // ParseCheckpoint compares the fixed words of this line and passes over its number; the value
    // it uses comes from the "done" line.
    s << kMagic << ledger.done << "\n";
    s << "range " << ledger.first << " " << ledger.last << "\n";
    s << "done " << ledger.done << "\n";
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.2f", ledger.seconds);
    s << "seconds " << seconds << "\n";
    // Only the digit count and residue go here. The digits themselves are in the largest term's
    // file, which ReadLargest holds against these two.
    s << "largest " << ledger.largest.digits << " " << PeakResidue(ledger.largest) << "\n";
    if (ledger.every.empty()) {
        s << "every -\n";
    } else {
        // The name comes last because it may contain spaces; ReadLine takes everything after the
        // third space as the name.
        s << "every " << ledger.everyBytes << " " << Hex(ledger.everyHash) << " " << ledger.every << "\n";
    }
    s << "ahead " << ledger.aheadFile << " " << ledger.aheadBytes << " " << Hex(ledger.aheadHash) << "\n";
    for (const auto& [bin, digits] : ledger.bins) s << "bin " << bin << " " << digits << "\n";
    for (const Row& r : ledger.rows) {
        s << "row " << KindName(r.kind) << " " << r.start << " " << r.steps << " " << r.maxIndex << " "
          << r.maxDigits << "\n";
    }
    return s.str();
}

}  // namespace

bool WriteCheckpoint(const Ledger& ledger) {
    const std::string body = CheckpointBody(ledger);
    const std::uint64_t check = HashBytes(kHashStart, body.data(), body.size());
    return longrun::WriteAtomically(
        kCheckpointFile, [&](std::ostream& f) { f << body << "check " << Hex(check) << "\n"; }, true);
}

bool WriteLargest(const Ledger& ledger) {
    const Row* row = ledger.LastRow(Row::Kind::kMax);
    // Without a record no start has been settled, so there is no term to write and that counts as
    // success. ReadLargest passes over the file in the same case.
    if (row == nullptr) return true;
    MultiSI x;
    if (!ToNumber(ledger.largest, x)) return false;
    return longrun::WriteAtomically(
        kLargestFile,
        [&](std::ostream& f) {
            f << "The largest term of the scan, of start " << row->start << "\n";
            longrun::WriteTerm(f, x, row->maxIndex, true);
        },
        true);
}

void RemoveScanFiles() {
    // A name that does not exist is no error here, so the results are ignored. The --every file is
    // left alone. The ahead files are written in place and have no temporaries to remove below.
    for (const char* name : {kTableFile, kCheckpointFile, kLargestFile, kPictureFile, kAheadFiles[0], kAheadFiles[1]})
        unlink(name);
    longrun::RemoveStaleTemporaries({kTableFile, kCheckpointFile, kLargestFile, kPictureFile});
}

// ------------------------------------------------------------- reading back

namespace {

bool ParseU64(const std::string& s, std::uint64_t& v) {
    // Admitting digits only keeps out a sign, which strtoull would accept, turning -1 into 2^64 -
    // 1. The largest value, 18446744073709551615, has 20 digits; a greater one of 20 digits is
    // caught by errno, which must be cleared first since success does not reset it.
    if (s.empty() || s.size() > 20 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    char* end = nullptr;
    v = std::strtoull(s.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

bool ParseLL(const std::string& s, long long& v) {
    std::uint64_t u = 0;
    if (!ParseU64(s, u) || u > static_cast<std::uint64_t>(INT64_MAX)) return false;
    v = static_cast<long long>(u);
    return true;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream s(line);
    for (std::string t; s >> t;) w.push_back(t);
    return w;
}

// One line of the checkpoint into the ledger; false when it is not one.
bool ReadLine(const std::string& line, Ledger& l, std::uint64_t& residue, bool& sawDone) {
    const std::vector<std::string> w = Words(line);
    if (w.empty()) return false;
    const std::string& key = w[0];
    long long a = 0, b = 0, c = 0, d = 0;
    if (key == "range" && w.size() == 3) return ParseU64(w[1], l.first) && ParseU64(w[2], l.last);
    // The assignment is meant: it records that a readable "done" line was seen and returns the
    // same answer.
    if (key == "done" && w.size() == 2) return sawDone = ParseU64(w[1], l.done);
    if (key == "seconds" && w.size() == 2) {
        char* end = nullptr;
        l.seconds = std::strtod(w[1].c_str(), &end);
        return *end == '\0' && l.seconds >= 0 && l.seconds < 1e12;
    }
    if (key == "largest" && w.size() == 3) return ParseLL(w[1], l.largest.digits) && ParseU64(w[2], residue);
    if (key == "every") {
        if (w.size() == 2 && w[1] == "-") return true;
        // Finds the third space, after which the name begins. In "every 1234 HASH my file" the
        // name is "my file", which the split words could not give back with its spacing.
        const std::size_t at = line.find(' ', line.find(' ', line.find(' ') + 1) + 1);
        if (w.size() < 4 || at == std::string::npos || w[2].size() != 16) return false;
        char* end = nullptr;
        l.everyHash = std::strtoull(w[2].c_str(), &end, 16);
        l.every = line.substr(at + 1);
        return *end == '\0' && ParseU64(w[1], l.everyBytes) && !l.every.empty();
    }
    if (key == "ahead" && w.size() == 4 && (w[1] == "0" || w[1] == "1") && w[3].size() == 16) {
        l.aheadFile = w[1] == "1" ? 1 : 0;
        char* end = nullptr;
        l.aheadHash = std::strtoull(w[3].c_str(), &end, 16);
        return *end == '\0' && ParseU64(w[2], l.aheadBytes);
    }
    // Starts stay below 2^63, about 9.22e18, whose bin is floor(18.965 * 50) = 948, so the bound
    // of 1000 leaves room for every valid bin.
    if (key == "bin" && w.size() == 3 && ParseLL(w[1], a) && ParseLL(w[2], b) && a < 1000) {
        l.bins[static_cast<int>(a)] = b;
        return true;
    }
    if (key == "row" && w.size() == 6 && (w[1] == "max" || w[1] == "steps")) {
        Row r;
        r.kind = w[1] == "max" ? Row::Kind::kMax : Row::Kind::kSteps;
        if (!ParseU64(w[2], r.start) || !ParseLL(w[3], a) || !ParseLL(w[4], c) || !ParseLL(w[5], d)) return false;
        r.steps = a;
        r.maxIndex = c;
        r.maxDigits = d;
        l.rows.push_back(r);
        return true;
    }
    return false;
}

// The checkpoint's text into the ledger: the empty text, or why not.
std::string ParseCheckpoint(const std::string& text, Ledger& l, std::uint64_t& residue) {
    const std::string damaged = std::string(kCheckpointFile) + " is damaged";
    // The search runs from the end because the --every file's name may itself contain "check ".
    const std::size_t checkAt = text.rfind("check ");
    // An empty text already fails the first test, so back() is not reached with nothing to return.
    if (text.rfind(kMagic, 0) != 0 || checkAt == std::string::npos || text.back() != '\n') return damaged;
    if (checkAt > 0 && text[checkAt - 1] != '\n') return damaged;
    // The 7 is the six characters of "check " and the final newline: with a hash of 16 digits the
    // text is checkAt + 23 long, and 16 characters are taken.
    const std::string check = text.substr(checkAt + 6, text.size() - checkAt - 7);
    if (check != Hex(HashBytes(kHashStart, text.data(), checkAt))) return damaged;
    std::istringstream lines(text.substr(0, checkAt));
    std::string line;
    std::getline(lines, line);
    bool sawDone = false;
    while (std::getline(lines, line))
        if (!ReadLine(line, l, residue, sawDone)) return damaged;
    // A missing "done" line has to be caught by the flag: the default of 0 would pass for a scan
    // from start 1 that has settled nothing. Testing first < 1 here also keeps first - 1 below
    // from wrapping.
    if (!sawDone || l.first < 1 || l.first > l.last || l.last >= (std::uint64_t{1} << 63)) return damaged;
    // The first start settled sets a record, so a row of kind max must exist exactly when some
    // start is done. For the range 1 to 100, done 0 needs no such row, and done 5 without one is
    // damaged.
    if (l.done < l.first - 1 || l.done > l.last || (l.done >= l.first) != (l.LastRow(Row::Kind::kMax) != nullptr))
        return damaged;
    return "";
}

// The largest term from its file into the ledger, checked against the
// checkpoint's record.
std::string ReadLargest(Ledger& l, std::uint64_t residue) {
    const Row* row = l.LastRow(Row::Kind::kMax);
    if (row == nullptr) return "";
    MultiSI x;
    long long index = -1;
    const infile::Status status = longrun::ReadTermFile(kLargestFile, x, index);
    if (status == infile::Status::kMissing) return std::string(kLargestFile) + " is missing";
    if (status == infile::Status::kNotRegular) return std::string(kLargestFile) + " is not a regular file";
    if (status == infile::Status::kNoMemory) return std::string("not enough memory to read ") + kLargestFile;
    // The number is looked at only after a successful read; the -1 stands in for every other
    // status.
    const long long digits = status == infile::Status::kOk ? longrun::DecimalDigits(x) : -1;
    if (status != infile::Status::kOk || index != row->maxIndex || digits != row->maxDigits ||
        digits != l.largest.digits || longrun::Residue(x) != residue)
        return std::string(kLargestFile) + " does not hold the scan's largest term";
    // Undoes ToNumber: the most significant digit goes in first, as a peak keeps it.
    l.largest.top.clear();
    for (Long k = x.N - 1; k >= 0; --k) l.largest.top.push_back(static_cast<std::uint32_t>(x.V[k]));
    l.largest.whole = true;
    return "";
}

// The facts of the starts done beyond the last settled, checked: each of a
// start of the range, none twice.  The file is appended to at each
// checkpoint and emptied only when nothing waits, so it may hold the facts
// of starts settled since they were written: those are passed over.
std::string ReadAhead(Ledger& l) {
    // With no bytes named, the file is not opened and need not exist.
    if (l.aheadBytes == 0) return "";
    const char* name = kAheadFiles[l.aheadFile];
    const std::string why = CheckEveryFile(name, l.aheadBytes, l.aheadHash);
    if (!why.empty()) return why;
    std::string text;
    // The file is opened a second time after its check, so its length is tested again before the
    // copy below relies on it.
    if (infile::ReadText(name, text) != infile::Status::kOk || text.size() < l.aheadBytes)
        return std::string("cannot read ") + name;
    // Bytes beyond the named length were written after this checkpoint and may end in the middle
    // of a message, so they are left out.
    const Packet bytes(text.begin(), text.begin() + static_cast<long>(l.aheadBytes));
    PacketReader r(bytes);
    MessageKind kind;
    std::set<std::uint64_t> seen;
    while (r.Next(kind)) {
        StartFacts f = kind == MessageKind::kFacts ? r.TakeFacts() : StartFacts{};
        // Every start is entered in `seen`, settled ones too, so a repeat is refused wherever it
        // lies. With done 48500, the facts of 48499 are checked but passed over, and those of
        // 48502 are kept.
        if (!r.ok() || f.start < l.first || f.start > l.last || f.failed || !seen.insert(f.start).second)
            return std::string(name) + " is damaged";
        if (f.start > l.done) l.ahead.push_back(std::move(f));
    }
    return r.ok() ? "" : std::string(name) + " is damaged";
}

}  // namespace

std::string ReadCheckpoint(Ledger& ledger) {
    std::string text;
    const infile::Status status = infile::ReadText(kCheckpointFile, text);
    if (status == infile::Status::kNotRegular) return std::string(kCheckpointFile) + " is not a regular file";
    if (status != infile::Status::kOk) return std::string("cannot read ") + kCheckpointFile;
    std::uint64_t residue = 0;
    // The order matters: the later steps use the rows, range, lengths and hashes that this one
    // fills in. The first reason found is returned and the remaining checks are skipped.
    std::string why = ParseCheckpoint(text, ledger, residue);
    if (why.empty()) why = ReadLargest(ledger, residue);
    if (why.empty() && !ledger.every.empty()) why = CheckEveryFile(ledger.every, ledger.everyBytes, ledger.everyHash);
    if (why.empty()) why = ReadAhead(ledger);
    return why;
}

// ----------------------------------------------------------- the every file

std::string CheckEveryFile(const std::string& name, std::uint64_t bytes, std::uint64_t hash) {
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a pipe, which fstat
    // then refuses. A symbolic link as the last part of the name is refused by O_NOFOLLOW.
    const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return name + (errno == ENOENT ? " is missing" : " cannot be read");
    struct stat st;
    std::string why;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) why = name + " is not a regular file";
    // A longer file is accepted, since rows may have been written after the checkpoint; only the
    // first `bytes` bytes are hashed, and Reopen cuts off the rest.
    if (why.empty() && static_cast<std::uint64_t>(st.st_size) < bytes) why = name + " is shorter than the scan wrote it";
    std::uint64_t h = kHashStart, left = bytes;
    std::vector<char> buf(1 << 20);
    while (why.empty() && left > 0) {
        const ssize_t n = read(fd, buf.data(), left < buf.size() ? left : buf.size());
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 means the file has shrunk since fstat; without this case the loop would not
        // end.
        if (n <= 0) {
            why = name + " cannot be read";
            break;
        }
        h = HashBytes(h, buf.data(), static_cast<std::size_t>(n));
        left -= static_cast<std::uint64_t>(n);
    }
    close(fd);
    if (why.empty() && h != hash) why = name + " is not the file the scan wrote";
    return why;
}

// Closes without writing the buffer, so rows appended since the last Drain need a Flush first.
EveryFile::~EveryFile() {
    if (fd_ >= 0) close(fd_);
}

bool EveryFile::Create(const std::string& name, Ledger& ledger) {
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) return false;
    ledger.every = name;
    // The header waits in the buffer, yet the ledger counts its 33 bytes already: length and hash
    // describe the file as it will be after the next Flush.
    buffer_ = EveryHeader();
    ledger.everyBytes = buffer_.size();
    ledger.everyHash = HashBytes(kHashStart, buffer_.data(), buffer_.size());
    return true;
}

// Relies on ReadCheckpoint having verified the file, because ftruncate would lengthen a shorter
// one with zero bytes. Cutting does not move the write position, hence the seek.
bool EveryFile::Reopen(const Ledger& ledger) {
    fd_ = ::open(ledger.every.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) return false;
    const auto at = static_cast<off_t>(ledger.everyBytes);
    return ftruncate(fd_, at) == 0 && lseek(fd_, at, SEEK_SET) == at;
}

void EveryFile::Append(const StartFacts& f, Ledger& ledger) {
    const std::string row = EveryRow(f);
    buffer_ += row;
    ledger.everyBytes += row.size();
    ledger.everyHash = HashBytes(ledger.everyHash, row.data(), row.size());
    // A large buffer goes out at once; the disk is waited for at the
    // checkpoint.
    if (buffer_.size() >= (1u << 20)) Drain();
}

// A write may take only part of the buffer, so the loop goes on from where it stopped. A failure
// is kept for good: nothing more is written, the buffer is still emptied so that it cannot grow,
// and Flush reports it.
void EveryFile::Drain() {
    for (std::size_t done = 0; done < buffer_.size() && !failed_;) {
        const ssize_t w = write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) failed_ = true;
        if (w > 0) done += static_cast<std::size_t>(w);
    }
    buffer_.clear();
}

bool EveryFile::Flush() {
    // A scan without an --every file has nothing to write, which counts as success.
    if (fd_ < 0) return true;
    Drain();
    if (!failed_ && fsync(fd_) != 0) failed_ = true;
    return !failed_;
}

// ----------------------------------------------------------- the ahead file

AheadFile::~AheadFile() {
    if (fd_ >= 0) close(fd_);
}

// Resets the buffer and the failure mark, so whatever belongs to the file before must be flushed
// first. Bytes beyond `at` are cut off and writing goes on from there.
bool AheadFile::OpenFile(const char* name, bool fresh, std::uint64_t at) {
    if (fd_ >= 0) close(fd_);
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (fresh ? O_TRUNC : 0);
    fd_ = ::open(name, flags, 0666);
    buffer_.clear();
    failed_ = fd_ < 0;
    if (failed_) return false;
    const auto to = static_cast<off_t>(at);
    failed_ = ftruncate(fd_, to) != 0 || lseek(fd_, to, SEEK_SET) != to;
    return !failed_;
}

bool AheadFile::Open(const Ledger& ledger) {
    return OpenFile(kAheadFiles[ledger.aheadFile], ledger.aheadBytes == 0, ledger.aheadBytes);
}

// The bytes stay in memory until Flush, whatever their number, while the ledger's length and hash
// move on at once.
void AheadFile::Append(const StartFacts& f, Ledger& ledger) {
    PacketWriter w;
    w.PutFacts(f);
    const char* p = reinterpret_cast<const char*>(w.bytes().data());
    buffer_.append(p, w.bytes().size());
    ledger.aheadBytes += w.bytes().size();
    ledger.aheadHash = HashBytes(ledger.aheadHash, p, w.bytes().size());
}

// After this come Flush, a checkpoint and DropOld, in that order. A second Restart before the new
// file is in a checkpoint would empty the one the last checkpoint still names: from 0 to 1, then
// back to 0. The ledger names the new file even when opening it fails.
bool AheadFile::Restart(const std::vector<StartFacts>& keep, Ledger& ledger) {
    // Must come before OpenFile, which discards the buffer, and while the descriptor is still the
    // old file's.
    Flush();
    old_ = ledger.aheadFile;
    ledger.aheadFile = 1 - ledger.aheadFile;
    ledger.aheadBytes = 0;
    ledger.aheadHash = kHashStart;
    if (!OpenFile(kAheadFiles[ledger.aheadFile], true, 0)) return false;
    for (const StartFacts& f : keep) Append(f, ledger);
    return true;
}

bool AheadFile::Flush() {
    // Without a descriptor the answer depends on why: true before any file was opened, false when
    // opening one failed.
    if (fd_ < 0) return !failed_;
    for (std::size_t done = 0; done < buffer_.size() && !failed_;) {
        const ssize_t w = write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) failed_ = true;
        if (w > 0) done += static_cast<std::size_t>(w);
    }
    buffer_.clear();
    if (!failed_ && fsync(fd_) != 0) failed_ = true;
    return !failed_;
}

// Removing the old file any earlier would leave the last checkpoint naming a file that is gone.
// Without a Restart since the last call, nothing happens.
void AheadFile::DropOld() {
    if (old_ >= 0) unlink(kAheadFiles[old_]);
    old_ = -1;
}

}  // namespace scan
