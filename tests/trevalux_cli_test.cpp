// Trevalux from its command line: each form of start, help, version and the
// arguments it refuses; the largest term and the picture of short runs; a
// run stopped when memory runs out and continued; checkpoints that do not
// fit the files refused with every file unchanged.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <png.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gmp_ref.h"
#include "multiprec.h"
#include "support/juggler_run.h"
#include "support/long_run.h"

namespace {

using namespace juggler_run;
using namespace long_run;

const std::string kUsage =
    "Usage: Trevalux [--threads N] [NUMBER | BASE^EXPONENT | --from FILE | --continue | --scan A..B [--every FILE] "
    "[--jobs N] | --scan --continue [--jobs N] | --help | --version]";

class TrevaluxCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        if (kProgram.empty()) GTEST_SKIP() << "Trevalux is not built";
    }
    RunDir dir;
};

// A start from the command line runs at once: no banner, no prompt, no
// confirmation; the console shows the trace that a dialogue run shows after
// its confirmation, and the files are those of a typed start.
TEST_F(TrevaluxCommandLine, NumberAndPowerStartAtOnceWithTheTraceOfATypedStart) {
    struct Case {
        const char* arg;
        const char* x0;
    };
    for (const Case& c : {Case{"3", "3"}, Case{"8,12", "812"}, Case{"2^10", "1024"}, Case{"1", "1"}}) {
        SCOPED_TRACE(c.arg);
        RunDir d;
        const ArgsRun run = RunArgs(d, {c.arg});
        ASSERT_EQ(run.status, 0) << run.err;
        const Expected e = Typed(c.x0);
        const std::size_t written = CheckSequenceFile(ReadLines(d.file("Trevalux.Out")), e);
        ASSERT_GE(written, 1u);
        const std::vector<std::string> trace = CheckLogFile(ReadLines(d.file("Trevalux.Log")), e, written - 1);
        EXPECT_EQ(SplitLines(run.console), trace);
        EXPECT_EQ(run.console.find("Type any key"), std::string::npos);
    }
}

