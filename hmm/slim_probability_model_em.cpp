// Baum-Welch training of the slim engine: the expected counts of a pair of
// states come from the four kinds of step a path can take between sites.
#include <cmath>
#include <iostream>

#include "hmm/em_loop.h"
#include "hmm/slim_probability_model.h"
#include "stats/log_add.h"

namespace zelvar {

// Expected number of r -> s transitions in the block, linear scale.
double SlimProbabilityModel::pair_count(uint32_t r, uint32_t s) const
{
    const uint32_t T = dp_size_, S = num_site_states_;
    const double t = trans_[r][s];
    if (t <= kLogZero)
        return 0;
    double acc = kLogZero;
    if (r < S && s < S) {
        for (uint32_t u = 1; u < T; ++u)
            if (dist_[u - 1] == 1)
                log_sum(acc, forward_[r][u - 1] + t + backward_[s][u] + emit_[s][u] - loglik_);
    } else if (r < S) {
        for (uint32_t l = 0; l + 1 < T; ++l)
            log_sum(acc, forward_[r][l] + t + gap_stay_[s - S][l] + backward_[s][l + 1] - loglik_);
    } else if (s < S) {
        for (uint32_t l = 0; l + 1 < T; ++l)
            log_sum(acc, forward_[r][l] + gap_stay_[r - S][l] + t + backward_[s][l + 1]
                             + emit_[s][l + 1] - loglik_);
    } else if (r == s) {
        // dist - 2 stays per gap: none for a gap of 2 (ln 0) or of 1 (ln -1).
        for (uint32_t l = 0; l + 1 < T; ++l)
            log_sum(acc, forward_[r][l] + gap_stay_[r - S][l] + backward_[r][l + 1] - loglik_
                             + std::log(static_cast<double>(dist_[l]) - 2));
    } else {
        return 0;
    }
    return linear(acc);
}

void SlimProbabilityModel::expected_counts(std::vector<double>& init_count,
                                           Table& trans_count) const
{
    const uint32_t N = num_states_, S = num_site_states_;
    init_count.assign(S, 0.0);
    for (uint32_t s = 0; s < S; ++s)
        init_count[s] = linear(initial_[s] + emit_[s][0] + backward_[s][0] - loglik_);
    trans_count.assign(N, std::vector<double>(N, 0.0));
    for (uint32_t r = 0; r < N; ++r)
        for (uint32_t s = 0; s < N; ++s)
            trans_count[r][s] = pair_count(r, s);
}

void SlimProbabilityModel::em(uint32_t iteration, bool verbose)
{
    run_em(*this, iteration, verbose);
}

}  // namespace zelvar
