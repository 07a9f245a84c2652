// The cached special functions and the per-site emission log-probabilities
// (pseudo counts and beta mixtures), checked against direct computations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "data/methyl_list.h"
#include "stats/global_statistics.h"
#include "stats/special_functions.h"

using namespace zelvar;

namespace {

// A block of one site; each group's samples are given as parallel lists.
MethylList site_with_samples(const std::vector<float>& m1, const std::vector<float>& u1,
                             const std::vector<float>& m2, const std::vector<float>& u2)
{
    // Parameters run methylated then unmethylated for group 1, then the same for group 2, and that
    // order must match the four CountTable arguments. Each table gets a single row because the
    // block has one position, so tests address the site as index 0.
    return MethylList("chr1", {100}, CountTable{m1}, CountTable{u1}, CountTable{m2},
                      CountTable{u2});
}

MethylList one_site(float m1, float u1, float m2, float u2)
{
    return site_with_samples({m1}, {u1}, {m2}, {u2});
}

// Statistics with the tables filled and pseudo counts switched on.
GlobalStatistics tables_only()
{
    // Reset runs over an empty block list, so nothing is trained from data. What the tests rely on
    // afterwards is the pair of lookup tables and nobeta_ being true.
    GlobalStatistics gs;
    const std::vector<MethylList> no_blocks;
    gs.reset(no_blocks, 1, /*nobeta=*/true, 10, 100, false);
    return gs;
}

// Parallel arrays: entry i of w, a and b together describes one beta component, so the three must
// keep equal length. Shapes are float and weights double, matching how the tests pass them on to
// GlobalStatistics.
struct ComponentSet {
    std::vector<double> w;
    std::vector<float> a, b;
};

// Each vector holds k + 1 entries, because k leaves out the uniform entry at the end. The
// reference for up and down sums the first k, while the one for no change uses the full vectors.
struct Mixtures {
    uint32_t k;  // trained components per set; entry k is the uniform one
    ComponentSet high1, low1, high2, low2;
};

// Builds the mixture state by hand instead of training it. The tables come from tables_only(),
// then nobeta_ is cleared and the weights and shapes are filled in. prepare_emissions() has to
// come last so that it sees the final values; a test that changes nobeta_ afterwards calls it
// again.
GlobalStatistics with_mixtures(const Mixtures& m)
{
    GlobalStatistics gs = tables_only();
    gs.nobeta_ = false;
    gs.num_components_ = m.k;
    gs.high1_weight_ = m.high1.w;
    gs.high1_a_ = m.high1.a;
    gs.high1_b_ = m.high1.b;
    gs.low1_weight_ = m.low1.w;
    gs.low1_a_ = m.low1.a;
    gs.low1_b_ = m.low1.b;
    gs.high2_weight_ = m.high2.w;
    gs.high2_a_ = m.high2.a;
    gs.high2_b_ = m.high2.b;
    gs.low2_weight_ = m.low2.w;
    gs.low2_a_ = m.low2.a;
    gs.low2_b_ = m.low2.b;
    gs.prepare_emissions();
    return gs;
}

// Two trained components per set plus the uniform entry; each group's
// weights sum to 1 over both of its sets.
Mixtures two_components()
{
    Mixtures m;
    m.k = 2;
    // High sets keep b at 1 with a at least 1, so their density rises towards level 1; low sets
    // mirror this towards 0. Group 1 sums to 0.30 + 0.10 + 0.05 + 0.35 + 0.15 + 0.05 = 1.
    m.high1 = {{0.30, 0.10, 0.05}, {6.0f, 2.5f, 1.0f}, {1.0f, 1.0f, 1.0f}};
    m.low1 = {{0.35, 0.15, 0.05}, {1.0f, 1.0f, 1.0f}, {8.0f, 1.5f, 1.0f}};
    m.high2 = {{0.20, 0.20, 0.10}, {4.0f, 1.5f, 1.0f}, {1.0f, 1.0f, 1.0f}};
    m.low2 = {{0.25, 0.20, 0.05}, {1.0f, 1.0f, 1.0f}, {3.5f, 9.0f, 1.0f}};
    return m;
}

Mixtures one_component()
{
    // With a single trained component, renormalising over the first k entries turns its weight
    // into exactly 1, whatever it was. The test of the uniform entry builds on this.
    Mixtures m;
    m.k = 1;
    m.high1 = {{0.40, 0.10}, {5.0f, 1.0f}, {1.0f, 1.0f}};
    m.low1 = {{0.45, 0.05}, {1.0f, 1.0f}, {6.0f, 1.0f}};
    m.high2 = {{0.30, 0.15}, {3.0f, 1.0f}, {1.0f, 1.0f}};
    m.low2 = {{0.50, 0.05}, {1.0f, 1.0f}, {4.5f, 1.0f}};
    return m;
}

// --- Straightforward reference computations, in double precision. ---

double ref_log_beta(double a, double b)
{
    return std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
}

// Going through the gamma function extends the binomial coefficient to fractional counts: n = 3.5,
// k = 2.5 gives ln 3.5.
double ref_log_comb(double n, double k)
{
    return std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1);
}

