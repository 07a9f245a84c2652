// Baum-Welch training of the initial distribution and the transitions of the
// straightforward engine; the emissions stay as the statistics gave them.
#include <iostream>

#include "app/console.h"
#include "hmm/probability_model.h"
#include "stats/log_add.h"

namespace zelvar {

void ProbabilityModel::em(uint32_t iteration, bool verbose)
{
    const uint32_t T = dp_size_, N = num_states_;
    if (verbose) {
        print_param();
        progress("parameter estimation");
    }
    for (uint32_t k = 0; k < iteration; ++k) {
        if (verbose) {
            std::cout << "round " << k << std::endl;
            progress("forward backward");
        } else {
            std::cout << "." << std::flush;
        }
        fwdbwd();
        if (verbose)
            progress("expected counts");
        std::vector<double> init_count(N, 0.0);
        for (uint32_t s = 0; s < N; ++s)
            init_count[s] = linear(initial_[s] + emit_[s][0] + backward_[s][0] - loglik_);
        Table trans_count(N, std::vector<double>(N, 0.0));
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
        if (verbose)
            progress("parameter update");
        bool converged = true;
        update_distribution(initial_, init_count, converged);
        for (uint32_t r = 0; r < N; ++r)
            update_distribution(trans_[r], trans_count[r], converged);
        if (verbose)
            print_param();
        if (converged) {
            progress("convergence");
            break;
        }
    }
    std::cout << std::flush;
}

}  // namespace zelvar
