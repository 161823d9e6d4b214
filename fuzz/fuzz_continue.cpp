// The reader of a stopped run (--continue) on any four files: the input is
// "Trevalux.Chk", "Trevalux.Max", "Trevalux.Out" and "Trevalux.Log" one
// after the other, each ended by the line kSeparator (a missing part is an
// empty file).  They are written into a folder of this process and read
// back in process by the program's own reader, which must never crash,
// hang or read past them, and accepts only files that fit each other: the
// checkpoint's term has its residue, its line in the sequence file, step
// counters that count every step from the first term, and a time.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "fuzz_check.h"
#include "longrun_internal.h"
#include "multiprec.h"
#include "platform_testing.h"
#include "trevalux.h"

namespace {

constexpr const char* kSeparator = "=====8<=====\n";
const char* const kFiles[] = {"Trevalux.Chk", "Trevalux.Max", "Trevalux.Out", "Trevalux.Log"};

// The folder the files are written to and read from, in the temporary
// folder: made once, entered for each input and left again (the fuzzer's
// own paths are relative), removed when the fuzzer ends.
std::string& FolderName() {
    static std::string name;
    return name;
}

void RemoveFolder() {
    for (const char* file : kFiles) unlink((FolderName() + "/" + file).c_str());
    rmdir(FolderName().c_str());
}

const char* Folder() {
    static const bool made = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_continue_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return false;
        FolderName() = pattern;
        std::atexit(RemoveFolder);
        return true;
    }();
    Check(made);
    return FolderName().c_str();
}

// Once per process: a scripted console and the library.
void Setup() {
    static platform::testing::ScriptedConsole* script = [] {
        auto* s = new platform::testing::ScriptedConsole;
        InitMulti();
        MuMaxW = 65;
        MuErrRep = 0;
        std::strcpy(FileSt, "Trevalux.Out");
        std::strcpy(LogSt, "Trevalux.Log");
        return s;
    }();
    script->ClearOutput();
}

void WriteParts(const std::string& input) {
    std::size_t at = 0;
    for (const char* name : kFiles) {
        std::size_t end = input.find(kSeparator, at);
        if (end == std::string::npos) end = input.size();
        std::ofstream(name, std::ios::binary | std::ios::trunc)
            << input.substr(std::min(at, input.size()), end - std::min(at, end));
        at = end == input.size() ? end : end + std::strlen(kSeparator);
    }
}

// What an accepted continuation must hold.
void CheckAccepted(longrun::Continuation& c) {
    using namespace longrun;
    Check(c.term.V != nullptr && c.term.N >= 1 && c.largest.V != nullptr);
    Check(Residue(c.term) == c.head.check);
    Check(c.term.S == 0 && (c.term.N > 1 || c.term.V[0] >= 1));
    const std::vector<TermNote>& terms = Terms();
    Check(!terms.empty() && terms.back().index == c.index);
    Check(c.head.up + c.head.down == c.index - terms.front().index);
    Check(c.out.find(TermText(c.term, c.index)) != std::string::npos);
    Check(std::isfinite(c.head.seconds) && c.head.seconds >= 0);
    Check(c.largestIndex >= c.head.largestIndex);
    Check(!c.startText.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Setup();
    const int back = open(".", O_RDONLY | O_DIRECTORY);
    Check(back >= 0 && chdir(Folder()) == 0);
    WriteParts(std::string(reinterpret_cast<const char*>(data), size));
    MuErr = 0;
    MuAbort = 0;
    try {
        longrun::Continuation c;
        if (longrun::ReadContinuation(c).empty()) CheckAccepted(c);
    } catch (const std::bad_alloc&) {
        // Memory for the texts ran out: refused as the program refuses it.
    }
    Check(MuAbort == 0);
    Check(fchdir(back) == 0);
    close(back);
    return 0;
}
