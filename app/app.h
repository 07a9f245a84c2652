// The run driver, in steps: open the input and both reports, load every
// block, fit the statistics once, model the blocks on --jobs threads (each
// block's output handed in input order to the subscribers: console, summary,
// reports, FDR), and finish (the FDR's relabellings, the summary). Each step
// returns false after telling its failure in one "error: " line; what it
// calls returns the reason.
#ifndef ZELVAR_APP_APP_H
#define ZELVAR_APP_APP_H

#include <algorithm>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "app/block_run.h"
#include "app/block_subscriber.h"
#include "app/fdr_step.h"
#include "app/options.h"
#include "app/report_files.h"
#include "app/run_files.h"
#include "app/run_summary.h"
#include "app/split_run.h"
#include "data/data_loader.h"
#include "data/methyl_list.h"
#include "fdr/fdr_run.h"
#include "hmm/block_check.h"
#include "io/console.h"
#include "io/file_guard.h"
#include "io/input_file.h"
#include "io/interrupt.h"
#include "stats/global_statistics.h"
#include "threads/ordered_work.h"
#include "threads/thread_budget.h"

namespace zelvar {

template <typename Factory, typename Model>
class App {
public:
    Factory* factory;
    Model* model;
    Options* options;
    const FdrSettings* fdr_settings;

    App(Factory* factory, Model* model, Options* options, const FdrSettings* fdr_settings)
        : factory(factory), model(model), options(options), fdr_settings(fdr_settings)
    {}

    // True when every block has been processed and both reports were
    // written and closed. Each failure is told in one "error: " line.
    bool identify()
    {
        // Every thread of the run, started before any output is touched.
        ThreadBudget threads(jobs());
        const std::string started = threads.start();
        if (!started.empty())
            return fail(started);
        Run run(*options, *fdr_settings);
        if (!open(run) || !load(run) || !fit(run))
            return false;
        if (options->fit_only) {
            progress("Zelvar - finished");
            return true;
        }
        return model_blocks(run) && finish(run);
    }

private:
    // What the steps of one run hand on to each other.
    struct Run {
        Run(const Options& o, const FdrSettings& f) : stats(o.threads()), split(o), fdr(f) {}
        RunSummary summary;
        GlobalStatistics stats;
        SplitRun split;
        FdrRun fdr;
        FileGuard guard;  // every file the run reads or writes
        InputFile input;
        ReportFiles reports;
        std::vector<MethylList> blocks;
        TrainedBlocks trained;  // the observed run's, for the relabellings
    };

    // Checks what a split run asks for, then opens the input and both
    // reports; nothing is emptied yet.
    bool open(Run& run)
    {
        const Options& o = *options;
        if (!ok(run.split.start(run.stats, run.guard)))
            return false;
        progress("load methylated bases");
        progress("loading " + o.input);
        if (!run.input.open(o.input))
            return fail(run.input.error());
        if (!o.fit_only && !ok(run.reports.open(o.output1, o.output2)))
            return false;
        return ok(guard_run_files(run.guard, o, run.input,
                                  o.fit_only ? nullptr : &run.reports.bases(),
                                  o.fit_only ? nullptr : &run.reports.regions()));
    }

    // Reads every block the run keeps; with the FDR, the samples of the
    // input are counted on the way, and the bytes copied when the input
    // cannot be read again for the relabellings.
    bool load(Run& run)
    {
        const auto keeps = [&run](const MethylList& block) { return run.split.keeps(block); };
        std::istream& in = run.fdr.collects() ? run.fdr.watch(run.input) : run.input.stream();
        load_data(in, run.blocks, &run.summary, keeps);
        if (run.input.skipped_byte_order_mark())
            stderr_line("warning: the input file " + options->input +
                        " begins with a UTF-8 byte-order mark; it was skipped");
        if (run.input.failed())
            return fail(run.input.error());
        run.summary.print_layout_warnings();
        return !run.fdr.collects() || ok(run.fdr.prepare(run.guard));
    }

    // The statistics, fitted or read, once for all blocks.
    bool fit(Run& run) { return ok(run.split.statistics(run.blocks, run.stats, run.guard)); }

