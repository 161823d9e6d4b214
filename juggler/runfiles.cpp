// Helpers of the files a long run keeps: term lines, checks, reading back.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "longrun_internal.h"
#include "platform.h"

namespace longrun {

std::vector<TermNote>& Terms() {
    static std::vector<TermNote> terms;
    return terms;
}

long long DecimalDigits(const MultiSI& x) {
    long top = static_cast<long>(x.V[x.N - 1]);
    long long d = 0;
    while (top > 0) {
        ++d;
        top /= 10;
    }
    return 7LL * (x.N - 1) + (d == 0 ? 1 : d);
}

std::uint64_t Residue(const MultiSI& x) {
    constexpr std::uint64_t p = (std::uint64_t{1} << 61) - 1;
    std::uint64_t r = 0;
    for (Long k = x.N - 1; k >= 0; --k) {
        const unsigned __int128 t =
            static_cast<unsigned __int128>(r) * 10000000u + static_cast<std::uint64_t>(x.V[k]);
        // t < 2^85: fold the bits above 61 back in (2^61 = 1 modulo p).
        std::uint64_t s = static_cast<std::uint64_t>(t & p) + static_cast<std::uint64_t>(t >> 61);
        s = (s & p) + (s >> 61);
        r = s >= p ? s - p : s;
    }
    return r;
}

namespace {

// The seven places of a base digit, most significant first, leading zeros
// included.
void Places(Mu1Digit d, char* out) {
    auto v = static_cast<std::uint32_t>(d);
    for (int j = 6; j >= 0; --j) {
        out[j] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
}

// The characters of a full form on their way to a stream: a line break after
// the MuMaxW-th character of a line, a comma in front of every place whose
// count to the end is a multiple of MuDpG.  They are gathered in a buffer of
// at most 64 KB that goes out a block at a time: a term of ninety million
// places is written in a fraction of the time that one call per character
// takes.
class FullFormText {
public:
    // PrefixLength characters are on the line already; the buffer is no
    // larger than the text of Digits base digits needs.
    FullFormText(std::ostream& Out, std::size_t PrefixLength, Long Digits)
        : out(Out), width(MuMaxW > 0 ? MuMaxW : 0), group(MuDpG), tot(static_cast<long long>(PrefixLength)) {
        const std::size_t estimate = static_cast<std::size_t>(Digits) * 9 + 64;
        buf.reserve(estimate < kBlock ? estimate : kBlock);
    }

    // One character of the line, the line break after it when it fills it.
    void Put(char c) {
        buf += c;
        if (width > 0 && ++tot >= width) {
            buf += '\n';
            tot = 0;
        }
    }

    // ToGo places are still to come: the commas are counted from their end.
    void PlacesToGo(long long ToGo) { untilComma = ToGo % group; }

    // One place of the number, with the comma in front of it where one goes.
    void Place(char c) {
        if (untilComma == 0) {
            Put(',');
            untilComma = group;
        }
        Put(c);
        --untilComma;
    }

    // Sends the buffer on when another base digit might not fit in it.
    void SendWhenFull() {
        if (buf.size() >= kBlock - 64) {
            out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
            buf.clear();
        }
    }

    // The digit count in parentheses after a space, moved to a new line when
    // it does not fit on this one, and the newline; then sends the rest.
    void End(long long Count) {
        const std::string c = std::to_string(Count);
        if (width > 0 && static_cast<long long>(c.size()) + tot + 3 > width) {
            buf += '\n';
            tot = 0;
        }
        if (width <= 0 || tot != 0) Put(' ');
        Put('(');
        for (char ch : c) Put(ch);
        Put(')');
        buf += '\n';
        out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    }

private:
    static constexpr std::size_t kBlock = 1 << 16;
    std::ostream& out;
    const long long width;     // characters on a line, 0: no breaks
    const long long group;     // places between commas
    long long tot;             // characters on the current line
    long long untilComma = 0;  // places before the next comma (0: one comes first)
    std::string buf;
};

// The full form of x after a prefix of PrefixLength characters, exactly as
// Writ writes it to a file (commas in front of every place whose count to
// the end is a multiple of MuDpG, a line break after the MuMaxW-th
// character of a line, the digit count in parentheses, moved to a new line
// when it does not fit), then a newline.
void WriteFullForm(std::ostream& Out, const MultiSI& x, std::size_t PrefixLength) {
    FullFormText text(Out, PrefixLength, x.N);
    if (x.S != 0) text.Put('-');
    // The top digit from its first place that is not a zero (its last place
    // when it has none).
    char d[7];
    Places(x.V[x.N - 1], d);
    int k = 0;
    while (k < 6 && d[k] == '0') ++k;
    const long long toGo = 7LL * x.N - (k + 1);  // places after the first
    text.Put(d[k]);
    text.PlacesToGo(toGo);
    for (int j = k + 1; j < 7; ++j) text.Place(d[j]);
    for (Long i = x.N - 2; i >= 0; --i) {
        Places(x.V[i], d);
        for (int j = 0; j < 7; ++j) text.Place(d[j]);
        text.SendWhenFull();
    }
    text.End(toGo + 1);
}

}  // namespace

void WriteTerm(std::ostream& Out, MultiSI& x, long long Index, bool Full) {
    const std::string prefix = "x(" + std::to_string(Index) + ") = ";
    if (Full) {
        Out << prefix;
        WriteFullForm(Out, x, prefix.size());
        return;
    }
    const Int16 lenD = MuLenD;
    const Long shortN = ShortN;
    const Int16 tot = MuTot;
    MuLenD = 0;
    ShortN = 42;
    MuTot = static_cast<Int16>(prefix.size());
    Out << prefix;
    x.WritLn(Out);
    MuLenD = lenD;
    ShortN = shortN;
    MuTot = tot;
}

std::string TermText(MultiSI& x, long long Index) {
    std::ostringstream s;
    WriteTerm(s, x, Index, false);
    return s.str();
}

infile::Status ReadTermFile(const char* Name, MultiSI& x, long long& Index) {
    const Int16 errBefore = MuErr;
    infile::Reader in;
    infile::Status status = in.Open(Name);
    char name[128];
    if (status == infile::Status::kOk) status = infile::ReadNumber(in, x, name);
    MuErr = errBefore;  // a vector that could not be had is this read's failure alone
    if (status != infile::Status::kOk) return status;
    const char* open = std::strchr(name, '(');
    if (open == nullptr) return infile::Status::kNoNumber;
    char* end = nullptr;
    errno = 0;
    Index = std::strtoll(open + 1, &end, 10);
    const bool indexed = end != open + 1 && *end == ')' && errno == 0;
    return indexed ? infile::Status::kOk : infile::Status::kNoNumber;
}

namespace {

// The kept files whose writes have failed, each named once.
const char* told[3] = {nullptr, nullptr, nullptr};

}  // namespace

bool WriteFailureReported() { return told[0] != nullptr; }

void ReportWriteFailure(const char* Name) {
    // Said once for each of the kept files; nothing here allocates.
    for (const char*& t : told) {
        if (t != nullptr && std::strcmp(t, Name) == 0) return;
        if (t == nullptr) {
            t = Name;
            break;
        }
    }
    std::ostream& con = platform::Console();
    con << "Cannot write " << Name << "\n";
    con.flush();
}

}  // namespace longrun
