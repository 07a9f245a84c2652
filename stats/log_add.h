// Log-space arithmetic shared by the statistics, the engines and the reports.
#ifndef ZELVAR_STATS_LOG_ADD_H
#define ZELVAR_STATS_LOG_ADD_H

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelvar {

// e^d for the 0 <= d < 30 of a log-space sum, and ln(1 + e^d) after it. The
// results are finite and not 0 and the argument of ln is above 1, so the
// error checks of glibc's exp and log wrappers never fire; on glibc for
// x86-64 the kernels behind the wrappers are called directly (the same code,
// the same bits), which saves a call and, for exp, a test that waits on the
// result.
#if defined(__GLIBC__) && defined(__x86_64__)
extern "C" double __exp_finite(double);
extern "C" double __log_finite(double);
__asm__(".symver __exp_finite, __exp_finite@GLIBC_2.15");
__asm__(".symver __log_finite, __log_finite@GLIBC_2.15");
inline double exp_of_gap(double d)
{
    return __exp_finite(d);
}
inline double log_of_sum(double x)
{
    return __log_finite(x);
}
#else
inline double exp_of_gap(double d)
{
    return std::exp(d);
}
inline double log_of_sum(double x)
{
    return std::log(x);
}
#endif

// Stands for the logarithm of 0.
constexpr double kLogZero = -2e20;

// a > b ? a : b and a < b ? a : b, NaN and signed zeros included, as the
// one instruction that computes each on x86-64 instead of a branch on which
// is larger.
#if defined(__SSE2__)
inline double larger_first(double a, double b)
{
    return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(a), _mm_set_sd(b)));
}
inline double smaller_first(double a, double b)
{
    return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(a), _mm_set_sd(b)));
}
#else
inline double larger_first(double a, double b)
{
    return a > b ? a : b;
}
inline double smaller_first(double a, double b)
{
    return a < b ? a : b;
}
#endif

// The threshold of log_add: a value at or below -1e20 counts as log 0, and a
// difference of 30 or more leaves the larger value unchanged.
inline bool log_add_keeps_hi(double hi, double lo)
{
    return (lo <= -1e20) | (hi - lo >= 30);
}

// ln(e^x + e^y), thresholded as above. Why ln(1 + e^d) and the order of
// every sum stay as they are: docs/design.md, "Fidelity rules".
inline double log_add(double x, double y)
{
    const double hi = larger_first(x, y);
    const double lo = smaller_first(y, x);
    if (log_add_keeps_hi(hi, lo))
        return hi;
    return lo + log_of_sum(1 + exp_of_gap(hi - lo));
}

// Adds one term to a running log-space sum that started at kLogZero; a term at
// or below kLogZero, or one that is not a number, leaves the sum unchanged.
inline void log_sum(double& acc, double term)
{
    if (term > kLogZero)
        acc = log_add(acc, term);
}

// The log_sums of one or two rows of terms, gathered so that all their exps
// are called first, then their logs: the calls of different sums follow each
// other closely and run overlapped. A term that the sum drops, or that keeps
// the larger value, is settled while gathering.
constexpr uint32_t kMaxEach = 64;
struct PendingSums {
    double* where[2 * kMaxEach];
    double low[2 * kMaxEach], e[2 * kMaxEach];
    uint32_t m = 0;

    // log_sum(acc, term): settled at once when the term is dropped or keeps
    // the larger value, otherwise left for finish().
    void put(double& acc, double term)
    {
        if (!(term > kLogZero))
            return;
        const double hi = larger_first(acc, term);
        const double lo = smaller_first(term, acc);
        if (log_add_keeps_hi(hi, lo)) {
            acc = hi;
            return;
        }
        where[m] = &acc;
        low[m] = lo;
        e[m] = hi - lo;
        ++m;
    }
    // put(acc[i], term[i]) for every i < n, n at most kMaxEach. Between two
    // finish() calls a sum takes at most one term, and at most 2 * kMaxEach
    // terms are put in all.
    void gather(double* acc, const double* term, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            put(acc[i], term[i]);
    }
    void finish()
    {
        for (uint32_t k = 0; k < m; ++k)
            e[k] = exp_of_gap(e[k]);
        for (uint32_t k = 0; k < m; ++k)
            *where[k] = low[k] + log_of_sum(1 + e[k]);
        m = 0;
    }
};

inline void log_sum_each(double* acc, const double* term, uint32_t n)
{
    PendingSums pending;
    pending.gather(acc, term, n);
    pending.finish();
}

// Up to kSums independent log-space sums of up to kTerms terms each, added
// in lockstep: term j of every sum before term j + 1 of any, so that the exp
// and log of different sums overlap instead of waiting on each other. Each
// sum still adds its own terms in the order they were given; a shorter sum
// is padded with log 0, which the sum drops.
template <uint32_t kSums, uint32_t kTerms>
struct LockstepSums {
    static_assert(kSums <= kMaxEach, "too many sums in lockstep");
    double terms[kTerms][kSums];
    uint32_t length[kSums];
    double acc[kSums];
    uint32_t count = 0;
    uint32_t longest = 0;

    void clear()
    {
        count = 0;
        longest = 0;
    }
    // Starts a new sum and returns its index.
    uint32_t open()
    {
        length[count] = 0;
        return count++;
    }
    void add(uint32_t k, double term)
    {
        const uint32_t j = length[k]++;
        for (; longest <= j; ++longest)
            for (uint32_t i = 0; i < kSums; ++i)
                terms[longest][i] = kLogZero;
        terms[j][k] = term;
    }
    void run()
    {
        for (uint32_t k = 0; k < count; ++k)
            acc[k] = kLogZero;
        for (uint32_t j = 0; j < longest; ++j)
            log_sum_each(acc, terms[j], count);
    }
};

}  // namespace zelvar

#endif
