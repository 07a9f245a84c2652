// How many of the --jobs threads have no whole piece of work to take, as the
// scheduler of ordered work (threads/ordered_work.h) last counted them. A
// piece that could spread its own work over several threads does so only
// while some are idle: spreading costs more CPU time than running the same
// work on one thread, and gains nothing while every thread has a piece.
#ifndef ZELVAR_THREADS_IDLE_THREADS_H
#define ZELVAR_THREADS_IDLE_THREADS_H

#include <atomic>
#include <cstdint>

namespace zelvar {

// While no ordered work runs, every thread counts as idle.
constexpr uint32_t kAllIdle = UINT32_MAX;

inline std::atomic<uint32_t>& idle_thread_count()
{
    static std::atomic<uint32_t> count{kAllIdle};
    return count;
}

inline uint32_t idle_threads()
{
    return idle_thread_count().load(std::memory_order_relaxed);
}

inline void set_idle_threads(uint32_t count)
{
    idle_thread_count().store(count, std::memory_order_relaxed);
}

}  // namespace zelvar

#endif
