// The --jobs threads of a run. While a ThreadBudget lives, TBB keeps at most
// that many threads busy, the calling thread among them; every piece of work
// that runs beside the calling thread (threads/parallel_parts.h,
// threads/background_task.h, threads/ordered_work.h) runs on them.
#ifndef ZELVAR_THREADS_THREAD_BUDGET_H
#define ZELVAR_THREADS_THREAD_BUDGET_H

#include <cstddef>
#include <cstdint>
#include <string>

#include <tbb/global_control.h>

namespace zelvar {

class ThreadBudget {
public:
    // The stack of each thread beside the calling one.
    static constexpr size_t kStackBytes = size_t(4) << 20;

    explicit ThreadBudget(uint32_t jobs);

    // Starts the threads beside the calling one now, so that a machine or a
    // limit that cannot give them fails the run before any output is
    // touched: "" once they run, else "cannot start N threads (reason): try
    // a smaller --jobs".
    std::string start();

private:
    uint32_t jobs_;
    tbb::global_control limit_, stack_;
};

}  // namespace zelvar

#endif
