/*
 * Sums the table's cells over each region and tests the two groups on the sums, in two passes. The
 * first tries to fit each region at dispersion 0 and takes a moment estimate from the fit. The
 * second shrinks each fitted region's dispersion towards the prior and tests at that value. The
 * prior stands between the passes because it needs the estimates of all regions.
 */
#include "compare/region_model.h"

#include <algorithm>
#include <cmath>

#include "compare/site_model.h"

namespace zelvar {

RegionCells region_cells(const CellTable& t, size_t from, size_t to, uint32_t n1, uint32_t n2)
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
            // Sample numbers count within a group, so group 2's are moved past group 1's slots:
            // with n1 = 3, its sample 1 adds to slot 4.
            const uint32_t at = (group[k] == 0 ? 0 : n1) + t.sample_of(t.first_cell[s] + k);
            c.meth[at] += cells.meth[k];
            c.total[at] += cells.total[k];
        }
    }
    return c;
}

void group_sizes(const CellTable& t, uint32_t& n1, uint32_t& n2)
{
    uint32_t n[2] = {0, 0};
    for (size_t k = 0; k < t.group.size(); ++k) {
        // A gap in the numbering still takes a slot: samples 0 and 2 alone give 3.
        uint32_t& most = n[t.group[k]];
        most = std::max(most, t.sample_of(k) + 1);
    }
    n1 = n[0];
    n2 = n[1];
}

// The design of a region's summed cells: the two groups', or the samples'
// design without the columns no sample with reads uses (cell_design).
static bool region_design(const RegionCells& cells, const SampleDesignRows* design, DesignMatrix& d)
{
    const uint32_t n = uint32_t(cells.meth.size());
    if (!design) {
        d = two_group_design(cells.group.data(), n);
        return true;
    }
    // Slot k is row k of the design, since both put group 1's samples first.
    std::vector<uint32_t> sample(n);
    for (uint32_t k = 0; k < n; ++k)
        sample[k] = k;
    return cell_design(*design, sample.data(), SiteCells{cells.meth.data(), cells.total.data(), n},
                       d);
}

std::vector<double> region_tests(const CellTable& t, const std::vector<SiteSpan>& regions,
                                 SiteStatistic kind, const SampleDesignRows* design)
{
    uint32_t n1, n2;
    group_sizes(t, n1, n2);
    // The table can lack a group's last samples, which would shift the slots off the design's
    // rows.
    if (design) {
        n1 = design->n1;
        n2 = design->samples.rows - design->n1;
    }
    const uint32_t n = n1 + n2;
    std::vector<RegionCells> cells(regions.size());
    std::vector<LevelFit> fits(regions.size());
    // A region left at -1 has no estimate and stays out of the prior.
    std::vector<double> moments(regions.size(), -1.0);
    std::vector<bool> fitted(regions.size(), false);
    for (size_t i = 0; i < regions.size(); ++i) {
        cells[i] = region_cells(t, regions[i].from, regions[i].to, n1, n2);
        const SiteCells c{cells[i].meth.data(), cells[i].total.data(), n};
        DesignMatrix d;
        fitted[i] = region_design(cells[i], design, d) && fit_levels(d, c, 0, 1, fits[i]);
        if (fitted[i])
            moments[i] = moment_dispersion(c, fits[i].mean, d.columns);
    }
    const DispersionPrior prior = estimate_dispersion_prior(moments);
    std::vector<double> tests(regions.size(), 0.0);
    for (size_t i = 0; i < regions.size(); ++i) {
        if (!fitted[i])
            continue;
        const SiteCells c{cells[i].meth.data(), cells[i].total.data(), n};
        DesignMatrix d;
        region_design(cells[i], design, d);
        tests[i] = beta_binomial_test(kind, d, c, shrunk_dispersion(c, fits[i].mean, prior));
    }
    return tests;
}

}  // namespace zelvar
