/*
 * Fits the methylated fractions of a set of cells on a design and finds the dispersion that goes
 * with the fit. A caller builds a design, fits it with fit_levels, takes a moment estimate from
 * the fitted means and pools such estimates into a prior. shrunk_dispersion then searches for the
 * dispersion that best suits both the cells' likelihood and the prior, holding the means fixed, so
 * a fit has to come first. No state is kept between calls; row k of a design, weight k and mean k
 * belong to cell k.
 */
#include "compare/site_model.h"

#include <algorithm>
#include <cmath>

namespace zelvar {

DesignMatrix two_group_design(const uint8_t* group, uint32_t cells)
{
    DesignMatrix d;
    d.rows = cells;
    d.columns = 2;
    d.x.resize(size_t(cells) * 2);
    for (uint32_t k = 0; k < cells; ++k) {
        d.x[2 * k] = 1;
        // Group 1's row is (1, 1) and group 2's (1, 0), so the intercept is group 2's mean.
        d.x[2 * k + 1] = group[k] == 0 ? 1 : 0;
    }
    return d;
}

bool cell_design(const SampleDesignRows& design, const uint32_t* sample, const SiteCells& cells,
                 DesignMatrix& out)
{
    const DesignMatrix& all = design.samples;
    std::vector<uint32_t> kept;
    for (uint32_t j = 0; j < all.columns; ++j) {
        bool used = false;
        for (uint32_t k = 0; k < cells.size && !used; ++k)
            used = cells.total[k] > 0 && all.at(sample[k], j) != 0;
        // The intercept is kept as soon as one cell has reads, so a kept column 1 stays in second
        // place. Without reads at all, column 1 is unused and the design is refused.
        if (used)
            kept.push_back(j);
        else if (j == 1)
            return false;
    }
    // Cells without reads keep their rows, so that rows and cells still match by index.
    out.rows = cells.size;
    out.columns = uint32_t(kept.size());
    out.x.resize(size_t(out.rows) * out.columns);
    for (uint32_t k = 0; k < cells.size; ++k)
        for (uint32_t j = 0; j < out.columns; ++j)
            out.x[size_t(k) * out.columns + j] = all.at(sample[k], kept[j]);
    return true;
}

// A level of 1 counts as 0.995 and gives 0.004975 instead of 0, by which precision_weights would
// divide.
static double clipped_variance(double mu)
{
    mu = std::min(0.995, std::max(0.005, mu));
    return mu * (1 - mu);
}

// Solves a x = b for a small symmetric positive definite a (Gauss-Jordan
// with partial pivoting); a is replaced by its inverse. False when singular.
static bool invert(std::vector<double>& a, uint32_t p)
{
    std::vector<double> inv(size_t(p) * p, 0.0);
    for (uint32_t i = 0; i < p; ++i)
        inv[size_t(i) * p + i] = 1;
    for (uint32_t c = 0; c < p; ++c) {
        uint32_t pivot = c;
        for (uint32_t r = c + 1; r < p; ++r)
            if (std::fabs(a[size_t(r) * p + c]) > std::fabs(a[size_t(pivot) * p + c]))
                pivot = r;
        // A copy, since the division below turns the pivot itself into 1 partway along the row.
        const double top = a[size_t(pivot) * p + c];
        // Written so that a NaN pivot fails too; a is then left partly reduced.
        if (!(std::fabs(top) > 1e-12))
            return false;
        for (uint32_t k = 0; k < p; ++k) {
            std::swap(a[size_t(c) * p + k], a[size_t(pivot) * p + k]);
            std::swap(inv[size_t(c) * p + k], inv[size_t(pivot) * p + k]);
        }
        for (uint32_t k = 0; k < p; ++k) {
            a[size_t(c) * p + k] /= top;
            inv[size_t(c) * p + k] /= top;
        }
        for (uint32_t r = 0; r < p; ++r) {
            const double f = a[size_t(r) * p + c];
            if (r == c || f == 0)
                continue;
            for (uint32_t k = 0; k < p; ++k) {
                a[size_t(r) * p + k] -= f * a[size_t(c) * p + k];
                inv[size_t(r) * p + k] -= f * inv[size_t(c) * p + k];
            }
        }
    }
    a.swap(inv);
    return true;
}

bool least_squares(const DesignMatrix& d, const SiteCells& cells, const std::vector<double>& weight,
                   uint32_t column, LevelFit& fit)
{
    const uint32_t p = d.columns;
    std::vector<double> xtwx(size_t(p) * p, 0.0), xtwy(p, 0.0);
    for (uint32_t k = 0; k < cells.size; ++k) {
        const double n = cells.total[k];
        // With 0 reads the fraction would be 0 / 0, and its NaN would spread through the sums.
        if (!(n > 0))
            continue;
        const double y = cells.meth[k] / n;
        for (uint32_t i = 0; i < p; ++i) {
            xtwy[i] += weight[k] * d.at(k, i) * y;
            for (uint32_t j = 0; j < p; ++j)
                xtwx[size_t(i) * p + j] += weight[k] * d.at(k, i) * d.at(k, j);
        }
    }
    // From here on xtwx holds the inverse, which gives both the coefficients and the variance.
    if (!invert(xtwx, p))
        return false;
    std::vector<double> beta(p, 0.0);
    for (uint32_t i = 0; i < p; ++i)
        for (uint32_t j = 0; j < p; ++j)
            beta[i] += xtwx[size_t(i) * p + j] * xtwy[j];
    fit.mean.assign(cells.size, 0.0);
    fit.residual = 0;
    for (uint32_t k = 0; k < cells.size; ++k) {
        double mu = 0;
        for (uint32_t i = 0; i < p; ++i)
            mu += d.at(k, i) * beta[i];
        const double n = cells.total[k];
        if (n > 0) {
            const double r = cells.meth[k] / n - mu;
            fit.residual += weight[k] * r * r;
        }
        // The identity link can put mu outside 0 to 1, where the likelihood is not defined. Only
        // the stored mean is clipped: the residual and the coefficient keep the unclipped fit.
        fit.mean[k] = std::min(1.0, std::max(0.0, mu));
    }
    fit.coefficient.estimate = beta[column];
    fit.coefficient.variance = xtwx[size_t(column) * p + column];
    return true;
}

void precision_weights(const SiteCells& cells, double phi, const std::vector<double>& v,
                       std::vector<double>& w)
{
    w.assign(cells.size, 0.0);
    for (uint32_t k = 0; k < cells.size; ++k) {
        const double n = cells.total[k];
        // Reads of one cell are correlated, so more of them add less and less: at v = 0.25, 10
        // reads weigh 40 when phi is 0 but about 21 when it is 0.1, and no depth brings the weight
        // above 1 / (v phi) = 40.
        if (n > 0)
            w[k] = n / (v[k] * (1 + (n - 1) * phi));
    }
}

bool fit_levels(const DesignMatrix& design, const SiteCells& cells, double phi, uint32_t column,
                LevelFit& fit)
{
    std::vector<double> v(cells.size, 1.0), w;
    precision_weights(cells, phi, v, w);
    if (!least_squares(design, cells, w, column, fit))
        return false;
    // With two groups v is the same throughout a group, so the second pass leaves the group means
    // as they were, up to rounding, and mainly sets the coefficient's variance.
    for (uint32_t k = 0; k < cells.size; ++k)
        v[k] = clipped_variance(fit.mean[k]);
    precision_weights(cells, phi, v, w);
    return least_squares(design, cells, w, column, fit);
}

// A mean of exactly 0 or 1, which the clipping in least_squares can give, would make the Pearson
// term divide by 0 and the likelihood take the log gamma of 0.
static bool informative(double mu)
{
    return mu > 0 && mu < 1;
}

double moment_dispersion(const SiteCells& cells, const std::vector<double>& mean, uint32_t columns)
{
    double pearson = 0, extra = 0;
    uint32_t used = 0, all = 0;
    for (uint32_t k = 0; k < cells.size; ++k) {
        const double n = cells.total[k];
        if (!(n > 0))
            continue;
        ++all;
        if (!informative(mean[k]))
            continue;
        const double r = cells.meth[k] - n * mean[k];
        pearson += r * r / (n * mean[k] * (1 - mean[k]));
        extra += n - 1;
        ++used;
    }
    if (used == 0)
        return -1;
    // With 4 cells with reads and 2 columns, df is 2 when all 4 are used and 1 when 2 are.
    const double df = used - double(columns) * used / all;
    // When each used cell has a single read, extra is 0: one read cannot show correlation within a
    // cell.
    if (!(df > 0.5) || !(extra > 0))
        return -1;
    // E[pearson] = sum of (1 + (n - 1) phi) less the fitted share.
    const double phi = (pearson - df) / (extra * df / used);
    // Two samples per group with 10 reads each, 3 and 7 of them methylated, give pearson 6.4, df 2
    // and extra 36, so phi = 4.4 / 18 = 0.24. Less spread than sampling gives would make phi
    // negative; it becomes 0, since a negative return means no estimate.
    return std::min(0.5, std::max(0.0, phi));
}

DispersionPrior estimate_dispersion_prior(const std::vector<double>& moment_estimates)
{
    double sum = 0, squares = 0;
    size_t n = 0;
    // A zero estimate (the reads vary no more than sampling makes them)
    // counts as the smallest dispersion searched: leaving zeros out would
    // centre the prior on the sites that vary most.
    for (const double phi : moment_estimates)
        if (phi >= 0) {
            const double l = std::log(std::max(phi, kMinDispersion));
            sum += l;
            squares += l * l;
            ++n;
        }
    DispersionPrior prior;
    if (n < 10)
        return prior;
    prior.log_mean = sum / double(n);
    const double var = (squares - sum * sum / double(n)) / double(n - 1);
    // The floor keeps log_sd at 0.01 or more, as shrunk_dispersion divides by it; equal estimates
    // would give 0.
    prior.log_sd = std::sqrt(std::max(var, 1e-4));
    return prior;
}

// lgamma_r puts the sign in a local variable where lgamma may write the global signgam, so sites
// can be worked on in parallel.
static double log_gamma(double x)
{
    int sign;
    return lgamma_r(x, &sign);
}

double beta_binomial_loglik(const SiteCells& cells, const std::vector<double>& mean, double phi)
{
    // scale is the sum of the beta distribution's two parameters: phi = 0.1 gives 9, and a mean of
    // 0.5 then a = b = 4.5. phi must be above 0 and below 1.
    const double scale = (1 - phi) / phi;
    const double log_gamma_scale = log_gamma(scale);  // the same in every cell
    double sum = 0;
    for (uint32_t k = 0; k < cells.size; ++k) {
        const double n = cells.total[k], m = cells.meth[k];
        if (!(n > 0) || !informative(mean[k]))
            continue;
        const double a = mean[k] * scale, b = (1 - mean[k]) * scale;
        sum += log_gamma(m + a) + log_gamma(n - m + b) - log_gamma(n + scale) - log_gamma(a) -
            log_gamma(b) + log_gamma_scale;
    }
    return sum;
}

// The log of the product of the nonzero pivots of a Cholesky factor of a
// small symmetric positive semidefinite a: its determinant, or over the
// directions it has where columns are collinear or zero.
static double log_pivots(std::vector<double> a, uint32_t p)
{
    double sum = 0;
    for (uint32_t j = 0; j < p; ++j) {
        double d = a[size_t(j) * p + j];
        for (uint32_t k = 0; k < j; ++k)
            d -= a[size_t(j) * p + k] * a[size_t(j) * p + k];
        // The test is relative to the column's own diagonal, so it does not depend on the size of
        // the weights; a zero column fails it as well.
        const bool kept = d > 1e-9 * a[size_t(j) * p + j];
        const double root = kept ? std::sqrt(d) : 0;
        if (kept)
            sum += std::log(d);
        for (uint32_t i = j + 1; i < p; ++i) {
            double x = a[size_t(i) * p + j];
            for (uint32_t k = 0; k < j; ++k)
                x -= a[size_t(i) * p + k] * a[size_t(j) * p + k];
            // A dropped column is set to 0 so that it takes nothing off later pivots.
            a[size_t(i) * p + j] = kept ? x / root : 0;
        }
    }
    return sum;
}

double adjusted_loglik(const DesignMatrix& design, const SiteCells& cells,
                       const std::vector<double>& mean, double phi)
{
    std::vector<double> v(cells.size), w;
    for (uint32_t k = 0; k < cells.size; ++k)
        v[k] = clipped_variance(mean[k]);
    // The weights are taken anew at each phi: a larger phi lowers them and so the determinant,
    // which is what moves the mode upwards.
    precision_weights(cells, phi, v, w);
    const uint32_t p = design.columns;
    std::vector<double> xtwx(size_t(p) * p, 0.0);
    bool any = false;
    for (uint32_t k = 0; k < cells.size; ++k) {
        any = any || (cells.total[k] > 0 && informative(mean[k]));
        for (uint32_t i = 0; i < p; ++i)
            for (uint32_t j = 0; j < p; ++j)
                xtwx[size_t(i) * p + j] += w[k] * design.at(k, i) * design.at(k, j);
    }
    const double l = beta_binomial_loglik(cells, mean, phi);
    // Without an informative cell the likelihood is 0 at any phi, and the determinant alone would
    // pull phi up; returning l leaves the choice to the prior.
    return any ? l - 0.5 * log_pivots(xtwx, p) : l;
}

// The maximum of density(log phi) within [ln kMinDispersion, ln 0.5].
template <typename Density>
static double posterior_mode(const Density& density)
{
    // Golden-section search: the density is unimodal in log phi in practice.
    const double g = 0.6180339887498949;
    double lo = std::log(kMinDispersion), hi = std::log(0.5);
    // Because g * g = 1 - g, the inner point that survives a step lies where the next step needs
    // one, so each step evaluates the density once.
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    double fa = density(a), fb = density(b);
    // 24 steps narrow the range of about 8.5 in log phi to about 0.00008.
    for (int i = 0; i < 24; ++i) {
        if (fa < fb) {
            lo = a;
            a = b;
            fa = fb;
            b = lo + g * (hi - lo);
            fb = density(b);
        } else {
            hi = b;
            b = a;
            fb = fa;
            a = hi - g * (hi - lo);
            fa = density(a);
        }
    }
    return std::exp(0.5 * (lo + hi));
}

double shrunk_dispersion(const SiteCells& cells, const std::vector<double>& mean,
                         const DispersionPrior& prior)
{
    // The normal prior's log density without its constant is added to the likelihood: a log phi
    // one log_sd from log_mean costs 0.5, two cost 2.
    return posterior_mode([&](double l) {
        const double d = (l - prior.log_mean) / prior.log_sd;
        return beta_binomial_loglik(cells, mean, std::exp(l)) - 0.5 * d * d;
    });
}

double shrunk_dispersion(const DesignMatrix& design, const SiteCells& cells,
                         const std::vector<double>& mean, const DispersionPrior& prior)
{
    // The design has to be the one the means were fitted on, as its columns set the adjustment.
    return posterior_mode([&](double l) {
        const double d = (l - prior.log_mean) / prior.log_sd;
        return adjusted_loglik(design, cells, mean, std::exp(l)) - 0.5 * d * d;
    });
}

}  // namespace zelvar
