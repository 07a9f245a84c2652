// The run driver: loads every block, computes the statistics once, and takes
// the blocks through the model and both reports, on --jobs threads, writing
// them in input order.
#ifndef ZELVAR_APP_APP_H
#define ZELVAR_APP_APP_H

#include <algorithm>
#include <istream>
#include <vector>

#include "app/block_run.h"
#include "app/console.h"
#include "app/options.h"
#include "app/path_guard.h"
#include "app/run_summary.h"
#include "app/split_run.h"
#include "data/methyl_list.h"
#include "fdr/fdr_run.h"
#include "fdr/held_input.h"
#include "hmm/block_check.h"
#include "io/input_file.h"
#include "io/output_file.h"
#include "stats/global_statistics.h"
#include "threads/thread_budget.h"

namespace zelvar {

template <typename Factory, typename Model>
class App {
public:
    Factory* factory;
    Model* model;
    Options* options;

    App(Factory* factory, Model* model, Options* options)
        : factory(factory), model(model), options(options)
    {}

    // True when every block has been processed and both reports were
    // written and closed. Each failure is told in one "error: " line.
    bool identify()
    {
        const Options& o = *options;
        // Every thread of the run, started before any output is touched.
        ThreadBudget threads(jobs());
        const std::string started = threads.start();
        if (!started.empty())
            return fail(started);
        RunSummary summary;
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
        FdrRun fdr(fdr_settings(o));
        if (fdr.active()) {
            // The relabellings are loaded from a copy of the bytes read here.
            CopyingBuffer copy(input.stream().rdbuf(), fdr.input_text());
            std::istream copying(&copy);
            load_data(copying, blocks, summary, &split);
        } else {
            load_data(input.stream(), blocks, summary, &split);
        }
        if (input.failed())
            return fail(input.error());
        if (fdr.active() && !fdr.prepare())
            return false;
        stats.jobs_ = jobs();
        if (!split.statistics(blocks, stats))
            return false;
        if (o.fit_only) {
            progress("Zelvar - finished");
            return true;
        }
        split.keep_modelled(blocks);
        if (!bases.truncate())
            return fail(bases.error());
        if (!regions.truncate())
            return fail(regions.error());
        // A long block also spreads its own sums over the --jobs threads.
        model->jobs_ = jobs();
        // A failed write ends the run: no further block is started.
        uint32_t block_index = 0;
        run_blocks(
            *model, blocks, stats, o, jobs(),
            [&](const BlockOutput& out) {
                if (fdr.active() && out.modelled)
                    fdr.add_observed(block_index, blocks[block_index], out.bases, out.regions);
                ++block_index;
                console_text(out.console);
                summary.add_block(out);
                const bool bases_written = bases.write(out.bases);
                const bool regions_written = regions.write(out.regions);
                return bases_written && regions_written;
            },
            block_cost(o, model->num_states_));
        const bool bases_closed = bases.close() || fail(bases.error());
        const bool regions_closed = regions.close() || fail(regions.error());
        if (!bases_closed || !regions_closed)
            return false;
        if (fdr.active() && !fdr.finish(blocks, [this](std::istream& in, auto visit) {
                run_relabelled(in, visit);
            }))
            return false;
        progress("Zelvar - finished");
        summary.print();
        return true;
    }

    // Appends every block of the input that the run keeps (all of them
    // without a split), and tells the summary what was read.
    void load_data(std::istream& input, std::vector<MethylList>& blocks, RunSummary& summary,
                   SplitRun* split = nullptr)
    {
        auto loader = factory->get_loader(input);
        loader->skip_close_sites = !options->noncpg;
        loader->jobs = jobs();
        while (auto block = loader->get(options->separate))
            if (!split || split->keeps(*block))
                blocks.push_back(std::move(*block));
        summary.set_input(loader->sites_read, loader->lines_skipped);
    }

    // One relabelled input through the whole pipeline on the --jobs threads,
    // its console text dropped; visit(index, block, base_text) for every
    // modelled block in input order.
    template <typename Visit>
    void run_relabelled(std::istream& in, Visit visit)
    {
        Options quiet = *options;
        quiet.verbose = false;
        std::vector<MethylList> blocks;
        GlobalStatistics stats;
        {
            ConsoleCapture dropped;
            RunSummary unused;  // the summary tells of the observed run
            load_data(in, blocks, unused);
            stats.jobs_ = jobs();
            stats.reset(blocks, quiet.mixture, quiet.nobeta, quiet.iteration, quiet.sample, false);
        }
        uint32_t index = 0;
        const Model fresh;  // not a copy of the tables of the last observed block
        run_blocks(fresh, blocks, stats, quiet, jobs(), [&](const BlockOutput& out) {
            if (out.modelled)
                visit(index, blocks[index], out.bases);
            ++index;
            return true;
        });
    }

private:
    // The one thread count handed to every part of the run.
    uint32_t jobs() const { return static_cast<uint32_t>(std::max(1, options->jobs)); }

    // The blocks being decoded at once may take half the memory in tables
    // (with the per-base engine a block's tables grow with its span).
    static BlockCost block_cost(const Options& o, uint32_t states)
    {
        BlockCost cost;
        cost.per_base = o.noslim;
        const double half = physical_memory() / 2;
        if (half > 0)
            cost.most_columns = static_cast<size_t>(half / table_bytes(states));
        return cost;
    }

    static FdrSettings fdr_settings(const Options& o)
    {
        return FdrSettings{o.fdr_report, o.fdr_level, o.permutations,
                           o.input,      o.output1,   o.output2};
    }

    static bool fail(const std::string& what)
    {
        stderr_line("error: " + what);
        return false;
    }
};

}  // namespace zelvar

#endif
