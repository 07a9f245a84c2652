// The regions of the FDR report and their statistic: runs of sites that
// lean one way under the trained model or by their site statistic, scored
// by the site statistic.
#ifndef ZELVAR_FDR_SITE_RUNS_H
#define ZELVAR_FDR_SITE_RUNS_H

#include <cstdint>
#include <string>
#include <vector>

#include "data/methyl_list.h"
#include "report/reported.h"

namespace zelvar {

// One modelled site as the statistic sees it.
struct SiteCall {
    uint32_t position;
    double level1;  // group levels as in the per-base report
    double level2;
    double up;  // posteriors of up and down
    double down;
    double statistic;  // group 1 against group 2, from the reads
};

// How runs are formed and scored.
struct RunRule {
    double posterior = 0.5;   // each site's posterior of the run's direction, at least
    uint32_t max_gap = 1000;  // bases between neighbouring sites of a run, at most
    uint32_t min_sites = 3;
    double bound = 3.0;     // bound of one site's contribution
    bool sign_runs = true;  // also runs of sites whose statistic has one sign
};

// How a region was found: a run of its direction's posterior, a run of one
// sign of the site statistic, or both overlapping.
enum RegionSource : uint8_t { kFromPosterior = 1, kFromStatistic = 2 };

// "posterior", "statistic" or "both".
const char* source_name(uint8_t found);

// One region of the FDR report.
struct RegionCall {
    uint32_t block;  // index of the block in input order
    uint32_t start;  // first position
    uint32_t end;    // last position + 1
    bool up;
    uint32_t sites;
    double level1;  // mean group levels over the sites
    double level2;
    double statistic;
    std::string score;  // the region report's score, "NA" when no region covers the run
    uint8_t found = kFromPosterior;  // RegionSource bits
};

// Sum of the run's site statistics, signed by its direction and each
// bounded by rule.bound, over the root of its number of sites.
double run_statistic(const std::vector<SiteCall>& sites, size_t from, size_t to, bool up,
                     const RunRule& rule);

// The block's regions, UP ones first, each in order of position: the runs
// of at least rule.min_sites sites whose posterior of the direction is at
// least rule.posterior and, with rule.sign_runs, those whose statistic has
// the direction's sign, neighbours at most rule.max_gap bases apart; runs of
// one direction that share a site are merged into one region. Every
// region's score is "NA".
std::vector<RegionCall> form_runs(const std::vector<SiteCall>& sites, uint32_t block,
                                  const RunRule& rule);

// Gives each run the score of the highest-scoring reported region of its
// direction that overlaps it.
void attach_scores(std::vector<RegionCall>& runs, const std::vector<ReportedRegion>& regions);

}  // namespace zelvar

#endif
