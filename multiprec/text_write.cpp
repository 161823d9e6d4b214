// Writing numbers as decimal text: the full form with comma groups and an
// optional digit count, the short form for long numbers, and the character
// writer that wraps file lines at MuMaxW columns.
//
// The column of the current file line is kept in MuTot.  A caller that writes
// a prefix before a number sets MuTot to the prefix's length; the writers
// advance it.  The console stream is never wrapped and never moves MuTot.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "digits.h"
#include "multiprec.h"

namespace {

// True when the wrapping rule applies to this stream.
bool Wraps(const std::ostream& Out) { return !MuIsConsole(Out) && MuMaxW > 0; }

// Collects the characters of one write in a small fixed buffer and hands
// them to the stream in blocks, so that a number of a million digits costs a
// few hundred stream calls instead of one virtual call per character.  The
// wrapping rule is applied character by character exactly as WriteMax does:
// after the character that fills a line, a newline follows at once.
class Sink {
public:
    explicit Sink(std::ostream& Out) : out_(Out), wrap_(Wraps(Out)) {}
    ~Sink() { Flush(); }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // One character through the wrapping rule.
    void Put(char Ch) {
        buf_[len_++] = Ch;
        if (wrap_) {
            ++MuTot;
            if (MuTot >= MuMaxW) {
                buf_[len_++] = '\n';
                MuTot = 0;
            }
        }
        if (len_ >= kFlushAt) Flush();
    }

    void Put(const char* St) {
        while (*St) Put(*St++);
    }

    // A character outside the wrapping rule (the newline that moves a digit
    // count to the next line).
    void Raw(char Ch) {
        buf_[len_++] = Ch;
        if (len_ >= kFlushAt) Flush();
    }

    void Flush() {
        if (len_ > 0) out_.write(buf_, len_);
        len_ = 0;
    }