double ref_log_sum_exp(const std::vector<double>& terms)
{
    // Taking the largest term out first keeps exp() from underflowing to zero for very negative
    // logs: that term contributes exp(0) = 1, so the sum is at least 1. The list must not be
    // empty, since the result of max_element is dereferenced.
    const double top = *std::max_element(terms.begin(), terms.end());
    double s = 0;
    for (double t : terms)
        s += std::exp(t - top);
    return top + std::log(s);
}

// ln of the beta-binomial mixture probability of (m, u) over the first k
// entries of a set, weights renormalised over them, without the coefficient.
double ref_mixture(double m, double u, const ComponentSet& set, uint32_t k)
{
    // The total covers just the first k weights, so the uniform entry has no influence here. For
    // high1 of two_components() it is 0.40, giving weights 0.75 and 0.25.
    double total = 0;
    for (uint32_t i = 0; i < k; ++i)
        total += set.w[i];
    std::vector<double> terms;
    for (uint32_t i = 0; i < k; ++i)
        terms.push_back(std::log(set.w[i] / total) + ref_log_beta(m + set.a[i], u + set.b[i]) -
                        ref_log_beta(set.a[i], set.b[i]));
    return ref_log_sum_exp(terms);
}

// Up pairs the high set of group 1 with the low set of group 2; ref_down swaps both. Given the
// level sets, the groups are independent, so their logs add.
double ref_up(const Mixtures& mx, double m1, double u1, double m2, double u2)
{
    return ref_log_comb(m1 + u1, m1) + ref_mixture(m1, u1, mx.high1, mx.k) +
        ref_log_comb(m2 + u2, m2) + ref_mixture(m2, u2, mx.low2, mx.k);
}

double ref_down(const Mixtures& mx, double m1, double u1, double m2, double u2)
{
    return ref_log_comb(m1 + u1, m1) + ref_mixture(m1, u1, mx.low1, mx.k) +
        ref_log_comb(m2 + u2, m2) + ref_mixture(m2, u2, mx.high2, mx.k);
}

struct Component {
    double w, a, b;
};

// A group's whole mixture, every entry of both sets, weights normalised.
std::vector<Component> whole_mixture(const ComponentSet& high, const ComponentSet& low)
{
    // Unlike ref_mixture, this total spans both sets and includes the uniform entries. The loop
    // indexes low by the size of high, so the two sets must be equally long.
    double total = 0;
    for (size_t i = 0; i < high.w.size(); ++i)
        total += high.w[i] + low.w[i];
    std::vector<Component> out;
    for (size_t i = 0; i < high.w.size(); ++i)
        out.push_back({high.w[i] / total, high.a[i], high.b[i]});
    for (size_t i = 0; i < low.w.size(); ++i)
        out.push_back({low.w[i] / total, low.a[i], low.b[i]});
    return out;
}

