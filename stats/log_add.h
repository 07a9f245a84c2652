// Log-space arithmetic shared by the statistics, the engines and the reports.
#ifndef ZELVAR_STATS_LOG_ADD_H
#define ZELVAR_STATS_LOG_ADD_H

#include <cmath>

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

// Adds one term to a running log-space sum that started at kLogZero; a term at
// or below kLogZero, or one that is not a number, leaves the sum unchanged.
inline void log_sum(double& acc, double term)
{
    if (term > kLogZero)
        acc = log_add(acc, term);
}

}  // namespace zelvar

#endif
