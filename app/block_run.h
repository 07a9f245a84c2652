// The work of one block once the global statistics exist, and the blocks
// shared out over the --jobs threads. Blocks are independent of each other:
// each is trained and decoded on a model object of its own, into buffers of
// its own, and the buffers are written in input order.
#ifndef ZELVAR_APP_BLOCK_RUN_H
#define ZELVAR_APP_BLOCK_RUN_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "data/methyl_list.h"
#include "hmm/block_check.h"
#include "hmm/block_training.h"
#include "io/console.h"
#include "report/reported.h"
#include "stats/global_statistics.h"
#include "threads/ordered_work.h"

namespace zelvar {

// What one block produced: its console text, its lines of both reports as
// text and as numbers, and what the end-of-run summary counts.
struct BlockOutput {
    std::string console;
    std::string bases;
    std::string regions;
    ReportedBlock reported;
    uint32_t sites = 0;
    bool modelled = false;
    std::string skip_reason;  // why the model refused the block
    uint32_t up_regions = 0;
    uint32_t down_regions = 0;
    std::vector<double> training;  // with BlockTraining::keep (save_training)
};

// The console lines of a block the model refused: "error: " and the fault,
// and the line of its sites after a comma when there is one.
void tell_fault(const BlockFault& fault);

// Why the model refused a block: its fault, or for a block too short to
// model "no sites", "single site", "all sites at one position", "first and
// last sites at one position" or, when its first and last positions are
// 2^32 - 1 apart (its span of 2^32 bases wraps to 0 in 32 bits), "span of
// 2^32 bases".
std::string skip_reason(const BlockFault& fault, const MethylList& block);

// Takes one block through reset, training, forward-backward, posteriors and
// both reports on model. Without `text` the reports' lines are not kept
// (a relabelled run writes none), only their numbers.
template <typename Model>
BlockOutput run_block(Model& model, const MethylList& block, const GlobalStatistics& stats,
                      const Options& o, const BlockTraining& training = BlockTraining(),
                      bool text = true)
{
    BlockOutput out;
    out.sites = static_cast<uint32_t>(block.positions.size());
    ConsoleCapture console;
    progress("construct a probability model");
    out.modelled = model.reset(block, stats, o.noncpg);
    if (out.modelled) {
        const double* trained = training.reuse ? training.reuse->find(block) : nullptr;
        progress("estimate parameters");
        if (trained) {
            load_training(model, trained);
            model.em(std::min(training.rounds, o.iteration), o.verbose);
        } else {
            const Table start = training.keep ? model.trans_ : Table();
            model.em(o.iteration, o.verbose);
            if (training.keep)
                save_training(model, start, out.training);
        }
        progress("identify differentially methylated bases");
        model.fwdbwd();
        model.posterior();
        std::ostringstream bases, regions;
        // A stream without a buffer takes nothing: the lines are formatted
        // for their numbers and let go.
        std::ostream dropped(nullptr);
        // Only the FDR and the site report read the sites' numbers; the
        // summary needs the regions'.
        const bool numbers = !o.fdr_report.empty() || !o.site_report.empty();
        model.dbase(text ? bases : dropped, block, numbers ? &out.reported.sites : nullptr);
        progress("identify differentially methylated regions");
        model.dregion_ratio(text ? regions : dropped, block, static_cast<double>(o.threshold),
                            &out.reported.regions);
        out.bases = bases.str();
        out.regions = regions.str();
        for (const ReportedRegion& r : out.reported.regions)
            ++(r.up ? out.up_regions : out.down_regions);
    } else {
        tell_fault(model.fault_);
        out.skip_reason = skip_reason(model.fault_, block);
    }
    out.console = console.text();
    return out;
}

// The sites a block counts for when the threads bound their work ahead of
// the writing: at least 1, so that short blocks count too.
inline size_t block_weight(const MethylList& block)
{
    return block.positions.size() > 1 ? block.positions.size() : 1;
}

// What the blocks started and not yet written may hold together, in table
// columns: a block counts its sites, or with the per-base engine the bases of
// its span. A block above the bound runs alone.
struct BlockCost {
    bool per_base = false;
    size_t most_columns = SIZE_MAX;
    // The least the window of blocks that may start holds, so that short
    // blocks keep every thread busy, and the least the blocks running at
    // once may hold (about 400 MB of tables of the dual model).
    size_t least_window = size_t(1) << 16;
    size_t least_running = size_t(1) << 20;
    // Consecutive shorter blocks are taken by a thread together, in runs of
    // at least this many columns (a few milliseconds of work), so that the
    // threads do not queue for the scheduler's lock at every short block.
    size_t least_run = 256;

