// Reading a stopped run back for --continue: the checkpoint "Trevalux.Chk",
// the run's two files and the largest term "Trevalux.Max", each checked
// against the others before anything is written.
//
// The checkpoint is accepted only when "Trevalux.Out" and "Trevalux.Log"
// begin with the header it names, "Trevalux.Out" holds its term's line and
// has not reached its end after it, its step counters are the counts of
// odd and even terms before its term there, its time is the time of its
// term's step line in the log, and "Trevalux.Max" holds the largest term it
// names (or one found later whose line the sequence file holds).

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "longrun_internal.h"
#include "trevalux.h"

namespace longrun {

namespace {

constexpr const char* kSequenceHead = "x(i) = x (digits in x)\n\n";

// The longest line of the checkpoint's head.
constexpr std::size_t kHeadLine = 200;

// The step counters are counted in 32 bits.
constexpr long long kMostSteps = 2147483647LL;

// ------------------------------------------------- the sequence file, parsed

// A term line of "Trevalux.Out" with its wrapped continuation lines.
struct TermEntry {
    long long index;
    std::size_t begin, end;  // its bytes, the last newline included
};

struct SequenceFile {
    std::size_t headEnd = 0;  // just past the "x(i) = x ..." line and the blank line after it
    std::vector<TermEntry> terms;
    std::vector<std::pair<std::size_t, std::string>> others;  // other lines after the header
};

bool StartsWithTermName(const std::string& line, long long& index) {
    if (line.rfind("x(", 0) != 0) return false;
    char* end = nullptr;
    index = std::strtoll(line.c_str() + 2, &end, 10);
    return end != line.c_str() + 2 && std::strncmp(end, ") = ", 4) == 0;
}

bool ParseSequence(const std::string& text, SequenceFile& seq) {
    const std::size_t head = text.find(std::string("\n") + kSequenceHead);
    if (head == std::string::npos) return false;
    seq.headEnd = head + 1 + std::strlen(kSequenceHead);
    std::size_t at = seq.headEnd;
    bool inTerm = false;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();  // a last line cut short
        const std::string line = text.substr(at, nl - at);
        long long index = 0;
        const char c = line.empty() ? '\0' : line[0];
        if (StartsWithTermName(line, index)) {
            seq.terms.push_back({index, at, std::min(nl + 1, text.size())});
            inTerm = true;
        } else if (inTerm && (std::isdigit(static_cast<unsigned char>(c)) || c == ',' || c == '(')) {
            seq.terms.back().end = std::min(nl + 1, text.size());
        } else {
            seq.others.push_back({at, line});
            inTerm = false;
        }
        at = nl + 1;
    }
    return !seq.terms.empty();
}

// Digit count and parity of a term line: the count in its last parentheses
// and the last digit before them.
bool TermFacts(const std::string& entry, long long& digits, bool& odd) {
    std::string flat;
    for (char c : entry)
        if (c != '\n') flat += c;
    const std::size_t open = flat.rfind('(');
    if (open == std::string::npos || open < 4) return false;
    digits = std::strtoll(flat.c_str() + open + 1, nullptr, 10);
    std::size_t k = open;
    while (k > 0 && !std::isdigit(static_cast<unsigned char>(flat[k - 1]))) --k;
    if (k == 0) return false;
    odd = (flat[k - 1] - '0') % 2 != 0;
    return digits > 0;
}

// ------------------------------------------------------ the checkpoint head

std::string Damaged() { return std::string(kCheckpointFile) + " is damaged"; }

std::string NotOfThisRun() { return std::string(kCheckpointFile) + " does not belong to the run in " + FileSt; }

// Why a file could not be read, or `damaged` when it was read and is not
// what it should be.
std::string Unreadable(const char* name, infile::Status status, const std::string& damaged) {
    using infile::Status;
    switch (status) {
        case Status::kOk:
            return "";
        case Status::kMissing:
            return std::string("no ") + name + " in this folder";
        case Status::kNotRegular:
            return std::string("cannot read ") + name + ": not a regular file";
        case Status::kCannotOpen:
        case Status::kCannotRead:
            return std::string("cannot read ") + name;
        case Status::kNoMemory:
            return "not enough memory to read the files";
        case Status::kAborted:
            return "aborted by operator";
        default:
            return damaged;
    }
}

// One line of the head, at most kHeadLine characters; false at the end of
// the file or on a longer line.
bool HeadLine(std::FILE* f, std::string& line) {
    line.clear();
    for (int c = std::getc(f); c != EOF; c = std::getc(f)) {
        if (c == '\n') return true;
        if (line.size() == kHeadLine) return false;
        line += static_cast<char>(c);
    }
    return !line.empty();
}

// A whole text that is a count from 0 to Most.
bool Count(const char* text, long long most, long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && errno == 0 && value >= 0 && value <= most &&
           std::isdigit(static_cast<unsigned char>(*text));
}

bool Unsigned(const char* text, int base, std::uint64_t& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, base);
    return end != text && *end == '\0' && errno == 0 && std::isxdigit(static_cast<unsigned char>(*text));
}

