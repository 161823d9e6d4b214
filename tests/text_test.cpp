// The decimal text of numbers: the full and short written forms (checked
// against a reference formatter built here from GMP's decimal text), the
// parser of typed input, the conversion from a double, the file reader and
// the reading of one line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform_testing.h"
#include "gmp_ref.h"
#include "support/temp_dir.h"

namespace {

class TextTest : public ::testing::Test {
protected:
    void SetUp() override { InitMulti(); }
    platform::testing::ScriptedConsole console;
};

// X = the decimal text dec (GMP's form: optional "-", digits).
void SetDecimal(MultiSI& X, const std::string& dec) {
    Mpz z(dec.c_str());
    ToMulti(z, X);
}

// A random decimal text of exactly `digits` places, negative when asked.
std::string RandomDecimal(std::mt19937_64& rng, std::size_t digits, bool negative) {
    std::uniform_int_distribution<int> any(0, 9), lead(1, 9);
    std::string s = negative ? "-" : "";
    s += char('0' + lead(rng));
    for (std::size_t i = 1; i < digits; ++i) s += char('0' + any(rng));
    return s;
}

// The settings a written form depends on.
struct Layout {
    int dpg = 5;         // comma group
    int lenD = 21;       // least count of places that gets " (count)"
    int maxW = 65;       // file line width
    int tot = 0;         // column before the number
    bool console = false;
};

// The full written form of the decimal text dec under the layout, built from
// the text alone: commas from the right, then the count, then file lines cut
// after every maxW-th column with the count moved to a new line when it does
// not fit.  `tot` receives the column after the number.
std::string RefWritten(const std::string& dec, const Layout& f, int& tot) {
    bool negative = dec[0] == '-';
    std::string digits = negative ? dec.substr(1) : dec;
    bool wrap = !f.console && f.maxW > 0;
    tot = f.tot;
    std::string out;
    auto put = [&](char c) {
        out += c;
        if (wrap && ++tot >= f.maxW) {
            out += '\n';
            tot = 0;
        }
    };
    if (negative) put('-');
    for (std::size_t i = 0; i < digits.size(); ++i) {
        std::size_t rest = digits.size() - i;
        if (i > 0 && f.dpg >= 1 && rest % std::size_t(f.dpg) == 0) put(',');
        put(digits[i]);
    }
    if (long(digits.size()) >= f.lenD) {
        std::string count = std::to_string(digits.size());
        if (wrap && int(count.size()) + tot + 3 > f.maxW) {
            out += '\n';
            tot = 0;
        }
        if (!wrap || tot != 0) put(' ');
        put('(');
        for (char c : count) put(c);
        put(')');
    }
    if (!wrap) tot = f.tot;
    return out;
}

// Writes X with Writ under the layout, to the console or to a file stream.
std::string Written(MultiSI& X, const Layout& f, platform::testing::ScriptedConsole& console,
                    int& tot) {
    MuDpG = Int16(f.dpg);
    MuLenD = Int16(f.lenD);
    MuMaxW = Int16(f.maxW);
    MuTot = Int16(f.tot);
    std::string text;
    if (f.console) {
        console.ClearOutput();
        X.Writ(platform::Console());
        text = console.Output();
    } else {
        std::ostringstream file;
        X.Writ(file);
        text = file.str();
    }
    tot = MuTot;
    return text;
}

// ------------------------------------------------------------ written form

TEST_F(TextTest, FullFormExamples) {
    struct Case {
        const char* dec;
        Layout layout;
        const char* expected;
    } cases[] = {
        {"0", {}, "0"},
        {"1234567", {}, "12,34567"},
        {"-1234567", {}, "-12,34567"},
        {"1234567890123", {}, "123,45678,90123"},
        {"100000", {}, "1,00000"},
        {"9999999", {}, "99,99999"},
        {"10000000", {}, "100,00000"},
        {"12345678901234567890", {}, "12345,67890,12345,67890"},
        {"123456789012345678901", {}, "1,23456,78901,23456,78901 (21)"},
        {"0", {5, 0, 65, 0, true}, "0 (1)"},
        {"0", {5, 0, 65, 0, false}, "0 (1)"},
        {"1234567", {3, 21, 65, 0, false}, "1,234,567"},
        {"1234567", {1, 21, 65, 0, false}, "1,2,3,4,5,6,7"},
        // A group size below 1 writes no commas (and divides by nothing).
        {"1234567", {0, 21, 65, 0, false}, "1234567"},
        {"1234567", {-3, 0, 65, 0, true}, "1234567 (7)"},
        // ")" lands in the 65th column: the newline follows at once.
        {"123456789012345678901", {5, 21, 65, 35, false}, "1,23456,78901,23456,78901 (21)\n"},
        // The count does not fit: it starts a new line without the blank.
        {"123456789012345678901", {5, 21, 65, 36, false}, "1,23456,78901,23456,78901\n(21)"},
        // The last digit fills the line: the count starts the next one.
        {"123456789012345678901", {5, 21, 65, 40, false}, "1,23456,78901,23456,78901\n(21)"},
        // Wrapping off: the count keeps its blank.
        {"123456789012345678901", {5, 21, 0, 60, false}, "1,23456,78901,23456,78901 (21)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dec);
        MultiSI X;
        SetDecimal(X, c.dec);
        int tot = 0;
        EXPECT_EQ(Written(X, c.layout, console, tot), c.expected);
    }
}

TEST_F(TextTest, NumberWithoutStorageIsZeroWithoutCount) {
    MuLenD = 0;
    MultiSI empty;
    MultiSI capacityZero(0);
    std::ostringstream file;
    empty.Writ(file);
    capacityZero.Writ(file);
    EXPECT_EQ(file.str(), "00");
    console.ClearOutput();
    empty.Writ(platform::Console());
    EXPECT_EQ(console.Output(), "0");
}

TEST_F(TextTest, FileLinesWrapAtWidthAfterPrefix) {
    // A 200-place number after a 7-column prefix: 58 characters on the first
    // line, then full lines of 65, and the count where it fits.
    std::mt19937_64 rng(7);
    std::string dec = RandomDecimal(rng, 200, false);
    MultiSI X;
    SetDecimal(X, dec);
    int tot = 0;
    std::string text = Written(X, {5, 21, 65, 7, false}, console, tot);

    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), 58u);
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 65u) << i;
    EXPECT_LE(lines.back().size(), 65u);
    EXPECT_EQ(int(lines.back().size()), tot);
    std::string digits;
    for (char c : text)
        if (c != ',' && c != '\n') digits += c;
    EXPECT_EQ(digits, dec + " (200)");
}

