// The beta-binomial model of a whole region: each sample's reads summed
// over the region's sites, so that a sample that differs from its group
// all along the region shows as dispersion rather than as a difference.
#ifndef ZELVAR_COMPARE_REGION_MODEL_H
#define ZELVAR_COMPARE_REGION_MODEL_H

#include <cstdint>
#include <vector>

#include "compare/cell_table.h"
#include "compare/site_statistic.h"

namespace zelvar {

// Each sample's reads summed over the sites [from, to) of the table, each
// cell added to its own sample; group 1's n1 samples first, then group 2's
// n2. A sample without reads at any of the sites keeps 0 of 0.
struct RegionCells {
    std::vector<float> meth;
    std::vector<float> total;
    std::vector<uint8_t> group;
};
RegionCells region_cells(const CellTable& table, size_t from, size_t to, uint32_t n1, uint32_t n2);

// The design's sample counts: each group's highest sample in the table,
// plus one.
void group_sizes(const CellTable& table, uint32_t& n1, uint32_t& n2);

// The sites [from, to) of the table that a region covers.
struct SiteSpan {
    size_t from;
    size_t to;
};

// Each region's test of its summed cells that the statistic `kind` takes
// (beta_binomial_test: group 1 against group 2, 0 when the cells cannot
// tell), their dispersion shrunk towards a prior estimated over all the
// regions; with a design of the samples, on its rows (the samples' counts
// are then the design's).
std::vector<double> region_tests(const CellTable& table, const std::vector<SiteSpan>& regions,
                                 SiteStatistic kind, const SampleDesignRows* design = nullptr);

}  // namespace zelvar

#endif
