// The region report of each model class: the search over the block's sites
// with the emission columns and distances of its engine.
#include "hmm/models.h"
#include "hmm/state_layout.h"
#include "report/region_search.h"

namespace zelvar {

// The block's sites with their emission columns under the engine.
static RegionInput region_input(const MethylList& list, const Table& trans, const Table& emit,
                                bool per_base, bool dual)
{
    RegionInput in{&list, &trans, &emit, {}, {}, dual};
    const SitePositions& p = list.positions;
    for (uint32_t k = 0; k < p.size(); ++k) {
        in.columns.push_back(site_column(p, k, per_base));
        if (k + 1 < p.size())
            in.distances.push_back(p[k + 1] - p[k]);
    }
    return in;
}

void NaiveModel::dregion_ratio(std::ostream& out, const MethylList& list, double threshold,
                               std::vector<ReportedRegion>* reported) const
{
    search_regions(out, region_input(list, trans_, emit_, true, false), threshold, reported);
}

void DualModel::dregion_ratio(std::ostream& out, const MethylList& list, double threshold,
                              std::vector<ReportedRegion>* reported) const
{
    search_regions(out, region_input(list, trans_, emit_, true, true), threshold, reported);
}

void SlimNaiveModel::dregion_ratio(std::ostream& out, const MethylList& list, double threshold,
                                   std::vector<ReportedRegion>* reported) const
{
    search_regions(out, region_input(list, trans_, emit_, false, false), threshold, reported);
}

void SlimDualModel::dregion_ratio(std::ostream& out, const MethylList& list, double threshold,
                                  std::vector<ReportedRegion>* reported) const
{
    search_regions(out, region_input(list, trans_, emit_, false, true), threshold, reported);
}

}  // namespace zelvar
