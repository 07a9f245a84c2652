// Threads inside one block: the forward and the backward recursion side by
// side, and the expected-count sums spread over several tasks. Each sum is
// still added by one task in its own order, so the bits do not depend on the
// number of threads. Nested in the driver's block pipeline, TBB shares its
// workers between the two levels.
#ifndef ZELVAR_HMM_BLOCK_PARALLEL_H
#define ZELVAR_HMM_BLOCK_PARALLEL_H

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include <tbb/parallel_invoke.h>

#include "threads/parallel_parts.h"

namespace zelvar {

// Below this many columns, starting tasks costs more than it gains.
constexpr uint32_t kParallelColumns = 2048;

inline bool parallel_block(uint32_t threads, uint32_t columns)
{
    return threads > 1 && columns >= kParallelColumns;
}

template <typename F, typename G>
void run_both(bool parallel, const F& f, const G& g)
{
    if (parallel && kPlainThreads) {
        std::thread other(g);
        f();
        other.join();
    } else if (parallel) {
        tbb::parallel_invoke(f, g);
    } else {
        f();
        g();
    }
}

}  // namespace zelvar

#endif
