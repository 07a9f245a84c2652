// A null that true differences do not spoil: a relabelling that keeps some
// of the samples carrying a true difference on one side finds a region
// there too. Null regions that overlap observed regions of strong evidence
// are left out, and the null regions kept are scaled up by the share of
// the sites the mask leaves, so that the null still stands for the whole
// genome.
#ifndef ZELVAR_FDR_NULL_MASK_H
#define ZELVAR_FDR_NULL_MASK_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fdr/fdr_estimate.h"
#include "fdr/site_runs.h"
#include "fdr/site_table.h"

namespace zelvar {

// A null region's place and statistic. The nulls of a whole run hold many
// regions, so the sequence is told by a number, not its name: the first
// entry of the observed table on that sequence (kOtherSequence: none).
struct NullRegion {
    uint32_t sequence;
    uint32_t start;
    uint32_t end;
    double statistic;
};

const uint32_t kOtherSequence = UINT32_MAX;

// Each sequence of the observed table with its first entry.
typedef std::map<std::string, uint32_t> SequenceEntries;
SequenceEntries sequence_entries(const SiteTable& observed);

// The null regions of one relabelling's table, their sequences told by
// the entries of the observed table.
void add_null_regions(const SiteTable& table, const std::vector<RegionCall>& regions,
                      const SequenceEntries& observed, std::vector<NullRegion>& out);

// Observed regions of strong evidence: those whose q-value without the mask
// is at most this.
const double kMaskLevel = 0.1;

// The spans [start, end) of the masking regions of each sequence, sorted.
typedef std::map<std::string, std::vector<std::pair<uint32_t, uint32_t> > > RegionMask;

// The FDR of the observed regions (of the table's blocks) against the
// null: first without a mask, then with the mask of the regions whose
// q-value came out at most kMaskLevel, the null regions kept scaled up by
// the share of the observed sites that lie outside the mask.
FdrEstimate masked_estimate(const SiteTable& observed_sites,
                            const std::vector<RegionCall>& observed,
                            const std::vector<NullRegion>& null, uint32_t relabellings);

// One null: its regions and the number of runs they came from.
struct NullSet {
    const std::vector<NullRegion>* regions;
    uint32_t runs;  // 0: the null was not run
};

// As above for several nulls at once: each region's FDR the largest of
// the nulls' (larger_estimate), the mask made from the q-values of that
// largest FDR unmasked, each null masked and scaled alike.
FdrEstimate masked_estimate(const SiteTable& observed_sites,
                            const std::vector<RegionCall>& observed,
                            const std::vector<NullSet>& nulls);

// Whether the span [start, end) of `sequence` overlaps the mask.
bool masked(const RegionMask& mask, const std::string& sequence, uint32_t start, uint32_t end);

}  // namespace zelvar

#endif
