#include "app/fdr_step.h"

#include <algorithm>
#include <cstdint>

#include "hmm/block_check.h"

namespace zelvar {

namespace {

// What the relabellings in flight may hold beyond what the observed run
// held: a share of it, and in bytes about that share of what any run holds
// besides (the program, its threads, its buffers), so that the run's peak
// stays within 1.3 times the plain run's and small inputs still run every
// lane they can.
const double kExtraShare = 0.3;
const double kExtraBytes = 8.0 * (1 << 20);

// A block's arrays: per site its position and both groups' row starts, per
// cell both counts.
constexpr double kBlockSiteBytes = 3 * sizeof(uint32_t);
constexpr double kBlockCellBytes = 2 * sizeof(float);
// A relabelled run's table of sites: per site its call and its first cell,
// per cell both counts, its group and its sample.
constexpr double kTableSiteBytes = sizeof(SiteCall) + sizeof(size_t);
constexpr double kTableCellBytes = 2 * sizeof(float) + 2 * sizeof(uint8_t);

}  // namespace

// A pipeline holds its blocks and the tables of the blocks it runs at
// once; a relabelled one also its table of sites, which grows as its
// blocks are let go, so that it holds about the larger of the two. The
// observed run held its blocks and the tables of as many blocks as its
// window let run (run_blocks); beside the relabellings its table of sites
// stays. The lanes share what the observed run's tables
// took and the room beyond it: each lane may run blocks of so many columns
// at once, at least the largest block's.
RelabelLanes relabel_lanes(const std::vector<MethylList>& blocks, uint32_t jobs, uint32_t states,
                           size_t count)
{
    RelabelLanes out;
    double sites = 0, cells = 0;
    size_t largest = 1, columns = 0;
    for (const MethylList& block : blocks) {
        sites += static_cast<double>(block.positions.size());
        cells += static_cast<double>(block.kept_cells());
        largest = std::max(largest, block_weight(block));
        columns += block_weight(block);
    }
    const double held = kBlockSiteBytes * sites + kBlockCellBytes * cells;
    const BlockCost plain;
    const size_t running = std::min(columns, plain.running(largest, jobs));
    const double table = table_bytes(states);
    const double tables = table * static_cast<double>(running);
    const double site_table = kTableSiteBytes * sites + kTableCellBytes * cells;
    const double room = tables + kExtraShare * (held + tables) + kExtraBytes - site_table;
    const size_t most = std::min<size_t>(jobs, count);
    for (size_t lanes = std::max<size_t>(most, 1); lanes >= 1; --lanes) {
        const double each = (room - static_cast<double>(lanes) * std::max(held, site_table)) /
            static_cast<double>(lanes) / table;
        if (lanes > 1 && each < static_cast<double>(largest))
            continue;
        out.lanes = lanes;
        if (each < static_cast<double>(running))
            out.cost.most_columns = std::max(largest, static_cast<size_t>(std::max(each, 0.0)));
        return out;
    }
    return out;
}

}  // namespace zelvar
