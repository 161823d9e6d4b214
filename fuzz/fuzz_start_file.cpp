// The reader of the start file "X(0)" on any bytes, against a reference
// reading of the same rules: the name is what follows the last line end
// before the first "=" (127 characters kept), anything up to a sign or a
// digit is skipped, the digits may be broken by commas, line ends and the
// blanks that indent the line after a line end, and a number longer than
// its capacity keeps its leading places with the overflow reported.  The
// character that ends the number is the next one the file gives.  The
// first byte gives the capacity (1 to 8 digits).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "multiprec.h"
#include "platform_testing.h"

namespace {

// The file's characters as the reader sees them: a byte 255 ends the file,
// and a carriage return is a line end, alone or before a newline.
std::vector<int> Characters(const std::uint8_t* data, std::size_t size) {
    std::vector<int> chars;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 255) break;
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
        chars.push_back(data[i] == '\r' ? '\n' : data[i]);
    }
    return chars;
}

struct Reading {
    bool ok = false;
    std::string name;
    bool negative = false;
    std::string digits;  // as read, leading zeros included
    bool overflow = false;
    int next = EOF;  // the character after the number, as a read gives it
};

Reading Reference(const std::vector<int>& chars, long capacity) {
    Reading r;
    std::size_t i = 0;
    for (;; ++i) {
        if (i == chars.size()) return r;
        if (chars[i] == '=') break;
        if (chars[i] == '\n') {
            r.name.clear();
        } else if (r.name.size() < 127) {
            r.name += static_cast<char>(chars[i]);
        }
    }
    for (++i;; ++i) {
        if (i == chars.size()) return r;
        const int c = chars[i];
        if (c == '-' || c == '+') {
            r.negative = c == '-';
            ++i;
            break;
        }
        if (c >= '0' && c <= '9') break;
    }
    for (; i < chars.size(); ++i) {
        const int c = chars[i];
        if (c == ',') continue;
        if (c == '\n') {
            while (i + 1 < chars.size() && (chars[i + 1] == ' ' || chars[i + 1] == '\t')) ++i;
            continue;
        }
        if (c < '0' || c > '9') break;
        r.ok = true;
        r.digits += static_cast<char>(c);
        if (static_cast<long>(r.digits.size()) == 7 * capacity) {
            r.overflow = true;
            return r;
        }
    }
    if (i < chars.size()) r.next = chars[i];
    return r;
}

// The decimal text of a number's magnitude, from its digits.
std::string Decimal(const MultiSI& x) {
    std::string text = std::to_string(static_cast<long>(x.V[x.N - 1]));
    for (long k = x.N - 2; k >= 0; --k) {
        std::string d = std::to_string(static_cast<long>(x.V[k]));
        text += std::string(7 - d.size(), '0') + d;
    }
    return text;
}

platform::testing::ScriptedConsole* Script() {
    static platform::testing::ScriptedConsole* script = [] {
        auto* s = new platform::testing::ScriptedConsole;
        InitMulti();
        MuErrRep = 0;
        return s;
    }();
    return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Script()->ClearOutput();
    const long capacity = 1 + data[0] % 8;
    ++data;
    --size;

    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (size == 0) file = std::fopen("/dev/null", "r");
    Check(file != nullptr);
    MultiSI n(capacity);
    char name[128];
    Int16 ok = 0;
    MuErr = 0;
    n.ReadSI(file, name, ok);
    int next = std::getc(file);
    if (next == 255) next = EOF;
    if (next == '\r') next = '\n';
    std::fclose(file);

    const Reading r = Reference(Characters(data, size), capacity);
    Check((ok != 0) == r.ok);
    if (!r.ok) return 0;
    Check(std::memcmp(name, r.name.data(), r.name.size()) == 0 && name[r.name.size()] == '\0');
    Check((MuErr != 0) == r.overflow);
    Check(r.overflow || next == r.next);
    Check(n.N >= 1 && n.N <= n.M);
    for (long k = 0; k < n.N; ++k) Check(n.V[k] >= 0 && n.V[k] < 10000000 && n.V[k] == static_cast<long>(n.V[k]));
    Check(n.N == 1 || n.V[n.N - 1] != 0);
    const std::size_t lead = r.digits.find_first_not_of('0');
    const std::string value = lead == std::string::npos ? "0" : r.digits.substr(lead);
    Check(Decimal(n) == value);
    Check(n.S == ((r.negative && value != "0") ? 1 : 0));
    return 0;
}