// One level p shared by both groups with density proportional to f1 f2:
// ln of  C1 C2 * integral p^M (1-p)^U f1 f2 / integral f1 f2.
double ref_nochange(const Mixtures& mx, double m1, double u1, double m2, double u2)
{
    // The product of two beta densities is proportional to p^(a1+a2-2) (1-p)^(b1+b2-2), which is a
    // beta shape with parameters a1+a2-1 and b1+b2-1. That is where the -1 comes from. Summing
    // over pairs of components gives d, the normaliser, and n, the same integral with the counts
    // included. With zero counts n equals d and the result is 0.
    const std::vector<Component> f1 = whole_mixture(mx.high1, mx.low1);
    const std::vector<Component> f2 = whole_mixture(mx.high2, mx.low2);
    const double M = m1 + m2, U = u1 + u2;
    std::vector<double> d, n;
    for (const Component& x : f1) {
        for (const Component& y : f2) {
            const double base =
                std::log(x.w) + std::log(y.w) - ref_log_beta(x.a, x.b) - ref_log_beta(y.a, y.b);
            d.push_back(base + ref_log_beta(x.a + y.a - 1, x.b + y.b - 1));
            n.push_back(base + ref_log_beta(M + x.a + y.a - 1, U + x.b + y.b - 1));
        }
    }
    return ref_log_comb(m1 + u1, m1) + ref_log_comb(m2 + u2, m2) + ref_log_sum_exp(n) -
        ref_log_sum_exp(d);
}

// ln( C(k+j, k) p^k (1-p)^j ), a power with exponent 0 taken as 1.
double ref_log_binom(double k, double j, double p)
{
    // The guards matter at p = 0 or p = 1, where 0 * log(0) would give NaN. For k = 10, j = 0, p =
    // 1 the second power is skipped and the result is ln 1 = 0.
    double s = ref_log_comb(k + j, k);
    if (k > 0)
        s += k * std::log(p);
    if (j > 0)
        s += j * std::log(1 - p);
    return s;
}

struct Counts {
    float m1, u1, m2, u2;
};

// Counts whose single-precision sums with the shape parameters are exact.
// clang-format off
const Counts kMixtureCases[] = {
    {10, 0, 0, 10}, {0, 10, 10, 0}, {3, 1, 1, 3},  {1, 0, 0, 1},
    {2.5f, 0.5f, 0.25f, 2.75f},    {0, 7, 12, 1}, {40, 35, 150, 3},
    {1500, 800, 2100, 50},
};
// clang-format on

void expect_close(double actual, double expected, const char* what, const Counts& c)
{
    // The tolerance is relative for values above 1 in magnitude and absolute below: an expected
    // -5000 allows 5e-9, an expected 0.01 allows 1e-12.
    EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::fabs(expected)))
        << what << " of m1 = " << c.m1 << ", u1 = " << c.u1 << ", m2 = " << c.m2
        << ", u2 = " << c.u2;
}

}  // namespace

TEST(GlobalStatisticsTables, FilledByResetWithPseudoCounts)
{
    const GlobalStatistics fresh;
    EXPECT_EQ(fresh.num_components_, 0u);
    EXPECT_FALSE(fresh.nobeta_);
    EXPECT_EQ(fresh.lgamma_size_, 0u);
    EXPECT_EQ(fresh.digamma_size_, 0u);
    EXPECT_TRUE(fresh.lgamma_table_.empty());
    EXPECT_TRUE(fresh.high1_weight_.empty());

    const GlobalStatistics gs = tables_only();
    EXPECT_TRUE(gs.nobeta_);
    ASSERT_EQ(gs.lgamma_size_, 2000u);
    ASSERT_EQ(gs.digamma_size_, 2000u);
    ASSERT_EQ(gs.lgamma_table_.size(), 2000u);
    ASSERT_EQ(gs.digamma_table_.size(), 2000u);
    // Both functions have a pole at 0, so entry 0 holds a plain 0 instead of a function value.
    EXPECT_EQ(gs.lgamma_table_[0], 0.0);
    EXPECT_EQ(gs.digamma_table_[0], 0.0);
    for (uint32_t n : {1u, 2u, 5u, 100u, 1999u}) {
        EXPECT_EQ(gs.lgamma_table_[n], fast_gamma(n)) << n;
        EXPECT_EQ(gs.digamma_table_[n], fast_digamma(n)) << n;
    }
    // Gamma(5) = 4! = 24, which checks the table against a known value and not just against
    // fast_gamma.
    EXPECT_NEAR(gs.lgamma_table_[5], std::log(24.0), 1e-14);
}

