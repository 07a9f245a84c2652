// The parameter tables of a block model as both engines hold them: their
// listing, their update step in training, the topology their zeros leave,
// and the log-likelihood the recursions give under them.
#ifndef ZELVAR_HMM_PARAMETERS_H
#define ZELVAR_HMM_PARAMETERS_H

#include <cstdint>
#include <vector>

namespace zelvar {

typedef std::vector<std::vector<double> > Table;  // [state][column]

// The log-likelihood of a block from its forward and backward tables: the
// mean of the totals at the last and at the first column, over the first
// `states` states.
double log_likelihood(const Table& forward, const Table& backward, uint32_t states,
                      uint32_t columns);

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
