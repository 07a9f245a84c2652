#include "threads/thread_budget.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "threads/parallel_parts.h"

namespace zelvar {

ThreadBudget::ThreadBudget(uint32_t jobs)
    : jobs_(std::max<uint32_t>(1, jobs)),
      limit_(tbb::global_control::max_allowed_parallelism, std::max<uint32_t>(1, jobs))
{}

// TBB starts its threads when work first needs them, and one that cannot
// start then ends the process. So they are tried first as plain threads, all
// alive at once, whose failure is a reason; then TBB's own are started by
// tasks that wait for each other a moment.
std::string ThreadBudget::start()
{
    if (jobs_ < 2)
        return "";
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::vector<std::thread> probes;
    std::string reason;
    try {
        for (uint32_t t = 1; t < jobs_; ++t)
            probes.emplace_back([&] {
                std::unique_lock<std::mutex> lock(mutex);
                released.wait(lock, [&] { return release; });
            });
    } catch (const std::system_error& e) {
        reason = e.code().message();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    for (std::thread& t : probes)
        t.join();
    if (!reason.empty())
        return "cannot start " + std::to_string(jobs_) + " threads (" + reason +
            "): try a smaller --jobs";
    if (kPlainThreads)
        return "";
    std::atomic<uint32_t> arrived{0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, jobs_, 1),
        [&](const tbb::blocked_range<size_t>&) {
            ++arrived;
            while (arrived < jobs_ && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        },
        tbb::simple_partitioner());
    return "";
}

}  // namespace zelvar