TEST(GlobalStatisticsTables, WholeArgumentsBelowTheSizeAreLookedUp)
{
    GlobalStatistics gs = tables_only();
    // Marker entries show which arguments are answered from the tables.
    gs.lgamma_table_[5] = 123.0;
    // 1999 is the last index of a table of 2000 entries; 2000 below is the first argument that
    // must be computed directly.
    gs.lgamma_table_[1999] = 456.0;
    gs.digamma_table_[5] = -7.0;
    gs.digamma_table_[1999] = -8.0;

    EXPECT_EQ(gs.gamma(5.0f), 123.0);
    EXPECT_EQ(gs.gamma(1999.0f), 456.0);
    EXPECT_EQ(gs.gamma(0.0f), 0.0);
    EXPECT_EQ(gs.gamma(2000.0f), fast_gamma(2000.0));
    EXPECT_EQ(gs.gamma(2500.0f), fast_gamma(2500.0));
    EXPECT_EQ(gs.gamma(5.5f), fast_gamma(5.5));
    EXPECT_EQ(gs.gamma(1998.5f), fast_gamma(1998.5));
    // 4294967296 is 2^32, one more than a uint32_t can hold. The range check must therefore work
    // on the value before it is narrowed to an index.
    EXPECT_EQ(gs.gamma(4294967296.0f), fast_gamma(4294967296.0));

    EXPECT_EQ(gs.digamma(5.0f), -7.0);
    EXPECT_EQ(gs.digamma(1999.0f), -8.0);
    EXPECT_EQ(gs.digamma(2000.0f), fast_digamma(2000.0));
    EXPECT_EQ(gs.digamma(2500.0f), fast_digamma(2500.0));
    EXPECT_EQ(gs.digamma(5.5f), fast_digamma(5.5));
}

TEST(GlobalStatisticsTables, BetaAndComb)
{
    const GlobalStatistics gs = tables_only();
    EXPECT_NEAR(gs.gamma(5.0f), std::log(24.0), 1e-14);
    EXPECT_NEAR(gs.comb(10.0f, 3.0f), std::log(120.0), 1e-13);
    // The tolerance is wider because two log-gamma values near 21000 are subtracted to leave about
    // 8, so their rounding errors weigh more.
    EXPECT_NEAR(gs.comb(3000.0f, 1.0f), std::log(3000.0), 1e-9);
    EXPECT_NEAR(gs.comb(3.5f, 2.5f), std::log(3.5), 1e-13);
    // B(2, 3) = 1! * 2! / 4! = 1/12, and B(2.5, 1) = 1/2.5.
    EXPECT_NEAR(gs.beta(2.0f, 3.0f), -std::log(12.0), 1e-14);
    EXPECT_NEAR(gs.beta(2.5f, 1.0f), -std::log(2.5), 1e-14);
    EXPECT_EQ(gs.comb(7.0f, 0.0f), 0.0);
    // 1 + n is formed in single precision: with n = 2^24 it stays 2^24, as
    // does 1 + (n - 1), and the two lookups cancel.
    EXPECT_EQ(gs.comb(16777216.0f, 1.0f), 0.0);
}