    bool Wrapping() const { return wrap_; }

private:
    static constexpr int kSize = 4096;
    // Room is left for a character and its wrapping newline.
    static constexpr int kFlushAt = kSize - 2;
    std::ostream& out_;
    bool wrap_;
    char buf_[kSize];
    int len_ = 0;
};

// The seven decimal places of one digit, most significant first, with
// leading zeros.  A digit is an integer held exactly in a float.
void FormatDigit(Mu1Digit d, char places[7]) {
    std::uint32_t v = static_cast<std::uint32_t>(d) % std::uint32_t{digits::kBaseInt};
    for (int p = 6; p >= 0; --p) {
        places[p] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
}

// Index (0 ... 6) of the first significant place of a top digit; the last
// place when the digit is zero.
int FirstPlace(const char places[7]) {
    int k = 0;
    while (k < 6 && places[k] == '0') ++k;
    return k;
}

// True when the number has no digit that can be written.
bool NothingToWrite(const MultiSI& X) { return X.M == 0 || X.V == nullptr || X.N < 1; }

}  // namespace

void WriteMax(std::ostream& Out, char Ch) {
    if (!Wraps(Out)) {
        Out.put(Ch);
        return;
    }
    Out.put(Ch);
    ++MuTot;
    if (MuTot >= MuMaxW) {
        Out.put('\n');
        MuTot = 0;
    }
}

void WriteMax(std::ostream& Out, const char* St) {
    if (!Wraps(Out)) {
        Out << St;
        return;
    }
    Sink sink(Out);
    sink.Put(St);
}

void WriteMaxLn(std::ostream& Out, const char* St) {
    WriteMax(Out, St);
    Out.put('\n');
    if (!MuIsConsole(Out)) MuTot = 0;
}

// Full form: sign, digits with a comma in front of every digit whose count of
// digits to the end is a multiple of MuDpG, then " (count)" for numbers of at
// least MuLenD digits.  Formats one base digit at a time; the count moves to
// a new file line when it would not fit on the current one.
void MultiSI::Writ(std::ostream& Out) {
    if (NothingToWrite(*this)) {
        WriteMax(Out, '0');
        return;
    }
    if (ShortN != 0 && N >= 3 && ShortN / 7 < N) {
        ShortWr(Out, ShortN);
        return;
    }

    Sink sink(Out);
    if (S != 0) sink.Put('-');

    char places[7];
    FormatDigit(V[N - 1], places);
    int k = FirstPlace(places);
    sink.Put(places[k]);

    // Digits still to write after the first one, and the decimal count.
    std::int64_t toGo = std::int64_t(7) * N - (k + 1);
    const std::int64_t lenD = toGo + 1;

    // Countdown to the next comma: a comma goes in front of a digit when the
    // digits still to write, that one included, are a multiple of MuDpG.  A
    // group size below 1 writes no commas.
    const Long group = MuDpG;
    Long untilComma = group >= 1 ? static_cast<Long>(toGo % group) : -1;
    auto putPlace = [&](char c) {
        if (untilComma == 0) {
            sink.Put(',');
            untilComma = group;
        }
        sink.Put(c);
        if (untilComma > 0) --untilComma;
    };

    for (int p = k + 1; p < 7; ++p) putPlace(places[p]);
    for (Long d = N - 2; d >= 0; --d) {
        FormatDigit(V[d], places);
        for (int p = 0; p < 7; ++p) putPlace(places[p]);
    }

    if (lenD < MuLenD) return;

    char count[16];
    int countLen = std::snprintf(count, sizeof count, "%ld", static_cast<long>(lenD));
    if (sink.Wrapping() && countLen + MuTot + 3 > MuMaxW) {
        sink.Raw('\n');
        MuTot = 0;
    }
    if (!sink.Wrapping() || MuTot != 0) sink.Put(' ');
    sink.Put('(');
    sink.Put(count);
    sink.Put(')');
}

void MultiSI::WritLn(std::ostream& Out) {
    Writ(Out);
    Out.put('\n');
    if (!MuIsConsole(Out)) MuTot = 0;
}

// Short form: the first five significant digits, ",...,", the last five and
// the count.  Characters go straight to the stream: no wrapping, MuTot
// untouched.
void MultiSI::ShortWr(std::ostream& Out, Long Short) {
    if (NothingToWrite(*this)) {
        Out.put('0');
        return;
    }
    if (N < 3 || Short / 7 >= N) {
        Writ(Out);
        return;
    }

    char text[48];
    int len = 0;
    if (S != 0) text[len++] = '-';

    char places[7];
    FormatDigit(V[N - 1], places);
    int k = FirstPlace(places);
    text[len++] = places[k];
    int did = 1;
    const std::int64_t lenD = std::int64_t(7) * N - (k + 1) + 1;
    for (int p = k + 1; p < 7 && did < 5; ++p, ++did) text[len++] = places[p];
    FormatDigit(V[N - 2], places);
    for (int p = 0; p < 5 - did; ++p) text[len++] = places[p];

    std::memcpy(text + len, ",...,", 5);
    len += 5;
    FormatDigit(V[0], places);
    for (int p = 2; p < 7; ++p) text[len++] = places[p];
    len += std::snprintf(text + len, sizeof text - len, " (%ld)", static_cast<long>(lenD));
    Out.write(text, len);
}

void MultiSI::ShortWrLn(std::ostream& Out, Long Short) {
    ShortWr(Out, Short);
    Out.put('\n');
}

std::ostream& operator<<(std::ostream& Out, MultiSI& X) {
    X.Writ(Out);
    return Out;
}

std::ostream& operator<<(std::ostream& Out, MultiSI&& X) {
    X.Writ(Out);
    return Out;
}

// A labelled dump of X to the log: its capacity, digit count and value.
void DiagSI(const char* St, MultiSI& X) {
    if (!LogF.is_open() || !LogF.good()) return;
    if (MuErr != 0) LogF << "MuErr = True\n";
    LogF << St << " (" << X.M << ", " << X.N << ") =\n";
    X.Writ(LogF);
    LogF << "\n\n";
    MuTot = 0;
    LogF.flush();
}
