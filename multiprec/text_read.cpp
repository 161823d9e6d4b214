// Reading numbers from decimal text files and streams: the reader of a
// "name = number" text file and the reading of one line of a stream.

#include <cstdio>
#include <cstring>
#include <istream>
#include <string>

#include "multiprec.h"

namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Longest name kept by ReadSI; the caller's buffer holds one more byte for
// the terminator.
constexpr int kNameMax = 127;

// Reads one character of a text file.  A byte 255 counts as the end of the
// file and stays unread, so that every later read ends there too.  A
// carriage return is a line break: alone, or with the newline after it, so
// that files with any line ending read alike.  No character is left pushed
// back but the 255 and the one after a lone carriage return, which the next
// read takes.
int ReadFileChar(std::FILE* R) {
    int c = std::getc(R);
    if (c == 255) {
        std::ungetc(c, R);
        return EOF;
    }
    if (c == '\r') {
        int d = std::getc(R);
        if (d != '\n' && d != EOF) std::ungetc(d, R);
        return '\n';
    }
    return c;
}

// The name before the first "=": what follows the last newline before it,
// its first kNameMax characters kept and terminated.  False when the file
// ends before an "=" (Name then holds what was read).
bool ReadName(std::FILE* R, char* Name) {
    int nameLen = 0;
    for (;;) {
        int c = ReadFileChar(R);
        if (c == EOF) {
            Name[nameLen] = '\0';
            return false;
        }
        if (c == '=') break;
        if (c == '\n') {
            nameLen = 0;
            continue;
        }
        if (nameLen < kNameMax) Name[nameLen++] = static_cast<char>(c);
    }
    Name[nameLen] = '\0';
    return true;
}

// Skips the filler after the "=" up to the sign or the first digit: a sign
// is consumed, a digit left for the digits.  False when the file ends first.
bool SkipToNumber(std::FILE* R, bool& negative) {
    negative = false;
    for (;;) {
        int c = ReadFileChar(R);
        if (c == EOF) return false;
        if (c == '-') {
            negative = true;
            return true;
        }
        if (c == '+') return true;
        if (IsDigit(c)) {
            std::ungetc(c, R);
            return true;
        }
    }
}

// What ReadDigits leaves beside the complete groups.
struct LastGroup {
    float dig = 0;          // the places of the group being read
    int places = 0;         // how many (0..6)
    bool overFlow = false;  // the number had more places than x holds
};

// The first character after a line break and the blanks that indent the
// next line.
int SkipIndent(std::FILE* R) {
    int c;
    do {
        c = ReadFileChar(R);
    } while (c == ' ' || c == '\t');
    return c;
}

// Reads the digits, broken by commas, line breaks and the blanks that
// indent a line after a break, up to any other character (left unread), the
// end of the file or an abort.  x.N counts the complete groups; each is
// stored in x.V[x.M - x.N] as it completes.  On overflow the group that
// found no room stays in the returned dig.  OK = 1 from the first digit on.
LastGroup ReadDigits(std::FILE* R, MultiSI& x, Int16& OK) {
    // The group in locals of its own: they stay in registers across the
    // calls of the loop.
    float dig = 0;
    int places = 0;
    bool overFlow = false;
    x.N = 0;
    long long len = 0;
    int c = ReadFileChar(R);
    for (;;) {
        if (!IsDigit(c)) {
            if (c == ',') {
                c = ReadFileChar(R);
                continue;
            }
            if (c != '\n') break;
            c = SkipIndent(R);
            continue;
        }
        OK = 1;
        ++TracN;
        ++len;
        Trace = len;
        dig = 10 * dig + static_cast<float>(c - '0');
        if (++places == 7) {
            places = 0;
            ++x.N;
            Long lj = x.M - x.N;
            if (lj <= 0) {
                overFlow = true;
                return {dig, places, overFlow};
            }
            x.V[lj] = dig;
            dig = 0;
        }
        MuInterrupt();
        if (MuAbort == 1) return {dig, places, overFlow};
        c = ReadFileChar(R);
    }
    // The character that ended the number is the caller's to see.
    if (c != EOF) std::ungetc(c, R);
    return {dig, places, overFlow};
}

// Moves the complete groups from the top of x's vector to the bottom, then
// puts the places of the last group below them.
void SettleGroups(MultiSI& x, const LastGroup& last) {
    if (x.N == 0) {
        // No complete group: the value is the last group alone.
        x.Clear();
    } else {
        // On overflow the last group counted is still in dig: it goes into
        // the bottom digit, which no group was stored in and Clear left 0.
        if (x.N > x.M) x.N = x.M > 0 ? x.M : 1;
        Long lj = x.M - x.N > 0 ? x.M - x.N : 0;
        if (lj > 0) std::memmove(x.V, x.V + lj, sizeof(Mu1Digit) * static_cast<std::size_t>(x.N));
    }

    // The product's lowest digit is a multiple of 10^places, so the group
    // adds to it with no carry (and with no temporary that could fail to be
    // allocated).
    static const float kPow10[7] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    x.RMul1(kPow10[last.places]);
    x.V[0] += last.dig;
}

}  // namespace

// Reads "name = number" from the text file R.  The name is what follows the
// last line break before the first "="; its first 127 characters are kept.
// After the "=", anything up to a sign or a digit is skipped; the number's
// digits may be broken by commas, line breaks and the blanks that indent a
// line after a break.  The character that ends the number is left unread,
// so that the caller can check what follows it (a byte 255 ends the file
// and stays unread too).  Each complete group of seven places is stored at
// once in its final digit, counted from the top of the vector downward; the
// groups are moved to the bottom once at the end, and the last incomplete
// group is appended with one single-digit multiply and add.  OK = 1 when at
// least one digit was read.  A number of 7 * M places or more keeps its
// first 7 * M places and reports the overflow; an operator abort keeps the
// places read so far.
void MultiSI::ReadSI(std::FILE* R, char* Name, Int16& OK) {
    Name[0] = '\0';
    OK = 0;
    if (V == nullptr) NMax(1);
    if (V == nullptr) return;  // out of memory, reported by NMax
    Clear();
    TracN = 0;

    bool negative = false;
    if (!ReadName(R, Name) || !SkipToNumber(R, negative)) return;
    const LastGroup last = ReadDigits(R, *this, OK);
    SettleGroups(*this, last);
    if (negative) ChS();
    if (last.overFlow) MuWriteErr("Input number overflow, continuing...");
    Norm();
}

// One line of at most 80 characters; the newline is consumed when reached,
// the rest of a longer line is left for the next read.
void ReadSt(std::istream& In, char* St) {
    using Traits = std::istream::traits_type;
    int n = 0;
    while (n < 80) {
        Traits::int_type c = In.peek();
        if (Traits::eq_int_type(c, Traits::eof()) || c == '\n') break;
        St[n++] = static_cast<char>(In.get());
    }
    St[n] = '\0';
    if (In.peek() == '\n') In.get();
}
