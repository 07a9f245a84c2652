#include "threads/thread_budget.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "threads/parallel_parts.h"

namespace zelvar {

// Each thread allocates from a memory pool of the C library's own, which
// keeps what is freed inside it. Large blocks are mapped and unmapped on
// their own instead (at a fixed size from which on, where the library would
// raise it to the largest block freed), so that the pools of N threads do
// not each keep the tables of the long blocks they decoded.
constexpr int kMappedBytes = 128 << 10;  // the library's own starting value
constexpr int kCappedArenas = 2;  // malloc arenas shared by the threads under an address-space cap

ThreadBudget::ThreadBudget(uint32_t jobs)
    : scheduler_(tbb::attach{}), jobs_(std::max<uint32_t>(1, jobs)),
      limit_(tbb::global_control::max_allowed_parallelism, std::max<uint32_t>(1, jobs)),
      stack_(tbb::global_control::thread_stack_size, kStackBytes)
{
    if (jobs_ > 1)
        mallopt(M_MMAP_THRESHOLD, kMappedBytes);
    // Each malloc arena of a thread reserves 64 MiB of address space; under
    // a cap on it (ulimit -v, as batch systems set) the threads share two.
    rlimit space;
    if (jobs_ > 1 && getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        mallopt(M_ARENA_MAX, kCappedArenas);
}

ThreadBudget::~ThreadBudget()
{
    tbb::finalize(scheduler_, std::nothrow);
}

namespace {

// What a trial thread holds until every trial thread has started.
struct Trial {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
};

void* hold(void* arg)
{
    Trial& trial = *static_cast<Trial*>(arg);
    // An allocation takes the memory pool the C library gives a new thread
    // (a large reservation of address space), as a TBB thread would.
    std::string taken(1024, ' ');
    std::unique_lock<std::mutex> lock(trial.mutex);
    trial.released.wait(lock, [&] { return trial.release; });
    return nullptr;
}

// Starts `count` threads, all alive at once, each with twice the stack of a
// TBB thread, so that TBB's threads find room where these fitted; the reason
// the first one that could not start gave, or "".
std::string try_threads(uint32_t count)
{
    Trial trial;
    std::vector<pthread_t> started;
    int failure = 0;
    pthread_attr_t attr;
    if ((failure = pthread_attr_init(&attr)) == 0) {
        failure = pthread_attr_setstacksize(&attr, 2 * ThreadBudget::kStackBytes);
        for (uint32_t t = 0; t < count && failure == 0; ++t) {
            pthread_t thread;
            failure = pthread_create(&thread, &attr, hold, &trial);
            if (failure == 0)
                started.push_back(thread);
        }
        pthread_attr_destroy(&attr);
    }
    {
        std::lock_guard<std::mutex> lock(trial.mutex);
        trial.release = true;
    }
    trial.released.notify_all();
    for (pthread_t thread : started)
        pthread_join(thread, nullptr);
    return failure == 0 ? "" : std::strerror(failure);
}

}  // namespace

// TBB starts its threads when work first needs them, and one that cannot
// start then ends the process. So they are tried first as plain threads,
// whose failure is a reason; their stacks and memory pools are then reused
// by TBB's threads, which are started at once by tasks that wait for each
// other a moment.
std::string ThreadBudget::start()
{
    if (jobs_ < 2)
        return "";
    const std::string reason = try_threads(jobs_ - 1);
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
