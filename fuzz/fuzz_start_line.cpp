// The typed start line on any text of at most 80 characters: the check of
// the line, the parse of its number and the power form.  A line that is
// taken is a number, or a power of two numbers (the exponent not negative),
// with nothing but blanks after it, and its value is checked against GMP
// (powers with small results only, to keep each input fast).
#include <gmp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "multiprec.h"
#include "platform_testing.h"
#include "power_form.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number's text from `at` as the parser reads it: optional sign, digits
// and commas.  Returns the signed decimal digits ("-" and digits), empty
// when there is no digit.
std::string NumberText(const std::string& s, std::size_t& at) {
    std::string text;
    if (at < s.size() && (s[at] == '-' || s[at] == '+')) {
        if (s[at] == '-') text = "-";
        ++at;
    }
    bool digits = false;
    while (at < s.size() && (IsDigit(s[at]) || s[at] == ',')) {
        if (IsDigit(s[at])) {
            text += s[at];
            digits = true;
        }
        ++at;
    }
    return digits ? text : std::string();
}

void SkipBlanks(const std::string& s, std::size_t& at) {
    while (at < s.size() && s[at] == ' ') ++at;
}

std::string Decimal(const MultiSI& x) {
    std::string text = std::to_string(static_cast<long>(x.V[x.N - 1]));
    for (long k = x.N - 2; k >= 0; --k) {
        std::string d = std::to_string(static_cast<long>(x.V[k]));
        text += std::string(7 - d.size(), '0') + d;
    }
    if (x.S != 0) text = "-" + text;
    return text;
}

void CheckValue(const MultiSI& x, const mpz_t expected) {
    Check(x.V != nullptr && x.N >= 1 && x.N <= x.M);
    Check(x.N == 1 || x.V[x.N - 1] != 0);
    char* text = mpz_get_str(nullptr, 10, expected);
    Check(Decimal(x) == text);
    std::free(text);
}

void Setup() {
    // The keyboard is a silent script for the whole run.
    static platform::testing::ScriptedConsole* script = [] {
        auto* s = new platform::testing::ScriptedConsole;
        InitMulti();
        MuErrRep = 0;
        return s;
    }();
    script->ClearOutput();
}

// The reference reading of a line: whether it is taken, its base's digits
// and, for a power, its exponent's ("a^" has none and is the base alone).
struct LineReading {
    bool taken = false;
    bool power = false;
    bool baseAlone = false;
    std::string base, exponent;
};

LineReading ReadLine(const std::string& line) {
    LineReading r;
    std::size_t at = 0;
    r.base = NumberText(line, at);
    SkipBlanks(line, at);
    if (r.base.empty()) {
        r.taken = line.find_first_of("0123456789") == std::string::npos;
    } else if (at == line.size()) {
        r.taken = true;
    } else if (line[at] == '^') {
        r.power = true;
        r.baseAlone = at + 1 == line.size();
        ++at;
        SkipBlanks(line, at);
        if (at == line.size()) {
            r.taken = true;
        } else {
            r.exponent = NumberText(line, at);
            SkipBlanks(line, at);
            r.taken = !r.exponent.empty() && r.exponent[0] != '-' && at == line.size();
        }
    }
    return r;
}

// The power of a taken line, formed as the dialogue forms it, against GMP
// (results of at most a few thousand places only).
void CheckPower(char* St, MultiSI& n, const LineReading& r, mpz_srcptr b) {
    mpz_t e, p;
    mpz_inits(e, p, nullptr);
    mpz_set_str(e, r.exponent.empty() ? "0" : r.exponent.c_str(), 10);  // "a^ " is a^0
    const bool small = mpz_cmpabs_ui(e, 4000) <= 0 &&
                       (mpz_sgn(e) <= 0 || static_cast<long>(mpz_sizeinbase(b, 10)) * mpz_get_si(e) <= 4000);
    if (small) {
        MultiSI P;
        Check(ApplyPowerForm(St, n, P));
        const long ex = mpz_get_si(e);
        if (mpz_sgn(b) == 0) {
            Check((MuErr != 0) == (ex == 0));
        } else {
            mpz_pow_ui(p, b, static_cast<unsigned long>(ex));
            Check(MuErr == 0);
        }
        CheckValue(n, p);
    }
    mpz_clears(e, p, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Setup();
    // A typed line: at most 80 characters, no line end, no zero byte;
    // leading blanks removed, an empty line the default.
    std::string line;
    for (std::size_t i = 0; i < size && line.size() < 80; ++i) {
        if (data[i] == 0 || data[i] == '\n' || data[i] == '\r') break;
        line += static_cast<char>(data[i]);
    }
    line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
    if (line.empty()) line = "48443";
    char St[128];
    std::memcpy(St, line.c_str(), line.size() + 1);

    const LineReading r = ReadLine(line);
    Check((StartTextProblem(St) == nullptr) == r.taken);
    if (!r.taken) return 0;

    MultiSI n;
    MuErr = 0;
    n |= St;
    Check(MuErr == 0);
    mpz_t b;
    mpz_init_set_str(b, r.base.empty() ? "0" : r.base.c_str(), 10);
    CheckValue(n, b);
    if (r.power && !r.baseAlone) CheckPower(St, n, r, b);
    mpz_clear(b);
    return 0;
}
