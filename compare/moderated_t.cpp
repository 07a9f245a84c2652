/*
 * Turns each site's weighted fit into a t whose variance borrows strength from the other sites.
 * level_spread() runs per site, estimate_variance_prior() then needs all those results together,
 * and moderated_t() applies the one prior to each site. A site without residual degrees of freedom
 * does not shape the prior but can still get its t from it.
 */
#include "compare/moderated_t.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/math/special_functions/digamma.hpp>
#include <boost/math/special_functions/polygamma.hpp>
#include <boost/math/special_functions/trigamma.hpp>

namespace zelvar {

LevelSpread level_spread(const DesignMatrix& design, const SiteCells& cells, double phi,
                         uint32_t column)
{
    LevelSpread s;
    std::vector<double> w(cells.size, 0.0);
    uint32_t used = 0;
    for (uint32_t k = 0; k < cells.size; ++k) {
        const double n = cells.total[k];
        // A cell without reads keeps weight 0 and is not counted, so it adds no degree of freedom.
        if (n > 0) {
            w[k] = n / (1 + (n - 1) * phi);
            ++used;
        }
    }
    LevelFit fit;
    if (!least_squares(design, cells, w, column, fit))
        return s;
    s.fitted = true;
    s.difference = fit.coefficient.estimate;
    s.scale = fit.coefficient.variance;
    s.df = double(used) - double(design.columns);
    s.variance = s.df > 0 ? fit.residual / s.df : 0;
    return s;
}

double trigamma_inverse(double x)
{
    // Newton's method on 1 / trigamma, which is nearly linear.
    if (x > 1e7)
        return 1 / std::sqrt(x);
    // For small x the inverse approaches 1 / x, and for large x 1 / sqrt(x), so both ends skip the
    // iteration.
    if (x < 1e-6)
        return 1 / x;
    // This start lies above the root, so the steps are negative and the loop ends when the
    // relative decrease falls below 1e-8.
    double y = 0.5 + 1 / x;
    for (int i = 0; i < 50; ++i) {
        const double tri = boost::math::trigamma(y);
        const double step = tri * (1 - tri / x) / boost::math::polygamma(2, y);
        y += step;
        if (-step / y < 1e-8)
            break;
    }
    return y;
}

VariancePrior estimate_variance_prior(const std::vector<LevelSpread>& sites)
{
    std::vector<double> positive;
    for (const LevelSpread& s : sites)
        if (s.fitted && s.df > 0)
            positive.push_back(s.variance);
    VariancePrior prior;
    // The default prior has df 0, which leaves moderated_t() with the site's own variance.
    if (positive.size() < 10)
        return prior;
    std::vector<double> sorted(positive);
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    // The inner bound keeps the floor positive when the median is 0, so the logarithm below stays
    // finite.
    const double floor = 1e-5 * std::max(sorted[sorted.size() / 2], 1e-12);
    double sum = 0, excess = 0;
    size_t n = 0;
    std::vector<double> e;
    for (const LevelSpread& s : sites) {
        if (!(s.fitted && s.df > 0))
            continue;
        const double half = s.df / 2;
        // Removes the bias that a site's degrees of freedom give its log variance, making sites of
        // different df comparable.
        e.push_back(std::log(std::max(s.variance, floor)) - boost::math::digamma(half) +
                    std::log(half));
        excess += boost::math::trigamma(half);
        sum += e.back();
        ++n;
    }
    const double mean = sum / double(n);
    double squares = 0;
    for (const double v : e)
        squares += (v - mean) * (v - mean);
    const double spread = squares / double(n - 1) - excess / double(n);
    if (spread > 0) {
        // Solves trigamma(df / 2) = spread: a spread of about 1.645 gives df = 2.
        prior.df = 2 * trigamma_inverse(spread);
        prior.variance =
            std::exp(mean + boost::math::digamma(prior.df / 2) - std::log(prior.df / 2));
    } else {
        prior.df = std::numeric_limits<double>::infinity();
        prior.variance = std::exp(mean);
    }
    return prior;
}

double moderated_t(const LevelSpread& site, const VariancePrior& prior)
{
    if (!site.fitted || !(site.scale > 0))
        return 0;
    // Prior df 4 at 0.02 and site df 2 at 0.05 average to 0.18 / 6 = 0.03. An infinite df is taken
    // separately, since the average would be NaN.
    double variance;
    if (std::isinf(prior.df))
        variance = prior.variance;
    else
        variance = (prior.df * prior.variance + site.df * site.variance) / (prior.df + site.df);
    if (!(variance > 0))
        return 0;
    return site.difference / std::sqrt(variance * site.scale);
}

}  // namespace zelvar
