// One relabelling of the samples taken through the whole pipeline: load,
// mixture fit with its own seeding, every block, and the runs of the FDR
// statistic. Its console text is captured and dropped.
#ifndef ZELVAR_FDR_NULL_RUNNER_H
#define ZELVAR_FDR_NULL_RUNNER_H

#include <sstream>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/options.h"
#include "data/data_loader.h"
#include "data/methyl_list.h"
#include "fdr/site_runs.h"
#include "stats/global_statistics.h"

namespace zelvar {

// The blocks of an input text, cut as the observed run cuts its input.
inline std::vector<MethylList> load_blocks(const std::string& text, uint32_t separate)
{
    std::istringstream in(text);
    DataLoaderFactory factory;
    auto loader = factory.get_loader(in);
    std::vector<MethylList> blocks;
    while (auto block = loader->get(separate))
        blocks.push_back(std::move(*block));
    return blocks;
}

// The runs of every block of one data set under the specified pipeline.
template <typename Model>
std::vector<RegionCall> pipeline_runs(const std::vector<MethylList>& blocks, const Options& o,
                                      const RunRule& rule)
{
    GlobalStatistics stats;
    {
        ConsoleCapture dropped;
        stats.reset(blocks, o.mixture, o.nobeta, o.iteration, o.sample, false);
    }
    Model model;
    std::vector<RegionCall> runs;
    for (size_t i = 0; i < blocks.size(); ++i) {
        ConsoleCapture dropped;  // one block's text at a time
        if (!model.reset(blocks[i], stats, o.noncpg))
            continue;
        model.em(o.iteration, false);
        model.fwdbwd();
        model.posterior();
        const std::vector<RegionCall> r =
            form_runs(site_calls(blocks[i], model), static_cast<uint32_t>(i), rule);
        runs.insert(runs.end(), r.begin(), r.end());
    }
    return runs;
}

// The statistics of the runs of one relabelled input text.
template <typename Model>
std::vector<double> null_statistics(const std::string& text, const Options& o,
                                    const RunRule& rule)
{
    std::vector<MethylList> blocks;
    {
        ConsoleCapture dropped;
        blocks = load_blocks(text, o.separate);
    }
    std::vector<double> out;
    for (const RegionCall& r : pipeline_runs<Model>(blocks, o, rule))
        out.push_back(r.statistic);
    return out;
}

}  // namespace zelvar

#endif