TEST_F(TextTest, RandomNumbersMatchReferenceForm) {
    std::mt19937_64 rng(20240517);
    std::uniform_int_distribution<int> length(1, 10000), column(0, 70), group(1, 7);
    const bool consoles[] = {false, true};
    for (int round = 0; round < 120; ++round) {
        std::string dec = RandomDecimal(rng, std::size_t(round < 40 ? 1 + round : length(rng)), round % 3 == 0);
        MultiSI X;
        SetDecimal(X, dec);
        Layout f;
        f.console = consoles[round % 2];
        f.tot = column(rng) % 65;
        f.dpg = round % 4 == 0 ? group(rng) : 5;
        f.lenD = round % 5 == 0 ? 0 : 21;
        SCOPED_TRACE(testing::Message() << "round " << round << " places " << dec.size()
                                        << " column " << f.tot << " console " << f.console);
        int wantTot = 0, gotTot = 0;
        std::string want = RefWritten(dec, f, wantTot);
        std::string got = Written(X, f, console, gotTot);
        ASSERT_EQ(got, want);
        EXPECT_EQ(gotTot, wantTot);
        if (f.console) {
            EXPECT_EQ(gotTot, f.tot) << "the console moved the column";
        }
    }
}

TEST_F(TextTest, LineEndingWritersResetTheFileColumn) {
    MultiSI X;
    SetDecimal(X, "1234567");
    std::ostringstream file;
    MuTot = 30;
    X.WritLn(file);
    EXPECT_EQ(MuTot, 0);
    MuTot = 64;
    WriteMaxLn(file, "ab");
    EXPECT_EQ(MuTot, 0);
    // "a" fills the line at column 65 and the wrapping newline follows.
    EXPECT_EQ(file.str(), "12,34567\na\nb\n");

    MuTot = 12;
    WriteMaxLn(platform::Console(), "console text");
    X.WritLn(platform::Console());
    EXPECT_EQ(MuTot, 12);
}

