// A moderated t on the per-sample levels of a site: coverage-weighted
// group means, and a residual variance shrunk towards a prior estimated
// across all sites (an F-distributed spread of the sites' variances).
#ifndef ZELVAR_COMPARE_MODERATED_T_H
#define ZELVAR_COMPARE_MODERATED_T_H

#include <vector>

#include "compare/site_model.h"

namespace zelvar {

// One site's weighted fit before moderation.
struct LevelSpread {
    double difference = 0;  // the coefficient tested
    double scale = 0;       // its variance per unit residual variance
    double variance = 0;    // residual variance of the levels
    double df = 0;          // its degrees of freedom
    bool fitted = false;
};

// The fit of the cells' levels on the design, each level weighted by its
// beta-binomial precision n / (1 + (n - 1) phi).
LevelSpread level_spread(const DesignMatrix& design, const SiteCells& cells, double phi,
                         uint32_t column);

// Prior of the residual variances: scaled inverse chi-square with df
// degrees of freedom around `variance`; df is infinite when the sites'
// variances spread no more than their own degrees of freedom explain.
struct VariancePrior {
    double df = 0;
    double variance = 0;
};

// The prior by matching the mean and variance of the logarithms of the
// sites' variances (those with degrees of freedom; variances floored at
// 1e-5 times their median).
VariancePrior estimate_variance_prior(const std::vector<LevelSpread>& sites);

// The t of a fitted site with its variance moderated by the prior; 0 for a
// site not fitted.
double moderated_t(const LevelSpread& site, const VariancePrior& prior);

// Inverse of the trigamma function, for x > 0.
double trigamma_inverse(double x);

}  // namespace zelvar

#endif
