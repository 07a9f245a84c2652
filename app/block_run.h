// The work of one block once the global statistics exist, and the threads
// that share the blocks out. Blocks are independent of each other: each is
// trained and decoded on a model object of its own thread, into buffers of
// its own, and the buffers are written in input order.
#ifndef ZELVAR_APP_BLOCK_RUN_H
#define ZELVAR_APP_BLOCK_RUN_H

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/console.h"
#include "app/options.h"
#include "data/methyl_list.h"
#include "hmm/block_check.h"
#include "stats/global_statistics.h"

namespace zelvar {

// What one block produced: its console text and its lines of both reports,
// and what the end-of-run summary counts.
struct BlockOutput {
    std::string console;
    std::string bases;
    std::string regions;
    uint32_t sites = 0;
    bool modelled = false;
    std::string skip_reason;  // why the model refused the block
    uint32_t up_regions = 0;
    uint32_t down_regions = 0;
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

// Region lines of each direction in a block's region text.
void count_regions(const std::string& regions, uint32_t& up, uint32_t& down);

// Takes one block through reset, training, forward-backward, posteriors and
// both reports on model.
template <typename Model>
BlockOutput run_block(Model& model, const MethylList& block, const GlobalStatistics& stats,
                      const Options& o)
{
    BlockOutput out;
    out.sites = static_cast<uint32_t>(block.positions.size());
    ConsoleCapture console;
    progress("construct a probability model");
    out.modelled = model.reset(block, stats, o.noncpg);
    if (out.modelled) {
        progress("estimate parameters");
        model.em(o.iteration, o.verbose);
        progress("identify differentially methylated bases");
        model.fwdbwd();
        model.posterior();
        std::ostringstream bases, regions;
        model.dbase(bases, block);
        progress("identify differentially methylated regions");
        model.dregion_ratio(regions, block, static_cast<double>(o.threshold));
        out.bases = bases.str();
        out.regions = regions.str();
        count_regions(out.regions, out.up_regions, out.down_regions);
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

    size_t weight(const MethylList& block) const
    {
        if (!per_base || block.positions.size() < 2)
            return block_weight(block);
        return size_t(block.positions.back() - block.positions.front()) + 1;
    }
};

// Calls write(output of block i) for i = 0, 1, ... in order, the outputs
// made by run_block on `jobs` threads with a copy of prototype each. The
// blocks started and not yet written hold at most as many columns as 2 * jobs
// of the largest block, and no more than cost.most_columns unless one block
// alone needs more, so memory stays within what 2 * jobs blocks can need,
// while many short blocks go on behind a long one. The thread that finishes
// the next block to write writes it, and those after it that are done; once
// write returns false, no further block is started.
template <typename Model, typename Write>
void run_blocks(const Model& prototype, const std::vector<MethylList>& blocks,
                const GlobalStatistics& stats, const Options& o, uint32_t jobs, Write write,
                const BlockCost& cost = BlockCost())
{
    const size_t count = blocks.size();
    if (jobs <= 1) {
        Model model(prototype);
        for (size_t i = 0; i < count; ++i)
            if (!write(run_block(model, blocks[i], stats, o)))
                return;
        return;
    }
    size_t largest = 1;
    for (const MethylList& block : blocks)
        largest = std::max(largest, cost.weight(block));
    const size_t budget =
        std::min(2 * static_cast<size_t>(jobs) * largest, std::max(largest, cost.most_columns));
    std::map<size_t, BlockOutput> done;  // finished blocks waiting to be written
    std::mutex mutex;
    std::condition_variable room;             // signalled when a block has been written
    size_t next = 0, written = 0, ahead = 0;  // ahead: sites started and not written
    bool writing = false, stop = false;
    auto may_start = [&] {
        return stop || next == count || next == written ||
            ahead + cost.weight(blocks[next]) <= budget;
    };

    auto worker = [&]() {
        Model model(prototype);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            room.wait(lock, may_start);
            if (stop || next == count)
                return;
            const size_t i = next++;
            ahead += cost.weight(blocks[i]);
            lock.unlock();
            BlockOutput out = run_block(model, blocks[i], stats, o);
            lock.lock();
            done.emplace(i, std::move(out));
            if (writing)
                continue;  // the writing thread takes this block too
            writing = true;
            for (auto it = done.begin(); !stop && it != done.end() && it->first == written;
                 it = done.begin()) {
                BlockOutput ready = std::move(it->second);
                done.erase(it);
                lock.unlock();
                const bool go_on = write(ready);
                lock.lock();
                ahead -= cost.weight(blocks[written]);
                ++written;
                stop = !go_on;
                room.notify_all();
            }
            writing = false;
        }
    };
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < jobs; ++t)
        threads.emplace_back(worker);
    for (std::thread& t : threads)
        t.join();
}

}  // namespace zelvar

#endif
