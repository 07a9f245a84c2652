// The checks of a block before an engine takes it: the distances of its
// sites and, for the per-base engine, the memory of its tables.
#ifndef ZELVAR_HMM_BLOCK_CHECK_H
#define ZELVAR_HMM_BLOCK_CHECK_H

#include <cstdint>
#include <string>

#include "data/methyl_list.h"

namespace zelvar {

// Why an engine refuses a block: the fault and, for a fault between two
// sites, a line naming the block and both positions. No reason: no fault.
struct BlockFault {
    std::string reason;
    std::string sites;

    bool empty() const { return reason.empty(); }
};

// Checks the distances of neighbouring sites: closer than 2 bases is an
// error outside non-CpG mode, and a repeated position is one in any mode.
// An engine with a column per base also needs offsets from the first site
// that never go down (a separation distance near the 32-bit maximum keeps
// such sites together).
// The line of the sites joins the name and both positions with sep.
BlockFault distance_fault(const MethylList& list, bool noncpg, bool per_base, const char* sep);

// The machine's memory in bytes, or a value <= 0 when it cannot be told.
double physical_memory();

// Emissions, forward, backward and posterior: one double per state and column.
inline double table_bytes(uint32_t states)
{
    return 4.0 * sizeof(double) * states;
}

// The fault, naming the block and its span, when the per-base engine's
// tables for this many columns would not fit in memory.
BlockFault memory_fault(const MethylList& list, uint32_t columns, uint32_t states);

}  // namespace zelvar

#endif