TEST(GlobalStatisticsPseudoCount, WorkedExamples)
{
    const GlobalStatistics gs = tables_only();

    // Group 1 pooled over two samples: 6 + 4 methylated reads.
    const MethylList split_site = site_with_samples({6, 4}, {0, 0}, {0}, {10});
    // The pseudo count of 8 gives p1 = (10 + 8) / 18 = 1 and p2 = 0 / 18 = 0, so the counts have
    // probability 1 and the log is exactly 0. For down, p1 = 10/18 and 1 - p2 = 10/18, each to the
    // power 10; for no change the shared level is 10/20.
    EXPECT_EQ(gs.pup(split_site, 0), 0.0);
    EXPECT_NEAR(gs.pdown(split_site, 0), 20 * std::log(10.0 / 18.0), 1e-12);
    EXPECT_NEAR(gs.pnochange(split_site, 0), 20 * std::log(0.5), 1e-12);

    const MethylList balanced = one_site(3, 1, 1, 3);
    // The shared level is 4/8, so the probability is C(4,3) * C(4,1) / 2^8 = 16/256 = 2^-4.
    EXPECT_NEAR(gs.pnochange(balanced, 0), -4 * std::log(2.0), 1e-13);
    EXPECT_NEAR(gs.pup(balanced, 0),
                ref_log_binom(3, 1, 11.0 / 12.0) + ref_log_binom(1, 3, 1.0 / 12.0), 1e-12);
    EXPECT_NEAR(gs.pdown(balanced, 0),
                ref_log_binom(3, 1, 3.0 / 12.0) + ref_log_binom(1, 3, 9.0 / 12.0), 1e-12);
}

TEST(GlobalStatisticsPseudoCount, MatchesTheBinomialFormulas)
{
    const GlobalStatistics gs = tables_only();
    // The zeros drive levels to their limits: in the first case down has p1 = 0/13 = 0 and p2 =
    // 15/15 = 1, and the terms with exponent 0 must drop out.
    const Counts cases[] = {{0, 5, 7, 0}, {12, 3, 4, 9}, {1, 1, 1, 1}, {60, 2, 0, 45}};
    for (const Counts& c : cases) {
        const MethylList site = one_site(c.m1, c.u1, c.m2, c.u2);
        const double m1 = c.m1, u1 = c.u1, m2 = c.m2, u2 = c.u2;
        expect_close(gs.pup(site, 0),
                     ref_log_binom(m1, u1, (m1 + 8) / (m1 + u1 + 8)) +
                         ref_log_binom(m2, u2, m2 / (m2 + u2 + 8)),
                     "pup", c);
        expect_close(gs.pdown(site, 0),
                     ref_log_binom(m1, u1, m1 / (m1 + u1 + 8)) +
                         ref_log_binom(m2, u2, (m2 + 8) / (m2 + u2 + 8)),
                     "pdown", c);
        // The shared level is the plain pooled fraction, with no pseudo count: 7/12 in the first
        // case.
        const double p = (m1 + m2) / (m1 + u1 + m2 + u2);
        expect_close(gs.pnochange(site, 0), ref_log_binom(m1, u1, p) + ref_log_binom(m2, u2, p),
                     "pnochange", c);
    }
}

TEST(GlobalStatisticsPseudoCount, FractionalCountsAreRoundedAfterPooling)
{
    const GlobalStatistics gs = tables_only();
    // Pooled sums 2.5, 0.5, 0.25, 2.75 round to 3, 1, 0, 3; rounding each
    // sample first would give 2, 0, 0, 3 instead.
    const MethylList fractional =
        site_with_samples({1.25f, 1.25f}, {0.25f, 0.25f}, {0.25f}, {2.75f});
    // Halves must round away from zero here. Rounding to even would turn 2.5 into 2 and 0.5 into
    // 0, and the comparisons would fail.
    const MethylList whole = one_site(3, 1, 0, 3);
    EXPECT_EQ(gs.pup(fractional, 0), gs.pup(whole, 0));
    EXPECT_EQ(gs.pdown(fractional, 0), gs.pdown(whole, 0));
    EXPECT_EQ(gs.pnochange(fractional, 0), gs.pnochange(whole, 0));
}

