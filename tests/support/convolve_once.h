// The rounding of one convolution, as a transform product makes it: the
// measure of the element-size table's limits.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "fft_double.h"
#include "multiprec.h"
#include "progress.h"
#include "tran_kernels.h"

// The largest distance of a convolution value from its integer when X * Y
// is convolved once by the plan, as the whole product convolves it.
inline double ConvolveOnce(const MultiSI& X, const MultiSI& Y, const kernel::TranPlan& plan) {
    const Long n = static_cast<Long>(plan.n);
    const bool square = X.V == Y.V;
    // One slot below each array for the 1-based view, one above for the
    // top carry.
    std::vector<double> fx(static_cast<std::size_t>(n) + 2), fy(square ? 0 : fx.size());
    Progress progress(nullptr);
    EXPECT_TRUE(kernel::TranGenDat(X.V, X.N, fx.data() + 1, n, plan.digits, progress));
    if (square) {
        kernel::AutoConvolve(fx.data(), n, progress);
    } else {
        EXPECT_TRUE(kernel::TranGenDat(Y.V, Y.N, fy.data() + 1, n, plan.digits, progress));
        kernel::ConvolveReal(fx.data(), fy.data(), n, progress);
    }
    double dist = 1;
    kernel::TranRoundAndCarry(fx.data() + 1, n, plan.digits, dist);
    return dist;
}
