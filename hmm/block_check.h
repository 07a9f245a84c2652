// The check of a block's site distances before an engine takes it.
#ifndef ZELVAR_HMM_BLOCK_CHECK_H
#define ZELVAR_HMM_BLOCK_CHECK_H

#include "data/methyl_list.h"

namespace zelvar {

// Checks the distances of neighbouring sites: closer than 2 bases is an
// error outside non-CpG mode, and a repeated position is one in any mode.
// An engine with a column per base also needs positions that never go down
// (a separation distance near the 32-bit maximum keeps such sites together).
// The second line of the error joins the name and both positions with sep.
bool check_distances(const MethylList& list, bool noncpg, bool per_base, const char* sep);

}  // namespace zelvar

#endif
