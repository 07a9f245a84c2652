// The region report of each model class: the search over the block's sites
// with the emission columns and distances of its engine.
#include "hmm/models.h"
#include "report/region_search.h"

namespace zelvar {

// One column per base: a site's column is its offset from the first site.
static RegionInput straightforward_input(const MethylList& list, const Table& trans,
                                         const Table& emit, bool dual)
{
    RegionInput in{&list, &trans, &emit, {}, {}, dual};
    const SitePositions& p = list.positions;
    for (size_t k = 0; k < p.size(); ++k) {
        in.columns.push_back(p[k] - p[0]);
        if (k + 1 < p.size())
            in.distances.push_back(p[k + 1] - p[k]);
    }
    return in;
}

// One column per site, distances as the engine stored them.
static RegionInput slim_input(const MethylList& list, const Table& trans, const Table& emit,
                              uint32_t sites, const std::vector<uint32_t>& dist, bool dual)
{
    RegionInput in{&list, &trans, &emit, {}, dist, dual};
    for (uint32_t k = 0; k < sites; ++k)
        in.columns.push_back(k);
    return in;
}

void NaiveModel::dregion_ratio(std::ostream& out, const MethylList& list, double threshold) const
{
    search_regions(out, straightforward_input(list, trans_, emit_, false), threshold);
}

void DualModel::dregion_ratio(std::ostream& out, const MethylList& list, double threshold) const
{
    search_regions(out, straightforward_input(list, trans_, emit_, true), threshold);
}

void SlimNaiveModel::dregion_ratio(std::ostream& out, const MethylList& list,
                                   double threshold) const
{
    search_regions(out, slim_input(list, trans_, emit_, dp_size_, dist_, false), threshold);
}

void SlimDualModel::dregion_ratio(std::ostream& out, const MethylList& list,
                                  double threshold) const
{
    search_regions(out, slim_input(list, trans_, emit_, dp_size_, dist_, true), threshold);
}

}  // namespace zelvar
