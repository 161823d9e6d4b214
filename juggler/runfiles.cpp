// Helpers of the files a long run keeps: term lines, checks, safe rewrites.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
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

// The full form of x after a prefix of PrefixLength characters, exactly as
// Writ writes it to a file (commas in front of every place whose count to
// the end is a multiple of MuDpG, a line break after the MuMaxW-th
// character of a line, the digit count in parentheses, moved to a new line
// when it does not fit), then a newline.  Built in a buffer a block at a
// time: a term of ninety million places is written in a fraction of the
// time that one call per character takes.
void WriteFullForm(std::ostream& Out, const MultiSI& x, std::size_t PrefixLength) {
    const long long width = MuMaxW > 0 ? MuMaxW : 0;
    const long long group = MuDpG;
    // A buffer of at most 64 KB, no more than the term needs.
    const std::size_t block = 1 << 16;
    const std::size_t estimate = static_cast<std::size_t>(x.N) * 9 + 64;
    std::string buf;
    buf.reserve(estimate < block ? estimate : block);
    long long tot = static_cast<long long>(PrefixLength);
    auto put = [&](char c) {
        buf += c;
        if (width > 0 && ++tot >= width) {
            buf += '\n';
            tot = 0;
        }
    };
    auto places = [](Mu1Digit d, char* out) {
        auto v = static_cast<std::uint32_t>(d);
        for (int j = 6; j >= 0; --j) {
            out[j] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
    };
    if (x.S != 0) put('-');
    char d[7];
    places(x.V[x.N - 1], d);
    int k = 0;
    while (k < 6 && d[k] == '0') ++k;
    long long toGo = 7LL * x.N - (k + 1);  // places still to write
    const long long count = toGo + 1;
    put(d[k]);
    long long untilComma = toGo % group;  // 0: a comma comes before the next place
    auto place = [&](char c) {
        if (untilComma == 0) {
            put(',');
            untilComma = group;
        }
        put(c);
        --untilComma;
    };
    for (int j = k + 1; j < 7; ++j) place(d[j]);
    for (Long i = x.N - 2; i >= 0; --i) {
        places(x.V[i], d);
        for (int j = 0; j < 7; ++j) place(d[j]);
        if (buf.size() >= block - 64) {
            Out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
            buf.clear();
        }
    }
    const std::string c = std::to_string(count);
    if (width > 0 && static_cast<long long>(c.size()) + tot + 3 > width) {
        buf += '\n';
        tot = 0;
    }
    if (width <= 0 || tot != 0) put(' ');
    put('(');
    for (char ch : c) put(ch);
    put(')');
    buf += '\n';
    Out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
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

bool WriteAtomically(const char* Name, const std::function<void(std::ostream&)>& Body, bool Sync) {
    // The temporary name in a fixed buffer: no allocation before the try.
    char tmp[64];
    std::snprintf(tmp, sizeof tmp, "%s.tmp", Name);
    bool ok = false;
    try {
        std::ofstream f(tmp, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!f.is_open()) return false;
        Body(f);
        f.flush();
        ok = f.good();
    } catch (const std::bad_alloc&) {
        ok = false;  // no memory for the text: the old file stays
    }
    if (ok && Sync) {
        const int fd = open(tmp, O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0) close(fd);
    }
    if (ok) ok = std::rename(tmp, Name) == 0;
    if (!ok) std::remove(tmp);
    return ok;
}

bool ReadTermFile(const char* Name, MultiSI& x, long long& Index) {
    struct stat st;
    if (stat(Name, &st) != 0) return false;
    std::FILE* f = std::fopen(Name, "r");
    if (f == nullptr) return false;
    // The file holds at least one byte for every digit of its number.
    const long long bytes = static_cast<long long>(st.st_size);
    x.NMax(static_cast<Long>(bytes / 7 + 2 < MuMaxDigits ? bytes / 7 + 2 : MuMaxDigits));
    char name[128];
    Int16 ok = 0;
    const Int16 errBefore = MuErr;
    if (x.V != nullptr) x.ReadSI(f, name, ok);
    std::fclose(f);
    if (x.V == nullptr || ok == 0 || MuErr != errBefore) {
        MuErr = errBefore;
        return false;
    }
    const char* open = std::strchr(name, '(');
    if (open == nullptr) return false;
    char* end = nullptr;
    Index = std::strtoll(open + 1, &end, 10);
    return end != open + 1 && *end == ')';
}

bool ReadWholeFile(const char* Name, std::string& Text) {
    // Only a regular file has an end: a link to a device (/dev/full, say)
    // would be read for ever.
    struct stat st;
    if (stat(Name, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream f(Name, std::ios::binary);
    if (!f.is_open()) return false;
    std::ostringstream s;
    s << f.rdbuf();
    Text = s.str();
    return !f.bad();
}

void ReportWriteFailure(const char* Name) {
    // Said once for each of the kept files; nothing here allocates.
    static const char* told[3] = {nullptr, nullptr, nullptr};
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
