// Two ways to keep a group whose few reads are all (un)methylated from
// looking certain: its level's variance taken at a mean drawn towards one
// half by pseudo-reads, and the likelihood ratio of the beta-binomial
// model, which weighs such a group by what its reads can tell.
#ifndef ZELVAR_COMPARE_GROUP_PRIOR_H
#define ZELVAR_COMPARE_GROUP_PRIOR_H

#include <cstdint>
#include <vector>

#include "compare/site_model.h"

namespace zelvar {

// Pseudo-reads on each side of a group's mean.
const double kPseudoReads = 0.5;

// Each cell's share of its level's variance: v = m (1 - m) at m = (mean R +
// pseudo) / (R + 2 pseudo), R the effective reads n / (1 + (n - 1) phi)
// summed over the cells of its design row (its group), so that a mean of 0
// or 1 on few reads keeps the variance of what those reads can tell apart.
std::vector<double> prior_variances(const DesignMatrix& design, const SiteCells& cells,
                                    const std::vector<double>& mean, double phi, double pseudo);

// fit_levels with the second pass weighted by prior_variances. False when
// the design's columns are not identified by the cells.
bool fit_levels_with_prior(const DesignMatrix& design, const SiteCells& cells, double phi,
                           uint32_t column, double pseudo, LevelFit& fit);

// The signed root of twice the log-likelihood ratio of the design's fit
// against that of the design without the column (for two groups: one mean
// for all cells), both beta-binomial at dispersion phi and
// fitted by fit_levels, signed by the column's estimate; 0 when either fit
// fails or the ratio is not positive.
double signed_likelihood_ratio(const DesignMatrix& design, const SiteCells& cells, double phi,
                               uint32_t column);

}  // namespace zelvar

#endif
