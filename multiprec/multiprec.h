// multiprec: multi-precision integers in base 10^7.
//
// A number is a vector of digits V[0] (least significant) ... V[N-1], each a
// float holding an integer 0 ... 9 999 999, with N digits in use, a capacity
// of M digits (M + 1 are allocated, all zero at allocation) and, for MultiSI,
// a sign S (0 non-negative, 1 negative).  Zero is N = 1, V[0] = 0, S = 0; an
// empty number has no vector.
//
// Errors are reported, not thrown: MuWriteErr sets MuErr and prints the
// message; the routine returns with its best result.  Long operations poll
// the keyboard through MuInterrupt and stop early when MuAbort is set.
//
// Conventions of the names: Add(X, Y) computes this = X op Y; the prefix R
// works in place (this = this op X); a free routine Ip... works in place on a
// magnitude; the suffix 1 marks a one-digit operand, D a double, QR quotient
// and remainder, MB a result reduced modulo MuMB; Slow/Fast are the two
// kernels behind a dispatcher.  Any operand may be the result; sharing is
// detected by comparing digit vectors, not object addresses.
//
// This header declares the classes, the globals block and the free routines;
// the bodies live in one source file per family.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <istream>
#include <ostream>

// ------------------------------------------------------------- scalar types

#include "types.h"  // Mu1Digit, Long, Int16

typedef double Mu2Digit;      // sums, products and carries of digits
typedef Mu1Digit* VPtr;       // a digit vector
typedef double Real;
typedef long double RealPlus;  // 80-bit extended real
typedef std::int16_t TriS;     // comparison result -1, 0, +1
typedef std::int16_t Sign;     // 0 non-negative, 1 negative
typedef std::int16_t Bool;     // 0 false, non-zero true

// Largest capacity of a number, in digits (3.5 billion decimal digits: the
// cube of a term of 1.16 billion).  Counts stay exact in 32 bits: a product
// of two numbers has at most 2 MuMaxDigits digits, and counts of numbers
// are multiplied by at most 4 (the decimal places, 7 per digit, and the byte
// counts are formed in 64 bits).
constexpr Long MuMaxDigits = 500000000;

// The most threads the library computes on (MuSetThreads).
constexpr int MuMaxThreads = 256;

class MultiSI;

// -------------------------------------------------------------- globals block
// Values are set by InitMulti (see globals.cpp); the static objects (MuMB,
// Disk, LogF) exist before it runs.

extern Real Base;          // 10^7
extern Mu1Digit MaxDigit;  // Base - 1
extern Real BaseSq;        // Base^2
extern Real BSMB;          // Base^2 - Base
extern RealPlus Pi, Pi2;
extern Int16 MuErr;        // set by every reported library error
extern Int16 MuErrRep;     // when non-zero, MuWriteErr prints its message
extern Int16 MuAbort;      // the operator aborted the computation
extern Int16 SoftAbort;    // the operator asked for a soft abort
extern Int16 KeyHit;       // a key was read during a long operation
extern char KeyCh;         // the last key read by MuInterrupt
extern Int16 Echo;         // repeat allocation and budget lines in LogF
extern Int16 MuDpG;        // decimal digits per comma group
extern Int16 MuLenD;       // numbers of at least this many decimals get a count
extern Long MMax;          // digit budget of a power's result
extern long long TracN, Trace;  // progress counters shown on a key press (places read pass 2^31)
extern Long ShortN;        // short form above ShortN / 7 digits; 0 = never
extern Int16 DiagOn;       // timing reports on
extern Real TV0, TV1, TV2, TV3;  // timing marks, seconds
extern Real Del0, Del1;          // last elapsed times reported
extern Real DosClockP;           // previous clock reading
extern Int16 DosDays;            // days added by midnight roll-overs
extern Int16 MuMaxW;             // width of a file line
extern Int16 MuTot;              // characters on the current file line
extern VPtr ProtV;               // the vector of a result being handed over
extern MultiSI MuMB;             // modulus of the MB operations; 0 = none
extern std::ofstream Disk;       // the program's sequence file
extern std::ofstream LogF;       // the program's log file

// ------------------------------------------------------------------ classes

// An unsigned integer: the magnitude and its storage.
class MultiUI {
public:
    Long N;  // digits in use
    Long M;  // capacity
    VPtr V;  // M + 1 digits, or null

