/*
 * Pools the reads of each region's sites per sample and caps the region's statistic by a Wald test
 * on the pooled counts. bound_by_region_wald() goes over the regions twice: first it fits each one
 * and collects a moment dispersion, then, with a prior estimated from all of them, it tests each
 * and lowers its statistic where the test is weaker. Samples sit in one row throughout, group 1
 * before group 2.
 */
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
            // sample_of() numbers samples within their group, so with n1 = 3 sample 1 of group 2
            // goes to column 4.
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
        // The size is the highest sample number seen plus one: samples 0 and 2 alone give 3. A
        // group without cells gets 0.
        most = std::max(most, t.sample_of(k) + 1);
    }
    n1 = n[0];
    n2 = n[1];
}

// The sites [from, to) of the table that a region covers.
static void site_range(const SiteTable& t, const RegionCall& r, size_t& from, size_t& to)
{
    // The binary search needs t.blocks in increasing order and r.block among them; a missing block
    // is not detected.
    const size_t e = static_cast<size_t>(
        std::lower_bound(t.blocks.begin(), t.blocks.end(), r.block) - t.blocks.begin());
    const auto first = t.calls.begin() + t.first_site[e];
    const auto last = t.calls.begin() + t.first_site[e + 1];
    const auto by_position = [](const SiteCall& c, uint32_t p) { return c.position < p; };
    // The end is exclusive: of sites at 100, 150 and 200, the region [100, 200) covers the first
    // two.
    from =
        static_cast<size_t>(std::lower_bound(first, last, r.start, by_position) - t.calls.begin());
    to = static_cast<size_t>(std::lower_bound(first, last, r.end, by_position) - t.calls.begin());
}

void bound_by_region_wald(const SiteTable& t, std::vector<RegionCall>& regions,
                          SiteStatistic kind)
{
    uint32_t n1, n2;
    group_sizes(t, n1, n2);
    const uint32_t n = n1 + n2;
    std::vector<RegionCells> cells(regions.size());
    std::vector<LevelFit> fits(regions.size());
    // Regions whose fit fails keep -1 here, so that every region still has its entry.
    std::vector<double> moments(regions.size(), -1.0);
    std::vector<bool> fitted(regions.size(), false);
    for (size_t i = 0; i < regions.size(); ++i) {
        size_t from, to;
        site_range(t, regions[i], from, to);
        cells[i] = region_cells(t, from, to, n1, n2);
        const SiteCells c{cells[i].meth.data(), cells[i].total.data(), n};
        const DesignMatrix d = two_group_design(cells[i].group.data(), n);
        fitted[i] = fit_levels(d, c, 0, 1, fits[i]);
        if (fitted[i])
            moments[i] = moment_dispersion(c, fits[i].mean, d.columns);
    }
    // The prior draws on the moments of all regions, so the loop above must finish before any
    // region is tested.
    const DispersionPrior prior = estimate_dispersion_prior(moments);
    for (size_t i = 0; i < regions.size(); ++i) {
        double wald = 0;
        if (fitted[i]) {
            const SiteCells c{cells[i].meth.data(), cells[i].total.data(), n};
            const DesignMatrix d = two_group_design(cells[i].group.data(), n);
            wald = beta_binomial_test(kind, d, c, shrunk_dispersion(c, fits[i].mean, prior));
        }
        // The sign is turned so that evidence in the region's own direction is positive. A down
        // region with statistic 4 and Wald -3.1 drops to 3.1; one without a fit ends at 0 or
        // below.
        regions[i].statistic = std::min(regions[i].statistic, regions[i].up ? wald : -wald);
    }
}

}  // namespace zelvar
