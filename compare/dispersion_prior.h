// The log-normal prior of the sites' dispersions, estimated by maximum
// marginal likelihood: each site's beta-binomial likelihood on a grid of
// log phi, integrated against the prior, the product over the sites
// maximised over the prior's mean and spread. A site whose reads vary no
// more than sampling makes them counts as evidence of a small dispersion of
// the strength its depth gives, not as the smallest dispersion there is.
#ifndef ZELVAR_COMPARE_DISPERSION_PRIOR_H
#define ZELVAR_COMPARE_DISPERSION_PRIOR_H

#include <cstddef>
#include <vector>

#include "compare/site_model.h"

namespace zelvar {

// The points of log phi the likelihoods are taken at, evenly spaced over
// [ln kMinDispersion, ln 0.5], the range of shrunk_dispersion.
const int kDispersionGrid = 41;
double dispersion_grid_point(int g);

// At most this many sites estimate the prior, taken at a fixed stride.
const size_t kPriorSites = 20000;

// The indexes of the sites that estimate the prior: those with a moment
// estimate (>= 0), every k-th of them so that at most kPriorSites.
std::vector<size_t> prior_sites(const std::vector<double>& moment_estimates);

// A site's likelihood at each grid point relative to its largest,
// exp(l(g) - max l), l the adjusted likelihood of adjusted_loglik, in
// profile[0 .. kDispersionGrid).
void dispersion_profile(const DesignMatrix& design, const SiteCells& cells,
                        const std::vector<double>& mean, double* profile);

// The prior of largest marginal likelihood over the sites whose profiles
// (kDispersionGrid values each, one site after another) are given: log_mean
// within the grid, log_sd within [0.25, 3]; the defaults when fewer than 10
// sites.
DispersionPrior marginal_dispersion_prior(const std::vector<double>& profiles);

}  // namespace zelvar

#endif
