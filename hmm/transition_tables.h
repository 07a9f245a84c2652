// Starting transition matrices of the naive and the dual model.
#ifndef ZELVAR_HMM_TRANSITION_TABLES_H
#define ZELVAR_HMM_TRANSITION_TABLES_H

#include "hmm/parameters.h"

namespace zelvar {

// 6 states: up, down, no change, and the gap state of each.
Table naive_transitions(bool noncpg);

// 12 states: two sets of up, down, no change, their gap states, and one
// no-change gap state (8) that both sets share.
Table dual_transitions(bool noncpg);

}  // namespace zelvar

#endif
