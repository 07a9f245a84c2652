/*
 * Turns test statistics into two-sided p-values, normal or Student's t by the degrees of freedom,
 * and p-values into q-values, with NaN passing through both.
 */
#include "compare/site_result.h"

#include <algorithm>
#include <cmath>

#include <boost/math/distributions/students_t.hpp>

namespace zelvar {

double site_pvalue(const SiteResult& s)
{
    if (!s.tested || std::isnan(s.statistic))
        return kNotAvailable;
    const double z = std::fabs(s.statistic);
    // A statistic of 1.96 gives about 0.05 here.
    if (std::isinf(s.df))
        return std::erfc(z / std::sqrt(2.0));
    if (!(s.df > 0))
        return kNotAvailable;
    return 2 * boost::math::cdf(boost::math::complement(boost::math::students_t(s.df), z));
}

std::vector<double> bh_qvalues(const std::vector<double>& p)
{
    std::vector<size_t> order;
    for (size_t i = 0; i < p.size(); ++i)
        if (!std::isnan(p[i]))
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&p](size_t a, size_t b) { return p[a] < p[b]; });
    std::vector<double> q(p.size(), kNotAvailable);
    const double m = static_cast<double>(order.size());
    double smallest = 1;
    // Going from the largest p down carries the minimum along: 0.01, 0.03 and 0.04 give 0.04, then
    // 0.045 lowered to 0.04, then 0.03.
    for (size_t r = order.size(); r-- > 0;) {
        smallest = std::min(smallest, p[order[r]] * m / static_cast<double>(r + 1));
        q[order[r]] = smallest;
    }
    return q;
}

}  // namespace zelvar
