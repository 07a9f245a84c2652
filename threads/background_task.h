// One piece of work run beside the calling thread on the --jobs threads and
// waited for later, such as the loader's reading ahead.
#ifndef ZELVAR_THREADS_BACKGROUND_TASK_H
#define ZELVAR_THREADS_BACKGROUND_TASK_H

#include <exception>
#include <thread>
#include <utility>

#include <tbb/task_group.h>

#include "threads/parallel_parts.h"

namespace zelvar {

class BackgroundTask {
public:
    BackgroundTask() = default;
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;
    ~BackgroundTask()
    {
        try {
            wait();
        } catch (...) {
            // Already unwinding, or the owner gave up on the work.
        }
    }

    bool running() const { return running_; }

    // Starts fn; at most one piece of work runs at a time.
    template <typename Fn>
    void start(Fn fn)
    {
        running_ = true;
        auto guarded = [this, fn = std::move(fn)] {
            try {
                fn();
            } catch (...) {
                failure_ = std::current_exception();
            }
        };
        if (kPlainThreads)
            thread_ = std::thread(std::move(guarded));
        else
            group_.run(std::move(guarded));
    }

    // Waits for the work; what it threw is thrown here.
    void wait()
    {
        if (!running_)
            return;
        if (kPlainThreads)
            thread_.join();
        else
            group_.wait();
        running_ = false;
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    tbb::task_group group_;
    std::thread thread_;
    std::exception_ptr failure_;
    bool running_ = false;
};

}  // namespace zelvar

#endif
