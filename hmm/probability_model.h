// The straightforward engine of the block model: one dynamic-programming
// column for every base position from the block's first site to its last.
#ifndef ZELVAR_HMM_PROBABILITY_MODEL_H
#define ZELVAR_HMM_PROBABILITY_MODEL_H

#include <cstdint>
#include <vector>

#include "data/methyl_list.h"
#include "hmm/block_check.h"
#include "hmm/parameters.h"
#include "stats/global_statistics.h"

namespace zelvar {

class ProbabilityModel {
public:
    uint32_t num_states_;
    uint32_t num_site_states_;
    uint32_t num_gap_states_;
    std::vector<double> initial_;
    Table trans_;
    Table emit_;
    bool noncpg_ = false;
    uint32_t dp_size_ = 0;
    Table posterior_;
    Table forward_;
    Table backward_;
    double loglik_ = 0;
    const uint32_t jobs_;  // the --jobs threads, which one long block may share
    BlockFault fault_;     // why the last reset refused its block, if it did

    ProbabilityModel(uint32_t num_states, uint32_t num_site_states, uint32_t jobs)
        : num_states_(num_states), num_site_states_(num_site_states),
          num_gap_states_(num_states - num_site_states), jobs_(jobs)
    {}
    virtual ~ProbabilityModel() {}

    // Prepares the block; false when it cannot be modelled, with fault_ set
    // unless it is too short.
    bool reset(const MethylList& list, const GlobalStatistics& stats, bool noncpg);
    // Fills forward_ and backward_ (at the same time on a long block when
    // more than one thread is allowed) and sets loglik_.
    void fwdbwd();
    void forward();
    void backward();
    void posterior();
    void em(uint32_t iteration, bool verbose);
    void print_param() const;

    virtual void reset_param(const MethylList& list, const GlobalStatistics& stats) = 0;

    // One round of training: the expected initial and transition counts
    // under the current forward-backward tables.
    void expected_counts(std::vector<double>& init_count, Table& trans_count) const;
    void after_update() {}

private:
    TransitionIndex index_;  // the starting topology, which training keeps
    std::vector<std::pair<uint32_t, uint32_t> > pairs_;  // (r, s) not log 0 at the start
    // Adds up pairs [first, last) of pairs_ in lockstep, each over the block in
    // order, into trans_count[r][s] (linear scale).
    void sum_pairs(size_t first, size_t last, Table& trans_count) const;
};

}  // namespace zelvar

#endif
