/*
 * Puts a block's outcome into words and counts. For a refused block, run_block takes console lines
 * from tell_fault and a reason from skip_reason, which looks at the positions only when the fault
 * is empty. For a modelled block it has count_regions read the finished region text.
 */
#include "app/block_run.h"

namespace zelvar {

// Why a block without an error line was too short to model.
static std::string short_block_reason(const SitePositions& positions)
{
    if (positions.size() < 2)
        return positions.empty() ? "no sites" : "single site";
    const uint32_t first = positions.front(), last = positions.back();
    if (last - first + 1u == 0)
        return "span of 2^32 bases";
    // Positions 5, 9, 5 give the reason inside the loop; 5, 5, 5 give the one after it.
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

void count_regions(const std::string& regions, uint32_t& up, uint32_t& down)
{
    up = down = 0;
    size_t line = 0;
    while (line < regions.size()) {
        size_t end = regions.find('\n', line);
        if (end == std::string::npos)
            end = regions.size();
        // The direction is the fourth field.
        size_t field = line;
        // A tab at or past end is not this line's, so a line with fewer than three tabs counts in
        // neither direction.
        for (int tabs = 0; tabs < 3 && field != std::string::npos; ++tabs) {
            field = regions.find('\t', field);
            if (field != std::string::npos && field < end)
                ++field;
            else
                field = std::string::npos;
        }
        if (field != std::string::npos) {
            if (regions.compare(field, 3, "UP\t") == 0)
                ++up;
            else if (regions.compare(field, 5, "DOWN\t") == 0)
                ++down;
        }
        line = end + 1;
    }
}

}  // namespace zelvar
