// Work split into consecutive parts run on TBB's threads, each part by one
// task: what one task adds up is added in the same order whatever the
// number of parts. The loader, the engines and the mixture fit share it.
#ifndef ZELVAR_THREADS_PARALLEL_PARTS_H
#define ZELVAR_THREADS_PARALLEL_PARTS_H

#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

namespace zelvar {

// ThreadSanitizer cannot see the synchronisation inside the TBB library, which
// is not built for it; under it the same tasks run on plain threads, so that
// it checks the engines' own reads and writes.
#if defined(__SANITIZE_THREAD__)
constexpr bool kPlainThreads = true;
#else
constexpr bool kPlainThreads = false;
#endif

// Calls fn(first, last) on consecutive parts of [0, n), at most `parts` of
// them, each part on one task. A thread waiting for the parts takes only
// parts of this call meanwhile, never a whole block of the run.
template <typename Fn>
void run_parts(bool parallel, size_t n, size_t parts, const Fn& fn)
{
    if (!parallel || parts < 2 || n < 2) {
        fn(size_t(0), n);
        return;
    }
    if (parts > n)
        parts = n;
    if (kPlainThreads) {
        std::vector<std::thread> threads;
        for (size_t p = 1; p < parts; ++p)
            threads.emplace_back([&fn, n, parts, p] { fn(n * p / parts, n * (p + 1) / parts); });
        fn(size_t(0), n / parts);
        for (std::thread& t : threads)
            t.join();
        return;
    }
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(
            tbb::blocked_range<size_t>(0, parts, 1),
            [&](const tbb::blocked_range<size_t>& range) {
                for (size_t p = range.begin(); p != range.end(); ++p)
                    fn(n * p / parts, n * (p + 1) / parts);
            },
            tbb::simple_partitioner());
    });
}

// f and g, side by side when parallel, f on the calling thread (whose console
// capture, if any, then takes f's text); what either throws is thrown once
// both have ended.
template <typename F, typename G>
void run_both(bool parallel, const F& f, const G& g)
{
    if (!parallel) {
        f();
        g();
        return;
    }
    std::exception_ptr failure;
    if (kPlainThreads) {
        std::thread other([&] {
            try {
                g();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        try {
            f();
        } catch (...) {
            other.join();
            throw;
        }
        other.join();
    } else {
        tbb::this_task_arena::isolate([&] {
            tbb::task_group group;
            group.run([&] { g(); });
            try {
                f();
            } catch (...) {
                failure = std::current_exception();
            }
            group.wait();
        });
    }
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace zelvar

#endif
