#include "hmm/slim_probability_model.h"

#include <string>

#include "app/console.h"
#include "stats/log_add.h"

namespace zelvar {

bool SlimProbabilityModel::reset(const MethylList& list, const GlobalStatistics& stats,
                                 bool noncpg)
{
    noncpg_ = noncpg;
    const size_t sites = list.positions.size();
    dp_size_ = static_cast<uint32_t>(sites);
    // A block without sites has no span.
    path_size_ = sites == 0 ? 0 : list.positions.back() - list.positions.front() + 1;
    progress("DP size: " + std::to_string(dp_size_));
    progress("path size: " + std::to_string(path_size_));
    if (dp_size_ < 2 || path_size_ < 2) {
        progress("skipped sequence: " + list.name);
        return false;
    }
    if (!check_distances(list, noncpg_, false, "\t"))
        return false;
    dist_.assign(dp_size_ - 1, 0);
    for (uint32_t l = 0; l + 1 < dp_size_; ++l)
        dist_[l] = list.positions[l + 1] - list.positions[l];
    initial_.clear();
    trans_.clear();
    emit_.clear();
    gap_stay_.clear();
    posterior_.clear();
    forward_.clear();
    backward_.clear();
    loglik_ = 0;
    reset_param(list, stats);
    index_routes();
    return true;
}

// Two sites d bases apart are joined by one step into a gap state, d - 2
// stays in it and one step out; neighbouring sites leave no room for a gap.
void SlimProbabilityModel::update_gap_stay()
{
    const uint32_t S = num_site_states_, G = num_gap_states_;
    gap_stay_.assign(G, std::vector<double>(dp_size_ - 1, kLogZero));
    for (uint32_t g = 0; g < G; ++g) {
        const double stay = trans_[S + g][S + g];
        for (uint32_t l = 0; l + 1 < dp_size_; ++l)
            if (dist_[l] != 1)
                gap_stay_[g][l] = stay * static_cast<double>(dist_[l] - 2);
    }
}

void SlimProbabilityModel::index_routes()
{
    const uint32_t S = num_site_states_, G = num_gap_states_;
    index_.build(trans_);
    routes_in_.assign(S, std::vector<Route>());
    routes_out_.assign(S, std::vector<Route>());
    for (uint32_t s = 0; s < S; ++s)
        for (uint32_t r = 0; r < S; ++r)
            for (uint32_t g = 0; g < G; ++g) {
                if (trans_[r][S + g] > kLogZero && trans_[S + g][s] > kLogZero)
                    routes_in_[s].push_back(Route{r, g});
                if (trans_[s][S + g] > kLogZero && trans_[S + g][r] > kLogZero)
                    routes_out_[s].push_back(Route{r, g});
            }
}

void SlimProbabilityModel::fwdbwd()
{
    const uint32_t T = dp_size_, N = num_states_, S = num_site_states_, G = num_gap_states_;
    forward_.assign(N, std::vector<double>(T, kLogZero));
    for (uint32_t s = 0; s < S; ++s)
        forward_[s][0] = initial_[s] + emit_[s][0];
    // into[r][g]: the path from site state r into gap state S+g and through
    // the gap, the shared first part of every term that crosses the gap.
    Table into(S, std::vector<double>(G, kLogZero));
    for (uint32_t t = 1; t < T; ++t) {
        const uint32_t l = t - 1;
        if (dist_[l] != 1)
            for (uint32_t r = 0; r < S; ++r)
                for (uint32_t g = 0; g < G; ++g)
                    into[r][g] = forward_[r][l] + trans_[r][S + g] + gap_stay_[g][l];
        for (uint32_t s = 0; s < S; ++s) {
            double acc = kLogZero;
            if (dist_[l] == 1) {
                for (uint32_t r : index_.sources[s])
                    if (r < S)
                        log_sum(acc, forward_[r][l] + trans_[r][s] + emit_[s][t]);
            } else {
                for (const Route& route : routes_in_[s])
                    log_sum(acc, into[route.site][route.gap] + trans_[S + route.gap][s]
                                     + emit_[s][t]);
            }
            forward_[s][t] = acc;
        }
        for (uint32_t g = 0; g < G; ++g) {
            double acc = kLogZero;
            for (uint32_t r = 0; r < S; ++r)
                log_sum(acc, forward_[r][l] + trans_[r][S + g]);
            forward_[S + g][l] = acc;
        }
    }

    backward_.assign(N, std::vector<double>(T, kLogZero));
    for (uint32_t s = 0; s < S; ++s)
        backward_[s][T - 1] = 0;
    for (uint32_t t = T - 1; t-- > 0;) {
        for (uint32_t s = 0; s < S; ++s) {
            double acc = kLogZero;
            if (dist_[t] == 1) {
                for (uint32_t r : index_.targets[s])
                    if (r < S)
                        log_sum(acc, trans_[s][r] + backward_[r][t + 1] + emit_[r][t + 1]);
            } else {
                for (const Route& route : routes_out_[s]) {
                    const uint32_t r = route.site, g = route.gap;
                    log_sum(acc, trans_[s][S + g] + gap_stay_[g][t] + trans_[S + g][r]
                                     + backward_[r][t + 1] + emit_[r][t + 1]);
                }
            }
            backward_[s][t] = acc;
        }
        for (uint32_t g = 0; g < G; ++g) {
            double acc = kLogZero;
            for (uint32_t r = 0; r < S; ++r)
                log_sum(acc, trans_[S + g][r] + backward_[r][t + 1] + emit_[r][t + 1]);
            backward_[S + g][t + 1] = acc;
        }
    }

    double a = kLogZero, b = kLogZero;
    for (uint32_t s = 0; s < S; ++s)
        log_sum(a, forward_[s][T - 1] + backward_[s][T - 1]);
    for (uint32_t s = 0; s < S; ++s)
        log_sum(b, forward_[s][0] + backward_[s][0]);
    loglik_ = (a + b) / 2;
}

// Site rows and gap rows are normalised separately; the gap rows of the
// last column, and of a gap that no gap state can cross, stay 0.
void SlimProbabilityModel::posterior()
{
    const uint32_t T = dp_size_, N = num_states_, S = num_site_states_, G = num_gap_states_;
    posterior_.assign(N, std::vector<double>(T, 0.0));
    for (uint32_t l = 0; l < T; ++l) {
        double sum = 0;
        for (uint32_t s = 0; s < S; ++s) {
            posterior_[s][l] = linear(forward_[s][l] + backward_[s][l] - loglik_);
            sum += posterior_[s][l];
        }
        for (uint32_t s = 0; s < S; ++s)
            posterior_[s][l] /= sum;
        if (l + 1 == T)
            continue;
        double gap_sum = 0;
        for (uint32_t g = 0; g < G; ++g) {
            posterior_[S + g][l] = linear(forward_[S + g][l] + gap_stay_[g][l]
                                          + backward_[S + g][l + 1] - loglik_);
            gap_sum += posterior_[S + g][l];
        }
        if (gap_sum != 0)
            for (uint32_t g = 0; g < G; ++g)
                posterior_[S + g][l] /= gap_sum;
    }
}

void SlimProbabilityModel::print_param() const
{
    print_parameters(initial_, trans_);
}

}  // namespace zelvar
