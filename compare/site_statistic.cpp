#include "compare/site_statistic.h"

#include <cmath>

#include "compare/dispersion_prior.h"
#include "compare/each_site.h"
#include "compare/group_prior.h"
#include "compare/moderated_t.h"
#include "compare/site_model.h"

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
static void group_sums(const SiteCells& c, const uint8_t* group, float m[2], float t[2])
{
    m[0] = m[1] = t[0] = t[1] = 0.0f;
    for (uint32_t k = 0; k < c.size; ++k) {
        m[group[k]] += c.meth[k];
        t[group[k]] += c.total[k];
    }
}

static double pooled_z(const SiteCells& c, const uint8_t* group)
{
    float m[2], t[2];
    group_sums(c, group, m, t);
    const double m1 = m[0], t1 = t[0], m2 = m[1], t2 = t[1];
    if (!(t1 > 0) || !(t2 > 0))
        return 0;
    const double p = (m1 + m2) / (t1 + t2);
    const double var = p * (1 - p) * (1 / t1 + 1 / t2);
    return (m1 / t1 - m2 / t2) / std::sqrt(var + 0.001);
}

// The pooled fractions of both groups beside the pooled z.
static SiteResult pooled_result(const SiteCells& c, const uint8_t* group, double statistic)
{
    float m[2], t[2];
    group_sums(c, group, m, t);
    SiteResult r;
    if (!(t[0] > 0) || !(t[1] > 0))
        return r;
    r.tested = true;
    r.level1 = double(m[0]) / double(t[0]);
    r.level2 = double(m[1]) / double(t[1]);
    r.difference = r.level1 - r.level2;
    r.statistic = statistic;
    return r;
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

std::vector<double> moment_estimates(const CellTable& t, const SampleDesignRows* design,
                                     uint32_t jobs, std::vector<LevelFit>& fits)
{
    std::vector<double> phi(t.cell_sites(), -1.0);
    fits.assign(t.cell_sites(), LevelFit());
    each_site(t, jobs, [&](size_t s) {
        const SiteCells c = t.cells(s);
        DesignMatrix d;
        if (site_design(t, s, design, d) && fit_levels(d, c, 0, kGroupCoefficient, fits[s]))
            phi[s] = moment_dispersion(c, fits[s].mean, d.columns);
    });
    return phi;
}

double beta_binomial_test(SiteStatistic kind, const DesignMatrix& d, const SiteCells& c,
                          double phi)
{
    if (kind == SiteStatistic::likelihood_ratio)
        return signed_likelihood_ratio(d, c, phi, kGroupCoefficient);
    LevelFit fit;
    const bool fitted = kind == SiteStatistic::group_prior
        ? fit_levels_with_prior(d, c, phi, kGroupCoefficient, kPseudoReads, fit)
        : fit_levels(d, c, phi, kGroupCoefficient, fit);
    if (!fitted || !(fit.coefficient.variance > 0))
        return 0;
    return fit.coefficient.estimate / std::sqrt(fit.coefficient.variance);
}

// Each group's level under the fit: with two groups every cell of a group
// has its group's mean; on a design, the mean of its cells' fitted means.
static void group_levels(const LevelFit& fit, const uint8_t* group, uint32_t cells, bool design,
                         SiteResult& r)
{
    if (!design) {
        for (uint32_t k = 0; k < cells; ++k)
            (group[k] == 0 ? r.level1 : r.level2) = fit.mean[k];
    } else {
        double sum[2] = {0, 0};
        uint32_t n[2] = {0, 0};
        for (uint32_t k = 0; k < cells; ++k) {
            sum[group[k]] += fit.mean[k];
            ++n[group[k]];
        }
        r.level1 = n[0] ? sum[0] / n[0] : NAN;
        r.level2 = n[1] ? sum[1] / n[1] : NAN;
    }
    r.difference = fit.coefficient.estimate;
}

// The fit that the statistic `kind` tests, at the site's dispersion phi.
static SiteResult model_result(SiteStatistic kind, const DesignMatrix& d, const SiteCells& c,
                               const uint8_t* group, bool design, double phi, double statistic)
{
    SiteResult r;
    LevelFit fit;
    const bool fitted = kind == SiteStatistic::group_prior
        ? fit_levels_with_prior(d, c, phi, kGroupCoefficient, kPseudoReads, fit)
        : fit_levels(d, c, phi, kGroupCoefficient, fit);
    if (!fitted)
        return r;
    group_levels(fit, group, c.size, design, r);
    r.dispersion = phi;
    r.tested = kind == SiteStatistic::likelihood_ratio || fit.coefficient.variance > 0;
    if (r.tested)
        r.statistic = statistic;
    return r;
}

// The dispersion prior by marginal likelihood over the sites of
// prior_sites, their profiles taken in parallel, each in its own slot, so
// that the prior is the same at any number of jobs.
static DispersionPrior site_dispersion_prior(const CellTable& t, const SampleDesignRows* design,
                                             uint32_t jobs, const std::vector<LevelFit>& fits,
                                             const std::vector<double>& moments)
{
    const std::vector<size_t> sites = prior_sites(moments);
    std::vector<double> profiles(sites.size() * kDispersionGrid);
    run_parts(jobs > 1 && sites.size() >= 1024, sites.size(), jobs, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            DesignMatrix d;
            site_design(t, sites[i], design, d);
            dispersion_profile(d, t.cells(sites[i]), fits[sites[i]].mean,
                               &profiles[i * kDispersionGrid]);
        }
    });
    return marginal_dispersion_prior(profiles);
}

