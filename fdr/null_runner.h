// One relabelling of the samples taken through the whole pipeline: load,
// mixture fit with its own seeding, every block, and the runs of the FDR
// statistic. Its console text is captured and dropped.
#ifndef ZELVAR_FDR_NULL_RUNNER_H
#define ZELVAR_FDR_NULL_RUNNER_H

#include <sstream>
#include <string>
#include <vector>

#include "app/block_run.h"
#include "app/console.h"
#include "app/options.h"
#include "data/methyl_list.h"
#include "fdr/site_runs.h"
#include "stats/global_statistics.h"

namespace zelvar {

// The runs of one modelled block.
inline std::vector<RegionCall> block_runs(uint32_t index, const MethylList& block,
                                          const BlockOutput& out, const RunRule& rule)
{
    if (!out.modelled)
        return {};
    return form_runs(site_calls(block, out.bases), index, rule);
}

// The statistics of the runs of one relabelled input text under the whole
// pipeline: load (with the driver's loader set-up), mixture fit, every block
// on o.jobs threads.
template <typename Model, typename Load>
std::vector<double> null_statistics(const Model& prototype, const std::string& text,
                                    const Options& o, const RunRule& rule, Load load)
{
    Options quiet = o;
    quiet.verbose = false;  // the console text is dropped anyway
    std::vector<MethylList> blocks;
    GlobalStatistics stats;
    {
        ConsoleCapture dropped;
        std::istringstream in(text);
        load(in, blocks);
        stats.reset(blocks, quiet.mixture, quiet.nobeta, quiet.iteration, quiet.sample, false);
    }
    std::vector<double> out;
    uint32_t index = 0;
    run_blocks(prototype, blocks, stats, quiet, static_cast<uint32_t>(quiet.jobs),
               [&](const BlockOutput& block) {
                   for (const RegionCall& r : block_runs(index, blocks[index], block, rule))
                       out.push_back(r.statistic);
                   ++index;
                   return true;
               });
    return out;
}

}  // namespace zelvar

#endif
