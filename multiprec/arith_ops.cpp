// Arithmetic operators: each computes into a local number sized for any
// result and hands it back by value without copying a digit.
#include <algorithm>

#include "multiprec.h"

MultiSI MultiSI::operator+(MultiSI& X) {
    MultiSI T(std::max(N, X.N) + 1);
    T.Add(*this, X);
    return HandOver(T);
}

MultiSI MultiSI::operator-(MultiSI& X) {
    MultiSI T(std::max(N, X.N) + 1);
    T.Sub(*this, X);
    return HandOver(T);
}

MultiSI MultiSI::operator*(MultiSI& X) {
    MultiSI T(N + X.N);
    T.Mul(*this, X);
    return HandOver(T);
}

MultiSI MultiSI::operator/(MultiSI& X) {
    MultiSI T(N);
    T.Divi(*this, X);
    return HandOver(T);
}

MultiSI MultiSI::operator%(MultiSI& X) {
    MultiSI T(N);
    T.Modu(*this, X);
    return HandOver(T);
}

MultiSI MultiSI::operator-() {
    MultiSI T(N);
    T.SetTo(*this);
    T.ChS();
    return HandOver(T);
}

// The root and a scratch remainder start without storage; the method gives
// them what they need and the remainder is dropped.
MultiSI sqrt(MultiSI& X) {
    MultiSI T;
    T.SqRoot(X);
    return MultiSI::HandOver(T);
}
