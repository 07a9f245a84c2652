#include "hmm/slim_probability_model.h"

#include <cmath>
#include <string>

#include "app/console.h"
#include "hmm/block_check.h"
#include "hmm/block_parallel.h"
#include "hmm/state_layout.h"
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
    gap_stay_.resize(G);  // the rows keep their memory from round to round
    for (uint32_t g = 0; g < G; ++g) {
        gap_stay_[g].assign(dp_size_ - 1, kLogZero);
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
    // A term through a log-0 transition is log 0 plus log probabilities, which
    // the sum drops; leaving it out of the lists keeps every sum's value.
    const auto site_states_of = [S](const std::vector<uint32_t>& states) {
        std::vector<uint32_t> out;
        for (uint32_t r : states)
            if (r < S)
                out.push_back(r);
        return out;
    };
    site_sources_.assign(S, std::vector<uint32_t>());
    site_targets_.assign(S, std::vector<uint32_t>());
    for (uint32_t s = 0; s < S; ++s) {
        site_sources_[s] = site_states_of(index_.sources[s]);
        site_targets_[s] = site_states_of(index_.targets[s]);
    }
    gap_sources_.assign(G, std::vector<uint32_t>());
    gap_targets_.assign(G, std::vector<uint32_t>());
    for (uint32_t g = 0; g < G; ++g) {
        gap_sources_[g] = site_states_of(index_.sources[S + g]);
        gap_targets_[g] = site_states_of(index_.targets[S + g]);
    }
    // ln(dist - 2): -inf for a gap of 2 and NaN for a gap of 1, both dropped.
    log_stays_.assign(dp_size_ - 1, 0);
    for (uint32_t l = 0; l + 1 < dp_size_; ++l)
        log_stays_[l] = std::log(static_cast<double>(dist_[l]) - 2);
    pair_sums_.clear();
    for (uint32_t r = 0; r < S + G; ++r)
        for (uint32_t s = 0; s < S + G; ++s) {
            if (trans_[r][s] <= kLogZero)
                continue;
            if (r < S && s < S)
                pair_sums_.push_back(PairSum{r, s, Step::kSiteToSite});
            else if (r < S)
                pair_sums_.push_back(PairSum{r, s, Step::kSiteToGap});
            else if (s < S)
                pair_sums_.push_back(PairSum{r, s, Step::kGapToSite});
            else if (r == s)
                pair_sums_.push_back(PairSum{r, s, Step::kGapStay});
        }
}

void SlimProbabilityModel::start_forward()
{
    const uint32_t T = dp_size_, S = num_site_states_;
    forward_.resize(num_states_);
    for (std::vector<double>& row : forward_)
        row.assign(T, kLogZero);
    for (uint32_t s = 0; s < S; ++s)
        forward_[s][0] = initial_[s] + emit_[s][0];
}

// Opens S sums for the site states at column t, then G for the gap states of
// gap t - 1.
void SlimProbabilityModel::forward_terms(uint32_t t, ColumnSums& sums) const
{
    const uint32_t S = num_site_states_, G = num_gap_states_, l = t - 1;
    if (dist_[l] == 1) {
        for (uint32_t s = 0; s < S; ++s) {
            const uint32_t k = sums.open();
            for (uint32_t r : site_sources_[s])
                sums.add(k, forward_[r][l] + trans_[r][s] + emit_[s][t]);
        }
    } else {
        // into[r][g]: the path from site state r into gap state S+g and through
        // the gap, the shared first part of every term that crosses the gap.
        double into[kMaxSiteStates][kMaxGapStates];
        for (uint32_t r = 0; r < S; ++r)
            for (uint32_t g = 0; g < G; ++g)
                into[r][g] = forward_[r][l] + trans_[r][S + g] + gap_stay_[g][l];
        for (uint32_t s = 0; s < S; ++s) {
            const uint32_t k = sums.open();
            for (const Route& route : routes_in_[s])
                sums.add(k, into[route.site][route.gap] + trans_[S + route.gap][s] + emit_[s][t]);
        }
    }
    for (uint32_t g = 0; g < G; ++g) {
        const uint32_t k = sums.open();
        for (uint32_t r : gap_sources_[g])
            sums.add(k, forward_[r][l] + trans_[r][S + g]);
    }
}

void SlimProbabilityModel::forward_store(uint32_t t, const ColumnSums& sums, uint32_t first)
{
    const uint32_t S = num_site_states_, G = num_gap_states_;
    for (uint32_t s = 0; s < S; ++s)
        forward_[s][t] = sums.acc[first + s];
    for (uint32_t g = 0; g < G; ++g)
        forward_[S + g][t - 1] = sums.acc[first + S + g];
}

void SlimProbabilityModel::start_backward()
{
    const uint32_t T = dp_size_, S = num_site_states_;
    backward_.resize(num_states_);
    for (std::vector<double>& row : backward_)
        row.assign(T, kLogZero);
    for (uint32_t s = 0; s < S; ++s)
        backward_[s][T - 1] = 0;
}

// Opens S sums for the site states at column t, then G for the gap states of
// gap t, which stand in column t + 1.
void SlimProbabilityModel::backward_terms(uint32_t t, ColumnSums& sums) const
{
    const uint32_t S = num_site_states_, G = num_gap_states_;
    for (uint32_t s = 0; s < S; ++s) {
        const uint32_t k = sums.open();
        if (dist_[t] == 1) {
            for (uint32_t r : site_targets_[s])
                sums.add(k, trans_[s][r] + backward_[r][t + 1] + emit_[r][t + 1]);
        } else {
            for (const Route& route : routes_out_[s]) {
                const uint32_t r = route.site, g = route.gap;
                sums.add(k, trans_[s][S + g] + gap_stay_[g][t] + trans_[S + g][r]
                                + backward_[r][t + 1] + emit_[r][t + 1]);
            }
        }
    }
    for (uint32_t g = 0; g < G; ++g) {
        const uint32_t k = sums.open();
        for (uint32_t r : gap_targets_[g])
            sums.add(k, trans_[S + g][r] + backward_[r][t + 1] + emit_[r][t + 1]);
    }
}

void SlimProbabilityModel::backward_store(uint32_t t, const ColumnSums& sums, uint32_t first)
{
    const uint32_t S = num_site_states_, G = num_gap_states_;
    for (uint32_t s = 0; s < S; ++s)
        backward_[s][t] = sums.acc[first + s];
    for (uint32_t g = 0; g < G; ++g)
        backward_[S + g][t + 1] = sums.acc[first + S + g];
}

void SlimProbabilityModel::forward()
{
    start_forward();
    ColumnSums sums;
    for (uint32_t t = 1; t < dp_size_; ++t) {
        sums.clear();
        forward_terms(t, sums);
        sums.run();
        forward_store(t, sums, 0);
    }
}

void SlimProbabilityModel::backward()
{
    start_backward();
    ColumnSums sums;
    for (uint32_t t = dp_size_ - 1; t-- > 0;) {
        sums.clear();
        backward_terms(t, sums);
        sums.run();
        backward_store(t, sums, 0);
    }
}

void SlimProbabilityModel::fwdbwd()
{
    // The two recursions read the same parameters and write their own tables.
    run_both(parallel_block(threads_, dp_size_), [this] { forward(); }, [this] { backward(); });
    loglik_ = log_likelihood(forward_, backward_, num_site_states_, dp_size_);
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
