// The modelled sites of one pipeline (the observed run or one relabelling)
// as the FDR statistic reads them: each site's call from the per-base
// report and its reads sample by sample.
#ifndef ZELVAR_FDR_SITE_TABLE_H
#define ZELVAR_FDR_SITE_TABLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "data/methyl_list.h"
#include "fdr/site_model.h"
#include "fdr/site_runs.h"

namespace zelvar {

struct SiteTable {
    // One entry per modelled block, in input order.
    std::vector<std::string> names;     // the block's sequence
    std::vector<uint32_t> blocks;       // the block's index in input order
    std::vector<size_t> first_site{0};  // the entry's first site; one more at the end
    std::vector<SiteCall> calls;
    // The cells of each site, group 1's samples first, as the block keeps them.
    std::vector<size_t> first_cell{0};  // the site's first cell; one more at the end
    std::vector<float> meth;
    std::vector<float> total;
    std::vector<uint8_t> group;  // 0: group 1, 1: group 2
    // Each cell's sample: its index among its group's samples, in one byte
    // while every index fits, in wide_sample from the first that does not.
    // A site's row lists only the samples with reads there, so a cell's
    // place in the row does not tell which sample it is.
    std::vector<uint8_t> sample;
    std::vector<uint32_t> wide_sample;

    size_t sites() const { return calls.size(); }
    SiteCells cells(size_t site) const
    {
        const size_t b = first_cell[site];
        return SiteCells{meth.data() + b, total.data() + b,
                         static_cast<uint32_t>(first_cell[site + 1] - b)};
    }
    const uint8_t* groups(size_t site) const { return group.data() + first_cell[site]; }
    uint32_t sample_of(size_t cell) const
    {
        return wide_sample.empty() ? sample[cell] : wide_sample[cell];
    }
    void add_sample(uint32_t k);
    // The sequence of the block of input index `block`, one of the table's.
    const std::string& sequence(uint32_t block) const;
};

// Appends the sites of block `index`, each with its line of the per-base
// report, so that the observed run and the relabellings read the same
// numbers. A block that does not record its cells' samples lists every
// sample at every site.
void add_block(SiteTable& table, uint32_t index, const MethylList& block,
               const std::vector<ReportedSite>& reported);

enum class SiteStatistic;

// The regions of every block of the table (form_runs on the sites with
// their statistics set), RegionCall::block holding the input index, each
// bounded by the region test of the statistic `kind`.
std::vector<RegionCall> table_regions(const SiteTable& table, const RunRule& rule,
                                      SiteStatistic kind);

}  // namespace zelvar

#endif
