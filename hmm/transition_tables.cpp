/*
 * Supplies the starting transition matrices of the block models as natural logarithms, indexed
 * [from][to], for one or two sets of states and for CpG or non-CpG data. Both public functions
 * hand a list of permitted moves to one builder, which starts from a table of log 0 and fills in
 * just those moves. State numbers come from the layouts in state_layout.h, so rows and columns
 * match the numbering the engines use. The probabilities leaving a state add up to 1, so a change
 * to one entry has to be balanced within its row.
 */
#include "hmm/transition_tables.h"

#include "hmm/state_layout.h"
#include "stats/log_add.h"

namespace zelvar {

namespace {

// Stored logarithms of the starting probabilities; several are logarithms
// of single-precision values, hence the last digits. Their meaning:
// docs/design.md, "Starting transitions".
const double A = -2.4849066734313965;      // 1/12
const double B = -2.3025851249694824;      // 0.1
const double C = -0.4307829183849406;      // 0.65
const double D = -0.2876820724517809;      // 0.75
const double E = -0.10536051731351088;     // 0.9
// The log of 1, a certain move, as opposed to kLogZero, which marks an impossible one.
const double F = 0;                        // 1
const double G = -9.210174446411536;       // 0.0001
const double H = -0.00010002159251598641;  // 0.9999
const double I = -4.605171139662863;       // 0.01
const double J = -0.010050326585769653;    // 0.99
// Leaving the shared gap state has probability 0.0001 in all, split over the site states: 2 x
// 0.000005 + 0.00009 with one set, 4 x 0.000005 + 2 x 0.00004 with two. Staying (H) takes the
// rest.
const double K = -12.205906867980957;      // 0.000005
const double L = -9.315534964090126;       // 0.00009
const double M = -10.12646518283241;       // 0.00004
const double N = -2.302584854575495;       // 0.1
const double O = -0.10536054521799088;     // 0.9

// The states by name: u, d and n are up, down and no change, g the gap state
// of the site state it follows, z the shared no-change gap state; 1 and 2
// name the set.
constexpr StateLayout kN = kNaiveLayout, kD = kDualLayout;
constexpr uint32_t u = kN.site(0, kUp), d = kN.site(0, kDown), n = kN.site(0, kNoChange);
constexpr uint32_t gu = kN.gap(u), gd = kN.gap(d), z = kN.shared_gap();

constexpr uint32_t u1 = kD.site(0, kUp), d1 = kD.site(0, kDown), n1 = kD.site(0, kNoChange);
constexpr uint32_t u2 = kD.site(1, kUp), d2 = kD.site(1, kDown), n2 = kD.site(1, kNoChange);
constexpr uint32_t gu1 = kD.gap(u1), gd1 = kD.gap(d1), z12 = kD.shared_gap();
constexpr uint32_t gu2 = kD.gap(u2), gd2 = kD.gap(d2), gn2 = kD.gap(n2);

struct Entry {
    uint32_t from, to;
    double logp;
};

Table build(StateLayout layout, std::initializer_list<Entry> entries)
{
    const uint32_t states = layout.states();
    // Moves that are not listed keep log 0; the slim engine gives such pairs an expected count of
    // 0 in training.
    Table trans(states, std::vector<double>(states, kLogZero));
    for (const Entry& e : entries)
        trans[e.from][e.to] = e.logp;
    return trans;
}

}  // namespace

// clang-format off
Table naive_transitions(bool noncpg)
{
    // Without direct site-to-site moves, every path between sites runs through a gap state.
    if (!noncpg)
        return build(kN, {{u, gu, E}, {u, z, B},
                          {d, gd, E}, {d, z, B},
                          {n, z, F},
                          {gu, u, I}, {gu, gu, J},
                          {gd, d, I}, {gd, gd, J},
                          {z, u, K}, {z, d, K}, {z, n, L}, {z, z, H}});
    // Direct moves between sites take 3 x 1/12 = 0.25 of each site row, so the state's own gap
    // gets 0.65 instead of 0.9. No change has only the shared gap to enter, hence 0.75.
    return build(kN, {{u, u, A}, {u, d, A}, {u, n, A}, {u, gu, C}, {u, z, B},
                      {d, u, A}, {d, d, A}, {d, n, A}, {d, gd, C}, {d, z, B},
                      {n, u, A}, {n, d, A}, {n, n, A}, {n, z, D},
                      {gu, u, G}, {gu, gu, H},
                      {gd, d, G}, {gd, gd, H},
                      {z, u, K}, {z, d, K}, {z, n, L}, {z, z, H}});
}

Table dual_transitions(bool noncpg)
{
    // The sets are joined only through z12: a path changes set by entering it and leaving into a
    // site state of the other set.
    if (!noncpg)
        return build(kD, {{u1, gu1, E}, {u1, z12, B},
                          {d1, gd1, E}, {d1, z12, B},
                          {n1, z12, F},
                          {u2, gu2, E}, {u2, z12, B},
                          {d2, gd2, E}, {d2, z12, B},
                          {n2, gn2, E}, {n2, z12, B},
                          {gu1, u1, I}, {gu1, gu1, J},
                          {gd1, d1, I}, {gd1, gd1, J},
                          {z12, u1, K}, {z12, d1, K}, {z12, n1, M},
                          {z12, u2, K}, {z12, d2, K}, {z12, n2, M}, {z12, z12, H},
                          {gu2, u2, N}, {gu2, gu2, O},
                          {gd2, d2, N}, {gd2, gd2, O},
                          {gn2, n2, I}, {gn2, gn2, J}});
    // The second set's up and down gaps are left sooner than the first's: 0.01 against 0.0001 per
    // step, a mean stay of 100 against 10000.
    return build(kD, {{u1, u1, A}, {u1, d1, A}, {u1, n1, A}, {u1, gu1, C}, {u1, z12, B},
                      {d1, u1, A}, {d1, d1, A}, {d1, n1, A}, {d1, gd1, C}, {d1, z12, B},
                      {n1, u1, A}, {n1, d1, A}, {n1, n1, A}, {n1, z12, D},
                      {u2, u2, A}, {u2, d2, A}, {u2, n2, A}, {u2, gu2, C}, {u2, z12, B},
                      {d2, u2, A}, {d2, d2, A}, {d2, n2, A}, {d2, gd2, C}, {d2, z12, B},
                      {n2, u2, A}, {n2, d2, A}, {n2, n2, A}, {n2, gn2, C}, {n2, z12, B},
                      {gu1, u1, G}, {gu1, gu1, H},
                      {gd1, d1, G}, {gd1, gd1, H},
                      {z12, u1, K}, {z12, d1, K}, {z12, n1, M},
                      {z12, u2, K}, {z12, d2, K}, {z12, n2, M}, {z12, z12, H},
                      {gu2, u2, I}, {gu2, gu2, J},
                      {gd2, d2, I}, {gd2, gd2, J},
                      {gn2, n2, I}, {gn2, gn2, J}});
}
// clang-format on

}  // namespace zelvar
