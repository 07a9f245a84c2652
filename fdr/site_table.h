// The modelled sites of one pipeline (the observed run or one relabelling)
// as the FDR statistic reads them: each site's call from the per-base
// report and its reads sample by sample.
#ifndef ZELVAR_FDR_SITE_TABLE_H
#define ZELVAR_FDR_SITE_TABLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "compare/cell_table.h"
#include "compare/site_statistic.h"
#include "data/methyl_list.h"
#include "fdr/site_runs.h"

namespace zelvar {

// The cells (CellTable) are what the comparison model reads; the calls and
// blocks are the FDR's own.
struct SiteTable : CellTable {
    // One entry per modelled block, in input order.
    std::vector<std::string> names;     // the block's sequence
    std::vector<uint32_t> blocks;       // the block's index in input order
    std::vector<size_t> first_site{0};  // the entry's first site; one more at the end
    std::vector<SiteCall> calls;

    size_t sites() const { return calls.size(); }
    // The sequence of the block of input index `block`, one of the table's.
    const std::string& sequence(uint32_t block) const;
};

// Appends the sites of block `index`, each with its line of the per-base
// report, so that the observed run and the relabellings read the same
// numbers. A block that does not record its cells' samples lists every
// sample at every site.
void add_block(SiteTable& table, uint32_t index, const MethylList& block,
               const std::vector<ReportedSite>& reported);

// Sets every call's statistic from the table's cells (site_statistics).
// With a design of the samples, on its rows.
void compute_statistics(SiteTable& table, SiteStatistic kind, uint32_t jobs = 1,
                        const SampleDesignRows* design = nullptr);

// Bounds every region's statistic by the test of its summed cells that the
// statistic `kind` takes (region_tests, signed by its direction).
void bound_by_region_wald(const SiteTable& table, std::vector<RegionCall>& regions,
                          SiteStatistic kind = kDefaultSiteStatistic,
                          const SampleDesignRows* design = nullptr);

// The regions of every block of the table (form_runs on the sites with
// their statistics set), RegionCall::block holding the input index, each
// bounded by the region test of the statistic `kind`.
std::vector<RegionCall> table_regions(const SiteTable& table, const RunRule& rule,
                                      SiteStatistic kind, const SampleDesignRows* design = nullptr);

}  // namespace zelvar

#endif
