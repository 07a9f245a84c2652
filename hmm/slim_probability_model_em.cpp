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

// The rows that the terms of up to kMaxEach pair sums read: forward of r,
// backward of s (or of r for a stay), the emissions of s and the gap terms of
// the gap state; and where the run of each kind of step ends among the sums.
struct SlimProbabilityModel::PairRows {
    uint32_t n = 0;
    uint32_t end[4] = {0, 0, 0, 0};
    double t[kMaxEach];
    const double *f[kMaxEach], *b[kMaxEach], *e[kMaxEach], *g[kMaxEach];
};

void SlimProbabilityModel::pair_rows(const PairSum* pairs, uint32_t n, PairRows& rows) const
{
    const uint32_t S = num_site_states_;
    rows.n = n;
    for (uint32_t q = 0; q < n; ++q) {
        const uint32_t r = pairs[q].r, s = pairs[q].s;
        const uint32_t step = static_cast<uint32_t>(pairs[q].step);
        for (uint32_t k = step; k < 4; ++k)
            rows.end[k] = q + 1;
        rows.t[q] = trans_[r][s];
        rows.f[q] = forward_[r].data();
        rows.b[q] = backward_[s].data();
        rows.e[q] = s < S ? emit_[s].data() : nullptr;
        rows.g[q] = r >= S ? gap_stay_[r - S].data() : s >= S ? gap_stay_[s - S].data() : nullptr;
    }
}

// The terms of gap l, which lies between sites l and l + 1, of every sum.
void SlimProbabilityModel::pair_terms(const PairRows& rows, uint32_t l, double* term) const
{
    const uint32_t u = l + 1;
    const uint32_t* end = rows.end;
    const double* t = rows.t;
    const double *const *f = rows.f, *const *b = rows.b, *const *e = rows.e, *const *g = rows.g;
    for (uint32_t q = 0; q < end[0]; ++q)  // site to site
        term[q] = dist_[l] != 1 ? kLogZero : f[q][l] + t[q] + b[q][u] + e[q][u] - loglik_;
    for (uint32_t q = end[0]; q < end[1]; ++q)  // site to gap
        term[q] = f[q][l] + t[q] + g[q][l] + b[q][u] - loglik_;
    for (uint32_t q = end[1]; q < end[2]; ++q)  // gap to site
        term[q] = f[q][l] + g[q][l] + t[q] + b[q][u] + e[q][u] - loglik_;
    // dist - 2 stays per gap: none for a gap of 2 (ln 0) or of 1 (ln -1).
    for (uint32_t q = end[2]; q < end[3]; ++q)  // gap stay
        term[q] = f[q][l] + g[q][l] + b[q][u] - loglik_ + log_stays_[l];
}

void SlimProbabilityModel::sum_pairs(size_t first, size_t last, Table& trans_count) const
{
    const uint32_t T = dp_size_;
    double acc[kMaxEach], term[kMaxEach];
    PairRows rows;
    for (size_t p = first; p < last; p += kMaxEach) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(last - p, kMaxEach));
        const PairSum* pairs = &pair_sums_[p];
        rows = PairRows();
        pair_rows(pairs, n, rows);
        for (uint32_t q = 0; q < n; ++q)
            acc[q] = kLogZero;
        // Every sum runs over the gaps in order.
        for (uint32_t l = 0; l + 1 < T; ++l) {
            pair_terms(rows, l, term);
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
    run_parts(parallel_block(jobs_, dp_size_), n, std::min<size_t>(jobs_, (n + 3) / 4),
              [&](size_t first, size_t last) { sum_pairs(first, last, trans_count); });
}

void SlimProbabilityModel::em(uint32_t iteration, bool verbose)
{
    run_em(*this, iteration, verbose);
}

}  // namespace zelvar
