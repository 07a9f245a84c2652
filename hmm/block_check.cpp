#include "hmm/block_check.h"

#include <string>

#include "app/console.h"

namespace zelvar {

bool check_distances(const MethylList& list, bool noncpg, bool per_base, const char* sep)
{
    for (size_t i = 0; i + 1 < list.positions.size(); ++i) {
        const uint32_t before = list.positions[i], after = list.positions[i + 1];
        const uint32_t d = after - before;
        const char* reason = nullptr;
        if ((d == 0 || d == 1) && !noncpg)
            reason = "error: distance between neighbor CpGs must not be less than 2,";
        else if (d == 0)
            reason = "error: repeated position in non-CpG mode,";
        else if (per_base && after < before)
            reason = "error: positions must not decrease within a block,";
        if (reason) {
            progress(reason);
            progress(list.name + sep + std::to_string(before) + sep + std::to_string(after));
            return false;
        }
    }
    return true;
}

}  // namespace zelvar