// The statistics for the FDR report shrink each site's dispersion towards
// the prior of the log moment estimates, on the plain likelihood: their
// regions' q-values came out better calibrated so (bench/fdr/README.md).
// The site report's results take the marginal-likelihood prior and the
// adjusted likelihood, whose dispersions keep the per-site p-values
// near uniform on null data where the other prior sits far too low.
static void beta_binomial_model(const CellTable& t, SiteStatistic kind,
                                const SampleDesignRows* design, uint32_t jobs,
                                std::vector<double>& out, std::vector<SiteResult>* results)
{
    std::vector<LevelFit> fits;
    const std::vector<double> moments = moment_estimates(t, design, jobs, fits);
    const DispersionPrior prior = estimate_dispersion_prior(moments);
    const DispersionPrior marginal =
        results ? site_dispersion_prior(t, design, jobs, fits, moments) : DispersionPrior();
    each_site(t, jobs, [&](size_t s) {
        if (fits[s].mean.empty())
            return;
        const SiteCells c = t.cells(s);
        DesignMatrix d;
        site_design(t, s, design, d);
        out[s] = beta_binomial_test(kind, d, c, shrunk_dispersion(c, fits[s].mean, prior));
        if (!results)
            return;
        const double phi = shrunk_dispersion(d, c, fits[s].mean, marginal);
        (*results)[s] =
            model_result(kind, d, c, t.groups(s), design, phi, beta_binomial_test(kind, d, c, phi));
    });
}

// The levels weighted as level_spread weighs them, and the moderated t's
// degrees of freedom: the prior's and the site's.
static SiteResult moderated_result(const DesignMatrix& d, const SiteCells& c, const uint8_t* group,
                                   bool design, double phi, const LevelSpread& spread,
                                   const VariancePrior& prior, double statistic)
{
    SiteResult r;
    LevelFit fit;
    std::vector<double> w;
    precision_weights(c, phi, std::vector<double>(c.size, 1.0), w);
    if (!spread.fitted || !(spread.scale > 0) || !least_squares(d, c, w, kGroupCoefficient, fit))
        return r;
    group_levels(fit, group, c.size, design, r);
    r.tested = true;
    r.statistic = statistic;
    if (!std::isinf(prior.df))
        r.df = prior.df + spread.df;
    return r;
}

static void moderated(const CellTable& t, const SampleDesignRows* design, uint32_t jobs,
                      std::vector<double>& out, std::vector<SiteResult>* results)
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
            spread[s] = level_spread(d, c, phi, kGroupCoefficient);
    });
    const VariancePrior prior = estimate_variance_prior(spread);
    each_site(t, jobs, [&](size_t s) {
        out[s] = moderated_t(spread[s], prior);
        if (!results)
            return;
        const SiteCells c = t.cells(s);
        DesignMatrix d;
        if (site_design(t, s, design, d))
            (*results)[s] =
                moderated_result(d, c, t.groups(s), design, phi, spread[s], prior, out[s]);
    });
}

std::vector<double> site_statistics(const CellTable& t, SiteStatistic kind, uint32_t jobs,
                                    const SampleDesignRows* design,
                                    std::vector<SiteResult>* results)
{
    std::vector<double> out(t.cell_sites(), 0.0);
    if (results)
        results->assign(t.cell_sites(), SiteResult());
    switch (kind) {
    case SiteStatistic::pooled_z:
        each_site(t, jobs, [&](size_t s) {
            out[s] = pooled_z(t.cells(s), t.groups(s));
            if (results)
                (*results)[s] = pooled_result(t.cells(s), t.groups(s), out[s]);
        });
        break;
    case SiteStatistic::beta_binomial:
    case SiteStatistic::group_prior:
    case SiteStatistic::likelihood_ratio:
        beta_binomial_model(t, kind, design, jobs, out, results);
        break;
    case SiteStatistic::moderated_t: moderated(t, design, jobs, out, results); break;
    }
    return out;
}

}  // namespace zelvar
