// Addition, subtraction and comparison of magnitudes and of signed numbers.
//
// Four span kernels do all the digit work (AddN, SubN and their carry runs,
// kernels/add.cpp); IpAdd and IpSub fit them to magnitudes in place, and the
// methods reduce every signed case to one of those two.  Operands that are
// the same number as the result are recognised by their digit vectors.
#include "kernels.h"
#include "multiprec.h"

// ------------------------------------------------------------ magnitudes

// Y = Y + X in place; K = carry out of Y's capacity (0 or 1).
// X and Y may be the same number.  A Y shorter than X is first extended with
// zero digits up to X's length (or up to Y's capacity, whichever is less);
// digits of X beyond Y's capacity are not added, so that nothing is ever
// written past Y.M.  After a carry out of the top, Y holds the sum modulo
// Base^Y.M, normalised.  Otherwise Y is not renormalised.
void IpAdd(MultiUI& X, MultiUI& Y, float& K) {
    Long n = X.N;
    if (n > Y.M && n > Y.N) n = Y.M > Y.N ? Y.M : Y.N;
    if (Y.N < n) {
        for (Long i = Y.N; i < n; ++i) Y.V[i] = 0;
        Y.N = n;
    }
    K = 0;
    const int k = kernel::AddN(Y.V, X.V, n);
    if (kernel::AddCarry(Y.V + n, Y.N - n, k) == 0) return;
    ++Y.N;
    if (Y.N <= Y.M) {
        Y.V[Y.N - 1] = 1;
        return;
    }
    Y.N = Y.M;
    Y.Norm();
    K = 1;
}

// Y = Y - X in place, then Y normalised.  Requires |Y| >= |X|.  Should X be
// longer than Y all the same, only its low Y.N digits are subtracted and Y
// ends as the difference modulo Base^Y.N; no digit past Y.N is touched.
void IpSub(MultiUI& X, MultiUI& Y) {
    const Long n = X.N < Y.N ? X.N : Y.N;
    const int k = kernel::SubN(Y.V, X.V, n);
    kernel::SubBorrow(Y.V + n, Y.N - n, k);
    Y.Norm();
}

// -1, 0, +1 as |this| <, =, > |X|; both must be normalised.  A number left
// without storage (N = 0) by a failed allocation counts as zero.
TriS MultiUI::AbComp(MultiUI& X) {
    if (N == 0 || X.N == 0) {
        const bool zero = N == 0 || (N == 1 && V[0] == 0);
        const bool xZero = X.N == 0 || (X.N == 1 && X.V[0] == 0);
        return zero == xZero ? 0 : (zero ? -1 : 1);
    }
    if (N < X.N) return -1;
    if (N > X.N) return 1;
    const Mu1Digit* a = V;
    const Mu1Digit* b = X.V;
    Long i = N - 1;
    while (i > 0 && a[i] == b[i]) --i;
    if (a[i] < b[i]) return -1;
    if (a[i] > b[i]) return 1;
    return 0;
}

// When X is longer than this number can ever hold, the sum is kept modulo
// Base^M: the low M digits of X are added and any carry out of the top is
// dropped, as a carry out of a sum that does not fit always is.
void MultiUI::RAdd(MultiUI& X) {
    float K;
    if (M < X.N) {
        MuWriteErr("X too big to add, continuing...");
        IpAdd(X, *this, K);
        Norm();
        return;
    }
    IpAdd(X, *this, K);
    if (K > 0) MuWriteErr("Addition overflow, continuing...");
}

void MultiUI::RSub(MultiUI& X) {
    const TriS c = AbComp(X);
    if (c == 0) {
        Clear();
    } else if (c < 0) {
        MuWriteErr("Unsigned subtraction error, continuing...");
    } else {
        IpSub(X, *this);
    }
}

void MultiUI::Add(MultiUI& X, MultiUI& Y) {
    if (X.V == V) {
        RAdd(Y);
    } else if (Y.V == V) {
        RAdd(X);
    } else if (X.N >= Y.N) {
        SetTo(X);
        RAdd(Y);
    } else {
        SetTo(Y);
        RAdd(X);
    }
}

void MultiUI::Sub(MultiUI& X, MultiUI& Y) {
    if (X.V == Y.V) {
        Clear();
    } else if (X.V == V) {
        RSub(Y);
    } else if (Y.V == V) {
        // this is Y and is overwritten by the copy of X: keep Y aside.
        MultiUI T(Y.N);
        T.SetTo(Y);
        SetTo(X);
        RSub(T);
    } else {
        SetTo(X);
        RSub(Y);
    }
}

Bool MultiUI::ZTest() { return N == 1 && V[0] == 0 ? 1 : 0; }

Bool MultiUI::EQ1(float D1) { return N == 1 && V[0] == D1 ? 1 : 0; }

Bool MultiUI::GT1(float D1) { return N > 1 || V[0] > D1 ? 1 : 0; }

// ------------------------------------------------------------------ signed

void MultiSI::ChS() {
    if (ZTest()) return;
    S = S == 0 ? 1 : 0;
}

void MultiSI::SetTo(MultiSI& X) {
    MultiUI::SetTo(X);
    S = X.S;
}

void MultiSI::Norm() {
    MultiUI::Norm();
    if (N == 1 && V[0] == 0) S = 0;
}

void MultiSI::RAdd(MultiSI& X) {
    if (S == X.S) {
        MultiUI::RAdd(X);
        return;
    }
    const TriS c = AbComp(X);
    if (c < 0) {
        // |X| is larger: the result is |X| - |this| with X's sign.
        MultiUI T(N);
        T.MultiUI::SetTo(*this);
        SetTo(X);
        IpSub(T, *this);
    } else if (c > 0) {
        IpSub(X, *this);
    } else {
        Clear();
    }
}

void MultiSI::RSub(MultiSI& X) {
    if (X.V == V) {
        Clear();
        return;
    }
    X.S = X.S == 0 ? 1 : 0;
    RAdd(X);
    X.S = X.S == 0 ? 1 : 0;
}

void MultiSI::Add(MultiSI& X, MultiSI& Y) {
    if (X.V == V) {
        RAdd(Y);
    } else if (Y.V == V) {
        RAdd(X);
    } else if (X.S == Y.S) {
        MultiUI::Add(X, Y);
        S = X.S;
    } else {
        const TriS c = X.AbComp(Y);
        if (c == 0) {
            Clear();
        } else if (c > 0) {
            SetTo(X);
            IpSub(Y, *this);
        } else {
            SetTo(Y);
            IpSub(X, *this);
        }
    }
}

void MultiSI::Sub(MultiSI& X, MultiSI& Y) {
    if (X.V == Y.V) {
        Clear();
    } else if (X.V == V) {
        RSub(Y);
    } else if (Y.V == V) {
        RSub(X);
        ChS();
    } else {
        Y.S = Y.S == 0 ? 1 : 0;
        Add(X, Y);
        Y.S = Y.S == 0 ? 1 : 0;
    }
}

TriS MultiSI::Comp(MultiSI& X) {
    if (S == 0 && X.S == 0) return AbComp(X);
    if (S != 0 && X.S != 0) return X.AbComp(*this);
    return X.S != 0 ? 1 : -1;
}
