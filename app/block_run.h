// The work of one block once the global statistics exist, and the threads
// that share the blocks out. Blocks are independent of each other: each is
// trained and decoded on a model object of its own thread, into buffers of
// its own, and the buffers are written in input order.
#ifndef ZELVAR_APP_BLOCK_RUN_H
#define ZELVAR_APP_BLOCK_RUN_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/console.h"
#include "app/options.h"
#include "data/methyl_list.h"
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

// Why the model refused a block: the text of the "error: " line it printed,
// without the trailing comma, or for a block too short to model "single
// site", "no sites" or "all sites at one position".
std::string skip_reason(const std::string& console, uint32_t sites);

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
    }
    out.console = console.text();
    if (!out.modelled)
        out.skip_reason = skip_reason(out.console, out.sites);
    return out;
}

// Calls write(output of block i) for i = 0, 1, ... in order, the outputs
// made by run_block on `jobs` threads with a copy of prototype each. At most
// 2 * jobs blocks are decoded and not yet written at any time. The calling
// thread writes; once write returns false, no further block is started.
template <typename Model, typename Write>
void run_blocks(const Model& prototype, const std::vector<MethylList>& blocks,
                const GlobalStatistics& stats, const Options& o, uint32_t jobs, Write write)
{
    const size_t count = blocks.size();
    if (jobs <= 1) {
        Model model(prototype);
        for (size_t i = 0; i < count; ++i)
            if (!write(run_block(model, blocks[i], stats, o)))
                return;
        return;
    }
    const size_t window = 2 * static_cast<size_t>(jobs);
    std::vector<BlockOutput> slots(window);  // block i waits in slot i % window
    std::vector<char> ready(window, 0);
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0, written = 0;
    bool stop = false;

    auto worker = [&]() {
        Model model(prototype);
        for (;;) {
            size_t i;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || next == count || next < written + window; });
                if (stop || next == count)
                    return;
                i = next++;
            }
            BlockOutput out = run_block(model, blocks[i], stats, o);
            {
                std::lock_guard<std::mutex> lock(mutex);
                slots[i % window] = std::move(out);
                ready[i % window] = 1;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < jobs; ++t)
        threads.emplace_back(worker);

    for (; written < count; ) {
        BlockOutput out;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return ready[written % window] != 0; });
            out = std::move(slots[written % window]);
            slots[written % window] = BlockOutput();
            ready[written % window] = 0;
        }
        const bool go_on = write(out);
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++written;
            stop = !go_on;
        }
        changed.notify_all();
        if (!go_on)
            break;
    }
    for (std::thread& t : threads)
        t.join();
}

}  // namespace zelvar

#endif
