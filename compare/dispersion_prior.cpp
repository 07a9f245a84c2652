#include "compare/dispersion_prior.h"

#include <algorithm>
#include <cmath>

namespace zelvar {

double dispersion_grid_point(int g)
{
    const double lo = std::log(kMinDispersion), hi = std::log(0.5);
    return lo + (hi - lo) * g / (kDispersionGrid - 1);
}

std::vector<size_t> prior_sites(const std::vector<double>& moment_estimates)
{
    size_t informative = 0;
    for (const double phi : moment_estimates)
        informative += phi >= 0;
    const size_t stride = std::max<size_t>(1, (informative + kPriorSites - 1) / kPriorSites);
    std::vector<size_t> sites;
    size_t seen = 0;
    for (size_t s = 0; s < moment_estimates.size(); ++s)
        if (moment_estimates[s] >= 0 && seen++ % stride == 0)
            sites.push_back(s);
    return sites;
}

void dispersion_profile(const DesignMatrix& design, const SiteCells& cells,
                        const std::vector<double>& mean, double* profile)
{
    double top = -INFINITY;
    for (int g = 0; g < kDispersionGrid; ++g) {
        profile[g] = adjusted_loglik(design, cells, mean, std::exp(dispersion_grid_point(g)));
        top = std::max(top, profile[g]);
    }
    for (int g = 0; g < kDispersionGrid; ++g)
        profile[g] = std::exp(profile[g] - top);
}

// Sum over the sites of the log of each one's likelihood averaged over the
// prior's weights on the grid (the normal density there, normalised).
static double marginal_loglik(const std::vector<double>& profiles, double mu, double sd)
{
    double weight[kDispersionGrid], total = 0;
    for (int g = 0; g < kDispersionGrid; ++g) {
        const double d = (dispersion_grid_point(g) - mu) / sd;
        weight[g] = std::exp(-0.5 * d * d);
        total += weight[g];
    }
    for (int g = 0; g < kDispersionGrid; ++g)
        weight[g] /= total;
    double sum = 0;
    for (size_t i = 0; i + kDispersionGrid <= profiles.size(); i += kDispersionGrid) {
        double site = 0;
        for (int g = 0; g < kDispersionGrid; ++g)
            site += profiles[i + g] * weight[g];
        sum += std::log(site);
    }
    return sum;
}

// The best point of a grid of mean and spread, in steps of `step` within
// the bounds and `reach` steps either side of the given prior.
static DispersionPrior best_on_grid(const std::vector<double>& profiles, DispersionPrior around,
                                    double step, int reach)
{
    const double lo = dispersion_grid_point(0), hi = dispersion_grid_point(kDispersionGrid - 1);
    DispersionPrior best = around;
    double best_value = -INFINITY;
    for (int i = -reach; i <= reach; ++i) {
        const double mu = around.log_mean + i * step;
        if (mu < lo - 1e-9 || mu > hi + 1e-9)
            continue;
        for (int j = -reach; j <= reach; ++j) {
            const double sd = around.log_sd + j * step;
            if (sd < 0.25 - 1e-9 || sd > 3 + 1e-9)
                continue;
            const double value = marginal_loglik(profiles, mu, sd);
            if (value > best_value) {
                best_value = value;
                best = DispersionPrior{mu, sd};
            }
        }
    }
    return best;
}

DispersionPrior marginal_dispersion_prior(const std::vector<double>& profiles)
{
    if (profiles.size() < 10 * size_t(kDispersionGrid))
        return DispersionPrior();
    // A coarse grid over the whole range, then a fine one around its best.
    const double lo = dispersion_grid_point(0), hi = dispersion_grid_point(kDispersionGrid - 1);
    const DispersionPrior centre{0.5 * (lo + hi), 1.625};
    const DispersionPrior coarse = best_on_grid(profiles, centre, 0.25, 18);
    return best_on_grid(profiles, coarse, 0.025, 10);
}

}  // namespace zelvar
