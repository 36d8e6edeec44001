#pragma once
// Bytes handed out by malloc, large mapped blocks included: the benchmarks' measure of what a step
// keeps on the heap (the difference of two readings).

#include <malloc.h>

inline double heap_bytes() {
    const struct mallinfo2 mi = mallinfo2();
    return static_cast<double>(mi.uordblks) + static_cast<double>(mi.hblkhd);
}
