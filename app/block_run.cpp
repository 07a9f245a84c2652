#include "app/block_run.h"

namespace zelvar {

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

std::string skip_reason(const BlockFault& fault, uint32_t sites)
{
    if (!fault.empty())
        return fault.reason;
    return sites == 0 ? "no sites" : sites == 1 ? "single site" : "all sites at one position";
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