    MultiUI();                // empty
    explicit MultiUI(Long NMaxI);  // zero with capacity NMaxI (clamped)
    ~MultiUI();               // frees V unless it is being handed over

    // Views and hand-over copy the fields member-wise; nothing else may.
    MultiUI(const MultiUI&) = delete;
    MultiUI& operator=(const MultiUI&) = delete;

    // Storage.
    void NMax(Long NMaxI);
    virtual void Clear();
    void SetTo(MultiUI& X);
    void Norm();

    // Magnitude arithmetic and tests (the sign of a MultiSI is ignored).
    TriS AbComp(MultiUI& X);
    void RAdd(MultiUI& X);
    void RSub(MultiUI& X);
    void Add(MultiUI& X, MultiUI& Y);
    void Sub(MultiUI& X, MultiUI& Y);
    Bool ZTest();
    Bool EQ1(float D1);
    Bool GT1(float D1);
};

// A signed integer.
class MultiSI : public MultiUI {
public:
    Sign S;  // 0 non-negative, 1 negative

    MultiSI();
    explicit MultiSI(Long NMaxI);
    ~MultiSI();

    // Storage, signed forms.
    void Clear() override;
    void SetTo(MultiSI& X);
    void Norm();

    // Addition, subtraction, comparison.
    void ChS();
    void RAdd(MultiSI& X);
    void RSub(MultiSI& X);
    void Add(MultiSI& X, MultiSI& Y);
    void Sub(MultiSI& X, MultiSI& Y);
    TriS Comp(MultiSI& X);

    // Single digits and conversions.
    void SetTo1(float D1);
    void Get1(float& D1);
    void GetD(double& Db);
    void RAdd1(float D1);
    void Add1(MultiSI& X, float D1);
    void RMul1(float D1);
    void Mul1(MultiSI& X, float D1);
    void RDiv1(float D1);
    void Div1(MultiSI& U, float D1);
    void Mod1(float D1, float& R1);
    void RDiv1QR(float D1, float& R1);
    void Div1QR(MultiSI& U, float D1, float& R1);

    // Multiplication.
    void Mul(MultiSI& X, MultiSI& Y);
    void MulSlow(MultiSI& X, MultiSI& Y);
    void MulCon(MultiSI& X, MultiSI& Y);
    void MulTran(MultiSI& X, MultiSI& Y);
    void RMul(MultiSI& X);
    void Sq(MultiSI& X);
    void RSq();

    // Division.
    void Divi(MultiSI& U, MultiSI& D);
    void DivSlow(MultiSI& U, MultiSI& D);
    void DivFast(MultiSI& U, MultiSI& D);
    void RDiv(MultiSI& D);
    void Modu(MultiSI& U, MultiSI& D);
    void RMod(MultiSI& D);
    void DivQR(MultiSI& U, MultiSI& D, MultiSI& R);
    void DivQRSlow(MultiSI& U, MultiSI& D, MultiSI& R);
    void DivQRFast(MultiSI& U, MultiSI& D, MultiSI& R);
    void RDivQR(MultiSI& D, MultiSI& R);
    void ModMB();

    // Square root.
    void SqRtRem(MultiSI& X, MultiSI& R);
    void SqRtRemSlow(MultiSI& X, MultiSI& R);
    void SqRtRemFast(MultiSI& X, MultiSI& R);
    void RSqRtRem(MultiSI& R);
    void SqRoot(MultiSI& X);
    void RSqRt();

    // Powers, greatest common divisor, factorial.
    void PowMB(MultiSI& B, MultiSI& P);
    void RPowMB(MultiSI& P);
    void GCD(MultiSI& A, MultiSI& B);
    void RGCD(MultiSI& A);
    void FacMB(MultiSI& X);
    void RFacMB();

    // Decimal text.
    void Writ(std::ostream& Out);
    void WritLn(std::ostream& Out);
    void ShortWr(std::ostream& Out, Long Short);
    void ShortWrLn(std::ostream& Out, Long Short);
    void Value(const char* St, Int16& i);
    void SetToD(double Db);
    void ReadSI(std::FILE* R, char* Name, Int16& OK);

