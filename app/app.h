// The run driver: loads every block, computes the statistics once, and takes
// the blocks in input order through the model and both reports.
#ifndef ZELVAR_APP_APP_H
#define ZELVAR_APP_APP_H

#include <sstream>
#include <vector>

#include "app/console.h"
#include "app/options.h"
#include "app/path_guard.h"
#include "data/methyl_list.h"
#include "fdr/fdr_run.h"
#include "fdr/held_input.h"
#include "io/input_file.h"
#include "io/output_file.h"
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

    // True when every block has been processed and both reports were
    // written and closed. Each failure is told in one "error: " line.
    bool identify()
    {
        const Options& o = *options;
        progress("load methylated bases");
        progress("loading " + o.input);
        InputFile input;
        if (!input.open(o.input))
            return fail(input.error());
        // Both reports are opened, and checked against the input and each
        // other, before either is emptied.
        OutputFile bases, regions;
        if (!bases.open(o.output1))
            return fail(bases.error());
        if (!regions.open(o.output2))
            return fail(regions.error());
        if (!check_output_files(o.input, input, bases, regions))
            return false;
        std::vector<MethylList> blocks;
        FdrRun fdr(o);
        if (fdr.active()) {
            // The relabellings are loaded from a copy of the bytes read here.
            CopyingBuffer copy(input.stream().rdbuf(), fdr.input_text());
            std::istream copying(&copy);
            load_data(copying, blocks);
        } else {
            load_data(input.stream(), blocks);
        }
        if (input.failed())
            return fail(input.error());
        if (fdr.active() && !fdr.prepare())
            return false;
        progress("calculate global statistics");
        GlobalStatistics stats;
        stats.reset(blocks, o.mixture, o.nobeta, o.iteration, o.sample, o.verbose);
        if (!bases.truncate())
            return fail(bases.error());
        if (!regions.truncate())
            return fail(regions.error());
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
            model->dbase(bases.stream(), block);
            progress("identify differentially methylated regions");
            if (fdr.active()) {
                std::ostringstream region_text;
                model->dregion_ratio(region_text, block, static_cast<double>(o.threshold));
                regions.stream() << region_text.str();
                fdr.add_observed(static_cast<uint32_t>(i), block, *model, region_text.str());
            } else {
                model->dregion_ratio(regions.stream(), block, static_cast<double>(o.threshold));
            }
            if (bases.failed() || regions.failed())
                break;
        }
        const bool bases_closed = bases.close() || fail(bases.error());
        const bool regions_closed = regions.close() || fail(regions.error());
        if (!bases_closed || !regions_closed)
            return false;
        if (fdr.active() && !fdr.finish<Model>(blocks))
            return false;
        progress("Zelvar - finished");
        return true;
    }

    // Appends every block of the input.
    void load_data(std::istream& input, std::vector<MethylList>& blocks)
    {
        auto loader = factory->get_loader(input);
        while (auto block = loader->get(options->separate))
            blocks.push_back(std::move(*block));
    }

private:
    static bool fail(const std::string& what)
    {
        stderr_line("error: " + what);
        return false;
    }
};

}  // namespace zelvar

#endif
