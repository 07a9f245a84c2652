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
    double acc[kMaxEach], term[kMaxEach];
    for (size_t p = first; p < last; p += kMaxEach) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(last - p, kMaxEach));
        const PairSum* pairs = &pair_sums_[p];
        for (uint32_t q = 0; q < n; ++q)
            acc[q] = kLogZero;
        // Gap l lies between sites l and l + 1; every sum runs over l in order.
        for (uint32_t l = 0; l + 1 < T; ++l) {
            for (uint32_t q = 0; q < n; ++q) {
                const uint32_t r = pairs[q].r, s = pairs[q].s;
                const double t = trans_[r][s];
                switch (pairs[q].step) {
                case Step::kSiteToSite:
                    term[q] = dist_[l] != 1 ? kLogZero
                                            : forward_[r][l] + t + backward_[s][l + 1]
                                                  + emit_[s][l + 1] - loglik_;
                    break;
                case Step::kSiteToGap:
                    term[q] = forward_[r][l] + t + gap_stay_[s - S][l] + backward_[s][l + 1]
                              - loglik_;
                    break;
                case Step::kGapToSite:
                    term[q] = forward_[r][l] + gap_stay_[r - S][l] + t + backward_[s][l + 1]
                              + emit_[s][l + 1] - loglik_;
                    break;
                case Step::kGapStay:
                    // dist - 2 stays per gap: none for a gap of 2 (ln 0) or of 1 (ln -1).
                    term[q] = forward_[r][l] + gap_stay_[r - S][l] + backward_[r][l + 1]
                              - loglik_ + log_stays_[l];
                    break;
                }
            }
            log_sum_each(acc, term, n);
        }
        for (uint32_t q = 0; q < n; ++q)
            trans_count[pairs[q].r][pairs[q].s] = linear(acc[q]);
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
