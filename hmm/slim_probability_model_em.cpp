// Baum-Welch training of the slim engine: the expected counts of a pair of
// states come from the four kinds of step a path can take between sites.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "hmm/block_parallel.h"
#include "hmm/em_loop.h"
#include "hmm/slim_probability_model.h"
#include "stats/log_add.h"

namespace zelvar {

void SlimProbabilityModel::sum_pairs(size_t first, size_t last, Table& trans_count) const
{
    const uint32_t T = dp_size_, S = num_site_states_;
    double acc[kMaxSumsInLockstep];
    for (size_t p = first; p < last; p += kMaxSumsInLockstep) {
        const size_t end = std::min(last, p + kMaxSumsInLockstep);
        for (size_t q = p; q < end; ++q)
            acc[q - p] = kLogZero;
        // Gap l lies between sites l and l + 1; every sum runs over l in order.
        for (uint32_t l = 0; l + 1 < T; ++l) {
            for (size_t q = p; q < end; ++q) {
                const PairSum& ps = pair_sums_[q];
                const uint32_t r = ps.r, s = ps.s;
                const double t = trans_[r][s];
                double& a = acc[q - p];
                switch (ps.step) {
                case Step::kSiteToSite:
                    if (dist_[l] == 1)
                        log_sum(a, forward_[r][l] + t + backward_[s][l + 1] + emit_[s][l + 1]
                                       - loglik_);
                    break;
                case Step::kSiteToGap:
                    log_sum(a, forward_[r][l] + t + gap_stay_[s - S][l] + backward_[s][l + 1]
                                   - loglik_);
                    break;
                case Step::kGapToSite:
                    log_sum(a, forward_[r][l] + gap_stay_[r - S][l] + t + backward_[s][l + 1]
                                   + emit_[s][l + 1] - loglik_);
                    break;
                case Step::kGapStay:
                    // dist - 2 stays per gap: none for a gap of 2 (ln 0) or of 1 (ln -1).
                    log_sum(a, forward_[r][l] + gap_stay_[r - S][l] + backward_[r][l + 1]
                                   - loglik_ + log_stays_[l]);
                    break;
                }
            }
        }
        for (size_t q = p; q < end; ++q)
            trans_count[pair_sums_[q].r][pair_sums_[q].s] = linear(acc[q - p]);
    }
}

void SlimProbabilityModel::expected_counts(std::vector<double>& init_count,
                                           Table& trans_count) const
{
    const uint32_t N = num_states_, S = num_site_states_;
    init_count.assign(S, 0.0);
    for (uint32_t s = 0; s < S; ++s)
        init_count[s] = linear(initial_[s] + emit_[s][0] + backward_[s][0] - loglik_);
    // Pairs without a sum (a log-0 transition, or one gap state to another)
    // count 0.
    trans_count.resize(N);
    for (std::vector<double>& row : trans_count)
        row.assign(N, 0.0);
    // Each task adds up whole sums; a handful per task keeps exp and log busy.
    const size_t n = pair_sums_.size();
    run_parts(parallel_block(threads_, dp_size_), n, std::min<size_t>(threads_, (n + 3) / 4),
              [&](size_t first, size_t last) { sum_pairs(first, last, trans_count); });
}

void SlimProbabilityModel::em(uint32_t iteration, bool verbose)
{
    run_em(*this, iteration, verbose);
}

}  // namespace zelvar