    size_t weight(const MethylList& block) const
    {
        if (!per_base || block.positions.size() < 2)
            return block_weight(block);
        return size_t(block.positions.back() - block.positions.front()) + 1;
    }

    // What the blocks running at once may hold on `jobs` threads, the
    // largest block weighing `largest`: jobs / 2 of it, at least the
    // largest block and least_running (most_columns not applied).
    size_t running(size_t largest, uint32_t jobs) const
    {
        return std::max({largest, jobs * largest / 2, least_running});
    }
};

// Copies of the prototype model for the blocks being run: one is taken for a
// block and given back after it. A copy that ran a long block is dropped, so
// that its tables do not stay behind for the short blocks after it.
template <typename Model>
class ModelPool {
public:
    explicit ModelPool(const Model& prototype) : prototype_(prototype) {}

    std::unique_ptr<Model> take()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                std::unique_ptr<Model> model = std::move(free_.back());
                free_.pop_back();
                return model;
            }
        }
        return std::unique_ptr<Model>(new Model(prototype_));
    }

    void give_back(std::unique_ptr<Model> model, size_t columns)
    {
        if (columns > kKeptColumns)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(model));
    }

private:
    static constexpr size_t kKeptColumns = 1 << 16;
    const Model& prototype_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Model> > free_;
};

// Calls write(output of block i) for i = 0, 1, ... in order, the outputs
// made by run_block on the `jobs` threads, each block on a model copied from
// the prototype. The blocks that may start are those from the next one to
// write on that hold together at most as many columns as jobs of the largest
// block (at least cost.least_window), and no more than cost.most_columns unless
// the next block alone needs more; among them the longest start first, as
// long as the blocks running at once hold at most jobs / 2 of the largest
// block's columns (at least the largest block's and cost.least_running). So the
// finished outputs waiting to be written stay within what jobs blocks hold,
// and the tables of long blocks within what jobs / 2 of them need. Blocks
// shorter than cost.least_run are taken in runs (see BlockCost), which the
// bounds count as one. Once write returns false, no further block is started.
// Each block's parameters come as `training` says; without `text` the
// outputs hold no report lines (run_block).
template <typename Model, typename Write>
void run_blocks(const Model& prototype, const std::vector<MethylList>& blocks,
                const GlobalStatistics& stats, const Options& o, uint32_t jobs, Write write,
                const BlockCost& cost = BlockCost(),
                const BlockTraining& training = BlockTraining(), bool text = true)
{
    std::vector<size_t> weights;
    weights.reserve(blocks.size());
    size_t largest = 1;
    for (const MethylList& block : blocks) {
        weights.push_back(cost.weight(block));
        largest = std::max(largest, weights.back());
    }
    const size_t bound = std::max(largest, cost.most_columns);
    const size_t budget = std::min(std::max(jobs * largest, cost.least_window), bound);
    const size_t running = std::min(cost.running(largest, jobs), bound);
    ModelPool<Model> models(prototype);
    run_in_order<BlockOutput>(
        weights, budget, running, cost.least_run, jobs,
        [&](size_t i) {
            std::unique_ptr<Model> model = models.take();
            BlockOutput out = run_block(*model, blocks[i], stats, o, training, text);
            models.give_back(std::move(model), weights[i]);
            return out;
        },
        [&](BlockOutput&& out) { return write(out); });
}

}  // namespace zelvar

#endif