TEST(GlobalStatisticsBetaMixture, MatchesTheDirectComputation)
{
    const Mixtures mx = two_components();
    const GlobalStatistics gs = with_mixtures(mx);
    // The cases include fractional counts and a count of 2100, past the 2000 table entries, so
    // arguments on both sides of the table limit are covered.
    for (const Counts& c : kMixtureCases) {
        expect_close(gs.pup_beta_mixture(c.m1, c.u1, c.m2, c.u2),
                     ref_up(mx, c.m1, c.u1, c.m2, c.u2), "pup", c);
        expect_close(gs.pdown_beta_mixture(c.m1, c.u1, c.m2, c.u2),
                     ref_down(mx, c.m1, c.u1, c.m2, c.u2), "pdown", c);
        expect_close(gs.pnochange_beta_mixture(c.m1, c.u1, c.m2, c.u2),
                     ref_nochange(mx, c.m1, c.u1, c.m2, c.u2), "pnochange", c);
    }
}

TEST(GlobalStatisticsBetaMixture, EachStateIsADistributionOverTheCounts)
{
    // For fixed coverages the probabilities of all splits into methylated and
    // unmethylated reads sum to 1 under every state.
    const GlobalStatistics gs = with_mixtures(two_components());
    // There are 7 * 6 = 42 splits. A missing binomial coefficient or a wrong normaliser would move
    // the sum away from 1, so this check does not depend on the reference functions.
    const int n1 = 6, n2 = 5;
    double up = 0, down = 0, nochange = 0;
    for (int m1 = 0; m1 <= n1; ++m1) {
        for (int m2 = 0; m2 <= n2; ++m2) {
            const float u1 = static_cast<float>(n1 - m1), u2 = static_cast<float>(n2 - m2);
            up += std::exp(gs.pup_beta_mixture(m1, u1, m2, u2));
            down += std::exp(gs.pdown_beta_mixture(m1, u1, m2, u2));
            nochange += std::exp(gs.pnochange_beta_mixture(m1, u1, m2, u2));
        }
    }
    EXPECT_NEAR(up, 1.0, 1e-12);
    EXPECT_NEAR(down, 1.0, 1e-12);
    EXPECT_NEAR(nochange, 1.0, 1e-12);
}

TEST(GlobalStatisticsBetaMixture, SiteOperationsReadThePooledCountsAndDispatch)
{
    GlobalStatistics gs = with_mixtures(two_components());
    const MethylList block("chr1", {100, 102}, CountTable{{1, 2}, {4, 0.5f, 3}},
                           CountTable{{3, 0}, {1, 1, 0}}, CountTable{{5}, {0.5f, 6}},
                           CountTable{{2}, {7, 1}});
    // Site 1 pools to m1 = 7.5, u1 = 2, m2 = 6.5, u2 = 8.
    EXPECT_EQ(gs.pup(block, 1), gs.pup_beta_mixture(7.5f, 2, 6.5f, 8));
    EXPECT_EQ(gs.pdown(block, 1), gs.pdown_beta_mixture(7.5f, 2, 6.5f, 8));
    EXPECT_EQ(gs.pnochange(block, 1), gs.pnochange_beta_mixture(7.5f, 2, 6.5f, 8));
    // Site 0 pools to 1 + 2 = 3, 3 + 0 = 3, 5 and 2. The overload taking a block and a site must
    // agree with the one taking counts.
    EXPECT_EQ(gs.pup_beta_mixture(block, 0), gs.pup_beta_mixture(3, 3, 5, 2));

    // Fractional counts are used as they are, unlike with pseudo counts.
    EXPECT_NE(gs.pup(block, 1), gs.pup_beta_mixture(8, 2, 7, 8));

    gs.nobeta_ = true;
    // Called again after nobeta_ changes, as in with_mixtures(), before the dispatching functions
    // are used.
    gs.prepare_emissions();
    EXPECT_EQ(gs.pup(block, 1), gs.pup_pseudo_count(block, 1));
    EXPECT_EQ(gs.pdown(block, 1), gs.pdown_pseudo_count(block, 1));
    EXPECT_EQ(gs.pnochange(block, 1), gs.pnochange_pseudo_count(block, 1));
    // 7.5 and 6.5 round up to 8 and 7, so the pseudo-count path sees the same whole counts for
    // both blocks.
    const MethylList rounded = one_site(8, 2, 7, 8);
    EXPECT_EQ(gs.pup(block, 1), gs.pup(rounded, 0));
}

