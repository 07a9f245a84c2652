// The beta-binomial model of a whole region: each sample's reads summed
// over the region's sites, so that a sample that differs from its group
// all along the region shows as dispersion rather than as a difference.
#ifndef ZELVAR_FDR_REGION_MODEL_H
#define ZELVAR_FDR_REGION_MODEL_H

#include <cstdint>
#include <vector>

#include "fdr/site_runs.h"
#include "fdr/site_statistic.h"
#include "fdr/site_table.h"

namespace zelvar {

// Each sample's reads summed over the sites [from, to) of the table, each
// cell added to its own sample; group 1's n1 samples first, then group 2's
// n2. A sample without reads at any of the sites keeps 0 of 0.
struct RegionCells {
    std::vector<float> meth;
    std::vector<float> total;
    std::vector<uint8_t> group;
};
RegionCells region_cells(const SiteTable& table, size_t from, size_t to, uint32_t n1, uint32_t n2);

// The design's sample counts: each group's highest sample in the table,
// plus one.
void group_sizes(const SiteTable& table, uint32_t& n1, uint32_t& n2);

// Bounds every region's statistic by the test of its summed cells that the
// statistic `kind` takes (beta_binomial_test; signed by its direction),
// their dispersion shrunk towards a prior estimated over all the regions.
void bound_by_region_wald(const SiteTable& table, std::vector<RegionCall>& regions,
                          SiteStatistic kind = kDefaultSiteStatistic);

}  // namespace zelvar

#endif
