#include "hmm/probability_model.h"

#include <string>

#include "app/console.h"
#include "stats/log_add.h"

namespace zelvar {

bool ProbabilityModel::reset(const MethylList& list, const GlobalStatistics& stats, bool noncpg)
{
    noncpg_ = noncpg;
    const size_t sites = list.positions.size();
    // A block without sites has no span.
    dp_size_ = sites == 0 ? 0 : list.positions.back() - list.positions.front() + 1;
    progress("DP size: " + std::to_string(dp_size_));
    if (dp_size_ <= 1 || sites <= 1) {
        progress("skipped sequence: " + list.name);
        return false;
    }
    if (!check_distances(list, noncpg_, true, " "))
        return false;
    initial_.clear();
    trans_.clear();
    emit_.clear();
    posterior_.clear();
    forward_.clear();
    backward_.clear();
    loglik_ = 0;
    reset_param(list, stats);
    index_.build(trans_);
    return true;
}

void ProbabilityModel::fwdbwd()
{
    const uint32_t T = dp_size_, N = num_states_;
    forward_.assign(N, std::vector<double>(T, kLogZero));
    for (uint32_t s = 0; s < N; ++s)
        forward_[s][0] = initial_[s] + emit_[s][0];
    for (uint32_t c = 1; c < T; ++c) {
        for (uint32_t s = 0; s < N; ++s) {
            double acc = kLogZero;
            for (uint32_t r : index_.sources[s])
                log_sum(acc, forward_[r][c - 1] + trans_[r][s] + emit_[s][c]);
            forward_[s][c] = acc;
        }
    }
    backward_.assign(N, std::vector<double>(T, kLogZero));
    for (uint32_t s = 0; s < N; ++s)
        backward_[s][T - 1] = 0;
    for (uint32_t c = T - 1; c-- > 0;) {
        for (uint32_t s = 0; s < N; ++s) {
            double acc = kLogZero;
            for (uint32_t r : index_.targets[s])
                log_sum(acc, trans_[s][r] + backward_[r][c + 1] + emit_[r][c + 1]);
            backward_[s][c] = acc;
        }
    }
    double a = kLogZero, b = kLogZero;
    for (uint32_t s = 0; s < N; ++s)
        log_sum(a, forward_[s][T - 1] + backward_[s][T - 1]);
    for (uint32_t s = 0; s < N; ++s)
        log_sum(b, forward_[s][0] + backward_[s][0]);
    loglik_ = (a + b) / 2;
}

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
        for (uint32_t s = 0; s < N; ++s)
            posterior_[s][c] /= sum;
    }
}

void ProbabilityModel::print_param() const
{
    print_parameters(initial_, trans_);
}

}  // namespace zelvar
