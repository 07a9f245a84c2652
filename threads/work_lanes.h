// Lanes: a few long pieces of work side by side on the --jobs threads, each
// lane running its pieces one after another. A lane's own waits take only
// its own work (tbb::this_task_arena::isolate), so that one lane never runs
// another lane's piece nested inside its own.
#ifndef ZELVAR_THREADS_WORK_LANES_H
#define ZELVAR_THREADS_WORK_LANES_H

#include <cstddef>

#include <tbb/task_arena.h>

#include "threads/parallel_parts.h"

namespace zelvar {

// Calls lane(l) for l = 0 .. lanes - 1, each on one task of the run's
// threads (the calling thread among them), and returns once all have ended;
// what a lane throws is thrown after that.
template <typename Lane>
void run_lanes(size_t lanes, const Lane& lane)
{
    const auto isolated = [&lane](size_t first, size_t last) {
        for (size_t l = first; l < last; ++l) {
            if (kPlainThreads)
                lane(l);
            else
                tbb::this_task_arena::isolate([&lane, l] { lane(l); });
        }
    };
    run_parts(lanes > 1, lanes, lanes, isolated);
}

}  // namespace zelvar

#endif
