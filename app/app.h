// The run driver: loads every block, computes the statistics once, and takes
// the blocks in input order through the model and both reports.
#ifndef ZELVAR_APP_APP_H
#define ZELVAR_APP_APP_H

#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "app/console.h"
#include "app/options.h"
#include "app/path_guard.h"
#include "data/methyl_list.h"
#include "fdr/fdr_run.h"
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
        FdrRun fdr(o);
        if (fdr.active() && !fdr.prepare())
            return false;
        progress("calculate global statistics");
        GlobalStatistics stats;
        stats.reset(blocks, o.mixture, o.nobeta, o.iteration, o.sample, o.verbose);
        // Both reports are opened before either is tested.
        std::ofstream bases(o.output1, std::ios::out | std::ios::trunc);
        std::ofstream regions(o.output2, std::ios::out | std::ios::trunc);
        if (!bases || !regions)
            return false;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const MethylList& block = blocks[i];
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
            if (!fdr.active()) {
                model->dregion_ratio(regions, block, static_cast<double>(o.threshold));
                continue;
            }
            std::ostringstream region_text;
            model->dregion_ratio(region_text, block, static_cast<double>(o.threshold));
            regions << region_text.str() << std::flush;
            fdr.add_observed(static_cast<uint32_t>(i), block, *model, region_text.str());
        }
        if (fdr.active() && !fdr.finish<Model>(blocks))
            return false;
        progress("Zelvar - finished");
        return true;
    }

    // Appends every block of the input file; false when it cannot be opened.
    bool load_data(std::vector<MethylList>& blocks)
    {
        std::cout << "loading " << options->input << std::endl;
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
