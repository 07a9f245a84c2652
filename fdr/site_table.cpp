/*
 * Stores the sites of many blocks in flat arrays and derives the regions from them. first_site and
 * first_cell hold the offsets at which each entry's sites and each site's cells begin. The calls
 * are needed in this order: add_block for every block, compute_statistics over the whole table,
 * then table_regions, which forms the runs and bounds them by a test of their cells.
 */
#include "fdr/site_table.h"

#include <algorithm>

#include "compare/region_model.h"

namespace zelvar {

static void add_cells(SiteTable& t, const MethylList& block, uint32_t site, const SampleRow& meth,
                      const SampleRow& total, uint8_t group)
{
    const bool known = block.has_samples();
    for (uint32_t j = 0; j < meth.size(); ++j) {
        t.meth.push_back(meth[j]);
        t.total.push_back(total[j]);
        t.group.push_back(group);
        t.add_sample(known ? block.sample(group, site, j) : j);
    }
}

void add_block(SiteTable& t, uint32_t index, const MethylList& block,
               const std::vector<ReportedSite>& reported)
{
    t.names.push_back(block.name);
    t.blocks.push_back(index);
    // reported must hold one line for each site of the block, in the block's order, because s
    // indexes both. The statistic stays 0 until compute_statistics sets it, and a site at 0 joins
    // no sign run.
    for (size_t s = 0; s < reported.size(); ++s) {
        const ReportedSite& r = reported[s];
        t.calls.push_back(SiteCall{r.position, r.level1, r.level2, r.up, r.down, 0.0});
        const uint32_t site = static_cast<uint32_t>(s);
        add_cells(t, block, site, block.meth1[s], block.total1[s], 0);
        add_cells(t, block, site, block.meth2[s], block.total2[s], 1);
        t.first_cell.push_back(t.meth.size());
    }
    t.first_site.push_back(t.calls.size());
}

const std::string& SiteTable::sequence(uint32_t block) const
{
    // The binary search needs ascending block indices, so blocks must be added in increasing order
    // of index.
    const auto at = std::lower_bound(blocks.begin(), blocks.end(), block);
    return names[static_cast<size_t>(at - blocks.begin())];
}

void compute_statistics(SiteTable& t, SiteStatistic kind, uint32_t jobs,
                        const SampleDesignRows* design)
{
    const std::vector<double> statistics = site_statistics(t, kind, jobs, design);
    for (size_t s = 0; s < statistics.size(); ++s)
        t.calls[s].statistic = statistics[s];
}

// The sites of the table that a region covers.
static SiteSpan site_span(const SiteTable& t, const RegionCall& r)
{
    const size_t e = static_cast<size_t>(
        std::lower_bound(t.blocks.begin(), t.blocks.end(), r.block) - t.blocks.begin());
    // Positions are searched within one block's slice, as they are not ordered across blocks.
    // r.end is exclusive: for sites at 100, 150 and 200, a region from 100 to 201 gives the first
    // three.
    const auto first = t.calls.begin() + t.first_site[e];
    const auto last = t.calls.begin() + t.first_site[e + 1];
    const auto by_position = [](const SiteCall& c, uint32_t p) { return c.position < p; };
    return SiteSpan{
        static_cast<size_t>(std::lower_bound(first, last, r.start, by_position) - t.calls.begin()),
        static_cast<size_t>(std::lower_bound(first, last, r.end, by_position) - t.calls.begin())};
}

void bound_by_region_wald(const SiteTable& t, std::vector<RegionCall>& regions, SiteStatistic kind,
                          const SampleDesignRows* design)
{
    std::vector<SiteSpan> spans;
    spans.reserve(regions.size());
    for (const RegionCall& r : regions)
        spans.push_back(site_span(t, r));
    const std::vector<double> tests = region_tests(t, spans, kind, design);
    // The minimum can lower a statistic but not raise it. A down region with statistic 4.2 and
    // test -2.5 ends at 2.5; an up region with that test ends at -2.5.
    for (size_t i = 0; i < regions.size(); ++i)
        regions[i].statistic = std::min(regions[i].statistic, regions[i].up ? tests[i] : -tests[i]);
}

std::vector<RegionCall> table_regions(const SiteTable& t, const RunRule& rule, SiteStatistic kind,
                                      const SampleDesignRows* design)
{
    std::vector<RegionCall> out;
    for (size_t e = 0; e < t.blocks.size(); ++e) {
        // A separate copy for each block keeps a run from crossing into the next one.
        const std::vector<SiteCall> sites(t.calls.begin() + t.first_site[e],
                                          t.calls.begin() + t.first_site[e + 1]);
        for (const RegionCall& r : form_runs(sites, t.blocks[e], rule))
            out.push_back(r);
    }
    // Runs once after the loop, so that the regions of all blocks are tested together.
    bound_by_region_wald(t, out, kind, design);
    return out;
}

}  // namespace zelvar
