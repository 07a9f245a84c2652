/*
 * Estimates the FDR of the observed regions twice, the second time without the null regions that
 * overlap strong observed ones. Null regions from each run are first gathered by
 * add_null_regions(), with sequences numbered by sequence_entries() of the observed table; that
 * same table must go to masked_estimate(), which turns the numbers back into names. There a plain
 * estimate picks the masking regions, their spans are joined, and the null regions left are scaled
 * up for the sites the mask took away.
 */
#include "fdr/null_mask.h"

#include <algorithm>

namespace zelvar {

SequenceEntries sequence_entries(const SiteTable& observed)
{
    SequenceEntries out;
    for (size_t e = 0; e < observed.names.size(); ++e)
        out.emplace(observed.names[e], static_cast<uint32_t>(e));
    return out;
}

void add_null_regions(const SiteTable& table, const std::vector<RegionCall>& regions,
                      const SequenceEntries& observed, std::vector<NullRegion>& out)
{
    for (const RegionCall& r : regions) {
        const auto it = observed.find(table.sequence(r.block));
        // A sequence absent from the observed table can hold no masking region, so its name need
        // not be kept.
        const uint32_t sequence = it == observed.end() ? kOtherSequence : it->second;
        out.push_back(NullRegion{sequence, r.start, r.end, r.statistic});
    }
}

bool masked(const RegionMask& mask, const std::string& sequence, uint32_t start, uint32_t end)
{
    const auto it = mask.find(sequence);
    if (it == mask.end())
        return false;
    const auto& spans = it->second;
    // The first span ending after start; spans of one sequence do not nest
    // out of order once merged.
    auto at = std::upper_bound(
        spans.begin(), spans.end(), start,
        [](uint32_t s, const std::pair<uint32_t, uint32_t>& span) { return s < span.second; });
    // Spans are half open: against [100, 200) a region starting at 200 or ending at 100 does not
    // overlap. The search needs joined spans, because with nested ones the ends would not be in
    // order.
    return at != spans.end() && at->first < end;
}

// Spans of each sequence sorted and those overlapping joined, so that the
// ends rise with the starts.
static void join_spans(RegionMask& mask)
{
    for (auto& entry : mask) {
        auto& spans = entry.second;
        std::sort(spans.begin(), spans.end());
        std::vector<std::pair<uint32_t, uint32_t> > joined;
        for (const auto& s : spans) {
            // Spans that merely touch stay apart, which changes no overlap test. The larger end is
            // taken because a span may lie inside the one before: [10, 20) and [15, 18) join to
            // [10, 20).
            if (!joined.empty() && s.first < joined.back().second)
                joined.back().second = std::max(joined.back().second, s.second);
            else
                joined.push_back(s);
        }
        spans.swap(joined);
    }
}

// The share of the table's sites that lie outside the mask.
static double unmasked_share(const SiteTable& t, const RegionMask& mask)
{
    size_t outside = 0;
    // Written as e + 1 < size so that an empty first_site does not wrap around.
    for (size_t e = 0; e + 1 < t.first_site.size(); ++e)
        for (size_t s = t.first_site[e]; s < t.first_site[e + 1]; ++s)
            outside += !masked(mask, t.names[e], t.calls[s].position, t.calls[s].position + 1);
    return t.sites() == 0 ? 1.0 : static_cast<double>(outside) / static_cast<double>(t.sites());
}

// The estimate of every null that ran, the largest FDR of each region.
static FdrEstimate largest(const std::vector<double>& stats,
                           const std::vector<std::vector<double> >& nulls,
                           const std::vector<NullSet>& sets, double scale)
{
    FdrEstimate out;
    bool first = true;
    for (size_t k = 0; k < sets.size(); ++k) {
        // A null that was not run says nothing about the regions and must not enter the maximum.
        if (sets[k].runs == 0)
            continue;
        const FdrEstimate e = estimate_fdr(stats, nulls[k], sets[k].runs, scale);
        out = first ? e : larger_estimate(stats, out, e);
        first = false;
    }
    // When no null ran at all, the estimate is made from an empty null with 0 runs.
    return first ? estimate_fdr(stats, {}, 0) : out;
}

FdrEstimate masked_estimate(const SiteTable& observed_sites,
                            const std::vector<RegionCall>& observed,
                            const std::vector<NullRegion>& null, uint32_t relabellings)
{
    return masked_estimate(observed_sites, observed, {NullSet{&null, relabellings}});
}

FdrEstimate masked_estimate(const SiteTable& observed_sites,
                            const std::vector<RegionCall>& observed,
                            const std::vector<NullSet>& nulls)
{
    std::vector<double> stats;
    for (const RegionCall& r : observed)
        stats.push_back(r.statistic);
    std::vector<std::vector<double> > all_null(nulls.size());
    for (size_t k = 0; k < nulls.size(); ++k)
        for (const NullRegion& r : *nulls[k].regions)
            all_null[k].push_back(r.statistic);
    // The statistics keep the order of the observed regions, so plain.qvalue[i] belongs to
    // observed[i].
    const FdrEstimate plain = largest(stats, all_null, nulls, 1);
    // One round only, from the unmasked q-values: a mask made from masked
    // q-values feeds itself, each round leaving out more of the null
    // (bench/fdr/README.md).
    RegionMask mask;
    for (size_t i = 0; i < observed.size(); ++i)
        if (plain.qvalue[i] <= kMaskLevel)
            mask[observed_sites.sequence(observed[i].block)].emplace_back(observed[i].start,
                                                                          observed[i].end);
    if (mask.empty())
        return plain;
    join_spans(mask);
    const double share = unmasked_share(observed_sites, mask);
    // A mask over all sites leaves nothing to scale up from, and 1 / share would divide by zero.
    if (!(share > 0))
        return plain;
    std::vector<std::vector<double> > kept(nulls.size());
    for (size_t k = 0; k < nulls.size(); ++k)
        for (const NullRegion& r : *nulls[k].regions)
            if (r.sequence == kOtherSequence ||
                !masked(mask, observed_sites.names[r.sequence], r.start, r.end))
                kept[k].push_back(r.statistic);
    // All observed regions are estimated again, the masking ones too. If 4 of 5 sites lie outside
    // the mask, the share is 0.8 and the null counts 1.25 times.
    return largest(stats, kept, nulls, 1 / share);
}

}  // namespace zelvar
