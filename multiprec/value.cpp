// Numbers from decimal text in memory: the parser of typed input (Value and
// the assignment from text) and the conversion from a double through its
// decimal text.
#include <cmath>
#include <cstdio>

#include "multiprec.h"

namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Capacity given by assignment from text: 40 digits, 280 decimal places.
constexpr Long kTextDigits = 40;

// A double needs at most 309 decimal places; room for those and a margin.
constexpr int kDoubleText = 400;

// SetToD keeps the value modulo 10^28, the four lowest digits.
constexpr int kDoubleKeep = 28;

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
