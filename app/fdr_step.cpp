#include "app/fdr_step.h"

#include <algorithm>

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

// A block's arrays: positions and row starts, and both counts per cell.
double block_bytes(const MethylList& block)
{
    return 12 * static_cast<double>(block.positions.size()) +
        8 * static_cast<double>(block.kept_cells());
}

}  // namespace

// A pipeline holds its blocks and the tables of the blocks it runs at
// once; a relabelled one also its table of sites (a call of 56 bytes, 9
// bytes a cell), which grows as its blocks are let go, so that it holds
// about the larger of the two. The observed run held its blocks and the tables of as many
// blocks as its window let run (run_blocks); beside the relabellings its
// table of sites stays. The lanes share what the observed run's tables
// took and the room beyond it: each lane may run blocks of so many columns
// at once, at least the largest block's.
RelabelLanes relabel_lanes(const std::vector<MethylList>& blocks, uint32_t jobs, uint32_t states,
                           size_t count)
{
    RelabelLanes out;
    double held = 0, sites = 0;
    size_t largest = 1, columns = 0;
    for (const MethylList& block : blocks) {
        held += block_bytes(block);
        sites += static_cast<double>(block.positions.size());
        largest = std::max(largest, block_weight(block));
        columns += block_weight(block);
    }
    const double cells = (held - 12 * sites) / 8;
    const BlockCost plain;
    const size_t running =
        std::min(columns, std::max({largest, jobs * largest / 2, plain.least_running}));
    const double table = table_bytes(states);
    const double tables = table * static_cast<double>(running);
    const double site_table = 56 * sites + 9 * cells;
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
