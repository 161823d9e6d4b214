// Reading numbers from decimal text: the parser of typed input (Value and
// the assignment from text), the conversion from a double through its
// decimal text, the reader of a "name = number" text file, and the reading
// of one input line.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <string>

#include "multiprec.h"
#include "platform.h"

namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Longest name kept by ReadSI; the caller's buffer holds one more byte for
// the terminator.
constexpr int kNameMax = 127;

// Capacity given by assignment from text: 40 digits, 280 decimal places.
constexpr Long kTextDigits = 40;

// A double needs at most 309 decimal places; room for those and a margin.
constexpr int kDoubleText = 400;

// SetToD keeps the value modulo 10^28, the four lowest digits.
constexpr int kDoubleKeep = 28;

// Reads one character of a text file.  A byte 255 counts as the end of the
// file.  A carriage return directly before a newline is taken as part of the
// newline, so that files with either line ending read alike.
int ReadFileChar(std::FILE* R) {
    int c = std::getc(R);
    if (c == 255) return EOF;
    if (c == '\r') {
        int d = std::getc(R);
        if (d == '\n') return '\n';
        if (d != EOF) std::ungetc(d, R);
    }
    return c;
}

}  // namespace

// Parses an optionally signed decimal number with commas, after leading
// blanks, from St.  i returns the index just past the number's text (0 when
// there is none).  A number that does not fit keeps its leading digits and
// reports the overflow.  Reads St only up to its terminating zero.
void MultiSI::Value(const char* St, Int16& i) {
    Long len = 0;
    while (St[len] == ' ') ++len;
    if (St[len] == '-' || St[len] == '+') ++len;
    while (IsDigit(static_cast<unsigned char>(St[len])) || St[len] == ',') ++len;
    i = static_cast<Int16>(len > 32767 ? 32767 : len);

    // Without storage there is nowhere to put a digit: take enough for all
    // the places the text can hold.
    if (V == nullptr) NMax(len / 7 + 1);
    Clear();
    if (V == nullptr) return;  // out of memory, reported by NMax
    bool overFlow = false;
    if (len == 0) return;

    Long j = 0;
    while (St[j] == ' ') ++j;
    if (St[j] == '-') {
        S = 1;
        ++j;
    } else if (St[j] == '+') {
        ++j;
    }

    const Mu1Digit roomLimit = static_cast<Mu1Digit>(Base / 10);
    for (; j < len; ++j) {
        char c = St[j];
        if (c == ',') continue;
        if (!IsDigit(static_cast<unsigned char>(c))) break;
        // The top digit has no room for another decimal place.
        if (N >= M && V[N - 1] >= roomLimit) {
            overFlow = true;
            break;
        }
        float carry = 0;
        IpMul1(10, *this, carry);
        if (carry > 0) overFlow = true;
        V[0] += static_cast<Mu1Digit>(c - '0');
    }

    if (overFlow) MuWriteErr("Input number overflow, continuing...");
    Norm();
}

MultiSI& MultiSI::operator|=(const char* St) {
    Int16 i = 0;
    NMax(kTextDigits);
    Value(St, i);
    NMax(N);
    return *this;
}

// this = Db rounded to an integer, modulo 10^28, with the sign of Db.  The
// whole decimal text of |Db| is formed first and its last 28 places read.
void MultiSI::SetToD(double Db) {
    char text[kDoubleText];
    int len = std::snprintf(text, sizeof text, "%0.0f", std::fabs(Db));
    if (len < 0) len = 0;
    if (len >= static_cast<int>(sizeof text)) len = static_cast<int>(sizeof text) - 1;
    text[len] = '\0';
    const char* last = len > kDoubleKeep ? text + (len - kDoubleKeep) : text;
    if (V == nullptr) NMax(4);
    Int16 i = 0;
    Value(last, i);
    if (Db < 0) ChS();
}

// Reads "name = number" from the text file R.  The name is what follows the
// last newline before the first "="; its first 127 characters are kept.
// After the "=", anything up to a sign or a digit is skipped; the number's
// digits may be broken by commas and newlines.  Each complete group of seven
// places is stored at once in its final digit, counted from the top of the
// vector downward; the groups are moved to the bottom once at the end, and
// the last incomplete group is appended with one single-digit multiply and
// add.  OK = 1 when at least one digit was read.  A number of 7 * M places or
// more keeps its first 7 * M places and reports the overflow.
void MultiSI::ReadSI(std::FILE* R, char* Name, Int16& OK) {
    Name[0] = '\0';
    OK = 0;
    if (V == nullptr) NMax(1);
    if (V == nullptr) return;  // out of memory, reported by NMax
    Clear();
    TracN = 0;

    // The name.
    int nameLen = 0;
    for (;;) {
        int c = ReadFileChar(R);
        if (c == EOF) {
            Name[nameLen] = '\0';
            return;
        }
        if (c == '=') break;
        if (c == '\n') {
            nameLen = 0;
            continue;
        }
        if (nameLen < kNameMax) Name[nameLen++] = static_cast<char>(c);
    }
    Name[nameLen] = '\0';

    // Filler up to the sign or the first digit.
    bool negative = false;
    for (;;) {
        int c = ReadFileChar(R);
        if (c == EOF) return;
        if (c == '-') {
            negative = true;
            break;
        }
        if (c == '+') break;
        if (IsDigit(c)) {
            std::ungetc(c, R);
            break;
        }
    }

    // The digits.  N counts the complete groups; the group being read is
    // accumulated in dig.
    N = 0;
    bool overFlow = false;
    float dig = 0;
    Long len = 0;
    int inGroup = 0;
    for (;;) {
        int c = ReadFileChar(R);
        if (c == EOF) break;
        if (c == ',' || c == '\n') continue;
        if (!IsDigit(c)) break;
        OK = 1;
        ++TracN;
        ++len;
        Trace = len;
        dig = 10 * dig + static_cast<float>(c - '0');
        if (++inGroup == 7) {
            inGroup = 0;
            ++N;
            Long lj = M - N;
            if (lj <= 0) {
                overFlow = true;
                break;
            }
            V[lj] = dig;
            dig = 0;
        }
        MuInterrupt();
        if (MuAbort == 1) break;
    }

    if (N == 0) {
        // No complete group: the value is the last group alone.
        Clear();
    } else {
        // On overflow the last group counted is still in dig: it goes into
        // the bottom digit, which no group was stored in and Clear left 0.
        if (N > M) N = M > 0 ? M : 1;
        Long lj = M - N > 0 ? M - N : 0;
        if (lj > 0) std::memmove(V, V + lj, sizeof(Mu1Digit) * static_cast<std::size_t>(N));
    }

    // The places of the last group go below the others.  The product's
    // lowest digit is a multiple of 10^inGroup, so the group adds to it with
    // no carry (and with no temporary that could fail to be allocated).
    static const float kPow10[7] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    RMul1(kPow10[inGroup]);
    V[0] += dig;
    if (negative) ChS();
    if (overFlow) MuWriteErr("Input number overflow, continuing...");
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

void ReadSt(char* St) { platform::ReadLine(St, 80); }