    // Every block through the model, its output to the subscribers; then
    // both reports are closed.
    bool model_blocks(Run& run)
    {
        const Options& o = *options;
        // From here a signal stops the writing after a whole block; deferred
        // before the reports are emptied, so that one coming meanwhile is not
        // told as leaving them as they were.
        set_interrupt_tail("the reports are incomplete");
        defer_interrupts(true);
        if (!ok(run.reports.truncate())) {
            defer_interrupts(false);
            return false;
        }
        BlockConsole console;
        FdrObserved observed(run.fdr, run.trained);
        BlockSubscribers subscribers;
        subscribers.add(console);
        subscribers.add(run.summary);
        subscribers.add(run.reports);
        if (run.fdr.collects())
            subscribers.add(observed);
        const BlockTraining training{run.fdr.active() && run.fdr.reuses_training(), nullptr};
        const size_t delivered = deliver_blocks(*model, run.blocks, run.stats, o, subscribers,
                                                block_cost(o, model->num_states_), training);
        bool closed = true;
        for (const std::string& reason : run.reports.close())
            closed = fail(reason);
        console_flush();
        // Both reports hold every block: a signal from here on leaves them whole.
        if (closed && delivered == run.blocks.size())
            set_interrupt_tail(unwritten(run.fdr));
        defer_interrupts(false);  // a signal received meanwhile ends the run here
        return closed;
    }

    // The FDR's relabellings and report, then the summary.
    bool finish(Run& run)
    {
        if (run.fdr.active() && !relabel(run))
            return false;
        if (run.fdr.reports_sites()) {
            if (!ok(run.fdr.write_sites()))
                return false;
            set_interrupt_tail("the reports are complete");
        }
        progress("Zelvar - finished");
        run.summary.print();
        return true;
    }

    // Every null run (each relabelling, then each model draw) through load,
    // fit and model, a few side by side on the --jobs threads, each with its
    // own statistics and table of sites; the observed blocks are dropped
    // first, keeping their names for the report. The runs start in order, so
    // their lines on standard error keep it, and their null regions are
    // gathered in order.
    bool relabel(Run& run)
    {
        std::vector<std::string> names;
        for (const MethylList& block : run.blocks)
            names.push_back(block.name);
        const size_t count = run.fdr.null_runs();
        const RelabelLanes lanes = relabel_lanes(run.blocks, jobs(), model->num_states_, count);
        std::vector<MethylList>().swap(run.blocks);
        run.fdr.observed_done();
        std::vector<std::vector<NullRegion> > nulls(count);
        std::vector<std::string> failures(count);
        // Equal weights: at most `lanes` run at once, started in order, each
        // isolated so that its blocks' waits take only its own work.
        struct Failed {};
        const std::vector<size_t> weights(count, 1);
        try {
            run_in_order<size_t>(
                weights, lanes.lanes, lanes.lanes, 1, jobs(),
                [&](size_t k) {
                    failures[k] = run_relabelling(run, k, lanes.cost, nulls[k]);
                    if (!failures[k].empty())
                        throw Failed();  // no further relabelling starts
                    return k;
                },
                [](size_t) { return true; }, true,
                [&](size_t k) { stderr_line(run.fdr.relabelling_line(k)); });
        } catch (const Failed&) {
        }
        for (size_t k = 0; k < count; ++k) {
            if (!ok(failures[k]))
                return false;
            run.fdr.add_nulls(k, nulls[k]);
            std::vector<NullRegion>().swap(nulls[k]);
        }
        std::string summary;
        if (!ok(run.fdr.write(names, summary)))
            return false;
        set_interrupt_tail(run.fdr.reports_sites() ? "the site report was not written"
                                                   : "the reports are complete");
        stderr_line(summary);
        return true;
    }

    // Null run k through the pipeline; its null regions, or the reason it
    // could not run.
    std::string run_relabelling(const Run& run, size_t k, const BlockCost& cost,
                                std::vector<NullRegion>& null)
    {
        const FdrRun& fdr = run.fdr;
        std::unique_ptr<RelabelledInput> in;
        const std::string opened = fdr.relabelled_input(k, in);
        if (!opened.empty())
            return opened;
        SiteTable sites;
        const BlockTraining training{false, fdr.reuses_training() ? &run.trained : nullptr,
                                     kWarmRounds};
        run_relabelled(in->stream(), sites, cost, training);
        if (!in->error().empty())
            return in->error();
        null = fdr.null_regions(k, sites);
        return "";
    }

