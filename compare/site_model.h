// The beta-binomial model of one site: the cells (one sample's reads at the
// site) are fitted on a design, with a dispersion shared by the site's cells
// and shrunk towards a prior estimated across all sites (empirical Bayes).
#ifndef ZELVAR_COMPARE_SITE_MODEL_H
#define ZELVAR_COMPARE_SITE_MODEL_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvar {

// The reads of a site's cells.
struct SiteCells {
    const float* meth;
    const float* total;
    uint32_t size;
};

// One row per cell, one column per coefficient. Each cell's methylated
// fraction has the mean x . beta (identity link).
struct DesignMatrix {
    uint32_t rows = 0;
    uint32_t columns = 0;
    std::vector<double> x;  // row by row

    double at(uint32_t row, uint32_t column) const { return x[size_t(row) * columns + column]; }
};

// An intercept and group 1's indicator (group[k] == 0 for group 1), so
// coefficient 1 is group 1's mean minus group 2's.
DesignMatrix two_group_design(const uint8_t* group, uint32_t cells);

// A design of the samples rather than of one site's cells: one row per
// sample, group 1's n1 samples first, column 0 the intercept and column 1
// group 1's indicator, so that coefficient 1 is group 1's mean minus group
// 2's adjusted for the other columns (pairs, covariates).
struct SampleDesignRows {
    DesignMatrix samples;
    uint32_t n1 = 0;
};

// The rows of `design` for the listed samples, one per cell, without the
// columns that are zero in every cell with reads (a pair neither of whose
// samples is covered), so that the fit stays identified; column 1 stays the
// group's. False when the group's column is itself zero in all of them.
bool cell_design(const SampleDesignRows& design, const uint32_t* sample, const SiteCells& cells,
                 DesignMatrix& out);

// A coefficient of a fit and its variance.
struct CoefficientFit {
    double estimate = 0;
    double variance = 0;
};

// Each cell's mean under the fit, beside the coefficient.
struct LevelFit {
    CoefficientFit coefficient;  // its variance: the diagonal term of (X'WX)^-1
    std::vector<double> mean;
    double residual = 0;  // weighted sum of squared residuals of the fractions
};

// Weighted least squares of the cells' methylated fractions on the design;
// cells without reads have no weight. False when the design's columns are
// not identified by the cells.
bool least_squares(const DesignMatrix& design, const SiteCells& cells,
                   const std::vector<double>& weight, uint32_t column, LevelFit& fit);

// Each cell's beta-binomial precision n / (v (1 + (n - 1) phi)), with v[k]
// its level's variance; 0 for a cell without reads.
void precision_weights(const SiteCells& cells, double phi, const std::vector<double>& v,
                       std::vector<double>& w);

// Weighted least squares of the cells' methylated fractions on the design,
// each cell weighted by its beta-binomial precision n / (v (1 + (n - 1)
// phi)), v = mu (1 - mu) at the cell's fitted mean (kept within
// [0.005, 0.995] so that fully (un)methylated groups stay finite): a first
// pass with v = 1, a second with the first pass's means. False when the
// design's columns are not identified by the cells.
bool fit_levels(const DesignMatrix& design, const SiteCells& cells, double phi, uint32_t column,
                LevelFit& fit);

// Log-normal prior of the dispersion: log phi ~ N(log_mean, log_sd^2).
struct DispersionPrior {
    double log_mean = -3;
    double log_sd = 1;
};

// Moment estimate of the dispersion from the cells' Pearson residuals
// around their fitted means, over the cells whose mean lies strictly
// between 0 and 1 (the others tell nothing of it), each taking its share of
// the design's columns off the degrees of freedom; negative when no degree
// of freedom is left.
double moment_dispersion(const SiteCells& cells, const std::vector<double>& mean, uint32_t columns);

// The smallest dispersion the model takes.
const double kMinDispersion = 1e-4;

// The prior from the sites' moment estimates (the negative ones, which tell
// nothing, left out; zeros taken as kMinDispersion): mean and standard
// deviation of their logarithms (the defaults when fewer than 10). The
// FDR report's statistics take it; the site report's dispersions take the
// prior by marginal likelihood (compare/dispersion_prior.h), which the many
// zero estimates of small groups do not draw down.
DispersionPrior estimate_dispersion_prior(const std::vector<double>& moment_estimates);

// Beta-binomial log-likelihood of the cells at the given means, without the
// binomial coefficients; cells whose mean is 0 or 1 add nothing.
double beta_binomial_loglik(const SiteCells& cells, const std::vector<double>& mean, double phi);

// The beta-binomial log-likelihood at the fitted means less half the log
// determinant of X'WX (of its nonzero pivots where columns are collinear or
// zero), W the cells' precision weights at phi with clipped variances, as
// fit_levels weighs them: the fitted means take their share of the spread,
// which the likelihood alone would not leave to phi (with two samples per
// group it puts phi near 0 at most sites). A cell at a mean of 0 or 1 adds
// nothing to the likelihood but its weight still counts: the mean was fitted
// to it (on null data, leaving such cells out of X'WX took the share of
// p < 0.01 at 2 v 2 from 2.4 % to 2.7 %). Just the likelihood when no cell
// is within 0 and 1.
double adjusted_loglik(const DesignMatrix& design, const SiteCells& cells,
                       const std::vector<double>& mean, double phi);

// The dispersion of largest posterior density under the prior, on
// log phi within [ln kMinDispersion, ln 0.5].
double shrunk_dispersion(const SiteCells& cells, const std::vector<double>& mean,
                         const DispersionPrior& prior);

// As shrunk_dispersion, on the adjusted likelihood of the site's design.
double shrunk_dispersion(const DesignMatrix& design, const SiteCells& cells,
                         const std::vector<double>& mean, const DispersionPrior& prior);

}  // namespace zelvar

#endif
