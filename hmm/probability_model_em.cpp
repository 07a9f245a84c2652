// Baum-Welch training of the initial distribution and the transitions of the
// straightforward engine; the emissions stay as the statistics gave them.
#include <algorithm>

#include "hmm/block_parallel.h"
#include "hmm/em_loop.h"
#include "hmm/probability_model.h"
#include "stats/log_add.h"

namespace zelvar {

void ProbabilityModel::sum_pairs(size_t first, size_t last, Table& trans_count) const
{
    const uint32_t T = dp_size_;
    double acc[kMaxEach], term[kMaxEach];
    for (size_t p = first; p < last; p += kMaxEach) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(last - p, kMaxEach));
        const std::pair<uint32_t, uint32_t>* pairs = &pairs_[p];
        for (uint32_t q = 0; q < n; ++q)
            acc[q] = kLogZero;
        for (uint32_t u = 1; u < T; ++u) {
            for (uint32_t q = 0; q < n; ++q) {
                const uint32_t r = pairs[q].first, s = pairs[q].second;
                term[q] =
                    trans_[r][s] + forward_[r][u - 1] + emit_[s][u] + backward_[s][u] - loglik_;
            }
            log_sum_each(acc, term, n);
        }
        for (uint32_t q = 0; q < n; ++q)
            trans_count[pairs[q].first][pairs[q].second] = linear(acc[q]);
    }
}

void ProbabilityModel::expected_counts(std::vector<double>& init_count, Table& trans_count) const
{
    const uint32_t N = num_states_;
    init_count.assign(N, 0.0);
    for (uint32_t s = 0; s < N; ++s)
        init_count[s] = linear(initial_[s] + emit_[s][0] + backward_[s][0] - loglik_);
    // A log-0 transition counts 0.
    trans_count.resize(N);
    for (std::vector<double>& row : trans_count)
        row.assign(N, 0.0);
    // Each task adds up whole sums; a handful per task keeps exp and log busy.
    const size_t n = pairs_.size();
    run_parts(parallel_block(jobs_, dp_size_), n, std::min<size_t>(jobs_, (n + 3) / 4),
              [&](size_t first, size_t last) { sum_pairs(first, last, trans_count); });
}

void ProbabilityModel::em(uint32_t iteration, bool verbose)
{
    run_em(*this, iteration, verbose);
}

}  // namespace zelvar