TEST_F(TrevaluxCommandLine, FromFileCountsFromTheIndexInItsName) {
    dir.Write("start.txt", "x(125) = 7,47158,67783,87988,90638,86888,\n64125,76902,89812,46527,81624 (51)\n");
    const ArgsRun run = RunArgs(dir, {"--from", "start.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    Expected e;
    e.startLine = "Juggler Sequence starting with x(0) from file start.txt (Trevalux)";
    e.firstIndex = 125;
    e.terms = JugglerTerms("747158677838798890638868886412576902898124652781624");
    e.endLine = "Length = " + std::to_string(125 + e.terms.size());
    const std::size_t written = CheckSequenceFile(ReadLines(dir.file("Trevalux.Out")), e);
    ASSERT_GE(written, 1u);
    EXPECT_EQ(SplitLines(run.console), CheckLogFile(ReadLines(dir.file("Trevalux.Log")), e, written - 1));
}

TEST_F(TrevaluxCommandLine, FromAFileThatCannotBeReadEndsWithStatusOne) {
    dir.Write("empty.txt", "no number here\n");
    for (const char* name : {"missing.txt", "empty.txt"}) {
        SCOPED_TRACE(name);
        const ArgsRun run = RunArgs(dir, {"--from", name});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.console.find(std::string(" file ") + name), std::string::npos) << run.console;
        EXPECT_FALSE(std::filesystem::exists(dir.file("Trevalux.Out")));
    }
}

TEST_F(TrevaluxCommandLine, HelpAndVersion) {
    const ArgsRun help = RunArgs(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(SplitLines(help.console).at(0), kUsage);
    for (const char* word : {"--from FILE", "--continue", "--help, -h", "--threads N", "MULTIPREC_THREADS",
                             "Trevalux.Chk", "Trevalux.Max", "Trevalux.svg"}) {
        EXPECT_NE(help.console.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(RunArgs(dir, {"-h"}).console, help.console);
    EXPECT_EQ(RunArgs(dir, {"--threads", "3", "--help"}).console, help.console);
    const ArgsRun version = RunArgs(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.console, "Trevalux Version 3.10, last revised: 92/07/26, 0600 hours\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A run on one thread and on four, from a start whose products are long
// enough for the threads: the same sequence file, byte for byte, and the
// same largest term.
TEST_F(TrevaluxCommandLine, ThreadsGiveTheSameFiles) {
    std::string out, max;
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        RunDir d;
        const ArgsRun run = RunArgs(d, {"--threads", threads, "3^100000"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string o = FileBytes(d.file("Trevalux.Out")), m = FileBytes(d.file("Trevalux.Max"));
        ASSERT_NE(o.find("Length = 114"), std::string::npos);
        if (out.empty()) {
            out = o;
            max = m;
        } else {
            EXPECT_TRUE(o == out);
            EXPECT_TRUE(m == max);
        }
    }
}

// Help or version that cannot reach standard output (a full device): the
// reason on standard error and status 1.
TEST_F(TrevaluxCommandLine, HelpAndVersionThatCannotBeWrittenEndWithStatusOne) {
    for (const char* arg : {"--help", "-h", "--version"}) {
        SCOPED_TRACE(arg);
        RunOptions options;
        options.args = {arg};
        options.inChild = [] {
            const int full = open("/dev/full", O_WRONLY);
            dup2(full, 1);
            close(full);
        };
        const PipedRun run = RunPiped(kProgram, dir, "", options);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Cannot write standard output\n");
    }
}

// A bad argument: one line naming it, the usage line, status 2, and no file.
TEST_F(TrevaluxCommandLine, BadArgumentIsNamedWithTheUsageLineAndStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    const std::vector<Case> cases = {
        {{"foo"}, "foo"},         {{"12x"}, "12x"},         {{"0"}, "0"},
        {{"0^5"}, "0^5"},         {{"-5"}, "-5"},           {{"2^"}, "2^"},
        {{"2^x"}, "2^x"},         {{"3.5"}, "3.5"},         {{"--bogus"}, "--bogus"},
        {{"3", "4"}, "4"},        {{"--from"}, "--from"},   {{"--continue", "3"}, "3"},
        {{"--from", "a", "b"}, "b"},
        {{"--help", "x"}, "x"},   {{"-h", "x"}, "x"},       {{"--version", "x"}, "x"},
        {{"3", ""}, ""},
        {{"--threads"}, "--threads"},           {{"--threads", "0"}, "0"},
        {{"--threads", "257"}, "257"},          {{"--threads", "x"}, "x"},
        {{"--threads", "-1"}, "-1"},            {{"--threads", "2", "--threads", "3"}, "--threads"},
        {{"--threads", "2", "3", "4"}, "4"},    {{"3", "--threads", "2"}, "--threads"},
        {{"--threads", "2", "--bogus"}, "--bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        RunDir d;
        const ArgsRun run = RunArgs(d, c.args);
        EXPECT_EQ(run.status, 2);
        const std::vector<std::string> lines = SplitLines(run.err);
        ASSERT_EQ(lines.size(), 2u) << run.err;
        EXPECT_EQ(lines[0].rfind("Trevalux: " + c.named + ": ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], kUsage);
        EXPECT_TRUE(std::filesystem::is_empty(d.path())) << "a file was made";
    }
}

// A power stopped while it is computed, by the menu's abort or by a stop
// signal while the menu waits: the message, status 1, no file, and the
// terminal as it was.
TEST_F(TrevaluxCommandLine, PowerStoppedWhileComputedEndsBeforeAnyFile) {
    for (const int sig : {0, SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig == 0 ? "menu" : sigabbrev_np(sig));
        RunDir d;
        PtyProcess p;
        // Escape, typed as the program starts, opens the menu at the
        // power's first check, seconds before the power could be done.
        ASSERT_TRUE(p.Start(kProgram, d.path().string(), {}, {"3^30000000"}));
        ASSERT_TRUE(p.Write("\x1b"));
        ASSERT_TRUE(p.WaitFor("To Abort Computation Press ESCAPE Key;", 60000)) << p.Output();
        if (sig != 0) {
            ASSERT_TRUE(p.Kill(sig));
        } else {
            ASSERT_TRUE(p.Write("\x1b"));
        }
        const PtyProcess::Exit end = p.WaitExit(60000);
        ASSERT_TRUE(end.exited) << "ended by signal " << end.signal << "\n" << p.Output();
        EXPECT_EQ(end.code, 1);
        const std::vector<std::string> lines = SplitLines(p.Output());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Start aborted by operator");
        struct termios mode;
        ASSERT_TRUE(p.Mode(&mode));
        EXPECT_TRUE(SameMode(mode, p.InitialMode()));
        EXPECT_TRUE(std::filesystem::is_empty(d.path())) << "a file was made";
    }
}

// The largest term in full, with its index, in the form of "X(0)".
TEST_F(TrevaluxCommandLine, LargestTermInFullWithItsIndex) {
    struct Case {
        const char* start;
        long index;  // of the largest term
    };
    for (const Case& c : {Case{"3", 3}, Case{"1", 0}, Case{"193", -1}}) {
        SCOPED_TRACE(c.start);
        RunDir d;
        ASSERT_EQ(RunArgs(d, {c.start}).status, 0);
        const std::vector<std::string>& terms = JugglerTerms(c.start);
        const std::size_t best = LargestIndex(terms, terms.size() - 1);
        if (c.index >= 0) {
            EXPECT_EQ(best, static_cast<std::size_t>(c.index));
        }
        const TermFile max = ReadTermFile(d.file("Trevalux.Max"));
        EXPECT_EQ(max.name, "x(" + std::to_string(best) + ") ");
        EXPECT_EQ(max.digits, terms[best]);
        // A finished run leaves no checkpoint.
        EXPECT_FALSE(std::filesystem::exists(d.file("Trevalux.Chk")));
    }
}

// The largest term's file holds exactly what the library's writer writes
// for that term line in full: lines of 65 characters counting the prefix,
// commas, and the count moved to its own line when it does not fit.  Starts
// of many lengths and two index lengths put the count and the line ends in
// every place.
TEST_F(TrevaluxCommandLine, LargestTermFileIsTheFullFormOfTheLibraryWriter) {
    InitMulti();
    MuMaxW = 65;
    MuLenD = 0;
    ShortN = 0;
    std::set<std::size_t> lastLineLengths;
    for (int digits = 40; digits <= 80; ++digits) {
        for (const char* index : {"0", "12345"}) {
            SCOPED_TRACE(std::to_string(digits) + " digits, index " + index);
            RunDir d;
            std::string x0 = "9";
            for (int k = 1; k < digits; ++k) x0 += static_cast<char>('0' + (k * 7) % 10);
            d.Write("start", std::string("x(") + index + ") = " + x0 + "\n");
            ASSERT_EQ(RunArgs(d, {"--from", "start"}).status, 0);
            const TermFile max = ReadTermFile(d.file("Trevalux.Max"));
            ASSERT_FALSE(max.digits.empty());
            const std::string prefix = max.name + "= ";
            Mpz z(max.digits.c_str());
            MultiSI x;
            ToMulti(z.get(), x);
            std::ostringstream expected;
            expected << prefix;
            MuTot = static_cast<Int16>(prefix.size());
            x.WritLn(expected);
            const std::string file = FileBytes(d.file("Trevalux.Max"));
            EXPECT_EQ(file, expected.str());
            const std::vector<std::string> lines = SplitLines(file);
            lastLineLengths.insert(lines.back().size());
        }
    }
    // The count was written on its own line, and ")" ended a full line.
    EXPECT_TRUE(lastLineLengths.count(0)) << "no line filled up to its end";
    EXPECT_TRUE(lastLineLengths.count(4)) << "no count on a line of its own";
}

// A kept file that cannot be written (a folder that is not empty holds its
// name) is named on the console once, the run goes on to its end with its
// own files complete, and the status says that something is missing; no
// temporary is left behind.
TEST_F(TrevaluxCommandLine, KeptFileThatCannotBeWrittenIsNamedAndEndsWithStatusOne) {
    for (const char* name : {"Trevalux.Max", "Trevalux.svg"}) {
        SCOPED_TRACE(name);
        RunDir d;
        std::filesystem::create_directory(d.file(name));
        d.Write(std::string(name) + "/inside", "kept\n");
        const ArgsRun run = RunArgs(d, {"193"});
        EXPECT_EQ(run.status, 1);
        const std::string said = std::string("Cannot write ") + name + "\n";
        const std::size_t first = run.console.find(said);
        EXPECT_NE(first, std::string::npos) << run.console;
        EXPECT_EQ(run.console.find(said, first + 1), std::string::npos) << "named more than once";
        EXPECT_EQ(ReadLines(d.file("Trevalux.Out")).back(), "Length = " + std::to_string(JugglerTerms("193").size()));
        EXPECT_TRUE(std::filesystem::is_directory(d.file(name)));
        EXPECT_EQ(d.Files(), (std::set<std::string>{"Trevalux.Out", "Trevalux.Log", "Trevalux.Max", "Trevalux.svg"}));
    }
}

// A kept file whose writes failed during the run makes the status 1 even
// when every write at the end succeeds: here the checkpoint, written after
// every step, cannot be (a folder holds its name, empty or not); the run
// reaches 1, whose end writes no checkpoint and leaves the folder.
TEST_F(TrevaluxCommandLine, FailedWriteDuringTheRunEndsWithStatusOne) {
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "an empty folder" : "a folder with a file");
        RunDir d;
        std::filesystem::create_directory(d.file("Trevalux.Chk"));
        if (!empty) d.Write("Trevalux.Chk/inside", "kept\n");
        const ArgsRun run = RunArgs(d, {"193"}, {"TREVALUX_CHECKPOINT_SECONDS=0"});
        EXPECT_EQ(run.status, 1);
        const std::size_t first = run.console.find("Cannot write Trevalux.Chk\n");
        EXPECT_NE(first, std::string::npos) << run.console;
        EXPECT_EQ(run.console.find("Cannot write Trevalux.Chk\n", first + 1), std::string::npos)
            << "named more than once";
        const std::vector<std::string>& terms = JugglerTerms("193");
        EXPECT_EQ(ReadLines(d.file("Trevalux.Out")).back(), "Length = " + std::to_string(terms.size()));
        EXPECT_EQ(ReadTermFile(d.file("Trevalux.Max")).name,
                  "x(" + std::to_string(LargestIndex(terms, terms.size() - 1)) + ") ");
        EXPECT_TRUE(std::filesystem::is_directory(d.file("Trevalux.Chk")));
    }
}

// A run started through the dialogue keeps the same files.
TEST_F(TrevaluxCommandLine, DialogueRunKeepsTheLargestTermAndThePicture) {
    const PipedRun run = RunPiped(kProgram, dir, "3\n\n");
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(FileBytes(dir.file("Trevalux.Max")), "x(3) = 36 (2)\n");
    EXPECT_NE(FileBytes(dir.file("Trevalux.svg")).find("<title>Juggler sequence from x(0) = 3 (1): Length = 7</title>"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("Trevalux.Chk")));
}

// ------------------------------------------------------------------ picture

struct Mark {
    double cx, cy;
    bool odd;
};

struct Picture {
    std::string title;
    std::vector<Mark> marks;
    std::map<long long, double> gridY;  // digit count of a grid line -> y
    std::string peakLabel;
};

std::string Attr(xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}

std::string Text(xmlNode* n) {
    xmlChar* v = xmlNodeGetContent(n);
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}

bool Is(xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(n->name)) == name;
}

xmlNode* Child(xmlNode* n, const char* name) {
    for (xmlNode* c = n->children; c; c = c->next)
        if (Is(c, name)) return c;
    return nullptr;
}

// Parses the picture as XML (a parse error fails the test) and collects
// what the checks need.
Picture ReadPicture(const std::string& path) {
    Picture p;
    xmlDoc* doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
    EXPECT_NE(doc, nullptr) << "not well-formed XML: " << path;
    if (doc == nullptr) return p;
    xmlNode* svg = xmlDocGetRootElement(doc);
    EXPECT_TRUE(Is(svg, "svg"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(svg->ns ? svg->ns->href : BAD_CAST "")),
              "http://www.w3.org/2000/svg");
    for (xmlNode* n = svg->children; n; n = n->next) {
        if (Is(n, "title")) p.title = Text(n);
        const std::string cls = n->type == XML_ELEMENT_NODE ? Attr(n, "class") : "";
        if (Is(n, "circle") && (cls == "odd" || cls == "even")) {
            p.marks.push_back({std::stod(Attr(n, "cx")), std::stod(Attr(n, "cy")), cls == "odd"});
        }
        if (Is(n, "g") && cls == "ytick") {
            std::string label;
            for (char c : Text(Child(n, "text")))
                if (c != ',') label += c;
            p.gridY[std::stoll(label)] = std::stod(Attr(Child(n, "line"), "y1"));
        }
        if (Is(n, "g") && cls == "peak") p.peakLabel = Text(Child(n, "text"));
    }
    xmlFreeDoc(doc);
    return p;
}

// One mark per term, left to right, odd and even told apart, each at the
// height of its digit count on the logarithmic axis its grid lines give;
// the peak labelled with its index and digit count.
void CheckPicture(const std::string& path, const std::vector<std::string>& terms, long firstIndex,
                  const std::string& startText, const std::string& endLine) {
    const Picture p = ReadPicture(path);
    EXPECT_NE(p.title.find(startText), std::string::npos) << p.title;
    EXPECT_NE(p.title.find(endLine), std::string::npos) << p.title;
    ASSERT_EQ(p.marks.size(), terms.size());
    ASSERT_GE(p.gridY.size(), 2u);
    // The scale from the lowest and the highest grid line.
    const auto lo = *p.gridY.begin(), hi = *p.gridY.rbegin();
    const double perDecade = (lo.second - hi.second) / (std::log10(hi.first) - std::log10(lo.first));
    std::size_t peak = 0;
    for (std::size_t k = 0; k < terms.size(); ++k) {
        SCOPED_TRACE("term " + std::to_string(firstIndex + static_cast<long>(k)));
        const double digits = static_cast<double>(terms[k].size());
        EXPECT_NEAR(p.marks[k].cy, lo.second - (std::log10(digits) - std::log10(lo.first)) * perDecade, 0.02);
        EXPECT_EQ(p.marks[k].odd, (terms[k].back() - '0') % 2 == 1);
        if (k > 0) {
            EXPECT_GT(p.marks[k].cx, p.marks[k - 1].cx);
        }
        if (terms[k].size() > terms[peak].size() || (terms[k].size() == terms[peak].size() && terms[k] > terms[peak])) peak = k;
    }
    std::string digits = std::to_string(terms[peak].size());
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    EXPECT_EQ(p.peakLabel, "peak x(" + std::to_string(firstIndex + static_cast<long>(peak)) + "): " + digits + " digits");
}

TEST_F(TrevaluxCommandLine, PictureHasAMarkPerTermAtTheHeightOfItsDigits) {
    ASSERT_EQ(RunArgs(dir, {"193"}).status, 0);
    const std::vector<std::string>& terms = JugglerTerms("193");
    CheckPicture(dir.file("Trevalux.svg"), terms, 0, "x(0) = 193 (3)", "Length = " + std::to_string(terms.size()));
}

// Renders the picture with librsvg's rsvg-convert and reads the image back:
// it has the size of the picture and more than a blank page.
TEST_F(TrevaluxCommandLine, PictureRendersToAnImageThatIsNotBlank) {
    ASSERT_EQ(RunArgs(dir, {"193"}).status, 0);
    const std::string png = dir.file("picture.png");
    const std::string command = "rsvg-convert -o '" + png + "' '" + dir.file("Trevalux.svg") + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "rsvg-convert failed or is missing (tools/setup-deps.sh installs it)";

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str())) << image.message;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(image.width, 960u);
    EXPECT_EQ(image.height, 560u);
    // Count the pixels of the two mark colours and the dark ones of text
    // and axes; a blank (or single-colour) image has none of them.
    std::size_t red = 0, blue = 0, dark = 0;
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
        const int r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
        if (r > 180 && g < 80 && b < 80) ++red;
        if (r < 80 && g > 90 && g < 150 && b > 150) ++blue;
        if (r < 60 && g < 60 && b < 60) ++dark;
    }
    EXPECT_GT(red, 100u);
    EXPECT_GT(blue, 100u);
    EXPECT_GT(dark, 1000u);
}

// -------------------------------------------------------------- continuing

TEST_F(TrevaluxCommandLine, RunStoppedByMemoryContinuesToTheFileOfAnUnstoppedRun) {
    RunDir whole;
    ASSERT_EQ(RunArgs(whole, {"193"}).status, 0);
    ASSERT_TRUE(StopForMemory(dir)) << "no allocation count stops the run in the middle";
    ASSERT_TRUE(std::filesystem::exists(dir.file("Trevalux.Chk")));
    const std::vector<std::string> stopped = ReadLines(dir.file("Trevalux.Out"));

    const ArgsRun cont = RunArgs(dir, {"--continue"});
    ASSERT_EQ(cont.status, 0) << cont.console;
    const std::vector<std::string> out = ReadLines(dir.file("Trevalux.Out"));
    // The stopped run's lines stay as they were; the continuation follows.
    ASSERT_GT(out.size(), stopped.size());
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + static_cast<long>(stopped.size())), stopped);
    std::vector<std::string> dropped;
    EXPECT_EQ(JoinedSequence(out, &dropped), ReadLines(whole.file("Trevalux.Out")));
    // Taken out: the end line and the mark.
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_EQ(dropped[0], "Numbers got too big for memory");
    // The log goes on after the mark too, and the console starts with it.
    const std::vector<std::string> log = ReadLines(dir.file("Trevalux.Log"));
    EXPECT_EQ(log.back(), "Length = " + std::to_string(JugglerTerms("193").size()));
    EXPECT_EQ(SplitLines(cont.console).at(0), dropped.back());
    EXPECT_EQ(FileBytes(dir.file("Trevalux.Max")), FileBytes(whole.file("Trevalux.Max")));
    EXPECT_EQ(FileBytes(dir.file("Trevalux.svg")), FileBytes(whole.file("Trevalux.svg")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("Trevalux.Chk")));
}

// The checkpoint holds the last complete term in full, and it can start a
// new run as a file in the form of "X(0)".
TEST_F(TrevaluxCommandLine, CheckpointHoldsTheLastCompleteTermInFull) {
    ASSERT_TRUE(StopForMemory(dir));
    const TermFile chk = ReadTermFile(dir.file("Trevalux.Chk"));
    ASSERT_EQ(chk.name.rfind("x(", 0), 0u);
    const long index = std::stol(chk.name.substr(2));
    const std::vector<std::string>& terms = JugglerTerms("193");
    EXPECT_EQ(chk.digits, terms.at(static_cast<std::size_t>(index)));
    // The largest term so far is in its file at the stop.
    const std::size_t best = LargestIndex(terms, static_cast<std::size_t>(index));
    const TermFile max = ReadTermFile(dir.file("Trevalux.Max"));
    EXPECT_EQ(max.name, "x(" + std::to_string(best) + ") ");
    EXPECT_EQ(max.digits, terms[best]);
    const std::vector<std::string> out = ReadLines(dir.file("Trevalux.Out"));
    bool found = false;
    for (const std::string& line : out) found |= line == TermLine(index, chk.digits);
    EXPECT_TRUE(found);
    RunDir again;
    std::filesystem::copy_file(dir.file("Trevalux.Chk"), again.file("X(0)"));
    const ArgsRun run = RunArgs(again, {"--from", "X(0)"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadLines(again.file("Trevalux.Out")).at(7), TermLine(index, chk.digits));
}

// A checkpoint that does not fit the files: a message, status 1, and every
// file exactly as it was.
TEST_F(TrevaluxCommandLine, CheckpointThatDoesNotFitIsRefusedWithTheFilesUnchanged) {
    ASSERT_TRUE(StopForMemory(dir));
    const std::string chk = FileBytes(dir.file("Trevalux.Chk"));
    // A foreign one: the checkpoint of another start.
    RunDir other;
    ASSERT_TRUE(StopForMemory(other, "173"));
    // A damaged one: one digit of the term changed.
    std::string damaged = chk;
    const std::size_t eq = damaged.find('=');
    const std::size_t digit = damaged.find_first_of("0123456789", damaged.find(',', eq));
    damaged[digit] = damaged[digit] == '7' ? '8' : '7';

    struct Case {
        const char* what;
        std::string checkpoint;
        const char* removed;  // a file taken away, or null
    };
    const std::vector<Case> cases = {
        {"foreign", FileBytes(other.file("Trevalux.Chk")), nullptr},
        {"damaged", damaged, nullptr},
        {"cut short", chk.substr(0, chk.size() - 12), nullptr},
        {"no checkpoint", "", "Trevalux.Chk"},
        {"no largest term", chk, "Trevalux.Max"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunDir d;
        for (const char* f : {"Trevalux.Out", "Trevalux.Log", "Trevalux.Max", "Trevalux.svg"}) {
            std::filesystem::copy_file(dir.file(f), d.file(f));
        }
        d.Write("Trevalux.Chk", c.checkpoint);
        if (c.removed) std::filesystem::remove(d.file(c.removed));
        std::map<std::string, std::string> before;
        for (const auto& e : std::filesystem::directory_iterator(d.path())) before[e.path().filename()] = FileBytes(e.path());

        const ArgsRun run = RunArgs(d, {"--continue"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.console.rfind("Cannot continue: ", 0), 0u) << run.console;
        std::map<std::string, std::string> after;
        for (const auto& e : std::filesystem::directory_iterator(d.path())) after[e.path().filename()] = FileBytes(e.path());
        EXPECT_TRUE(before == after) << "a file was changed";
    }
}

// A run that reached its end cannot be continued: its checkpoint is gone,
// and an old one put back is refused.
TEST_F(TrevaluxCommandLine, FinishedRunIsNotContinued) {
    ASSERT_TRUE(StopForMemory(dir));
    const std::string chk = FileBytes(dir.file("Trevalux.Chk"));
    ASSERT_EQ(RunArgs(dir, {"--continue"}).status, 0);
    const std::string out = FileBytes(dir.file("Trevalux.Out"));
    dir.Write("Trevalux.Chk", chk);
    const ArgsRun again = RunArgs(dir, {"--continue"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.console.find("reached its end"), std::string::npos) << again.console;
    EXPECT_EQ(FileBytes(dir.file("Trevalux.Out")), out);
}

}  // namespace
