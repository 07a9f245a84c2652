// Pieces shared by both engines: the block check, the parameter listing and
// the update step of the training.
#ifndef ZELVAR_HMM_MODEL_COMMON_H
#define ZELVAR_HMM_MODEL_COMMON_H

#include <cstdint>
#include <string>
#include <vector>

#include "data/methyl_list.h"

namespace zelvar {

typedef std::vector<std::vector<double> > Table;  // [state][column]

// Checks the distances of neighbouring sites: closer than 2 bases is an
// error outside non-CpG mode, and a repeated position is one in any mode.
// An engine with a column per base also needs offsets from the first site
// that never go down (a separation distance near the 32-bit maximum keeps
// such sites together).
// The second line of the error joins the name and both positions with sep.
bool check_distances(const MethylList& list, bool noncpg, bool per_base, const char* sep);

// False, after one "error: " line naming the block and its span, when the
// per-base engine's tables for this many columns would not fit in memory.
bool check_table_memory(const MethylList& list, uint32_t columns, uint32_t states);

// The initial distribution and the transition matrix, as probabilities.
void print_parameters(const std::vector<double>& initial, const Table& trans);

// e^v, or 0 for a value at or below log 0.
double linear(double v);

// Re-estimates log probabilities from their expected counts; clears
// converged when an entry moves by more than 1e-4.
void update_distribution(std::vector<double>& logp, const std::vector<double>& counts,
                         bool& converged);

// For every state the states it can move to, and those it can come from,
// under a transition matrix: terms through a log-0 transition drop out of
// every sum, so the recursions visit only these.
struct TransitionIndex {
    std::vector<std::vector<uint32_t> > targets;
    std::vector<std::vector<uint32_t> > sources;
    void build(const Table& trans);
};

}  // namespace zelvar

#endif
