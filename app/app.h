// The run driver: loads every block, computes the statistics once, and takes
// the blocks in input order through the model and both reports.
#ifndef ZELVAR_APP_APP_H
#define ZELVAR_APP_APP_H

#include <fstream>
#include <iostream>
#include <vector>

#include "app/console.h"
#include "app/options.h"
#include "app/path_guard.h"
#include "app/split_run.h"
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
        if (!o.fit_only && !check_output_paths(o))
            return false;
        GlobalStatistics stats;
        SplitRun split(o);
        if (!split.start(stats))
            return false;
        progress("load methylated bases");
        std::vector<MethylList> blocks;
        if (!load_data(blocks, split))
            return false;
        if (!split.statistics(blocks, stats))
            return false;
        if (o.fit_only) {
            progress("Zelvar - finished");
            return true;
        }
        // Both reports are opened before either is tested.
        std::ofstream bases(o.output1, std::ios::out | std::ios::trunc);
        std::ofstream regions(o.output2, std::ios::out | std::ios::trunc);
        if (!bases || !regions)
            return false;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const MethylList& block = blocks[i];
            if (!split.models(block))
                continue;
            progress("construct a probability model");
            if (!model->reset(block, stats, o.noncpg))
                continue;
            progress("estimate parameters");
            model->em(o.iteration, o.verbose);
            progress("identify differentially methylated bases");
            model->fwdbwd();
            model->posterior();
            model->dbase(bases, block);
            progress("identify differentially methylated regions");
            model->dregion_ratio(regions, block, static_cast<double>(o.threshold));
        }
        progress("Zelvar - finished");
        return true;
    }

    // Appends every block of the input file; false when it cannot be opened.
    bool load_data(std::vector<MethylList>& blocks, SplitRun& split)
    {
        progress("loading " + options->input);
        std::ifstream in(options->input);
        if (!in)
            return false;
        auto loader = factory->get_loader(in);
        while (auto block = loader->get(options->separate))
            if (split.keeps(*block))
                blocks.push_back(std::move(*block));
        return true;
    }
};

}  // namespace zelvar

#endif
