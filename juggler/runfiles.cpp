// Helpers of the files a long run keeps: term lines, checks, safe rewrites.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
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

void WriteTerm(std::ostream& Out, MultiSI& x, long long Index, bool Full) {
    const Int16 lenD = MuLenD;
    const Long shortN = ShortN;
    const Int16 tot = MuTot;
    MuLenD = 0;
    ShortN = Full ? 0 : 42;
    const std::string prefix = "x(" + std::to_string(Index) + ") = ";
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
    const std::string tmp = std::string(Name) + ".tmp";
    bool ok;
    {
        std::ofstream f(tmp, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!f.is_open()) return false;
        Body(f);
        f.flush();
        ok = f.good();
    }
    if (ok && Sync) {
        const int fd = open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0) close(fd);
    }
    if (ok) ok = std::rename(tmp.c_str(), Name) == 0;
    if (!ok) std::remove(tmp.c_str());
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
    static std::set<std::string> told;
    if (!told.insert(Name).second) return;
    std::ostream& con = platform::Console();
    con << "Cannot write " << Name << "\n";
    con.flush();
}

}  // namespace longrun
