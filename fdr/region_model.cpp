#include "fdr/region_model.h"

#include <algorithm>
#include <cmath>

#include "fdr/site_model.h"

namespace zelvar {

RegionCells region_cells(const SiteTable& t, size_t from, size_t to, uint32_t n1, uint32_t n2)
{
    RegionCells c;
    c.meth.assign(n1 + n2, 0.0f);
    c.total.assign(n1 + n2, 0.0f);
    c.group.assign(n1 + n2, 1);
    std::fill(c.group.begin(), c.group.begin() + n1, 0);
    for (size_t s = from; s < to; ++s) {
        const SiteCells cells = t.cells(s);
        const uint8_t* group = t.groups(s);
        for (uint32_t k = 0; k < cells.size; ++k) {
            const uint32_t at = (group[k] == 0 ? 0 : n1) + t.sample_of(t.first_cell[s] + k);
            c.meth[at] += cells.meth[k];
            c.total[at] += cells.total[k];
        }
    }
    return c;
}

void group_sizes(const SiteTable& t, uint32_t& n1, uint32_t& n2)
{
    uint32_t n[2] = {0, 0};
    for (size_t k = 0; k < t.group.size(); ++k) {
        uint32_t& most = n[t.group[k]];
        most = std::max(most, t.sample_of(k) + 1);
    }
    n1 = n[0];
    n2 = n[1];
}

// The sites [from, to) of the table that a region covers.
static void site_range(const SiteTable& t, const RegionCall& r, size_t& from, size_t& to)
{
    const size_t e = static_cast<size_t>(
        std::lower_bound(t.blocks.begin(), t.blocks.end(), r.block) - t.blocks.begin());
    const auto first = t.calls.begin() + t.first_site[e];
    const auto last = t.calls.begin() + t.first_site[e + 1];
    const auto by_position = [](const SiteCall& c, uint32_t p) { return c.position < p; };
    from =
        static_cast<size_t>(std::lower_bound(first, last, r.start, by_position) - t.calls.begin());
    to = static_cast<size_t>(std::lower_bound(first, last, r.end, by_position) - t.calls.begin());
}

// The summed cells of sites [from, to) and their fit without dispersion.
struct RegionFit {
    RegionCells cells;
    LevelFit fit;
    bool fitted = false;
};

static RegionFit fit_region(const SiteTable& t, size_t from, size_t to, uint32_t n1, uint32_t n2)
{
    RegionFit r;
    r.cells = region_cells(t, from, to, n1, n2);
    const SiteCells c{r.cells.meth.data(), r.cells.total.data(), n1 + n2};
    r.fitted = fit_levels(two_group_design(r.cells.group.data(), n1 + n2), c, 0, 1, r.fit);
    return r;
}

// The test of the region's summed cells (0 when they cannot tell), signed
// by its direction.
static double region_test(const RegionFit& r, const DispersionPrior& prior, SiteStatistic kind,
                          bool up)
{
    if (!r.fitted)
        return 0;
    const uint32_t n = static_cast<uint32_t>(r.cells.meth.size());
    const SiteCells c{r.cells.meth.data(), r.cells.total.data(), n};
    const DesignMatrix d = two_group_design(r.cells.group.data(), n);
    const double test = beta_binomial_test(kind, d, c, shrunk_dispersion(c, r.fit.mean, prior));
    return up ? test : -test;
}

bool strongest_core(const std::vector<SiteCall>& sites, size_t from, size_t to, bool up,
                    const RunRule& rule, size_t& core_from, size_t& core_to)
{
    double best = 0;
    bool found = false;
    for (size_t a = from; a < to; ++a) {
        double sum = 0;
        for (size_t b = a; b < to && b - a < kCoreSites; ++b) {
            const double z = up ? sites[b].statistic : -sites[b].statistic;
            sum += std::max(-rule.bound, std::min(rule.bound, z));
            const size_t length = b + 1 - a;
            if (length < rule.min_sites || length == to - from)
                continue;
            const double stat = sum / std::sqrt(static_cast<double>(length));
            if (!found || stat > best) {
                best = stat;
                core_from = a;
                core_to = b + 1;
                found = true;
            }
        }
    }
    return found;
}

void bound_by_region_wald(const SiteTable& t, std::vector<RegionCall>& regions,
                          const RunRule& rule, SiteStatistic kind)
{
    uint32_t n1, n2;
    group_sizes(t, n1, n2);
    std::vector<RegionFit> fits(regions.size());
    std::vector<double> moments(regions.size(), -1.0);
    std::vector<size_t> from(regions.size()), to(regions.size());
    for (size_t i = 0; i < regions.size(); ++i) {
        site_range(t, regions[i], from[i], to[i]);
        fits[i] = fit_region(t, from[i], to[i], n1, n2);
        if (fits[i].fitted) {
            const SiteCells c{fits[i].cells.meth.data(), fits[i].cells.total.data(), n1 + n2};
            moments[i] = moment_dispersion(c, fits[i].fit.mean, 2);
        }
    }
    const DispersionPrior prior = estimate_dispersion_prior(moments);
    for (size_t i = 0; i < regions.size(); ++i) {
        RegionCall& r = regions[i];
        r.statistic = std::min(r.statistic, region_test(fits[i], prior, kind, r.up));
        size_t a, b;
        if (!strongest_core(t.calls, from[i], to[i], r.up, rule, a, b))
            continue;
        const double core = std::min(run_statistic(t.calls, a, b, r.up, rule),
                                     region_test(fit_region(t, a, b, n1, n2), prior, kind, r.up));
        r.statistic = std::max(r.statistic, core);
    }
}

}  // namespace zelvar
