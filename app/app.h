// The run driver: loads every block, computes the statistics once, and takes
// the blocks through the model and both reports, on --jobs threads, writing
// them in input order.
#ifndef ZELVAR_APP_APP_H
#define ZELVAR_APP_APP_H

#include <fstream>
#include <iostream>
#include <vector>

#include "app/block_run.h"
#include "app/console.h"
#include "app/options.h"
#include "app/path_guard.h"
#include "data/methyl_list.h"
#include "stats/global_statistics.h"

namespace zelvar {

template <typename Factory, typename Model>
class App {
public:
    Factory* factory;
    Model* model;
    Options* options;

    App(Factory* factory, Model* model, Options* options)
        : factory(factory), model(model), options(options) {}

    // True when every block has been processed.
    bool identify()
    {
        const Options& o = *options;
        if (!check_output_paths(o))
            return false;
        progress("load methylated bases");
        std::vector<MethylList> blocks;
        if (!load_data(blocks))
            return false;
        progress("calculate global statistics");
        GlobalStatistics stats;
        stats.reset(blocks, o.mixture, o.nobeta, o.iteration, o.sample, o.verbose);
        // Both reports are opened before either is tested.
        std::ofstream bases(o.output1, std::ios::out | std::ios::trunc);
        std::ofstream regions(o.output2, std::ios::out | std::ios::trunc);
        if (!bases || !regions)
            return false;
        run_blocks(*model, blocks, stats, o, static_cast<uint32_t>(o.jobs),
                   [&](const BlockOutput& out) {
                       console_text(out.console);
                       bases << out.bases;
                       regions << out.regions;
                       return true;
                   });
        progress("Zelvar - finished");
        return true;
    }

    // Appends every block of the input file; false when it cannot be opened.
    bool load_data(std::vector<MethylList>& blocks)
    {
        progress("loading " + options->input);
        std::ifstream in(options->input);
        if (!in)
            return false;
        auto loader = factory->get_loader(in);
        while (auto block = loader->get(options->separate))
            blocks.push_back(std::move(*block));
        return true;
    }
};

}  // namespace zelvar

#endif