// One "key value..." line of the head into c; false when its values are
// not what the key takes.  Other keys are passed over.
bool HeadValue(const std::string& line, CheckpointHead& c) {
    char key[16], a[40], b[40], d[40], extra[2];
    const int n = std::sscanf(line.c_str(), "%15s %39s %39s %39s %1s", key, a, b, d, extra);
    const std::string k = n >= 1 ? key : "";
    if (k == "start") return n == 2 && std::strlen(a) == 16 && Unsigned(a, 16, c.start);
    if (k == "up") return n == 2 && Count(a, kMostSteps, c.up);
    if (k == "down") return n == 2 && Count(a, kMostSteps, c.down);
    if (k == "check") return n == 2 && Unsigned(a, 10, c.check);
    if (k == "largest") {
        return n == 4 && Count(a, LLONG_MAX, c.largestIndex) && Count(b, 7LL * MuMaxDigits, c.largestDigits) &&
               c.largestDigits > 0 && Unsigned(d, 10, c.largestResidue);
    }
    if (k == "seconds") {
        char* end = nullptr;
        c.seconds = n == 2 ? std::strtod(a, &end) : -1;
        return n == 2 && *end == '\0' && std::isfinite(c.seconds) && c.seconds >= 0;
    }
    return true;
}

std::string ReadHead(CheckpointHead& c) {
    infile::Reader in;
    const infile::Status opened = in.Open(kCheckpointFile);
    if (opened != infile::Status::kOk) return Unreadable(kCheckpointFile, opened, Damaged());
    std::string line;
    if (!HeadLine(in.File(), line) || line != kCheckpointMagic) return Damaged();
    bool seen[6] = {};
    const char* keys[6] = {"start ", "up ", "down ", "seconds ", "largest ", "check "};
    while (HeadLine(in.File(), line) && line.find('=') == std::string::npos) {
        if (!HeadValue(line, c)) return Damaged();
        for (int k = 0; k < 6; ++k) seen[k] |= line.rfind(keys[k], 0) == 0;
    }
    for (bool s : seen)
        if (!s) return Damaged();
    return in.Failed() ? Unreadable(kCheckpointFile, infile::Status::kCannotRead, "") : "";
}

// ------------------------------------------------------------ the checks

// The last entry of x(index) in the sequence file, or null.
const TermEntry* LastLineOf(const SequenceFile& seq, long long index) {
    const TermEntry* line = nullptr;
    for (const TermEntry& t : seq.terms)
        if (t.index == index) line = &t;
    return line;
}

bool LineHolds(const std::string& out, const TermEntry& line, const std::string& text) {
    return out.compare(line.begin, line.end - line.begin, text) == 0;
}

// Both files read, the log beginning with the sequence file's header, the
// sequence file the one whose first term the checkpoint names.
std::string ReadRunFiles(Continuation& c, SequenceFile& seq) {
    std::string why = Unreadable(FileSt, infile::ReadText(FileSt, c.out), "");
    if (why.empty()) why = Unreadable(LogSt, infile::ReadText(LogSt, c.log), "");
    if (!why.empty()) return why;
    if (!ParseSequence(c.out, seq)) return std::string(FileSt) + " is not a sequence file of Trevalux";
    if (StartCheck(c.out, seq.terms.front().end) != c.head.start) return NotOfThisRun();
    const std::size_t headerEnd = seq.headEnd - std::strlen(kSequenceHead);
    if (c.log.compare(0, headerEnd, c.out, 0, headerEnd) != 0) {
        return std::string(LogSt) + " does not belong to the run in " + FileSt;
    }
    return "";
}

// The checkpoint's term line, the last one of its index; none when the
// sequence file lacks it or has reached its end after it.
std::string CheckpointLine(Continuation& c, const SequenceFile& seq, const TermEntry*& at) {
    at = LastLineOf(seq, c.index);
    if (at == nullptr || !LineHolds(c.out, *at, TermText(c.term, c.index))) {
        return NotOfThisRun();
    }
    for (const auto& other : seq.others) {
        if (other.first > at->begin && other.second.rfind("Length = ", 0) == 0) {
            return std::string("the run in ") + FileSt + " has reached its end";
        }
    }
    return "";
}

