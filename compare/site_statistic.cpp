#include "compare/site_statistic.h"

#include <cmath>

#include "compare/group_prior.h"
#include "compare/moderated_t.h"
#include "compare/site_model.h"
#include "threads/parallel_parts.h"

namespace zelvar {

const char* statistic_name(SiteStatistic s)
{
    switch (s) {
    case SiteStatistic::pooled_z: return "pooled-z";
    case SiteStatistic::beta_binomial: return "beta-binomial";
    case SiteStatistic::group_prior: return "group-prior";
    case SiteStatistic::likelihood_ratio: return "likelihood-ratio";
    default: return "moderated-t";
    }
}

bool parse_statistic(const std::string& name, SiteStatistic& s)
{
    for (const SiteStatistic k :
         {SiteStatistic::pooled_z, SiteStatistic::beta_binomial, SiteStatistic::moderated_t,
          SiteStatistic::group_prior, SiteStatistic::likelihood_ratio})
        if (name == statistic_name(k)) {
            s = k;
            return true;
        }
    return false;
}

// The group sums in sample order, in single precision, as the blocks form them.
static double pooled_z(const SiteCells& c, const uint8_t* group)
{
    float m[2] = {0.0f, 0.0f}, t[2] = {0.0f, 0.0f};
    for (uint32_t k = 0; k < c.size; ++k) {
        m[group[k]] += c.meth[k];
        t[group[k]] += c.total[k];
    }
    const double m1 = m[0], t1 = t[0], m2 = m[1], t2 = t[1];
    if (!(t1 > 0) || !(t2 > 0))
        return 0;
    const double p = (m1 + m2) / (t1 + t2);
    const double var = p * (1 - p) * (1 / t1 + 1 / t2);
    return (m1 / t1 - m2 / t2) / std::sqrt(var + 0.001);
}

static const uint32_t kDifference = 1;  // the group coefficient of the two-group design

// Calls fit(s) for every site of t, on up to `jobs` threads once there are
// enough sites to pay for them.
template <typename Fit>
static void each_site(const CellTable& t, uint32_t jobs, const Fit& fit)
{
    const size_t kParallelSites = 4096;
    run_parts(jobs > 1 && t.cell_sites() >= kParallelSites, t.cell_sites(), jobs,
              [&fit](size_t first, size_t last) {
                  for (size_t s = first; s < last; ++s)
                      fit(s);
              });
}

// The design of site s's cells: the two groups', or with a design of the
// samples its rows for the samples present (cell_design); false when the
// group is not identified there.
static bool site_design(const CellTable& t, size_t s, const SampleDesignRows* design,
                        DesignMatrix& d)
{
    const SiteCells c = t.cells(s);
    const uint8_t* group = t.groups(s);
    if (!design) {
        d = two_group_design(group, c.size);
        return true;
    }
    std::vector<uint32_t> sample(c.size);
    for (uint32_t k = 0; k < c.size; ++k)
        sample[k] = (group[k] == 0 ? 0 : design->n1) + t.sample_of(t.first_cell[s] + k);
    return cell_design(*design, sample.data(), c, d);
}

// First pass of both models: the fit without dispersion, and the site's
// moment estimate of it.
static std::vector<double> moment_estimates(const CellTable& t, const SampleDesignRows* design,
                                            uint32_t jobs, std::vector<LevelFit>& fits)
{
    std::vector<double> phi(t.cell_sites(), -1.0);
    fits.assign(t.cell_sites(), LevelFit());
    each_site(t, jobs, [&](size_t s) {
        const SiteCells c = t.cells(s);
        DesignMatrix d;
        if (site_design(t, s, design, d) && fit_levels(d, c, 0, kDifference, fits[s]))
            phi[s] = moment_dispersion(c, fits[s].mean, d.columns);
    });
    return phi;
}

double beta_binomial_test(SiteStatistic kind, const DesignMatrix& d, const SiteCells& c,
                          double phi)
{
    if (kind == SiteStatistic::likelihood_ratio)
        return signed_likelihood_ratio(d, c, phi, kDifference);
    LevelFit fit;
    const bool fitted = kind == SiteStatistic::group_prior
        ? fit_levels_with_prior(d, c, phi, kDifference, kPseudoReads, fit)
        : fit_levels(d, c, phi, kDifference, fit);
    if (!fitted || !(fit.coefficient.variance > 0))
        return 0;
    return fit.coefficient.estimate / std::sqrt(fit.coefficient.variance);
}

static void beta_binomial_model(const CellTable& t, SiteStatistic kind,
                                const SampleDesignRows* design, uint32_t jobs,
                                std::vector<double>& out)
{
    std::vector<LevelFit> fits;
    const DispersionPrior prior =
        estimate_dispersion_prior(moment_estimates(t, design, jobs, fits));
    each_site(t, jobs, [&](size_t s) {
        if (fits[s].mean.empty())
            return;
        const SiteCells c = t.cells(s);
        DesignMatrix d;
        site_design(t, s, design, d);
        out[s] = beta_binomial_test(kind, d, c, shrunk_dispersion(c, fits[s].mean, prior));
    });
}

static void moderated(const CellTable& t, const SampleDesignRows* design, uint32_t jobs,
                      std::vector<double>& out)
{
    std::vector<LevelFit> fits;
    const DispersionPrior dispersion =
        estimate_dispersion_prior(moment_estimates(t, design, jobs, fits));
    const double phi = std::exp(dispersion.log_mean);
    std::vector<LevelSpread> spread(t.cell_sites());
    each_site(t, jobs, [&](size_t s) {
        const SiteCells c = t.cells(s);
        DesignMatrix d;
        if (site_design(t, s, design, d))
            spread[s] = level_spread(d, c, phi, kDifference);
    });
    const VariancePrior prior = estimate_variance_prior(spread);
    each_site(t, jobs, [&](size_t s) { out[s] = moderated_t(spread[s], prior); });
}

std::vector<double> site_statistics(const CellTable& t, SiteStatistic kind, uint32_t jobs,
                                    const SampleDesignRows* design)
{
    std::vector<double> out(t.cell_sites(), 0.0);
    switch (kind) {
    case SiteStatistic::pooled_z:
        each_site(t, jobs, [&](size_t s) { out[s] = pooled_z(t.cells(s), t.groups(s)); });
        break;
    case SiteStatistic::beta_binomial:
    case SiteStatistic::group_prior:
    case SiteStatistic::likelihood_ratio: beta_binomial_model(t, kind, design, jobs, out); break;
    case SiteStatistic::moderated_t: moderated(t, design, jobs, out); break;
    }
    return out;
}

}  // namespace zelvar
