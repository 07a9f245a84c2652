/*
 * Runs forward-backward in log space with one column per base, from the first site of a block to
 * the last. A successful reset must come first: it checks the block, fills the parameters and
 * builds the index of possible transitions that both recursions walk. fwdbwd then fills the two
 * tables and the log-likelihood, from which posterior derives the state probabilities of each
 * column.
 */
#include "hmm/probability_model.h"

#include <string>

#include "hmm/block_check.h"
#include "hmm/block_parallel.h"
#include "hmm/state_layout.h"
#include "io/console.h"
#include "stats/log_add.h"

namespace zelvar {

bool ProbabilityModel::reset(const MethylList& list, const GlobalStatistics& stats, bool noncpg)
{
    noncpg_ = noncpg;
    fault_ = BlockFault();
    const size_t sites = list.positions.size();
    // A block without sites has no span.
    dp_size_ = sites == 0 ? 0 : list.positions.back() - list.positions.front() + 1;
    progress("DP size: " + std::to_string(dp_size_));
    // Both end sites count: sites at 100 and 107 give 8 columns. A block skipped here returns
    // false with fault_ still empty, which tells it apart from a refused one.
    if (dp_size_ <= 1 || sites <= 1) {
        progress("skipped sequence: " + list.name);
        return false;
    }
    fault_ = distance_fault(list, noncpg_, true, " ");
    if (fault_.empty())
        fault_ = memory_fault(list, dp_size_, num_states_);
    // Refusal comes before reset_param, which allocates an emission table of states times columns.
    if (!fault_.empty())
        return false;
    initial_.clear();
    trans_.clear();
    emit_.clear();
    posterior_.clear();
    forward_.clear();
    backward_.clear();
    loglik_ = 0;
    reset_param(list, stats);
    // The index reads trans_, so it can only be built once reset_param has filled it.
    index_.build(trans_);
    // A pair that is log 0 at the start stays so; its terms would be dropped.
    pairs_.clear();
    for (uint32_t r = 0; r < num_states_; ++r)
        for (uint32_t s : index_.targets[r])
            pairs_.emplace_back(r, s);
    return true;
}

void ProbabilityModel::forward()
{
    const uint32_t T = dp_size_, N = num_states_;
    forward_.resize(N);
    for (std::vector<double>& row : forward_)
        row.assign(T, kLogZero);
    for (uint32_t s = 0; s < N; ++s)
        forward_[s][0] = initial_[s] + emit_[s][0];
    LockstepSums<kMaxSiteStates + kMaxGapStates, kMaxSiteStates + kMaxGapStates> sums;
    for (uint32_t c = 1; c < T; ++c) {
        sums.clear();
        for (uint32_t s = 0; s < N; ++s) {
            // Every state opens one sum, even without sources, because the results are read back
            // from acc by state number.
            const uint32_t k = sums.open();
            for (uint32_t r : index_.sources[s])
                sums.add(k, forward_[r][c - 1] + trans_[r][s] + emit_[s][c]);
        }
        sums.run();
        for (uint32_t s = 0; s < N; ++s)
            forward_[s][c] = sums.acc[s];
    }
}

void ProbabilityModel::backward()
{
    const uint32_t T = dp_size_, N = num_states_;
    backward_.resize(N);
    for (std::vector<double>& row : backward_)
        row.assign(T, kLogZero);
    // Nothing follows the last column, so its probability is 1, which is 0 as a logarithm.
    for (uint32_t s = 0; s < N; ++s)
        backward_[s][T - 1] = 0;
    LockstepSums<kMaxSiteStates + kMaxGapStates, kMaxSiteStates + kMaxGapStates> sums;
    // The decrement happens in the test because c is unsigned: with T = 4 the body sees 2, 1 and
    // 0.
    for (uint32_t c = T - 1; c-- > 0;) {
        sums.clear();
        for (uint32_t s = 0; s < N; ++s) {
            const uint32_t k = sums.open();
            // The emission of column c + 1 is counted here and that of column c in forward, so
            // adding the two tables at a column counts each emission once.
            for (uint32_t r : index_.targets[s])
                sums.add(k, trans_[s][r] + backward_[r][c + 1] + emit_[r][c + 1]);
        }
        sums.run();
        for (uint32_t s = 0; s < N; ++s)
            backward_[s][c] = sums.acc[s];
    }
}

void ProbabilityModel::fwdbwd()
{
    // The two recursions read the same parameters and write their own tables.
    run_both(
        parallel_block(jobs_, dp_size_), [this] { forward(); }, [this] { backward(); });
    loglik_ = log_likelihood(forward_, backward_, num_states_, dp_size_);
}

// Uses the tables and loglik_ as the last fwdbwd left them, so after a parameter update fwdbwd has
// to run again for the result to match.
void ProbabilityModel::posterior()
{
    const uint32_t T = dp_size_, N = num_states_;
    posterior_.assign(N, std::vector<double>(T, 0.0));
    for (uint32_t c = 0; c < T; ++c) {
        double sum = 0;
        for (uint32_t s = 0; s < N; ++s) {
            posterior_[s][c] = linear(forward_[s][c] + backward_[s][c] - loglik_);
            sum += posterior_[s][c];
        }
        // loglik_ is a rounded mean, so a column may not add up to exactly 1. Dividing by the sum
        // corrects that: 0.2 and 0.6 would become 0.25 and 0.75.
        for (uint32_t s = 0; s < N; ++s)
            posterior_[s][c] /= sum;
    }
}

void ProbabilityModel::print_param() const
{
    print_parameters(initial_, trans_);
}

}  // namespace zelvar
