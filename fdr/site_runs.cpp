/*
 * Turns the site calls of one block into scored regions. form_runs collects, for each direction,
 * runs found by posterior and by the sign of the statistic, joins those that overlap and has each
 * summarised as a RegionCall. The sites must be in order of position with their statistics already
 * set; attach_scores can then replace the "NA" scores.
 */
#include "fdr/site_runs.h"

#include <algorithm>
#include <cmath>

namespace zelvar {

const char* source_name(uint8_t found)
{
    if (found == (kFromPosterior | kFromStatistic))
        return "both";
    return found == kFromStatistic ? "statistic" : "posterior";
}

double run_statistic(const std::vector<SiteCall>& sites, size_t from, size_t to, bool up,
                     const RunRule& rule)
{
    double sum = 0;
    for (size_t k = from; k < to; ++k) {
        const double z = up ? sites[k].statistic : -sites[k].statistic;
        // The bound keeps one extreme site from carrying a run. With a bound of 3, values 5, 2 and
        // -1 add up to 3 + 2 - 1 = 4, and 4 / sqrt(3) is about 2.31. The range must not be empty.
        sum += std::max(-rule.bound, std::min(rule.bound, z));
    }
    return sum / std::sqrt(static_cast<double>(to - from));
}

static RegionCall make_call(const std::vector<SiteCall>& sites, size_t from, size_t to,
                            uint32_t block, bool up, uint8_t found, const RunRule& rule)
{
    double l1 = 0, l2 = 0;
    for (size_t k = from; k < to; ++k) {
        l1 += sites[k].level1;
        l2 += sites[k].level2;
    }
    const double n = static_cast<double>(to - from);
    return RegionCall{block,
                      sites[from].position,
                      sites[to - 1].position + 1,
                      up,
                      static_cast<uint32_t>(to - from),
                      l1 / n,
                      l2 / n,
                      run_statistic(sites, from, to, up, rule),
                      "NA",
                      found};
}

namespace {

// A run of sites [from, to) and how it was found.
struct Run {
    size_t from, to;
    uint8_t found;
};

// The runs of at least rule.min_sites sites for which leans(k) holds, with
// neighbours at most rule.max_gap bases apart.
template <typename Leans>
void add_runs(const std::vector<SiteCall>& sites, const RunRule& rule, uint8_t found, Leans leans,
              std::vector<Run>& out)
{
    size_t k = 0;
    while (k < sites.size()) {
        if (!leans(k)) {
            ++k;
            continue;
        }
        const size_t from = k;
        // The difference is unsigned, so positions must not decrease. With a max_gap of 1000,
        // sites at 100, 600 and 1700 break after 600, and the next run can start at 1700.
        while (k + 1 < sites.size() && leans(k + 1) &&
               sites[k + 1].position - sites[k].position <= rule.max_gap)
            ++k;
        ++k;
        if (k - from >= rule.min_sites)
            out.push_back(Run{from, k, found});
    }
}

// Runs sorted by their first site, those sharing a site joined.
std::vector<Run> merge_runs(std::vector<Run> runs)
{
    std::stable_sort(runs.begin(), runs.end(),
                     [](const Run& a, const Run& b) { return a.from < b.from; });
    std::vector<Run> out;
    for (const Run& r : runs) {
        // The end is exclusive, so runs that merely touch stay apart. [2, 6) from the posterior
        // and [4, 9) from the statistic become [2, 9) with both source bits set.
        if (!out.empty() && r.from < out.back().to) {
            out.back().to = std::max(out.back().to, r.to);
            out.back().found |= r.found;
        } else {
            out.push_back(r);
        }
    }
    return out;
}

}  // namespace

std::vector<RegionCall> form_runs(const std::vector<SiteCall>& sites, uint32_t block,
                                  const RunRule& rule)
{
    std::vector<RegionCall> out;
    // Each direction starts with an empty list, so up and down runs are not merged with each other
    // and a site may lie in one region of each.
    for (const bool up : {true, false}) {
        std::vector<Run> runs;
        add_runs(
            sites, rule, kFromPosterior,
            [&](size_t k) { return (up ? sites[k].up : sites[k].down) >= rule.posterior; }, runs);
        if (rule.sign_runs)
            add_runs(
                sites, rule, kFromStatistic,
                [&](size_t k) { return up ? sites[k].statistic > 0 : sites[k].statistic < 0; },
                runs);
        for (const Run& r : merge_runs(runs))
            out.push_back(make_call(sites, r.from, r.to, block, up, r.found, rule));
    }
    return out;
}

void attach_scores(std::vector<RegionCall>& runs, const std::vector<ReportedRegion>& regions)
{
    for (RegionCall& run : runs) {
        const ReportedRegion* best = nullptr;
        // Blocks are not compared, only direction and position, so both lists must belong to the
        // same block. On equal scores the earlier region stays.
        for (const ReportedRegion& r : regions)
            if (r.up == run.up && r.start < run.end && run.start < r.end &&
                (!best || r.score > best->score))
                best = &r;
        if (best)
            run.score = best->score_text;
    }
}

}  // namespace zelvar
