// Threads inside one block: the forward and the backward recursion side by
// side (run_both), and the expected-count sums spread over several tasks
// (run_parts). Each sum is still added by one task in its own order, so the
// bits do not depend on the number of threads. The blocks themselves are TBB
// tasks too (threads/ordered_work.h), so both levels share the --jobs
// threads.
#ifndef ZELVAR_HMM_BLOCK_PARALLEL_H
#define ZELVAR_HMM_BLOCK_PARALLEL_H

#include <cstddef>
#include <cstdint>

#include "threads/ordered_work.h"
#include "threads/parallel_parts.h"

namespace zelvar {

// Below this many columns, starting tasks costs more than it gains.
constexpr uint32_t kParallelColumns = 2048;

// Asked before each pass over the block: on one thread the two recursions
// and the sums advance in lockstep, which takes less CPU time than apart,
// so a block spreads only while threads are idle (at the end of a run, or
// beside long blocks that the memory bound lets few of run at once).
inline bool parallel_block(uint32_t jobs, uint32_t columns)
{
    return jobs > 1 && columns >= kParallelColumns && idle_threads() > 0;
}

}  // namespace zelvar

#endif
