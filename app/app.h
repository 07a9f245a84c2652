// The run driver: loads every block, computes the statistics once, and takes
// the blocks in input order through the model and both reports.
#ifndef ZELVAR_APP_APP_H
#define ZELVAR_APP_APP_H

#include <vector>

#include "app/console.h"
#include "app/options.h"
#include "app/path_guard.h"
#include "app/split_run.h"
#include "data/methyl_list.h"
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
        GlobalStatistics stats;
        SplitRun split(o);
        if (!split.start(stats))
            return false;
        progress("load methylated bases");
        progress("loading " + o.input);
        InputFile input;
        if (!input.open(o.input))
            return fail(input.error());
        // Both reports are opened, and checked against the input and each
        // other, before either is emptied.
        OutputFile bases, regions;
        if (!o.fit_only) {
            if (!bases.open(o.output1))
                return fail(bases.error());
            if (!regions.open(o.output2))
                return fail(regions.error());
            if (!check_output_files(o.input, input, bases, regions))
                return false;
        }
        std::vector<MethylList> blocks;
        load_data(input, blocks, split);
        if (input.failed())
            return fail(input.error());
        if (!split.statistics(blocks, stats))
            return false;
        if (o.fit_only) {
            progress("Zelvar - finished");
            return true;
        }
        if (!bases.truncate())
            return fail(bases.error());
        if (!regions.truncate())
            return fail(regions.error());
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
            model->dbase(bases.stream(), block);
            progress("identify differentially methylated regions");
            model->dregion_ratio(regions.stream(), block, static_cast<double>(o.threshold));
            if (bases.failed() || regions.failed())
                break;
        }
        const bool bases_closed = bases.close() || fail(bases.error());
        const bool regions_closed = regions.close() || fail(regions.error());
        if (!bases_closed || !regions_closed)
            return false;
        progress("Zelvar - finished");
        return true;
    }

    // Appends every block of the input that the run keeps.
    void load_data(InputFile& input, std::vector<MethylList>& blocks, SplitRun& split)
    {
        auto loader = factory->get_loader(input.stream());
        while (auto block = loader->get(options->separate))
            if (split.keeps(*block))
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
