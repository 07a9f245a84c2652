// Log-space arithmetic shared by the statistics, the engines and the reports.
// Why the sums are written the way they are: docs/design.md, "Fidelity rules".
#ifndef ZELVAR_STATS_LOG_ADD_H
#define ZELVAR_STATS_LOG_ADD_H

#include <cmath>
#include <cstdint>

namespace zelvar {

// Stands for the logarithm of 0.
constexpr double kLogZero = -2e20;

// ln(e^x + e^y), thresholded: a value at or below -1e20 counts as log 0, and a
// difference of 30 or more leaves the larger value unchanged.
inline double log_add(double x, double y)
{
    const double hi = x > y ? x : y;
    const double lo = x > y ? y : x;
    if (lo <= -1e20 || hi - lo >= 30)
        return hi;
    return lo + std::log(1 + std::exp(hi - lo));
}

// The same value as log_add, computed without a branch on the data: exp and
// log run on a harmless argument when the threshold applies and the result
// is then selected. A mispredicted branch would throw away the exp and log
// of the other sums in flight, which costs more than the spare call.
inline double log_add_select(double x, double y)
{
    const double hi = x > y ? x : y;
    const double lo = x > y ? y : x;
    const bool keep_hi = lo <= -1e20 || hi - lo >= 30;
    const double d = keep_hi ? 0.0 : hi - lo;
    const double sum = lo + std::log(1 + std::exp(d));
    return keep_hi ? hi : sum;
}

// Adds one term to a running log-space sum that started at kLogZero; a term at
// or below kLogZero, or one that is not a number, leaves the sum unchanged.
inline void log_sum(double& acc, double term)
{
    if (term > kLogZero)
        acc = log_add(acc, term);
}

// log_sum through log_add_select.
inline void log_sum_select(double& acc, double term)
{
    const double sum = log_add_select(acc, term);
    acc = term > kLogZero ? sum : acc;
}

// Up to kSums independent log-space sums of up to kTerms terms each, added
// in lockstep: term j of every sum before term j + 1 of any, so that the exp
// and log of different sums overlap instead of waiting on each other. Each
// sum still adds its own terms in the order they were given.
template <uint32_t kSums, uint32_t kTerms>
struct LockstepSums {
    double terms[kSums][kTerms];
    uint32_t length[kSums];
    double acc[kSums];
    uint32_t count = 0;

    void clear() { count = 0; }
    // Starts a new sum and returns its index.
    uint32_t open()
    {
        length[count] = 0;
        return count++;
    }
    void add(uint32_t k, double term) { terms[k][length[k]++] = term; }
    void run()
    {
        uint32_t longest = 0;
        for (uint32_t k = 0; k < count; ++k) {
            acc[k] = kLogZero;
            if (length[k] > longest)
                longest = length[k];
        }
        for (uint32_t j = 0; j < longest; ++j)
            for (uint32_t k = 0; k < count; ++k)
                if (j < length[k])
                    log_sum(acc[k], terms[k][j]);
    }
};

}  // namespace zelvar

#endif
