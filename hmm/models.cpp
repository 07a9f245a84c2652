// Starting parameters of the four model classes: uniform initial site
// states, the starting transitions, and the emissions of every site under
// up, down and no change.
#include "hmm/models.h"

#include <cmath>

#include "hmm/state_layout.h"
#include "hmm/transition_tables.h"
#include "stats/log_add.h"

namespace zelvar {

namespace {

// Site states only, ln(1 / S) each; the straightforward engine adds the gap
// states at log 0.
std::vector<double> uniform_initial(uint32_t site_states, uint32_t states)
{
    std::vector<double> initial(states, kLogZero);
    for (uint32_t s = 0; s < site_states; ++s)
        initial[s] = std::log(1.0 / site_states);
    return initial;
}

// Writes the emissions of site i into column c of the site rows: up, down and
// no change, the same for each set of site states.
void fill_site_column(Table& emit, StateLayout layout, uint32_t c, const MethylList& list,
                      uint32_t i, const GlobalStatistics& stats)
{
    const double u = stats.pup(list, i);
    const double d = stats.pdown(list, i);
    const double n = stats.pnochange(list, i);
    for (uint32_t set = 0; set < layout.sets; ++set) {
        emit[layout.site(set, kUp)][c] = u;
        emit[layout.site(set, kDown)][c] = d;
        emit[layout.site(set, kNoChange)][c] = n;
    }
}

// Straightforward engine: the path is forced through site states at the
// sites and through gap states between them.
void reset_straightforward(ProbabilityModel& m, Table trans, const MethylList& list,
                           const GlobalStatistics& stats)
{
    const uint32_t N = m.num_states_, S = m.num_site_states_, T = m.dp_size_;
    m.initial_ = uniform_initial(S, N);
    m.trans_ = trans;
    m.emit_.assign(N, std::vector<double>(T, kLogZero));
    for (uint32_t s = S; s < N; ++s)
        m.emit_[s].assign(T, 0.0);
    for (uint32_t i = 0; i < list.positions.size(); ++i) {
        const uint32_t c = site_column(list.positions, i, true);
        fill_site_column(m.emit_, layout_of(S), c, list, i, stats);
        for (uint32_t s = S; s < N; ++s)
            m.emit_[s][c] = kLogZero;
    }
}

}  // namespace

void NaiveModel::reset_param(const MethylList& list, const GlobalStatistics& stats)
{
    reset_straightforward(*this, naive_transitions(noncpg_), list, stats);
}

void DualModel::reset_param(const MethylList& list, const GlobalStatistics& stats)
{
    reset_straightforward(*this, dual_transitions(noncpg_), list, stats);
}

// Slim engine: one emission column per site, and the gap terms from the
// starting self-transitions of the gap states.
static void reset_slim(SlimProbabilityModel& m, Table trans, const MethylList& list,
                       const GlobalStatistics& stats)
{
    const uint32_t S = m.num_site_states_, T = m.dp_size_;
    m.initial_ = uniform_initial(S, S);
    m.trans_ = trans;
    m.emit_.assign(S, std::vector<double>(T, kLogZero));
    for (uint32_t i = 0; i < T; ++i)
        fill_site_column(m.emit_, layout_of(S), site_column(list.positions, i, false), list, i,
                         stats);
}

void SlimNaiveModel::reset_param(const MethylList& list, const GlobalStatistics& stats)
{
    reset_slim(*this, naive_transitions(noncpg_), list, stats);
    update_gap_stay();
}

void SlimDualModel::reset_param(const MethylList& list, const GlobalStatistics& stats)
{
    reset_slim(*this, dual_transitions(noncpg_), list, stats);
    update_gap_stay();
}

}  // namespace zelvar
