#include "hmm/slim_probability_model.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "hmm/block_check.h"
#include "hmm/block_parallel.h"
#include "hmm/state_layout.h"
#include "io/console.h"
#include "stats/log_add.h"

namespace zelvar {

bool SlimProbabilityModel::reset(const MethylList& list, const GlobalStatistics& stats, bool noncpg)
{
    noncpg_ = noncpg;
    fault_ = BlockFault();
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
    fault_ = distance_fault(list, noncpg_, false, "\t");
    if (!fault_.empty())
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

// The routes through one gap state between two site states, into and out of
// each site state.
void SlimProbabilityModel::index_gap_routes()
{
    const uint32_t S = num_site_states_, G = num_gap_states_;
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

// The site states among each state's sources and targets. A term through a
// log-0 transition is log 0 plus log probabilities, which the sum drops;
// leaving it out of the lists keeps every sum's value.
void SlimProbabilityModel::index_site_neighbours()
{
    const uint32_t S = num_site_states_, G = num_gap_states_;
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
}

// The transitions whose expected counts are summed, pairs of one kind of
// step together, so that the terms of a kind are formed in one loop; the
// order among the sums changes no sum.
void SlimProbabilityModel::index_pair_sums()
{
    const uint32_t S = num_site_states_, G = num_gap_states_;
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
    std::stable_sort(pair_sums_.begin(), pair_sums_.end(),
                     [](const PairSum& a, const PairSum& b) { return a.step < b.step; });
}

void SlimProbabilityModel::index_routes()
{
    index_.build(trans_);
    index_gap_routes();
    index_site_neighbours();
    // ln(dist - 2): -inf for a gap of 2 and NaN for a gap of 1, both dropped.
    log_stays_.assign(dp_size_ - 1, 0);
    for (uint32_t l = 0; l + 1 < dp_size_; ++l)
        log_stays_[l] = std::log(static_cast<double>(dist_[l]) - 2);
    index_pair_sums();
    plan_forward(forward_pass_.site_step, forward_pass_.gap_step);
    plan_backward(backward_pass_.site_step, backward_pass_.gap_step);
    for (ColumnPlan* plan : {&forward_pass_.site_step, &forward_pass_.gap_step,
                             &backward_pass_.site_step, &backward_pass_.gap_step})
        plan->seal();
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

uint32_t SlimProbabilityModel::ColumnPlan::open()
{
    length.push_back(0);
    return sums++;
}

// Registers the next term of sum k: it reads the states from, gap and to,
// and the transitions a1 -> b1 (and a2 -> b2).
void SlimProbabilityModel::ColumnPlan::add(std::vector<TermRecipe>& terms, uint32_t k,
                                           uint32_t from, uint32_t gap, uint32_t to, uint32_t a1,
                                           uint32_t b1, uint32_t a2, uint32_t b2)
{
    const uint32_t j = length[k]++;
    rows = std::max(rows, j + 1);
    terms.push_back(TermRecipe{k, j, from, gap, to, 0, 0, a1, b1, a2, b2});
}

void SlimProbabilityModel::ColumnPlan::clear()
{
    sums = rows = 0;
    length.clear();
    site_terms.clear();
    gap_terms.clear();
}

// Orders terms by row, each sum's terms staying in their order, and notes
// where each of the rows ends.
void SlimProbabilityModel::ColumnPlan::index_rows(std::vector<TermRecipe>& terms, uint32_t rows,
                                                  std::vector<uint32_t>& row_end)
{
    std::stable_sort(terms.begin(), terms.end(),
                     [](const TermRecipe& x, const TermRecipe& y) { return x.row < y.row; });
    row_end.assign(rows, 0);
    for (uint32_t i = 0; i < terms.size(); ++i)
        row_end[terms[i].row] = i + 1;
    for (uint32_t j = 1; j < rows; ++j)
        row_end[j] = std::max(row_end[j], row_end[j - 1]);
}

void SlimProbabilityModel::ColumnPlan::seal()
{
    index_rows(site_terms, rows, site_row_end);
    index_rows(gap_terms, rows, gap_row_end);
}

// The terms of row j among terms, whose rows end at row_end.
SlimProbabilityModel::TermRow
SlimProbabilityModel::ColumnPlan::row_of(const std::vector<TermRecipe>& terms,
                                         const std::vector<uint32_t>& row_end, uint32_t j)
{
    return TermRow{terms.data() + (j == 0 ? 0 : row_end[j - 1]), terms.data() + row_end[j]};
}

// The transitions of every term under the current parameters.
void SlimProbabilityModel::ColumnPlan::refresh(const Table& trans)
{
    for (std::vector<TermRecipe>* terms : {&site_terms, &gap_terms})
        for (TermRecipe& x : *terms) {
            x.t1 = trans[x.a1][x.b1];
            x.t2 = trans[x.a2][x.b2];
        }
}

// Forward column t: S sums for the site states at column t, then G for the
// gap states of gap t - 1, each with its terms in the order of the sums.
void SlimProbabilityModel::plan_forward(ColumnPlan& site_step, ColumnPlan& gap_step) const
{
    const uint32_t S = num_site_states_, G = num_gap_states_;
    site_step.clear();
    gap_step.clear();
    for (uint32_t s = 0; s < S; ++s) {
        const uint32_t a = site_step.open(), b = gap_step.open();
        for (uint32_t r : site_sources_[s])
            site_step.add(site_step.site_terms, a, r, 0, s, r, s, r, s);
        for (const Route& route : routes_in_[s]) {
            const uint32_t r = route.site, g = route.gap;
            gap_step.add(gap_step.site_terms, b, r, g, s, S + g, s, S + g, s);
        }
    }
    for (ColumnPlan* plan : {&site_step, &gap_step})
        for (uint32_t g = 0; g < G; ++g) {
            const uint32_t k = plan->open();
            for (uint32_t r : gap_sources_[g])
                plan->add(plan->gap_terms, k, r, g, S + g, r, S + g, r, S + g);
        }
}

void SlimProbabilityModel::forward_store(uint32_t t, const ForwardColumn& col)
{
    const uint32_t S = num_site_states_, G = num_gap_states_;
    for (uint32_t s = 0; s < S; ++s)
        forward_[s][t] = col.acc[s];
    for (uint32_t g = 0; g < G; ++g)
        forward_[S + g][t - 1] = col.acc[S + g];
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

// Backward column t: S sums for the site states at column t, then G for the
// gap states of gap t, which stand in column t + 1.
void SlimProbabilityModel::plan_backward(ColumnPlan& site_step, ColumnPlan& gap_step) const
{
    const uint32_t S = num_site_states_, G = num_gap_states_;
    site_step.clear();
    gap_step.clear();
    for (uint32_t s = 0; s < S; ++s) {
        const uint32_t a = site_step.open(), b = gap_step.open();
        for (uint32_t r : site_targets_[s])
            site_step.add(site_step.site_terms, a, s, 0, r, s, r, s, r);
        for (const Route& route : routes_out_[s]) {
            const uint32_t r = route.site, g = route.gap;
            gap_step.add(gap_step.site_terms, b, s, g, r, s, S + g, S + g, r);
        }
    }
    for (ColumnPlan* plan : {&site_step, &gap_step})
        for (uint32_t g = 0; g < G; ++g) {
            const uint32_t k = plan->open();
            for (uint32_t r : gap_targets_[g])
                plan->add(plan->gap_terms, k, S + g, g, r, S + g, r, S + g, r);
        }
}

void SlimProbabilityModel::backward_store(uint32_t t, const BackwardColumn& col)
{
    const uint32_t S = num_site_states_, G = num_gap_states_;
    for (uint32_t s = 0; s < S; ++s)
        backward_[s][t] = col.acc[s];
    for (uint32_t g = 0; g < G; ++g)
        backward_[S + g][t + 1] = col.acc[S + g];
}

void SlimProbabilityModel::ForwardPass::refresh(const Table& trans, uint32_t S, uint32_t G)
{
    site_step.refresh(trans);
    gap_step.refresh(trans);
    for (uint32_t r = 0; r < S; ++r)
        for (uint32_t g = 0; g < G; ++g)
            to_gap[r][g] = trans[r][S + g];
}

// What the terms of forward column t read; its sums start at log 0.
void SlimProbabilityModel::forward_column(uint32_t t, const ForwardPass& pass,
                                          ForwardColumn& col) const
{
    const uint32_t S = num_site_states_, G = num_gap_states_, l = t - 1;
    col.short_gap = dist_[l] == 1;
    col.plan = col.short_gap ? &pass.site_step : &pass.gap_step;
    for (uint32_t r = 0; r < S; ++r) {
        col.f[r] = forward_[r][l];
        col.em[r] = emit_[r][t];
    }
    if (!col.short_gap)
        for (uint32_t r = 0; r < S; ++r)
            for (uint32_t g = 0; g < G; ++g)
                col.into[r][g] = col.f[r] + pass.to_gap[r][g] + gap_stay_[g][l];
    for (uint32_t k = 0; k < col.plan->sums; ++k)
        col.acc[k] = kLogZero;
}

// Puts row j of a column's terms into its sums acc: site_term and gap_term
// form the terms from their recipes.
template <typename SiteTerm, typename GapTerm>
void SlimProbabilityModel::put_row(const ColumnPlan& plan, uint32_t j, double* acc,
                                   PendingSums& pending, SiteTerm site_term, GapTerm gap_term)
{
    const TermRow site = plan.site_row(j), gap = plan.gap_row(j);
    for (const TermRecipe* x = site.begin; x < site.end; ++x)
        pending.put(acc[x->k], site_term(*x));
    for (const TermRecipe* x = gap.begin; x < gap.end; ++x)
        pending.put(acc[x->k], gap_term(*x));
}

// Adds row j of forward column col's terms to its sums.
void SlimProbabilityModel::forward_row(ForwardColumn& col, uint32_t j, PendingSums& pending)
{
    const auto gap_term = [&col](const TermRecipe& x) { return col.f[x.from] + x.t1; };
    if (col.short_gap)
        put_row(
            *col.plan, j, col.acc, pending,
            [&col](const TermRecipe& x) { return col.f[x.from] + x.t1 + col.em[x.to]; }, gap_term);
    else
        put_row(
            *col.plan, j, col.acc, pending,
            [&col](const TermRecipe& x) { return col.into[x.from][x.gap] + x.t1 + col.em[x.to]; },
            gap_term);
}

// What the terms of backward column t read; its sums start at log 0.
void SlimProbabilityModel::backward_column(uint32_t t, const BackwardPass& pass,
                                           BackwardColumn& col) const
{
    const uint32_t S = num_site_states_, G = num_gap_states_;
    col.short_gap = dist_[t] == 1;
    col.plan = col.short_gap ? &pass.site_step : &pass.gap_step;
    for (uint32_t r = 0; r < S; ++r) {
        col.b[r] = backward_[r][t + 1];
        col.em[r] = emit_[r][t + 1];
    }
    if (!col.short_gap)
        for (uint32_t g = 0; g < G; ++g)
            col.stay[g] = gap_stay_[g][t];
    for (uint32_t k = 0; k < col.plan->sums; ++k)
        col.acc[k] = kLogZero;
}

// Adds row j of backward column col's terms to its sums.
void SlimProbabilityModel::backward_row(BackwardColumn& col, uint32_t j, PendingSums& pending)
{
    const auto to_site = [&col](const TermRecipe& x) { return x.t1 + col.b[x.to] + col.em[x.to]; };
    if (col.short_gap)
        put_row(*col.plan, j, col.acc, pending, to_site, to_site);
    else
        put_row(
            *col.plan, j, col.acc, pending,
            [&col](const TermRecipe& x) {
                return x.t1 + col.stay[x.gap] + x.t2 + col.b[x.to] + col.em[x.to];
            },
            to_site);
}

void SlimProbabilityModel::forward()
{
    start_forward();
    ForwardPass& pass = forward_pass_;
    pass.refresh(trans_, num_site_states_, num_gap_states_);
    ForwardColumn col;
    PendingSums pending;
    for (uint32_t t = 1; t < dp_size_; ++t) {
        forward_column(t, pass, col);
        for (uint32_t j = 0; j < col.plan->rows; ++j) {
            forward_row(col, j, pending);
            pending.finish();
        }
        forward_store(t, col);
    }
}

void SlimProbabilityModel::backward()
{
    start_backward();
    BackwardPass& pass = backward_pass_;
    pass.site_step.refresh(trans_);
    pass.gap_step.refresh(trans_);
    BackwardColumn col;
    PendingSums pending;
    for (uint32_t t = dp_size_ - 1; t-- > 0;) {
        backward_column(t, pass, col);
        for (uint32_t j = 0; j < col.plan->rows; ++j) {
            backward_row(col, j, pending);
            pending.finish();
        }
        backward_store(t, col);
    }
}

// One thread: column t of the forward recursion beside column T - 1 - t of
// the backward one, row j of both before row j + 1 of either, so that the
// exps and logs of the two overlap.
void SlimProbabilityModel::forward_beside_backward()
{
    start_forward();
    start_backward();
    ForwardPass& fpass = forward_pass_;
    fpass.refresh(trans_, num_site_states_, num_gap_states_);
    BackwardPass& bpass = backward_pass_;
    bpass.site_step.refresh(trans_);
    bpass.gap_step.refresh(trans_);
    const uint32_t T = dp_size_;
    ForwardColumn f;
    BackwardColumn b;
    PendingSums pending;
    for (uint32_t t = 1; t < T; ++t) {
        forward_column(t, fpass, f);
        backward_column(T - 1 - t, bpass, b);
        const uint32_t rows = std::max(f.plan->rows, b.plan->rows);
        for (uint32_t j = 0; j < rows; ++j) {
            if (j < f.plan->rows)
                forward_row(f, j, pending);
            if (j < b.plan->rows)
                backward_row(b, j, pending);
            pending.finish();
        }
        forward_store(t, f);
        backward_store(T - 1 - t, b);
    }
}

void SlimProbabilityModel::fwdbwd()
{
    // The two recursions read the same parameters and write their own tables.
    if (parallel_block(jobs_, dp_size_))
        run_both(
            true, [this] { forward(); }, [this] { backward(); });
    else
        forward_beside_backward();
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
            posterior_[S + g][l] =
                linear(forward_[S + g][l] + gap_stay_[g][l] + backward_[S + g][l + 1] - loglik_);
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