    // Assignment, exchange, resizing.
    MultiSI& operator|=(MultiSI& X);     // copy into storage of exactly X.N
    MultiSI& operator|=(int i);          // a one-digit number
    MultiSI& operator|=(const char* St);  // from decimal text
    MultiSI& operator<<=(MultiSI& X);     // copy into the existing storage
    MultiSI& operator<<=(long L);         // SetToD(L)
    MultiSI& operator>>=(MultiSI& X);     // exchange, no digit copied
    MultiSI& operator>>=(MultiSI&& X);    // the same with an operator's result
    MultiSI& operator&=(long L);          // resize, or free when L <= 0

    // Operators without a use in the programs, given the obvious meanings.
    MultiSI& operator+=(MultiSI& X);
    MultiSI& operator-=(MultiSI& X);
    MultiSI& operator*=(MultiSI& X);
    MultiSI& operator/=(MultiSI& X);
    MultiSI& operator%=(MultiSI& X);
    MultiSI& operator++();
    MultiSI& operator--();

    // Tests.
    Bool operator<(MultiSI& X);
    Bool operator>(MultiSI& X);
    Bool operator>=(MultiSI& X);
    Bool operator<=(MultiSI& X);
    Bool operator==(MultiSI& X);
    Bool operator!=(MultiSI& X);
    Bool operator~();   // non-zero
    Bool operator!();   // zero

    // Arithmetic operators: each builds a new number and hands it back.
    MultiSI operator+(MultiSI& X);
    MultiSI operator-(MultiSI& X);
    MultiSI operator*(MultiSI& X);
    MultiSI operator/(MultiSI& X);
    MultiSI operator%(MultiSI& X);
    MultiSI operator-();
    MultiSI operator^(MultiSI& X);
    MultiSI operator^(double p);

    // The hand-over of a result by value: marks T's vector in ProtV and
    // returns a number that takes over T's fields.  When T is destroyed right
    // after, it leaves the vector to the returned number.
    static MultiSI HandOver(MultiSI& T);

private:
    struct FieldsTag {};
    MultiSI(Long n, Long m, VPtr v, Sign s, FieldsTag);
};

// ------------------------------------------------------------ free routines

// Library state, errors, clock.
void InitMulti();
void MuWriteErr(const char* St);
bool MuIsConsole(const std::ostream& Out);  // the console does not wrap lines
[[noreturn]] void FatalErr(const char* error_text);
Bool HeapOk();
double DosClock();

// Digit loops of addition and subtraction.
void IpAdd(MultiUI& X, MultiUI& Y, float& K);  // Y += X, K = carry out
void IpSub(MultiUI& X, MultiUI& Y);            // Y -= X, |Y| >= |X|

// Single-digit kernels.
void IpMul1(float D, MultiUI& X, float& K);    // X *= |D|, K = carry out
void IpDiv1(MultiSI& U, float D, float& R);    // U /= D, R = remainder

// Long division kernels.
void IpDiv(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI& R);
void IpDivSlow(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI& R);
void IpDivFast(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI& R);
void IpDivShort(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI& R);

// Square root operator.
MultiSI sqrt(MultiSI& X);

// Conversion to a 32-bit integer (meaningful for |X| < 2^31).
Long& operator<<=(Long& L, MultiSI& X);

// Decimal text.
void WriteMax(std::ostream& Out, char Ch);
void WriteMax(std::ostream& Out, const char* St);
void WriteMaxLn(std::ostream& Out, const char* St);
std::ostream& operator<<(std::ostream& Out, MultiSI& X);
std::ostream& operator<<(std::ostream& Out, MultiSI&& X);
void ReadSt(std::istream& In, char* St);
void ReadSt(char* St);
void DiagSI(const char* St, MultiSI& X);

// Console prompts and memory budget.
void ReadLInt(const char* Mess, Long Min, Long Max, Long Nom, Long& II);
void ReadInt(const char* Mess, Int16 Min, Int16 Max, Int16 Nom, Int16& II);
void MuSetMMax(Int16 NRegs);

// Threads of the long products.  MuSetThreads(n) gives the transforms n
// threads (1 ... MuMaxThreads; 1 is the one-thread path), any other n the
// default: MULTIPREC_THREADS from the environment when it holds such a
// count in decimal digits (read once, when the count is first needed), else
// the processors the process may run on.  MuThreads() is the count in
// force.  Every count gives the same results.
void MuSetThreads(int n);
int MuThreads();

// Operator interrupt and timing.
void MuInterrupt();
void Diag(const char* Mess);
void DiagL(std::ostream& LogF, const char* Mess);
void TimeOut();
void TimeIn();
