/*
 * Puts into words why the model refused a block: a fault's own reason goes first, and without one
 * the cause is read from the block's positions.
 */
#include "app/block_run.h"

namespace zelvar {

// Why a block without an error line was too short to model.
static std::string short_block_reason(const SitePositions& positions)
{
    if (positions.size() < 2)
        return positions.empty() ? "no sites" : "single site";
    // The size test above must come first, since front() and back() are undefined on an empty
    // vector.
    const uint32_t first = positions.front(), last = positions.back();
    if (last - first + 1u == 0)
        return "span of 2^32 bases";
    // Positions 5, 9, 5 return here at the 9, while 5, 5, 5 fall through to the last return.
    for (const uint32_t p : positions)
        if (p != first)
            return "first and last sites at one position";
    return "all sites at one position";
}

void tell_fault(const BlockFault& fault)
{
    if (fault.empty())
        return;
    if (fault.sites.empty()) {
        progress("error: " + fault.reason);
        return;
    }
    progress("error: " + fault.reason + ",");
    progress(fault.sites);
}

std::string skip_reason(const BlockFault& fault, const MethylList& block)
{
    if (!fault.empty())
        return fault.reason;
    return short_block_reason(block.positions);
}

}  // namespace zelvar
