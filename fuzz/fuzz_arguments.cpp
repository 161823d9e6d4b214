// The command line of Trevalux on any arguments (the input split at zero
// bytes, at most six): what it is read as, against the rules of the usage
// line, and the value of a typed start formed as the program forms it,
// against GMP (powers with small results only, to keep each input fast;
// such a power is never refused).
#include <gmp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "cli.h"
#include "multiprec.h"
#include "platform_testing.h"
#include "power_form.h"

namespace {

void Setup() {
    static platform::testing::ScriptedConsole* script = [] {
        auto* s = new platform::testing::ScriptedConsole;
        InitMulti();
        MuErrRep = 0;
        return s;
    }();
    script->ClearOutput();
}

// The length of "digit (digit | ,)*" at s[at...]; 0 when s[at] is no digit.
std::size_t Number(const std::string& s, std::size_t at) {
    std::size_t k = at;
    if (k >= s.size() || s[k] < '0' || s[k] > '9') return 0;
    while (k < s.size() && ((s[k] >= '0' && s[k] <= '9') || s[k] == ',')) ++k;
    return k - at;
}

std::string Digits(const std::string& text) {
    std::string d;
    for (char c : text)
        if (c != ',') d += c;
    return d;
}

// A typed start by the usage line's rules: a number or a^b, whole.
bool IsTypedStart(const std::string& s, std::size_t& baseLen) {
    baseLen = Number(s, 0);
    if (baseLen == 0) return false;
    if (baseLen == s.size()) return true;
    if (s[baseLen] != '^') return false;
    const std::size_t e = Number(s, baseLen + 1);
    return e > 0 && baseLen + 1 + e == s.size();
}

// The count of "--threads N" by the usage line's rules: N decimal digits
// alone, 1 to MuMaxThreads; 0 for any other N.
int ThreadCount(const std::string& n) {
    if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int count = std::atoi(n.c_str());
    return count <= MuMaxThreads ? count : 0;
}

bool IsNamed(const Arguments& a, const std::vector<std::string>& args) {
    for (std::size_t k = 1; k < args.size(); ++k)
        if (a.named == args[k]) return true;
    return args.size() > 1 && a.named == args[1].substr(0, 20) + "...";
}

// A leading --threads N: the command line is refused unless N is a count;
// else the count is taken and the rest read as without the two arguments,
// which are dropped from args.  A refused command line names one of its
// arguments and gives a reason.  Returns false when it was refused.
bool TakeThreads(const Arguments& a, std::vector<std::string>& args) {
    const bool threads = args.size() > 1 && args[1] == "--threads";
    if (threads && (args.size() < 3 || ThreadCount(args[2]) == 0)) Check(a.refused);
    if (a.refused) {
        Check(IsNamed(a, args) && !a.why.empty());
        return false;
    }
    if (!threads) {
        Check(a.threads == 0);
        return true;
    }
    Check(a.threads == ThreadCount(args[2]));
    args.erase(args.begin() + 1, args.begin() + 3);
    Check(args.size() < 2 || args[1] != "--threads");
    return true;
}

std::string Decimal(const MultiSI& x) {
    std::string text = std::to_string(static_cast<long>(x.V[x.N - 1]));
    for (long k = x.N - 2; k >= 0; --k) {
        std::string d = std::to_string(static_cast<long>(x.V[k]));
        text += std::string(7 - d.size(), '0') + d;
    }
    return text;
}

// The decimal places of base^exponent, roughly (decimal texts, the base at
// least 1); infinite for an exponent beyond a double.
double Places(const std::string& base, const std::string& exponent) {
    const std::size_t lead = base.find_first_not_of('0');
    const std::string b = base.substr(lead);
    const double top = std::strtod(b.substr(0, 15).c_str(), nullptr) / std::pow(10.0, std::min<std::size_t>(b.size(), 15) - 1);
    const double log10b = static_cast<double>(b.size() - 1) + std::log10(top);
    if (log10b == 0) return 1;  // a power of 1
    return std::strtod(exponent.c_str(), nullptr) * log10b;
}

// Forms a typed start of at most 4000 places as the program does (the
// base's text read by the library, then the power) and checks it against
// GMP.
void CheckValue(const std::string& text, std::size_t baseLen) {
    const std::string base = Digits(text.substr(0, baseLen));
    const bool power = baseLen < text.size();
    const std::string exponent = power ? Digits(text.substr(baseLen + 1)) : "";
    if (power && !(Places(base, exponent) <= 4000)) return;
    MultiSI n(static_cast<Long>(baseLen / 7 + 2)), P;
    Int16 at = 0;
    MuErr = 0;
    n.Value(text.c_str(), at);
    Check(MuErr == 0);
    mpz_t want;
    mpz_init_set_str(want, base.c_str(), 10);
    if (power) {
        const char* e = text.c_str() + baseLen + 1;
        P.NMax(static_cast<Long>(std::strlen(e) / 7 + 2));
        P.Value(e, at);
        Check(RaiseToPower(n, P));  // a power this small is never refused
        Check(MuErr == 0);
        mpz_pow_ui(want, want, std::strtoul(exponent.c_str(), nullptr, 10));
    }
    char* w = mpz_get_str(nullptr, 10, want);
    Check(n.V != nullptr && Decimal(n) == w);
    std::free(w);
    mpz_clear(want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Setup();
    std::vector<std::string> args{"Trevalux"};
    std::string arg;
    for (std::size_t i = 0; i <= size && args.size() <= 6; ++i) {
        if (i == size || data[i] == 0) {
            if (i < size || !arg.empty() || args.size() > 1) args.push_back(arg);
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    if (size == 0) args.resize(1);
    std::vector<const char*> argv;
    for (const std::string& s : args) argv.push_back(s.c_str());
    int argc = static_cast<int>(argv.size());
    const Arguments a = ReadArguments(argc, argv.data());

    if (!TakeThreads(a, args)) return 0;
    argc = static_cast<int>(args.size());
    const std::string first = argc > 1 ? args[1] : "";
    switch (a.ask) {
        case Arguments::Ask::kHelp:
            Check(argc == 2 && (first == "--help" || first == "-h"));
            return 0;
        case Arguments::Ask::kVersion:
            Check(argc == 2 && first == "--version");
            return 0;
        case Arguments::Ask::kStart:
            break;
    }
    std::size_t baseLen = 0;
    switch (a.kind) {
        case StartKind::Dialogue:
            Check(argc == 1);
            break;
        case StartKind::Continue:
            Check(argc == 2 && first == "--continue");
            break;
        case StartKind::Scan:
            Check(first == "--scan" && argc >= 3);
            Check(a.scan.resume == (args[2] == "--continue"));
            Check(a.scan.resume || (a.scan.first >= 1 && a.scan.first <= a.scan.last && a.scan.last < (1ull << 63)));
            Check(a.scan.jobs >= 0 && a.scan.jobs <= 4096);
            break;
        case StartKind::File:
            Check(argc == 3 && first == "--from" && a.text == args[2]);
            break;
        case StartKind::Typed:
            Check(argc == 2 && a.text == first && first.size() <= 10000);
            Check(IsTypedStart(first, baseLen) && baseLen == a.baseLength);
            Check(Digits(first.substr(0, baseLen)).find_first_not_of('0') != std::string::npos);
            CheckValue(first, baseLen);
            break;
    }
    // Every typed start by the rules is taken.
    if (argc == 2 && first.size() <= 10000 && IsTypedStart(first, baseLen) &&
        Digits(first.substr(0, baseLen)).find_first_not_of('0') != std::string::npos) {
        Check(a.kind == StartKind::Typed);
    }
    return 0;
}