    // Appends every block of the input that keep(block) accepts, and tells
    // the summary, when there is one, what was read.
    template <typename Keep>
    void load_data(std::istream& input, std::vector<MethylList>& blocks, RunSummary* summary,
                   Keep keep)
    {
        LoaderSettings settings;
        settings.skip_close_sites = !options->noncpg;
        // The FDR's region sums and the site report's samples need each
        // cell's sample; a plain run holds none.
        settings.sample_index =
            fdr_settings && (!fdr_settings->report.empty() || !fdr_settings->site_report.empty());
        settings.jobs = jobs();
        auto loader = factory->get_loader(input, settings);
        while (auto block = loader->get(options->separate))
            if (keep(*block))
                blocks.push_back(std::move(*block));
        if (summary) {
            summary->set_input(loader->sites_read, loader->lines_skipped);
            summary->set_layout(loader->layout);
        }
    }

    // One relabelled input through the whole pipeline on the --jobs threads,
    // its console text and report lines dropped, every modelled block into its table of
    // sites and let go once there.
    void run_relabelled(std::istream& in, SiteTable& sites, const BlockCost& cost,
                        const BlockTraining& training)
    {
        Options quiet = *options;
        quiet.verbose = false;
        std::vector<MethylList> blocks;
        GlobalStatistics stats(jobs());
        {
            ConsoleCapture dropped;
            load_data(in, blocks, nullptr, [](const MethylList&) { return true; });
            stats.reset(blocks, quiet.mixture, quiet.nobeta, quiet.iteration, quiet.sample, false);
        }
        FdrRun::reserve_sites(sites, blocks);
        FdrNull null(sites);
        BlockSubscribers subscribers;
        subscribers.add(null);
        // Not a copy of the tables of the last observed block; its sums stay
        // on the thread of its block, the lanes sharing the --jobs threads.
        const Model fresh(1);
        uint32_t index = 0;
        run_blocks(
            fresh, blocks, stats, quiet, jobs(),
            [&](const BlockOutput& out) {
                if (interrupted_signal() != 0)
                    return false;
                const uint32_t i = index++;
                const bool go_on = subscribers.deliver(BlockDone{i, blocks[i], out});
                // Its sites are in the table now: the block's room goes back.
                blocks[i] = MethylList(std::string(), {}, CountTable(), CountTable(), CountTable(),
                                       CountTable());
                return go_on;
            },
            cost, training, false);
    }

    // Runs the blocks on the --jobs threads and hands each output, in input
    // order, to the subscribers; a failed one stops the run (no further
    // block is started). How many blocks were handed on.
    static size_t deliver_blocks(const Model& prototype, const std::vector<MethylList>& blocks,
                               const GlobalStatistics& stats, const Options& o,
                               const BlockSubscribers& subscribers, const BlockCost& cost,
                               const BlockTraining& training)
    {
        uint32_t index = 0;
        run_blocks(
            prototype, blocks, stats, o, jobs(o),
            [&](const BlockOutput& out) {
                if (interrupted_signal() != 0)
                    return false;
                const uint32_t i = index++;
                return subscribers.deliver(BlockDone{i, blocks[i], out});
            },
            cost, training);
        return index;
    }

    // The one thread count handed to every part of the run.
    static uint32_t jobs(const Options& o) { return o.threads(); }
    uint32_t jobs() const { return jobs(*options); }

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

    // What a signal leaves unwritten once both reports are complete.
    static const char* unwritten(const FdrRun& fdr)
    {
        if (fdr.active())
            return fdr.reports_sites() ? "the FDR report and the site report were not written"
                                       : "the FDR report was not written";
        return fdr.reports_sites() ? "the site report was not written" : "the reports are complete";
    }

    // The one place where the driver tells a failure.
    static bool fail(const std::string& reason)
    {
        stderr_line("error: " + reason);
        return false;
    }

    // True for no reason; false after telling it.
    static bool ok(const std::string& reason) { return reason.empty() || fail(reason); }
};

}  // namespace zelvar

#endif