// The largest term of "Trevalux.Max": the one the checkpoint names, or one
// found later (written after the checkpoint, before the stop) whose line the
// sequence file holds.
std::string ReadLargestTerm(Continuation& c, const SequenceFile& seq) {
    const std::string badMax = std::string(kLargestFile) + " does not fit " + kCheckpointFile;
    const infile::Status read = ReadTermFile(kLargestFile, c.largest, c.largestIndex);
    if (read != infile::Status::kOk) {
        return read == infile::Status::kMissing ? badMax : Unreadable(kLargestFile, read, badMax);
    }
    if (c.largestIndex == c.head.largestIndex) {
        const bool same = DecimalDigits(c.largest) == c.head.largestDigits && Residue(c.largest) == c.head.largestResidue;
        return same ? "" : badMax;
    }
    const TermEntry* line = LastLineOf(seq, c.largestIndex);
    if (c.largestIndex < c.head.largestIndex || line == nullptr ||
        !LineHolds(c.out, *line, TermText(c.largest, c.largestIndex))) {
        return badMax;
    }
    return "";
}

// The terms so far, for the picture: each index's last line up to the
// checkpoint's term.
std::string NoteTermsUpTo(const Continuation& c, const SequenceFile& seq, const TermEntry& at) {
    Terms().clear();
    for (const TermEntry& t : seq.terms) {
        if (t.begin > at.begin) break;
        TermNote note{t.index, 0, false};
        if (!TermFacts(c.out.substr(t.begin, t.end - t.begin), note.digits, note.odd)) {
            return std::string(FileSt) + " has a damaged term line";
        }
        while (!Terms().empty() && Terms().back().index >= t.index) Terms().pop_back();
        Terms().push_back(note);
    }
    return "";
}

// The step counters are the counts of odd (up) and even (down) terms
// before the checkpoint's term, one term for each index from the first.
std::string CheckCounters(const Continuation& c) {
    long long odd = 0, even = 0;
    const std::vector<TermNote>& terms = Terms();
    for (std::size_t k = 0; k + 1 < terms.size(); ++k) {
        if (terms[k].index != terms.front().index + static_cast<long long>(k)) return NotOfThisRun();
        ++(terms[k].odd ? odd : even);
    }
    return odd == c.head.up && even == c.head.down ? "" : Damaged();
}

// The time of the checkpoint is the time its term's step line shows in the
// log (the first term's is 0), to the places each is written with.
std::string CheckSeconds(const Continuation& c) {
    if (c.index == Terms().front().index) return c.head.seconds == 0 ? "" : Damaged();
    const std::string step = "\n  i = " + std::to_string(c.index) + "  N = ";
    const std::size_t line = c.log.rfind(step);
    if (line == std::string::npos) return std::string(LogSt) + " does not belong to the run in " + FileSt;
    const std::size_t t = c.log.find("  T = ", line + step.size());
    const std::size_t nl = c.log.find('\n', line + 1);
    if (t == std::string::npos || t > nl) return Damaged();
    const double shown = std::strtod(c.log.c_str() + t + 6, nullptr);
    return std::fabs(c.head.seconds - shown) <= 0.006 + 6e-6 * shown ? "" : Damaged();
}

// A term no run reaches (0 or a negative number), refused as a start file
// below 1 is.  A run stopped just after it reached 1 goes on from 1 to its
// end line.
bool BelowOne(const MultiSI& x) { return x.S != 0 || (x.N == 1 && x.V[0] == 0); }

}  // namespace

std::string ReadContinuation(Continuation& c) {
    std::string why = ReadHead(c.head);
    if (why.empty()) {
        why = Unreadable(kCheckpointFile, ReadTermFile(kCheckpointFile, c.term, c.index), Damaged());
    }
    if (why.empty() && (Residue(c.term) != c.head.check || BelowOne(c.term))) why = Damaged();
    SequenceFile seq;
    if (why.empty()) why = ReadRunFiles(c, seq);
    const TermEntry* at = nullptr;
    if (why.empty()) why = CheckpointLine(c, seq, at);
    if (why.empty()) why = ReadLargestTerm(c, seq);
    if (why.empty()) why = NoteTermsUpTo(c, seq, *at);
    if (why.empty()) why = CheckCounters(c);
    if (why.empty()) why = CheckSeconds(c);
    if (why.empty()) {
        const TermEntry& first = seq.terms.front();
        c.startText = c.out.substr(first.begin, first.end - first.begin - 1);
    }
    return why;
}

std::uint64_t StartCheck(const std::string& text, std::size_t n) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t k = 0; k < n && k < text.size(); ++k) {
        h ^= static_cast<unsigned char>(text[k]);
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace longrun
