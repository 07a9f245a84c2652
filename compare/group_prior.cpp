/*
 * Fits a site's levels at a dispersion the caller supplies. fit_levels_with_prior() fits twice,
 * the first pass serving to give the means from which prior_variances() derives the weights of the
 * second. signed_likelihood_ratio() goes through fit_levels() instead, so the pseudo-reads play no
 * part in it.
 */
#include "compare/group_prior.h"

#include <cmath>

namespace zelvar {

// Compares exactly: cells pool their reads only when their design values are identical.
static bool same_row(const DesignMatrix& d, uint32_t a, uint32_t b)
{
    for (uint32_t i = 0; i < d.columns; ++i)
        if (d.at(a, i) != d.at(b, i))
            return false;
    return true;
}

std::vector<double> prior_variances(const DesignMatrix& d, const SiteCells& cells,
                                    const std::vector<double>& mean, double phi, double pseudo)
{
    std::vector<double> reads(cells.size, 0.0), v(cells.size, 1.0);
    for (uint32_t k = 0; k < cells.size; ++k) {
        const double n = cells.total[k];
        if (n > 0)
            reads[k] = n / (1 + (n - 1) * phi);
    }
    for (uint32_t k = 0; k < cells.size; ++k) {
        double r = 0;
        for (uint32_t j = 0; j < cells.size; ++j)
            if (same_row(d, k, j))
                r += reads[j];
        // With mean 0, r = 4 and pseudo = 0.5, m is 0.5 / 5 = 0.1 and v is 0.09 instead of 0. A
        // positive pseudo also keeps the divisor above zero for a row without reads.
        const double m = (mean[k] * r + pseudo) / (r + 2 * pseudo);
        v[k] = m * (1 - m);
    }
    return v;
}

bool fit_levels_with_prior(const DesignMatrix& d, const SiteCells& cells, double phi,
                           uint32_t column, double pseudo, LevelFit& fit)
{
    std::vector<double> v(cells.size, 1.0), w;
    precision_weights(cells, phi, v, w);
    if (!least_squares(d, cells, w, column, fit))
        return false;
    v = prior_variances(d, cells, fit.mean, phi, pseudo);
    precision_weights(cells, phi, v, w);
    return least_squares(d, cells, w, column, fit);
}

double signed_likelihood_ratio(const DesignMatrix& d, const SiteCells& cells, double phi,
                               uint32_t column)
{
    LevelFit full, common;
    if (!fit_levels(d, cells, phi, column, full))
        return 0;
    DesignMatrix reduced;  // the design without the column tested
    reduced.rows = d.rows;
    reduced.columns = d.columns - 1;
    for (uint32_t k = 0; k < d.rows; ++k)
        for (uint32_t j = 0; j < d.columns; ++j)
            if (j != column)
                reduced.x.push_back(d.at(k, j));
    // Column 0 is just a placeholder here, as only the means of this fit are used.
    if (!fit_levels(reduced, cells, phi, 0, common))
        return 0;
    const double twice = 2 * (beta_binomial_loglik(cells, full.mean, phi) -
                              beta_binomial_loglik(cells, common.mean, phi));
    // Written as a negation so that NaN also returns 0.
    if (!(twice > 0))
        return 0;
    const double root = std::sqrt(twice);
    return full.coefficient.estimate < 0 ? -root : root;
}

}  // namespace zelvar