// ------------------------------------------------------------- short form

TEST_F(TextTest, ShortFormExamples) {
    struct Case {
        const char* dec;
        long shortN;
        const char* expected;
    } cases[] = {
        {"1234567890123456789012345", 21, "12345,...,12345 (25)"},
        {"-1234567890123456789012345", 21, "-12345,...,12345 (25)"},
        {"1234567890123456789012345", 28, "12345,67890,12345,67890,12345 (25)"},
        // The low five places keep their leading zeros; the top digit has
        // one place, so four come from the next digit.
        {"100000000000000000000", 0, "10000,...,00000 (21)"},
        {"1000000200000000000012", 14, "10000,...,00012 (22)"},
        // One or two base digits are always written in full.
        {"12345678901234", 0, "1234,56789,01234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dec);
        MultiSI X;
        SetDecimal(X, c.dec);
        std::ostringstream file;
        MuTot = 30;
        X.ShortWr(file, c.shortN);
        EXPECT_EQ(file.str(), c.expected);
    }
}

// The count of places of the largest numbers passes 32 bits: a number of
// MuMaxDigits digits (its vector zero-filled, of which three digits are
// touched) has 7 MuMaxDigits - 6 places.
TEST_F(TextTest, ShortFormCountsThePlacesOfTheLargestNumber) {
    MultiSI X(MuMaxDigits);
    ASSERT_EQ(X.M, MuMaxDigits);
    X.N = MuMaxDigits;
    X.V[X.N - 1] = 1;
    X.V[X.N - 2] = 2345678;
    X.V[0] = 4321;
    std::ostringstream file;
    X.ShortWr(file, 21);
    EXPECT_EQ(file.str(), "12345,...,04321 (" + std::to_string(7LL * MuMaxDigits - 6) + ")");
}

TEST_F(TextTest, ShortNChoosesTheFormBySize) {
    ShortN = 42;
    MuLenD = 0;
    std::mt19937_64 rng(3);
    for (std::size_t places : {36u, 42u, 43u, 49u, 50u, 3000u}) {
        SCOPED_TRACE(places);
        std::string dec = RandomDecimal(rng, places, false);
        MultiSI X;
        SetDecimal(X, dec);
        std::ostringstream file;
        MuTot = 7;
        X.Writ(file);
        std::string shortForm = dec.substr(0, 5) + ",...," + dec.substr(places - 5) + " (" +
                                std::to_string(places) + ")";
        if (places >= 43) {
            EXPECT_EQ(file.str(), shortForm);
            EXPECT_EQ(MuTot, 7) << "the short form does not move the column";
        } else {
            Layout f;
            f.lenD = 0;
            f.tot = 7;
            int tot = 0;
            EXPECT_EQ(file.str(), RefWritten(dec, f, tot));
        }
    }
}

// ----------------------------------------------------------- typed input

TEST_F(TextTest, ValueParsesTheNumberAtTheStart) {
    struct Case {
        const char* text;
        const char* value;
        int index;
    } cases[] = {
        {" -12,345", "-12345", 8},   {"10^255", "10", 2}, {"", "0", 0},
        {"abc", "0", 0},             {"-0", "0", 2},      {"+7 apples", "7", 2},
        {"1,2,,3", "123", 6},        {"  ", "0", 2},      {"- 5", "0", 1},
        {"12345678901234567890", "12345678901234567890", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MultiSI X(10);
        Int16 i = -1;
        X.Value(c.text, i);
        EXPECT_EQ(RefDecimal(X), c.value);
        EXPECT_EQ(i, c.index);
        EXPECT_TRUE(IsNormalised(X));
    }
    EXPECT_EQ(MuErr, 0);
}

TEST_F(TextTest, ValueStopsAtTheTerminatorOfAnExactBuffer) {
    // 80 digits in a heap block of exactly 81 bytes: nothing past the zero
    // may be read.
    auto text = std::make_unique<char[]>(81);
    std::memset(text.get(), '9', 80);
    text[80] = '\0';
    MultiSI X(12);
    Int16 i = 0;
    X.Value(text.get(), i);
    EXPECT_EQ(i, 80);
    EXPECT_EQ(RefDecimal(X), std::string(80, '9'));
}

TEST_F(TextTest, AssignmentFromTextSizesTheNumber) {
    MultiSI X;
    X |= "12,345,678,901,234,567,890";
    EXPECT_EQ(RefDecimal(X), "12345678901234567890");
    EXPECT_EQ(X.N, 3);
    EXPECT_EQ(X.M, 3);

    std::string exact(280, '7');
    X |= exact.c_str();
    EXPECT_EQ(RefDecimal(X), exact);
    EXPECT_EQ(MuErr, 0);
    EXPECT_EQ(console.Output(), "");
}

TEST_F(TextTest, AssignmentFromLongTextKeepsLeadingDigits) {
    std::mt19937_64 rng(11);
    std::string dec = RandomDecimal(rng, 300, true);
    MultiSI X;
    X |= dec.c_str();
    EXPECT_EQ(RefDecimal(X), dec.substr(0, 281));  // the sign and 280 places
    EXPECT_EQ(MuErr, 1);
    EXPECT_EQ(console.Output(), "Input number overflow, continuing...\n");
    EXPECT_EQ(X.M, 40);

    // The top digit reaches exactly a seventh place: no room for another.
    std::string edge = "1000000" + std::string(273, '5') + "987";
    MultiSI Y;
    Y |= edge.c_str();
    EXPECT_EQ(RefDecimal(Y), edge.substr(0, 280));
}

// ------------------------------------------------------- from a double

TEST_F(TextTest, SetToDKeepsTheLast28Places) {
    struct Case {
        double value;
        const char* expected;
    } cases[] = {
        {1267650600228229401496703205376.0, "7650600228229401496703205376"},  // 2^100
        {-12345678.0, "-12345678"},
        {0.0, "0"},
        {-0.0, "0"},
        {-0.4, "0"},
        {2.5, "2"},  // rounded half to even by the formatting
        {-1e27, "-1000000000000000013287555072"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        MultiSI X(4);
        X.SetToD(c.value);
        EXPECT_EQ(RefDecimal(X), c.expected);
        EXPECT_TRUE(IsNormalised(X));
    }
    MultiSI Y(4);
    Y.SetToD(-12345678.0);
    EXPECT_EQ(Y.N, 2);
    EXPECT_EQ(Y.V[0], 2345678.0f);
    EXPECT_EQ(Y.V[1], 1.0f);
    EXPECT_EQ(Y.S, 1);
    EXPECT_EQ(MuErr, 0);
}

TEST_F(TextTest, SetToDOfTheLargestDouble) {
    // 309 places; GMP gives the exact value of the double.
    double big = 1.7976931348623157e308;
    Mpz z;
    mpz_set_d(z, big);
    std::string all = z.str();
    ASSERT_EQ(all.size(), 309u);
    MultiSI X(4);
    X.SetToD(-big);
    Mpz low(all.substr(all.size() - 28).c_str());
    mpz_neg(low, low);
    EXPECT_EQ(RefDecimal(X), low.str());
}

// ------------------------------------------------------------ file reader

struct FileRead {
    std::string name;
    std::string value;
    Int16 ok;
    int next;  // the file's next byte after the read (EOF at its end)
};

FileRead ReadText(const std::string& text, Long capacity) {
    std::string data = text;
    std::FILE* f = fmemopen(data.data(), data.size(), "r");
    EXPECT_NE(f, nullptr);
    MultiSI X(capacity);
    char name[128];
    std::memset(name, 'Z', sizeof name);
    Int16 ok = -1;
    X.ReadSI(f, name, ok);
    const int next = std::getc(f);
    std::fclose(f);
    EXPECT_TRUE(IsNormalised(X));
    return {name, RefDecimal(X), ok, next};
}

TEST_F(TextTest, ReadSIFileTable) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        const char* name;
        const char* value;
        Int16 ok;
    } cases[] = {
        {"x(12) = 1,23456\n78 (8)", "x(12) ", "12345678", 1},
        {"no equals sign 123", "no equals sign 123", "0", 0},
        {"y=- 123", "y", "0", 0},
        {"y=-+5", "y", "0", 0},
        {"y = ", "y ", "0", 0},
        {"first line\nsecond = +42\n", "second ", "42", 1},
        {"a=\n\t junk -0000012 tail", "a", "-12", 1},
        {"=5", "", "5", 1},
        {"z = 1234567", "z ", "1234567", 1},
        {"z = 123", "z ", "123", 1},
        {"z = 12345678", "z ", "12345678", 1},
        {"x(1)=-9999999,9999999\n", "x(1)", "-99999999999999", 1},
        {"w = 1,2,3,4,5,6,7,8,9,0,1,2,3,4,5 (15)", "w ", "123456789012345", 1},
        {"v = 00000000000000000042", "v ", "42", 1},
        {"v = -0,000", "v ", "0", 1},
        {"q = 12\xff" "34", "q ", "12", 1},
        {"q\xff = 12", "q", "0", 0},
        {"q = 12\0" "34"s, "q ", "12", 1},
        {"q = 1\r\n2\r\n3", "q ", "123", 1},
        {"one = 1 = 2", "one ", "1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FileRead r = ReadText(c.text, 10);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.ok, c.ok);
    }
    EXPECT_EQ(MuErr, 0);
}

// The number runs over the blanks that indent a line after a line break
// (and over a lone carriage return as a line break), never over blanks
// within a line; the character that ends it is left for the caller, as is
// a byte 255, which ends the file for every later read too.
TEST_F(TextTest, ReadSIRunsOverIndentedLinesAndLeavesTheCharacterAfterTheNumber) {
    struct Case {
        const char* text;
        const char* value;
        int next;
    } cases[] = {
        {"x(125) = 1,23456,78901\n         23456\n", "1234567890123456", EOF},
        {"x = 12\n \t 34 (4)", "1234", ' '},
        {"x = 12\r  34\r", "1234", EOF},
        {"x = 12 34", "12", ' '},
        {"x = 12,\n(2)", "12", '('},
        {"x = 12abc", "12", 'a'},
        {"x = 1.5e10", "1", '.'},
        {"x = 12\xff" "34", "12", 255},
        {"x = 12\r\xff", "12", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FileRead r = ReadText(c.text, 10);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.ok, 1);
        EXPECT_EQ(r.next, c.next);
    }
}

TEST_F(TextTest, ReadSIOverflowsAtSevenPlacesPerDigit) {
    std::mt19937_64 rng(5);
    std::string dec = RandomDecimal(rng, 40, false);
    struct Case {
        std::size_t places;
        Long capacity;
        bool overflow;
    } cases[] = {
        {13, 2, false}, {14, 2, true}, {20, 2, true}, {34, 5, false}, {35, 5, true}, {40, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.places << " places, capacity " << c.capacity);
        MuErr = 0;
        console.ClearOutput();
        FileRead r = ReadText("n = " + dec.substr(0, c.places) + "\n", c.capacity);
        std::size_t kept = std::min<std::size_t>(c.places, std::size_t(7 * c.capacity));
        EXPECT_EQ(r.value, dec.substr(0, kept));
        EXPECT_EQ(r.ok, 1);
        EXPECT_EQ(MuErr, c.overflow ? 1 : 0);
        EXPECT_EQ(console.Output(), c.overflow ? "Input number overflow, continuing...\n" : "");
    }
}

TEST_F(TextTest, ReadSIKeepsTheFirst127CharactersOfALongName) {
    std::string name(300, 'n');
    name[0] = 'x';
    FileRead r = ReadText(name + "=77", 3);
    EXPECT_EQ(r.name, name.substr(0, 127));
    EXPECT_EQ(r.value, "77");
    EXPECT_EQ(r.ok, 1);
}

TEST_F(TextTest, ReadSISetsTheProgressCounters) {
    FileRead r = ReadText("x = 12,345\n6789", 3);
    EXPECT_EQ(r.value, "123456789");
    EXPECT_EQ(TracN, 9);
    EXPECT_EQ(Trace, 9);
}

TEST_F(TextTest, WrittenNumbersReadBack) {
    // Whatever Writ puts in a file (commas, wrapped lines, a count on its
    // own line) reads back as the same number.
    std::mt19937_64 rng(99);
    std::uniform_int_distribution<int> length(1, 3000);
    for (int round = 0; round < 40; ++round) {
        std::string dec = RandomDecimal(rng, std::size_t(length(rng)), round % 2 == 1);
        MultiSI X;
        SetDecimal(X, dec);
        std::ostringstream file;
        file << "x(5) = ";
        MuTot = 7;
        MuLenD = Int16(round % 3 == 0 ? 0 : 21);
        X.WritLn(file);
        FileRead r = ReadText(file.str(), 500);
        ASSERT_EQ(r.value, dec) << file.str();
        EXPECT_EQ(r.name, "x(5) ");
    }
}

TEST_F(TextTest, ReadSIStopsWhenTheOperatorAborts) {
    // Escape after a few digits, then Escape in the menu (read by the menu,
    // not waiting before): reading stops with the digits so far.
    console.QueueKey(27, 20);
    console.QueueKey(27, 1000000);
    std::string dec(2000, '3');
    FileRead r = ReadText("x = " + dec, 400);
    EXPECT_EQ(MuAbort, 1);
    EXPECT_EQ(r.ok, 1);
    EXPECT_LT(r.value.size(), 100u);
    EXPECT_GT(r.value.size(), 0u);
    EXPECT_EQ(r.value, std::string(r.value.size(), '3'));
}

// --------------------------------------------------------------- lines

TEST_F(TextTest, ReadStTakesAtMost80Characters) {
    std::string longLine(100, 'a');
    for (int k = 0; k < 100; ++k) longLine[std::size_t(k)] = char('a' + k % 26);
    std::istringstream in(longLine + "\n" + std::string(80, 'b') + "\nlast");
    char St[81];
    ReadSt(in, St);
    EXPECT_EQ(std::string(St), longLine.substr(0, 80));
    ReadSt(in, St);
    EXPECT_EQ(std::string(St), longLine.substr(80));
    ReadSt(in, St);
    EXPECT_EQ(std::string(St), std::string(80, 'b'));
    ReadSt(in, St);
    EXPECT_EQ(std::string(St), "last");
    ReadSt(in, St);
    EXPECT_EQ(std::string(St), "");
}

TEST_F(TextTest, ConsoleReadStUsesTheScript) {
    console.QueueLine("  typed line");
    char St[81];
    ReadSt(St);
    EXPECT_EQ(std::string(St), "  typed line");
}

// ------------------------------------------------------------ dump

TEST_F(TextTest, DiagSIDumpsToTheLog) {
    TempDir dir("text-test");
    const std::string path = dir.file("diag.log");
    MultiSI X(4);
    SetDecimal(X, "-123456789");
    DiagSI("closed", X);  // no log open: nothing happens
    LogF.open(path);
    MuErr = 1;
    MuTot = 3;
    DiagSI("X", X);
    LogF.close();
    EXPECT_EQ(MuTot, 0);
    std::ifstream in(path);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "MuErr = True\nX (4, 2) =\n-1234,56789\n\n");
}

}  // namespace