TEST(GlobalStatisticsBetaMixture, UniformEntryCountsOnlyForNoChange)
{
    const Mixtures before = one_component();
    Mixtures after = before;
    // Other weights and shapes of the uniform entries; weights renormalised.
    after.high1.w[1] = 0.25;
    after.high1.a[1] = 3.0f;
    after.low1.w[1] = 0.15;
    after.low1.b[1] = 2.0f;
    after.high2.w[1] = 0.02;
    after.high2.a[1] = 7.0f;
    after.low2.w[1] = 0.30;
    after.low2.b[1] = 5.0f;
    const GlobalStatistics gs_before = with_mixtures(before);
    const GlobalStatistics gs_after = with_mixtures(after);

    const Counts cases[] = {
        {10, 0, 0, 10}, {3, 1, 1, 3}, {2.5f, 0.5f, 0.25f, 2.75f}, {0, 7, 12, 1}};
    for (const Counts& c : cases) {
        EXPECT_DOUBLE_EQ(gs_after.pup_beta_mixture(c.m1, c.u1, c.m2, c.u2),
                         gs_before.pup_beta_mixture(c.m1, c.u1, c.m2, c.u2));
        EXPECT_DOUBLE_EQ(gs_after.pdown_beta_mixture(c.m1, c.u1, c.m2, c.u2),
                         gs_before.pdown_beta_mixture(c.m1, c.u1, c.m2, c.u2));
        const double nc_before = gs_before.pnochange_beta_mixture(c.m1, c.u1, c.m2, c.u2);
        const double nc_after = gs_after.pnochange_beta_mixture(c.m1, c.u1, c.m2, c.u2);
        // Shows that the altered entries really reach the calculation; without it, the equalities
        // above could hold simply because the changes were ignored.
        EXPECT_GT(std::fabs(nc_after - nc_before), 1e-3);

        expect_close(gs_before.pup_beta_mixture(c.m1, c.u1, c.m2, c.u2),
                     ref_up(before, c.m1, c.u1, c.m2, c.u2), "pup", c);
        expect_close(gs_before.pdown_beta_mixture(c.m1, c.u1, c.m2, c.u2),
                     ref_down(before, c.m1, c.u1, c.m2, c.u2), "pdown", c);
        expect_close(nc_before, ref_nochange(before, c.m1, c.u1, c.m2, c.u2), "pnochange", c);
        expect_close(nc_after, ref_nochange(after, c.m1, c.u1, c.m2, c.u2), "pnochange", c);
    }
}

TEST(GlobalStatisticsBetaMixture, TrainedWeightsAreRenormalised)
{
    // Scaling every weight of the record leaves all three states unchanged.
    const Mixtures mx = two_components();
    Mixtures scaled = mx;
    // The loop goes through pointers so that the weights inside scaled itself are changed, not
    // copies of the sets.
    for (ComponentSet* set : {&scaled.high1, &scaled.low1, &scaled.high2, &scaled.low2})
        for (double& w : set->w)
            w *= 3;
    const GlobalStatistics gs = with_mixtures(mx);
    const GlobalStatistics gs_scaled = with_mixtures(scaled);
    for (const Counts& c : kMixtureCases) {
        // Compared with a tolerance because the factor 3 cancels mathematically, as in 0.9/1.2 =
        // 0.3/0.4, but may round differently in floating point.
        expect_close(gs_scaled.pup_beta_mixture(c.m1, c.u1, c.m2, c.u2),
                     gs.pup_beta_mixture(c.m1, c.u1, c.m2, c.u2), "pup", c);
        expect_close(gs_scaled.pdown_beta_mixture(c.m1, c.u1, c.m2, c.u2),
                     gs.pdown_beta_mixture(c.m1, c.u1, c.m2, c.u2), "pdown", c);
        expect_close(gs_scaled.pnochange_beta_mixture(c.m1, c.u1, c.m2, c.u2),
                     gs.pnochange_beta_mixture(c.m1, c.u1, c.m2, c.u2), "pnochange", c);
    }
}
