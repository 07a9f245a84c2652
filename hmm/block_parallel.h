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

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

namespace zelvar {

// Below this many columns, starting tasks costs more than it gains.
constexpr uint32_t kParallelColumns = 2048;

inline bool parallel_block(uint32_t threads, uint32_t columns)
{
    return threads > 1 && columns >= kParallelColumns;
}

// ThreadSanitizer cannot see the synchronisation inside the TBB library, which
// is not built for it; under it the same tasks run on plain threads, so that
// it checks the engines' own reads and writes.
#if defined(__SANITIZE_THREAD__)
constexpr bool kPlainThreads = true;
#else
constexpr bool kPlainThreads = false;
#endif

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

// Calls fn(first, last) on consecutive parts of [0, n), at most `parts` of
// them, each part on one task.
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
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, parts, 1),
        [&](const tbb::blocked_range<size_t>& range) {
            for (size_t p = range.begin(); p != range.end(); ++p)
                fn(n * p / parts, n * (p + 1) / parts);
        },
        tbb::simple_partitioner());
}

}  // namespace zelvar

#endif
