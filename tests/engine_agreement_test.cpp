// The per-base engine and the per-site engine compute one and the same block
// model; on the same block they must agree up to rounding before and after
// training. Also the invariants of forward-backward and training that both
// engines keep.
#include <gtest/gtest.h>

#include "io/console.h"

#include <cmath>
#include <string>
#include <vector>

#include "data/methyl_list.h"
#include "hmm/models.h"
#include "stats/global_statistics.h"
#include "stats/log_add.h"

namespace zelvar {
namespace {

// Counts of one site: two samples per group. 'U' favours group 1, 'D'
// group 2, 'N' neither; the index shifts the counts so that no two sites
// have the same emissions.
void site_counts(char kind, size_t i, CountTable& m1, CountTable& u1, CountTable& m2,
                 CountTable& u2)
{
    const float shift = static_cast<float>(i % 3);
    const float hi = 9 + shift, lo = 1 + shift;
    switch (kind) {
    case 'U':
        m1.push_back({hi, hi - 1});
        u1.push_back({lo, lo + 1});
        m2.push_back({lo, lo + 1});
        u2.push_back({hi, hi - 1});
        break;
    case 'D':
        m1.push_back({lo, lo + 1});
        u1.push_back({hi, hi - 1});
        m2.push_back({hi, hi - 1});
        u2.push_back({lo, lo + 1});
        break;
    default:
        m1.push_back({5 + shift, 4});
        u1.push_back({5, 6 + shift});
        m2.push_back({4 + shift, 5});
        u2.push_back({6, 5 + shift});
        break;
    }
}

MethylList make_block(const std::vector<uint32_t>& positions, const std::string& kinds)
{
    CountTable m1, u1, m2, u2;
    for (size_t i = 0; i < positions.size(); ++i)
        site_counts(kinds[i % kinds.size()], i, m1, u1, m2, u2);
    return MethylList("chr7", positions, m1, u1, m2, u2);
}

struct BlockCase {
    const char* label;
    std::vector<uint32_t> positions;
    const char* kinds;
    bool noncpg;
};

const std::vector<BlockCase>& block_cases()
{
    // clang-format off
    static const std::vector<BlockCase> cases = {
        // gaps of 2, 3 and a few hundred bases
        {"cpg_gaps", {100, 102, 105, 107, 410, 412, 415, 700, 702, 1000}, "UUUNNDDDNU", false},
        {"two_far_sites", {5000, 6000}, "UD", false},
        {"short_gaps_only", {10, 12, 14, 17, 19, 22}, "DDNUUN", false},
        // neighbouring positions (distance 1) next to gaps of 2, 3 and hundreds
        {"noncpg_neighbours", {100, 101, 103, 106, 107, 108, 400, 402, 403, 700}, "UUUNDDDNUN",
         true},
        {"noncpg_all_neighbours", {50, 51, 52, 53}, "UUDD", true},
    };
    // clang-format on
    return cases;
}

GlobalStatistics pseudo_count_stats(const MethylList& block)
{
    GlobalStatistics stats;
    stats.reset(std::vector<MethylList>{block}, 1, /*nobeta=*/true, 500, 10000, false);
    return stats;
}

GlobalStatistics beta_mixture_stats(const MethylList& block)
{
    GlobalStatistics stats;
    zelvar::ConsoleCapture capture;
    stats.reset(std::vector<MethylList>{block}, 1, /*nobeta=*/false, 500, 10000, false);
    return stats;
}

template <class Model>
bool quiet_reset(Model& m, const MethylList& block, const GlobalStatistics& stats, bool noncpg)
{
    zelvar::ConsoleCapture capture;
    const bool ok = m.reset(block, stats, noncpg);
    return ok;
}

template <class Model>
std::string quiet_em(Model& m, uint32_t iterations)
{
    zelvar::ConsoleCapture capture;
    m.em(iterations, false);
    return capture.text();
}

template <class Model>
void decode(Model& m)
{
    m.fwdbwd();
    m.posterior();
}

// Two log probabilities: both log 0, or the same to a relative tolerance.
void expect_same_log(double a, double b, double tol, const std::string& what)
{
    if (a <= kLogZero || b <= kLogZero) {
        EXPECT_EQ(a, kLogZero) << what;
        EXPECT_EQ(b, kLogZero) << what;
        return;
    }
    EXPECT_NEAR(a, b, tol) << what;
}

// Log-likelihood, site-state posteriors at every site and gap-state
// posteriors inside every gap that a gap state can cross.
template <class Straight, class Slim>
void expect_same_decoding(const Straight& a, const Slim& b, const MethylList& block,
                          const std::string& label)
{
    const SitePositions& p = block.positions;
    const uint32_t S = a.num_site_states_, N = a.num_states_;
    ASSERT_EQ(b.dp_size_, p.size()) << label;
    EXPECT_NEAR(a.loglik_, b.loglik_, 1e-9 * std::fabs(a.loglik_)) << label;
    for (size_t i = 0; i < p.size(); ++i) {
        const uint32_t c = p[i] - p[0];
        for (uint32_t s = 0; s < S; ++s)
            EXPECT_NEAR(a.posterior_[s][c], b.posterior_[s][i], 1e-9)
                << label << " site " << i << " state " << s;
        if (i + 1 == p.size() || p[i + 1] - p[i] < 2)
            continue;
        for (uint32_t g = S; g < N; ++g)
            EXPECT_NEAR(a.posterior_[g][c + 1], b.posterior_[g][i], 1e-9)
                << label << " gap after site " << i << " state " << g;
    }
}

template <class Straight, class Slim>
void check_agreement(const GlobalStatistics& stats, const BlockCase& bc, const std::string& label)
{
    const MethylList block = make_block(bc.positions, bc.kinds);
    Straight a;
    Slim b;
    ASSERT_TRUE(quiet_reset(a, block, stats, bc.noncpg)) << label;
    ASSERT_TRUE(quiet_reset(b, block, stats, bc.noncpg)) << label;
    const uint32_t S = a.num_site_states_, N = a.num_states_;

    decode(a);
    decode(b);
    expect_same_decoding(a, b, block, label + " before training");

    // Both engines take the same number of rounds and report alike.
    EXPECT_EQ(quiet_em(a, 12), quiet_em(b, 12)) << label;
    ASSERT_EQ(b.initial_.size(), S) << label;
    for (uint32_t s = 0; s < N; ++s) {
        if (s < S) {
            expect_same_log(a.initial_[s], b.initial_[s], 1e-7,
                            label + " initial " + std::to_string(s));
        } else {
            EXPECT_EQ(a.initial_[s], kLogZero) << label << " initial " << s;
        }
    }
    for (uint32_t r = 0; r < N; ++r)
        for (uint32_t s = 0; s < N; ++s)
            expect_same_log(a.trans_[r][s], b.trans_[r][s], 1e-7,
                            label + " trans " + std::to_string(r) + "->" + std::to_string(s));

    decode(a);
    decode(b);
    expect_same_decoding(a, b, block, label + " after training");
}

TEST(EngineAgreement, NaiveEnginesAgreeWithPseudoCounts)
{
    for (const BlockCase& bc : block_cases()) {
        const GlobalStatistics stats = pseudo_count_stats(make_block(bc.positions, bc.kinds));
        check_agreement<NaiveModel, SlimNaiveModel>(stats, bc, std::string("naive ") + bc.label);
    }
}

TEST(EngineAgreement, DualEnginesAgreeWithPseudoCounts)
{
    for (const BlockCase& bc : block_cases()) {
        const GlobalStatistics stats = pseudo_count_stats(make_block(bc.positions, bc.kinds));
        check_agreement<DualModel, SlimDualModel>(stats, bc, std::string("dual ") + bc.label);
    }
}

TEST(EngineAgreement, EnginesAgreeWithBetaMixtures)
{
    for (const BlockCase& bc : {block_cases()[0], block_cases()[3]}) {
        const GlobalStatistics stats = beta_mixture_stats(make_block(bc.positions, bc.kinds));
        check_agreement<NaiveModel, SlimNaiveModel>(stats, bc,
                                                    std::string("naive beta ") + bc.label);
        check_agreement<DualModel, SlimDualModel>(stats, bc, std::string("dual beta ") + bc.label);
    }
}

// Posterior columns of the per-base engine: each sums to 1, site states
// carry mass only at sites and gap states only between them; the stored
// log-likelihood is that of the last column and of the first.
template <class Straight>
void check_straight_posterior(const BlockCase& bc, uint32_t iterations)
{
    const MethylList block = make_block(bc.positions, bc.kinds);
    const GlobalStatistics stats = pseudo_count_stats(block);
    Straight m;
    ASSERT_TRUE(quiet_reset(m, block, stats, bc.noncpg));
    quiet_em(m, iterations);
    decode(m);
    const uint32_t S = m.num_site_states_, N = m.num_states_, T = m.dp_size_;
    std::vector<bool> site(T, false);
    for (uint32_t p : bc.positions)
        site[p - bc.positions[0]] = true;
    for (uint32_t c = 0; c < T; ++c) {
        double sum = 0;
        for (uint32_t s = 0; s < N; ++s) {
            sum += m.posterior_[s][c];
            if (site[c] != (s < S)) {
                EXPECT_EQ(m.posterior_[s][c], 0.0) << bc.label << " column " << c << " state " << s;
            }
        }
        EXPECT_NEAR(sum, 1.0, 1e-12) << bc.label << " column " << c;
    }
    double first = kLogZero, last = kLogZero;
    for (uint32_t s = 0; s < N; ++s) {
        log_sum(first, m.forward_[s][0] + m.backward_[s][0]);
        log_sum(last, m.forward_[s][T - 1] + m.backward_[s][T - 1]);
    }
    EXPECT_NEAR(m.loglik_, first, 1e-9 * std::fabs(first)) << bc.label;
    EXPECT_NEAR(m.loglik_, last, 1e-9 * std::fabs(last)) << bc.label;
}

// Site rows of every column and gap rows of every crossable gap are each
// normalised on their own.
template <class Slim>
void check_slim_posterior(const BlockCase& bc, uint32_t iterations)
{
    const MethylList block = make_block(bc.positions, bc.kinds);
    const GlobalStatistics stats = pseudo_count_stats(block);
    Slim m;
    ASSERT_TRUE(quiet_reset(m, block, stats, bc.noncpg));
    quiet_em(m, iterations);
    decode(m);
    const uint32_t S = m.num_site_states_, N = m.num_states_, T = m.dp_size_;
    for (uint32_t l = 0; l < T; ++l) {
        double sites = 0, gaps = 0;
        for (uint32_t s = 0; s < S; ++s)
            sites += m.posterior_[s][l];
        EXPECT_NEAR(sites, 1.0, 1e-12) << bc.label << " site " << l;
        if (l + 1 == T || m.dist_[l] < 2)
            continue;
        for (uint32_t g = S; g < N; ++g)
            gaps += m.posterior_[g][l];
        EXPECT_NEAR(gaps, 1.0, 1e-12) << bc.label << " gap after site " << l;
    }
}

TEST(EngineAgreement, PosteriorColumnsAreNormalised)
{
    for (const BlockCase& bc : block_cases())
        for (uint32_t iterations : {0u, 5u}) {
            check_straight_posterior<NaiveModel>(bc, iterations);
            check_straight_posterior<DualModel>(bc, iterations);
            check_slim_posterior<SlimNaiveModel>(bc, iterations);
            check_slim_posterior<SlimDualModel>(bc, iterations);
        }
}

// em with no iterations leaves the starting parameters exactly and prints
// nothing; with iterations, every zero of the starting topology stays an
// exact zero, in the initial distribution as in the transitions.
template <class Model>
void check_training_keeps_topology(const BlockCase& bc)
{
    const MethylList block = make_block(bc.positions, bc.kinds);
    const GlobalStatistics stats = pseudo_count_stats(block);
    Model m;
    ASSERT_TRUE(quiet_reset(m, block, stats, bc.noncpg));
    const std::vector<double> initial = m.initial_;
    const Table trans = m.trans_;

    EXPECT_EQ(quiet_em(m, 0), "") << bc.label;
    EXPECT_EQ(m.initial_, initial) << bc.label;
    EXPECT_EQ(m.trans_, trans) << bc.label;

    quiet_em(m, 40);
    ASSERT_EQ(m.initial_.size(), initial.size());
    for (size_t s = 0; s < initial.size(); ++s)
        if (initial[s] <= kLogZero) {
            EXPECT_EQ(m.initial_[s], kLogZero) << bc.label << " initial " << s;
        }
    bool moved = false;
    for (size_t r = 0; r < trans.size(); ++r)
        for (size_t s = 0; s < trans.size(); ++s) {
            if (trans[r][s] <= kLogZero) {
                EXPECT_EQ(m.trans_[r][s], kLogZero) << bc.label << " trans " << r << "->" << s;
            } else if (m.trans_[r][s] != trans[r][s]) {
                moved = true;
            }
        }
    EXPECT_TRUE(moved) << bc.label << ": training changed no transition";
}

TEST(EngineAgreement, TrainingKeepsZerosAndZeroIterationsChangeNothing)
{
    for (const BlockCase& bc : block_cases()) {
        check_training_keeps_topology<NaiveModel>(bc);
        check_training_keeps_topology<DualModel>(bc);
        check_training_keeps_topology<SlimNaiveModel>(bc);
        check_training_keeps_topology<SlimDualModel>(bc);
    }
}

// A block long enough for threads inside it: training and decoding with four
// threads give the same bits as with one, in every table.
template <class Model>
void check_threads_change_no_bit(const MethylList& block, const GlobalStatistics& stats,
                                 bool noncpg, const std::string& label)
{
    Model one, four(4);
    ASSERT_TRUE(quiet_reset(one, block, stats, noncpg)) << label;
    ASSERT_TRUE(quiet_reset(four, block, stats, noncpg)) << label;
    EXPECT_EQ(quiet_em(one, 6), quiet_em(four, 6)) << label;
    decode(one);
    decode(four);
    EXPECT_EQ(one.trans_, four.trans_) << label;
    EXPECT_EQ(one.initial_, four.initial_) << label;
    EXPECT_EQ(one.forward_, four.forward_) << label;
    EXPECT_EQ(one.backward_, four.backward_) << label;
    EXPECT_EQ(one.posterior_, four.posterior_) << label;
    EXPECT_EQ(one.loglik_, four.loglik_) << label;
}

TEST(EngineAgreement, ThreadsInsideALongBlockChangeNoBit)
{
    for (bool noncpg : {false, true}) {
        // Gaps of 1 (non-CpG mode only), 2, 3 and 40 bases, over 3000 sites.
        const uint32_t steps[] = {2, 3, 40, 2, 1};
        std::vector<uint32_t> positions{1000};
        for (size_t i = 1; i < 3000; ++i)
            positions.push_back(positions.back() + steps[i % (noncpg ? 5 : 4)]);
        const MethylList block = make_block(positions, "UUUUNNNDDDDNNUDN");
        const GlobalStatistics stats = pseudo_count_stats(block);
        const std::string label = noncpg ? "noncpg" : "cpg";
        check_threads_change_no_bit<SlimNaiveModel>(block, stats, noncpg, label);
        check_threads_change_no_bit<SlimDualModel>(block, stats, noncpg, label);
        check_threads_change_no_bit<NaiveModel>(block, stats, noncpg, label);
        check_threads_change_no_bit<DualModel>(block, stats, noncpg, label);
    }
}

}  // namespace
}  // namespace zelvar
