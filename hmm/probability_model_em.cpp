// Baum-Welch training of the initial distribution and the transitions of the
// straightforward engine; the emissions stay as the statistics gave them.
#include "hmm/em_loop.h"
#include "hmm/probability_model.h"
#include "stats/log_add.h"

namespace zelvar {

void ProbabilityModel::expected_counts(std::vector<double>& init_count, Table& trans_count) const
{
    const uint32_t T = dp_size_, N = num_states_;
    init_count.assign(N, 0.0);
    for (uint32_t s = 0; s < N; ++s)
        init_count[s] = linear(initial_[s] + emit_[s][0] + backward_[s][0] - loglik_);
    trans_count.assign(N, std::vector<double>(N, 0.0));
    for (uint32_t r = 0; r < N; ++r) {
        for (uint32_t s = 0; s < N; ++s) {
            const double t = trans_[r][s];
            if (t <= kLogZero)
                continue;
            double acc = kLogZero;
            for (uint32_t u = 1; u < T; ++u)
                log_sum(acc, t + forward_[r][u - 1] + emit_[s][u] + backward_[s][u] - loglik_);
            trans_count[r][s] = linear(acc);
        }
    }
}

void ProbabilityModel::em(uint32_t iteration, bool verbose)
{
    run_em(*this, iteration, verbose);
}

}  // namespace zelvar
