/*
 * Gives the logarithm of a binomial term, and passes digamma and lgamma on to Boost.
 */
#include "stats/special_functions.h"

#include <cmath>

#include <boost/math/special_functions/digamma.hpp>
#include <boost/math/special_functions/gamma.hpp>

namespace zelvar {

double log_binom(uint32_t k, uint32_t j, double p)
{
    const double lp = std::log(p);
    const double lq = std::log(1 - p);
    // With k or j zero, the general formula could multiply 0 by an infinite logarithm, at p 0 or
    // 1, giving NaN.
    if (k == 0)
        return static_cast<double>(k + j) * lq;
    if (j == 0)
        return static_cast<double>(k + j) * lp;
    double s = k * lp + j * lq;
    for (uint32_t i = 1; i <= k; ++i)
        s = s + std::log(static_cast<double>(j + i) / static_cast<double>(i));
    return s;
}

double fast_digamma(double x)
{
    return boost::math::digamma(x);
}

double fast_gamma(double x)
{
    return boost::math::lgamma(x);
}

}  // namespace zelvar
