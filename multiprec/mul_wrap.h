// The steps every product method takes around its kernel: the zero test,
// the stop context, the kernel's scratch with the method's report when it
// cannot be had, the one kernel call and the settling of the product with
// the method's overflow report.
#pragma once

#include <cstddef>
#include <cstring>

#include "internal.h"
#include "mul_internal.h"
#include "progress.h"

namespace product {

// What a product method reports.
struct Method {
    const char* label;     // starts its progress line
    const char* noMemory;  // a failed allocation of its scratch
    const char* overflow;  // a product longer than the destination's capacity
};

// True when x or y is zero: a zero product, which fits any destination.
inline bool HasZero(const internal::Digits& x, const internal::Digits& y) {
    return (x.n == 1 && x.v[0] == 0) || (y.n == 1 && y.v[0] == 0);
}

// dest = the product `kernel` writes into dest's digits, of the given sign:
// a stop context labelled method.label; `bytes` of scratch (none when 0;
// zero-filled when `zeroed`), on the stack up to kMulStackScratch bytes,
// else from the context, whose failure leaves dest zero after
// method.noMemory; KeyHit cleared; n = kernel(scratch, progress), the
// kernel's product length (0 after a stop); the scratch given back; and
// the product settled by SettleProduct with method.overflow.
template <class Kernel>
void RunKernel(MultiSI& dest, Sign sign, const Method& method, std::size_t bytes, bool zeroed,
               Kernel&& kernel) {
    Progress progress(method.label);
    void* scratch = nullptr;
    alignas(64) unsigned char local[kMulStackScratch];
    if (bytes > 0 && bytes <= kMulStackScratch) {
        if (zeroed) std::memset(local, 0, bytes);
        KeyHit = 0;
        SettleProduct(dest, kernel(static_cast<void*>(local), progress), sign, method.overflow);
        return;
    }
    if (bytes > 0) {
        scratch = zeroed ? progress.Alloc(bytes, method.noMemory)
                         : progress.AllocScratch(bytes, method.noMemory);
        if (scratch == nullptr) {
            dest.Clear();
            return;
        }
    }
    KeyHit = 0;
    const Long n = kernel(scratch, progress);
    if (scratch != nullptr) Progress::Release(scratch);
    SettleProduct(dest, n, sign, method.overflow);
}

// The whole method: a zero operand gives zero at once, else RunKernel.
template <class Kernel>
void Run(MultiSI& dest, const internal::Digits& x, const internal::Digits& y, Sign sign,
         const Method& method, std::size_t bytes, bool zeroed, Kernel&& kernel) {
    if (HasZero(x, y)) {
        dest.Clear();
        return;
    }
    RunKernel(dest, sign, method, bytes, zeroed, static_cast<Kernel&&>(kernel));
}

}  // namespace product
