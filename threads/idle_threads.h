// How many of the --jobs threads have no whole piece of work to take, as the
// scheduler of ordered work (threads/ordered_work.h) whose piece the calling
// thread runs counts them; each scheduler keeps its own count, so that
// schedulers side by side (the relabellings' lanes) do not overwrite each
// other's. A piece that could spread its own work over several threads does
// so only while some are idle: spreading costs more CPU time than running
// the same work on one thread, and gains nothing while every thread has a
// piece.
#ifndef ZELVAR_THREADS_IDLE_THREADS_H
#define ZELVAR_THREADS_IDLE_THREADS_H

#include <atomic>
#include <cstdint>

namespace zelvar {

// Outside the pieces of ordered work, every thread counts as idle.
constexpr uint32_t kAllIdle = UINT32_MAX;

// The count of the scheduler whose piece the calling thread runs, or null.
inline const std::atomic<uint32_t>*& running_idle_count()
{
    static thread_local const std::atomic<uint32_t>* count = nullptr;
    return count;
}

inline uint32_t idle_threads()
{
    const std::atomic<uint32_t>* count = running_idle_count();
    return count ? count->load(std::memory_order_relaxed) : kAllIdle;
}

// While it lives, the calling thread runs a piece of the scheduler that
// keeps `count`.
class IdleCountScope {
public:
    explicit IdleCountScope(const std::atomic<uint32_t>& count) : outer_(running_idle_count())
    {
        running_idle_count() = &count;
    }
    ~IdleCountScope() { running_idle_count() = outer_; }
    IdleCountScope(const IdleCountScope&) = delete;
    IdleCountScope& operator=(const IdleCountScope&) = delete;

private:
    const std::atomic<uint32_t>* outer_;
};

}  // namespace zelvar

#endif
