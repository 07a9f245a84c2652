// The pieces of the permutation FDR: relabelling choice, FDR and q-value
// arithmetic, the null's mask, the site models, runs and their statistic,
// regrouping of input lines, and the report's layout.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/math/special_functions/trigamma.hpp>

#include "data/data_loader.h"
#include "fdr/fdr_estimate.h"
#include "fdr/fdr_report.h"
#include "fdr/fdr_run.h"
#include "compare/group_prior.h"
#include "fdr/held_input.h"
#include "compare/moderated_t.h"
#include "fdr/null_mask.h"
#include "compare/region_model.h"
#include "fdr/relabel.h"
#include "compare/site_model.h"
#include "fdr/site_runs.h"
#include "compare/site_statistic.h"
#include "fdr/site_table.h"
#include "io/console.h"
#include "io/input_file.h"
#include "run_binary.h"

namespace zelvar {
namespace {

// ---------------------------------------------------------------- relabelling

std::set<std::vector<uint32_t> > group1_sets(const std::vector<Relabelling>& rs)
{
    std::set<std::vector<uint32_t> > out;
    for (const Relabelling& r : rs)
        out.insert(r.group1);
    return out;
}

TEST(Relabel, CountsExcludeTheObservedSplitAndItsMirror)
{
    const struct {
        uint32_t n1, n2;
        uint64_t count;
    } cases[] = {{1, 1, 0}, {2, 2, 2}, {3, 3, 9}, {1, 2, 2}, {2, 3, 9}, {4, 4, 34}, {2, 4, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n1) + " v " + std::to_string(c.n2));
        EXPECT_EQ(count_relabellings(c.n1, c.n2), c.count);
        const std::vector<Relabelling> all = choose_relabellings(c.n1, c.n2, 1000);
        ASSERT_EQ(all.size(), c.count);
        EXPECT_EQ(group1_sets(all).size(), c.count);  // distinct
        std::vector<uint32_t> observed, mirror;
        for (uint32_t s = 0; s < c.n1 + c.n2; ++s)
            (s < c.n1 ? observed : mirror).push_back(s);
        for (const Relabelling& r : all) {
            EXPECT_EQ(r.group1.size(), c.n1);
            EXPECT_EQ(r.group2.size(), c.n2);
            EXPECT_NE(r.group1, observed);
            EXPECT_NE(r.group1, mirror);
            if (c.n1 == c.n2) {  // a split and its mirror count once
                EXPECT_EQ(group1_sets(all).count(r.group2), 0u);
            }
        }
    }
}

TEST(Relabel, TwoAgainstTwoHasTheTwoMixedSplits)
{
    const std::vector<Relabelling> r = choose_relabellings(2, 2, 20);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].group1, (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(r[0].group2, (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(r[1].group1, (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(r[1].group2, (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(is_balanced(r[0], 2));
}

// 2 v 4 has 8 balanced relabellings and 6 that put two original group-2
// samples alone in group 1.
TEST(Relabel, BalancedRelabellingsComeFirstUnderTheCap)
{
    const struct {
        uint32_t cap;
        size_t balanced;
    } cases[] = {{5, 5}, {8, 8}, {10, 8}, {14, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cap);
        const std::vector<Relabelling> r = choose_relabellings(2, 4, c.cap);
        ASSERT_EQ(r.size(), c.cap);
        size_t balanced = 0;
        for (const Relabelling& x : r)
            balanced += is_balanced(x, 2);
        EXPECT_EQ(balanced, c.balanced);
        for (size_t k = 1; k < r.size(); ++k)
            EXPECT_LT(r[k - 1].group1, r[k].group1);
    }
}

TEST(Relabel, TheSeedFixesTheChoice)
{
    const auto pick = [](uint64_t seed) { return group1_sets(choose_relabellings(4, 4, 5, seed)); };
    EXPECT_EQ(pick(kRelabelSeed), pick(kRelabelSeed));
    bool differs = false;
    for (uint64_t seed = 2; seed < 12 && !differs; ++seed)
        differs = pick(seed) != pick(kRelabelSeed);
    EXPECT_TRUE(differs);
}

TEST(Relabel, LargeDesignsAreDrawnDistinctBalancedAndCanonical)
{
    const std::vector<Relabelling> r = choose_relabellings(12, 12, 30);
    ASSERT_EQ(r.size(), 30u);
    EXPECT_EQ(group1_sets(r).size(), 30u);
    for (const Relabelling& x : r) {
        EXPECT_TRUE(is_balanced(x, 12));
        EXPECT_EQ(x.group1.front(), 0u);
    }
    EXPECT_EQ(group1_sets(r), group1_sets(choose_relabellings(12, 12, 30)));
}

// ---------------------------------------------------------------- FDR

TEST(FdrEstimate, HandMadeScores)
{
    // Two relabellings; null counts at or above each observed score:
    // 5 -> 0, 4 -> 1, 3 -> 2, 2 -> 3, 1 -> 5.
    const std::vector<double> observed = {3, 5, 1, 4, 2};
    const std::vector<double> null = {4.5, 3, 2.5, 1, 1, 0.5};
    const FdrEstimate e = estimate_fdr(observed, null, 2);
    const std::vector<double> fdr = {1.0 / 3, 0, 0.5, 0.25, 0.375};
    for (size_t i = 0; i < observed.size(); ++i) {
        EXPECT_DOUBLE_EQ(e.fdr[i], fdr[i]) << i;
        EXPECT_DOUBLE_EQ(e.qvalue[i], fdr[i]) << i;  // already monotone
    }
}

TEST(FdrEstimate, QValueIsTheSmallestFdrAtOrBelow)
{
    // One relabelling: FDRs 0, 1, 2/3, 1/2 from the top, so every region
    // below the first gets 1/2.
    const FdrEstimate e = estimate_fdr({5, 4, 3.9, 3.8}, {4.2, 4.1}, 1);
    const std::vector<double> fdr = {0, 1, 2.0 / 3, 0.5}, q = {0, 0.5, 0.5, 0.5};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(e.fdr[i], fdr[i]) << i;
        EXPECT_DOUBLE_EQ(e.qvalue[i], q[i]) << i;
    }
}

TEST(FdrEstimate, CappedAtOneTiesShareAndEmptyInputs)
{
    EXPECT_DOUBLE_EQ(estimate_fdr({1}, {2, 2, 2}, 1).fdr[0], 1.0);
    const FdrEstimate tie = estimate_fdr({2, 2}, {2}, 1);
    EXPECT_DOUBLE_EQ(tie.fdr[0], 0.5);
    EXPECT_DOUBLE_EQ(tie.qvalue[1], 0.5);
    EXPECT_DOUBLE_EQ(estimate_fdr({7}, {}, 3).qvalue[0], 0.0);
    EXPECT_TRUE(estimate_fdr({}, {1, 2}, 2).fdr.empty());
}

TEST(FdrEstimate, TheNullScaleMultipliesTheNullCount)
{
    EXPECT_DOUBLE_EQ(estimate_fdr({4}, {5, 4}, 2, 0.5).fdr[0], 0.5);
    EXPECT_DOUBLE_EQ(estimate_fdr({4, 3}, {5, 4}, 1, 1.5).fdr[1], 1.0);  // 3 / 2, capped
}

// Observed regions at [100, 200) and [5000, 5100) of a table of sites
// 0, 100, ..., 9900 of sequence "c" (block 0).
SiteTable hundred_sites()
{
    SiteTable t;
    t.names = {"c"};
    t.blocks = {0};
    for (uint32_t k = 0; k < 100; ++k)
        t.calls.push_back(SiteCall{100 * k, 0.5, 0.5, 0, 0, 0});
    t.first_site.push_back(t.calls.size());
    return t;
}

TEST(NullMask, NullRegionsOnStrongObservedOnesAreLeftOutAndTheRestScaledUp)
{
    const SiteTable t = hundred_sites();
    std::vector<RegionCall> observed;
    observed.push_back(RegionCall{0, 100, 201, true, 2, 0.9, 0.1, 9, "NA"});
    for (uint32_t k = 0; k < 9; ++k)
        observed.push_back(RegionCall{0, 1000 + 100 * k, 1001 + 100 * k, true, 1, 0, 0, 1, "NA"});
    // One relabelling: a copy of the strong region (overlapping it) and weak
    // regions elsewhere.
    const std::vector<NullRegion> null = {
        {0, 150, 160, 9}, {0, 9000, 9100, 1}, {0, 9200, 9300, 1}, {0, 9400, 9500, 1}};
    // Unmasked, the strong region's q-value is 4 / 10, so it makes no mask
    // and its FDR stays 1 / 1.
    const FdrEstimate e = masked_estimate(t, observed, null, 1);
    EXPECT_DOUBLE_EQ(e.fdr[0], 1.0);
    EXPECT_DOUBLE_EQ(e.qvalue[0], 0.4);
    // With a weaker copy its q-value is 0: the copy is left out, and the
    // two other null regions count for the 98 sites of 100 outside the
    // mask (sites 100 and 200 are in it): 2 * 100 / 98 over 10.
    const std::vector<NullRegion> weaker = {
        {0, 150, 160, 2}, {0, 9000, 9100, 1}, {0, 9200, 9300, 1}};
    const FdrEstimate m = masked_estimate(t, observed, weaker, 1);
    EXPECT_DOUBLE_EQ(m.fdr[0], 0.0);
    EXPECT_DOUBLE_EQ(m.fdr[1], 2.0 * (100.0 / 98) / 10);
    // A null region is left out when it shares a base with a span; one that
    // only touches a span, on either side, stays.
    struct Case {
        const char* sequence;
        uint32_t start, end;
        bool masked;
    };
    const Case cases[] = {
        {"c", 200, 300, true}, {"c", 201, 300, false}, {"c", 0, 100, false},
        {"c", 0, 101, true},   {"c", 120, 130, true},  {"d", 100, 300, false},
    };
    const RegionMask mask{{"c", {{100, 201}, {500, 600}}}};
    for (const Case& c : cases)
        EXPECT_EQ(masked(mask, c.sequence, c.start, c.end), c.masked)
            << c.sequence << ":" << c.start << "-" << c.end;
}

// A null region is told its sequence by the observed table's first entry on
// it; one on a sequence the observed table lacks is never masked.
TEST(NullMask, NullRegionsKeepTheirSequenceByTheObservedEntries)
{
    SiteTable observed = hundred_sites();
    observed.names = {"a", "c", "c"};
    observed.blocks = {0, 1, 2};
    observed.first_site = {0, 0, 100, 100};
    SiteTable null;
    null.names = {"c", "z"};
    null.blocks = {4, 6};
    std::vector<RegionCall> regions;
    regions.push_back(RegionCall{4, 150, 160, true, 2, 0.9, 0.1, 2, "NA"});
    regions.push_back(RegionCall{6, 150, 160, true, 2, 0.9, 0.1, 2, "NA"});
    std::vector<NullRegion> out;
    add_null_regions(null, regions, sequence_entries(observed), out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].sequence, 1u);
    EXPECT_EQ(out[1].sequence, kOtherSequence);
    // The strong observed region on "c" masks the first null region only.
    std::vector<RegionCall> calls;
    calls.push_back(RegionCall{1, 100, 201, true, 2, 0.9, 0.1, 9, "NA"});
    for (uint32_t k = 0; k < 9; ++k)
        calls.push_back(RegionCall{1, 1000 + 100 * k, 1001 + 100 * k, true, 1, 0, 0, 1, "NA"});
    out.push_back(NullRegion{1, 9000, 9100, 1});
    const FdrEstimate m = masked_estimate(observed, calls, out, 1);
    EXPECT_DOUBLE_EQ(m.fdr[0], 0.0);
    EXPECT_DOUBLE_EQ(m.fdr[1], 2.0 * (100.0 / 98) / 10);
}

// ---------------------------------------------------------------- runs

SiteCall site(uint32_t pos, double up, double down, double z)
{
    return SiteCall{pos, 0.8, 0.2, up, down, z};
}

TEST(SiteRuns, PosteriorGapAndLengthRules)
{
    RunRule rule;  // posterior 0.5, gap 1000, 3 sites, bound 3
    rule.sign_runs = false;
    const std::vector<SiteCall> sites = {
        site(100, 0.9, 0.0, 10),  site(200, 0.5, 0.1, 1),   site(300, 0.7, 0.1, 1),
        site(1301, 0.9, 0.0, 2),  // too far from 300: a run of one, dropped
        site(2000, 0.1, 0.6, -2), site(2100, 0.2, 0.8, -1), site(2200, 0.0, 0.9, 4),
        site(2300, 0.49, 0.3, 0)};
    const std::vector<RegionCall> r = form_runs(sites, 7, rule);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(r[0].up);
    EXPECT_EQ(r[0].block, 7u);
    EXPECT_EQ(r[0].start, 100u);
    EXPECT_EQ(r[0].end, 301u);
    EXPECT_EQ(r[0].sites, 3u);
    EXPECT_DOUBLE_EQ(r[0].statistic, (3 + 1 + 1) / std::sqrt(3.0));  // 10 bounded to 3
    EXPECT_DOUBLE_EQ(r[0].level1 - r[0].level2, 0.6);
    EXPECT_FALSE(r[1].up);
    EXPECT_EQ(r[1].start, 2000u);
    EXPECT_EQ(r[1].end, 2201u);
    EXPECT_DOUBLE_EQ(r[1].statistic, (2 + 1 - 3) / std::sqrt(3.0));  // signed by direction
    EXPECT_EQ(r[1].score, "NA");
    EXPECT_EQ(r[0].found, kFromPosterior);
}

TEST(SiteRuns, SignRunsJoinOverlappingPosteriorRunsOfTheirDirection)
{
    const RunRule rule;
    // Posterior UP run over sites 0-2; statistic > 0 over sites 1-4 (site 5
    // is 0, no sign); statistic < 0 over 6-8, with no posterior run there;
    // 9-10 lean down but are too few, and so are their positive statistics.
    const std::vector<SiteCall> sites = {
        site(100, 0.9, 0, -1),  site(110, 0.9, 0, 2),  site(120, 0.9, 0, 1),  site(130, 0.1, 0, 3),
        site(140, 0.1, 0, 1),   site(150, 0.1, 0, 0),  site(160, 0.1, 0, -2), site(170, 0.1, 0, -1),
        site(1100, 0.1, 0, -1), site(2010, 0, 0.9, 1), site(2020, 0, 0.9, 1)};
    const std::vector<RegionCall> r = form_runs(sites, 0, rule);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(r[0].up);
    EXPECT_EQ(r[0].start, 100u);  // sites 0-4: the union of both runs
    EXPECT_EQ(r[0].end, 141u);
    EXPECT_EQ(r[0].found, kFromPosterior | kFromStatistic);
    EXPECT_DOUBLE_EQ(r[0].statistic, (-1 + 2 + 1 + 3 + 1) / std::sqrt(5.0));
    EXPECT_FALSE(r[1].up);
    EXPECT_EQ(r[1].start, 160u);
    EXPECT_EQ(r[1].end, 1101u);
    EXPECT_DOUBLE_EQ(r[1].statistic, (2 + 1 + 1) / std::sqrt(3.0));
    EXPECT_EQ(r[1].found, kFromStatistic);
    EXPECT_STREQ(source_name(r[0].found), "both");
    EXPECT_STREQ(source_name(r[1].found), "statistic");
    EXPECT_STREQ(source_name(kFromPosterior), "posterior");
}

TEST(SiteRuns, SitesComeFromTheBlocksReportedLines)
{
    const MethylList list("c", {10, 20}, {{8}, {1}}, {{2}, {9}}, {{1}, {1}}, {{9}, {9}});
    SiteTable t;
    add_block(t, 3, list,
              {ReportedSite{10, 0.8, 0.1, 0.95, 1.0e-310, 0.04},
               ReportedSite{20, 0.1, 0.1, 0.1, 0.6, 0.3}});
    const std::vector<SiteCall>& s = t.calls;
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(t.blocks, std::vector<uint32_t>{3});
    EXPECT_EQ(s[0].position, 10u);
    EXPECT_EQ(s[0].level1, 0.8);
    EXPECT_EQ(s[0].up, 0.95);
    EXPECT_EQ(s[0].down, 1.0e-310);  // a subnormal posterior is kept
    EXPECT_EQ(s[1].down, 0.6);
    EXPECT_EQ(s[0].statistic, 0.0);  // set later, from all sites
    EXPECT_EQ(t.first_cell, (std::vector<size_t>{0, 2, 4}));
    EXPECT_EQ(t.meth, (std::vector<float>{8, 1, 1, 1}));
}

// A table of one block from per-sample counts, every site's call neutral.
SiteTable table_of(const MethylList& list)
{
    std::vector<ReportedSite> lines;
    for (const uint32_t p : list.positions)
        lines.push_back(ReportedSite{p, 0.5, 0.5, 0.3, 0.3, 0.4});
    SiteTable t;
    add_block(t, 4, list, lines);
    return t;
}

TEST(SiteTable, CellsKeepEachGroupsSamplesAndThePooledZ)
{
    // group 1: 8 of 10 reads, group 2: 1 of 10; pooled 9 of 20
    const MethylList list("c", {10, 20}, {{5, 3}, {4}}, {{0, 2}, {0}}, {{1}, {6}}, {{9}, {0}});
    SiteTable t = table_of(list);
    ASSERT_EQ(t.sites(), 2u);
    EXPECT_EQ(t.sequence(4), "c");
    const SiteCells c = t.cells(0);
    ASSERT_EQ(c.size, 3u);
    EXPECT_EQ(c.meth[1], 3.0f);
    EXPECT_EQ(c.total[1], 5.0f);
    EXPECT_EQ(t.groups(0)[2], 1);
    compute_statistics(t, SiteStatistic::pooled_z);
    const double p = 0.45, var = p * (1 - p) * (0.1 + 0.1);
    EXPECT_DOUBLE_EQ(t.calls[0].statistic, 0.7 / std::sqrt(var + 0.001));
    EXPECT_DOUBLE_EQ(t.calls[1].statistic, 0.0);  // both groups fully methylated
}

// ---------------------------------------------------------------- site models

TEST(SiteModel, TwoGroupFitGivesPrecisionWeightedMeansAndTheirVariance)
{
    const float meth[] = {8, 2, 1, 3};
    const float total[] = {10, 10, 10, 10};
    const uint8_t group[] = {0, 0, 1, 1};
    const SiteCells cells{meth, total, 4};
    const DesignMatrix d = two_group_design(group, 4);
    EXPECT_EQ(d.at(1, 1), 1.0);
    EXPECT_EQ(d.at(2, 1), 0.0);
    LevelFit fit;
    ASSERT_TRUE(fit_levels(d, cells, 0.1, 1, fit));
    EXPECT_NEAR(fit.coefficient.estimate, 0.5 - 0.2, 1e-12);
    // Var = sum over groups of mu (1 - mu) (1 + 9 phi) / 10 / (cells of the group)
    const double f = (1 + 9 * 0.1) / 10 / 2;
    EXPECT_NEAR(fit.coefficient.variance, 0.25 * f + 0.16 * f, 1e-12);
    EXPECT_NEAR(fit.mean[3], 0.2, 1e-12);
    // A fully methylated or unmethylated group: its variance is taken at the
    // level held to 0.995 or 0.005, which decides its weight.
    const float full[] = {10, 10, 1, 3}, none_methylated[] = {8, 2, 0, 0};
    ASSERT_TRUE(fit_levels(d, SiteCells{full, total, 4}, 0.1, 1, fit));
    EXPECT_NEAR(fit.coefficient.estimate, 1 - 0.2, 1e-12);
    EXPECT_NEAR(fit.coefficient.variance, 0.995 * 0.005 * f + 0.16 * f, 1e-12);
    ASSERT_TRUE(fit_levels(d, SiteCells{none_methylated, total, 4}, 0.1, 1, fit));
    EXPECT_NEAR(fit.coefficient.estimate, 0.5, 1e-12);
    EXPECT_NEAR(fit.coefficient.variance, 0.25 * f + 0.005 * 0.995 * f, 1e-12);
    // A group without reads leaves the difference unidentified.
    const float none[] = {8, 2, 0, 0};
    EXPECT_FALSE(fit_levels(d, SiteCells{meth, none, 4}, 0.1, 1, fit));
}

TEST(SiteModel, DispersionFromMomentsPriorAndPosteriorMode)
{
    const uint8_t group[] = {0, 0, 1, 1};
    const DesignMatrix d = two_group_design(group, 4);
    const float total[] = {20, 20, 20, 20};
    LevelFit fit;
    // Samples that agree within each group: no dispersion beyond the binomial.
    const float agree[] = {10, 10, 4, 4};
    ASSERT_TRUE(fit_levels(d, SiteCells{agree, total, 4}, 0, 1, fit));
    EXPECT_EQ(moment_dispersion(SiteCells{agree, total, 4}, fit.mean, 2), 0.0);
    // Samples far apart within their groups: a large one.
    const float apart[] = {19, 1, 18, 2};
    ASSERT_TRUE(fit_levels(d, SiteCells{apart, total, 4}, 0, 1, fit));
    const double phi = moment_dispersion(SiteCells{apart, total, 4}, fit.mean, 2);
    EXPECT_GT(phi, 0.5 - 1e-12);  // capped at 0.5
    // Fully methylated cells tell nothing.
    const float full[] = {20, 20, 20, 20};
    ASSERT_TRUE(fit_levels(d, SiteCells{full, total, 4}, 0, 1, fit));
    EXPECT_LT(moment_dispersion(SiteCells{full, total, 4}, fit.mean, 2), 0.0);

    // The prior from the logarithms of the estimates, zeros at the smallest
    // dispersion, the negative ones (no information) left out.
    std::vector<double> estimates = {-1};
    for (int k = 0; k < 10; ++k)
        estimates.push_back(k % 2 ? std::exp(-2.0) : std::exp(-4.0));
    const DispersionPrior prior = estimate_dispersion_prior(estimates);
    EXPECT_NEAR(prior.log_mean, -3, 1e-12);
    EXPECT_NEAR(prior.log_sd, std::sqrt(10.0 / 9), 1e-12);
    estimates.push_back(0);
    EXPECT_NEAR(estimate_dispersion_prior(estimates).log_mean, (-30 + std::log(1e-4)) / 11, 1e-12);
    EXPECT_EQ(estimate_dispersion_prior({0.1, 0.2}).log_mean, DispersionPrior().log_mean);

    // Without information the posterior mode is the prior's; spread samples
    // pull it up, agreeing ones down.
    const std::vector<double> half(4, 0.5);
    EXPECT_NEAR(std::log(shrunk_dispersion(SiteCells{full, total, 4}, {1, 1, 1, 1}, prior)), -3,
                1e-3);
    const float spread[] = {18, 2, 17, 3};
    EXPECT_GT(shrunk_dispersion(SiteCells{spread, total, 4}, half, prior), std::exp(-3.0));
    const float close[] = {10, 10, 10, 10};
    EXPECT_LT(shrunk_dispersion(SiteCells{close, total, 4}, half, prior), std::exp(-3.0));
}

TEST(SiteModel, BetaBinomialLikelihoodMatchesItsDefinition)
{
    // One cell, 2 of 3 reads, mean 0.5, phi 1/3: a = b = 1, so every count
    // of 0..3 is equally likely (1/4); without the binomial coefficient
    // C(3, 2) = 3 the value is log(1/12).
    const float m[] = {2}, n[] = {3};
    EXPECT_NEAR(beta_binomial_loglik(SiteCells{m, n, 1}, {0.5}, 1.0 / 3), std::log(1.0 / 12),
                1e-12);
    EXPECT_EQ(beta_binomial_loglik(SiteCells{m, n, 1}, {1.0}, 0.1), 0.0);
}

TEST(SiteModel, AShallowGroupAtOneKeepsTheVarianceItsReadsCanTell)
{
    // Group 1: two deep samples at 0.9; group 2: two shallow ones with all
    // 4 of 4 reads methylated. The fitted variance at a mean of 1 is the
    // floor's; drawn towards one half by the pseudo-reads it is that of
    // (8 + 0.5) / (8 + 1), and the statistic falls by nearly half.
    const float meth[] = {36, 36, 4, 4};
    const float total[] = {40, 40, 4, 4};
    const uint8_t group[] = {0, 0, 1, 1};
    const SiteCells cells{meth, total, 4};
    const DesignMatrix d = two_group_design(group, 4);
    const std::vector<double> v = prior_variances(d, cells, {0.9, 0.9, 1.0, 1.0}, 0, 0.5);
    EXPECT_NEAR(v[0], (72.5 / 81) * (8.5 / 81), 1e-12);
    EXPECT_NEAR(v[3], (8.5 / 9) * (0.5 / 9), 1e-12);
    // The reads behind a mean are effective ones: n / (1 + (n - 1) phi).
    const double r = 2 * 4 / (1 + 3 * 0.2);
    EXPECT_NEAR(prior_variances(d, cells, {0.9, 0.9, 1.0, 1.0}, 0.2, 0.5)[2],
                (r + 0.5) / (r + 1) * (0.5 / (r + 1)), 1e-12);
    const double wald = beta_binomial_test(SiteStatistic::beta_binomial, d, cells, 0.01);
    const double prior = beta_binomial_test(SiteStatistic::group_prior, d, cells, 0.01);
    EXPECT_LT(wald, -2);
    EXPECT_GT(prior, 0.6 * wald);
    EXPECT_LT(prior, 0);
    // Samples that agree at 0.5 and 0.2 barely move: many reads behind each.
    const float mid[] = {10, 10, 4, 4}, deep[] = {20, 20, 20, 20};
    const SiteCells even{mid, deep, 4};
    EXPECT_NEAR(beta_binomial_test(SiteStatistic::group_prior, d, even, 0.05),
                beta_binomial_test(SiteStatistic::beta_binomial, d, even, 0.05), 0.2);
}

TEST(SiteModel, LikelihoodRatioIsTheSignedRootOfTwiceTheGain)
{
    const uint8_t group[] = {0, 0, 1, 1};
    const DesignMatrix d = two_group_design(group, 4);
    const float total[] = {20, 20, 10, 10};
    const double phi = 0.05;
    struct Case {
        float meth[4];
        int sign;
    };
    for (const Case& c : {Case{{14, 15, 3, 2}, 1}, Case{{4, 5, 8, 7}, -1},
                          Case{{10, 10, 5, 5}, 0}, Case{{20, 20, 6, 7}, 1}}) {
        const SiteCells cells{c.meth, total, 4};
        LevelFit full, common;
        ASSERT_TRUE(fit_levels(d, cells, phi, 1, full));
        DesignMatrix one;
        one.rows = 4;
        one.columns = 1;
        one.x.assign(4, 1.0);
        ASSERT_TRUE(fit_levels(one, cells, phi, 0, common));
        const double gain =
            beta_binomial_loglik(cells, full.mean, phi) - beta_binomial_loglik(cells, common.mean, phi);
        const double lr = signed_likelihood_ratio(d, cells, phi, 1);
        if (c.sign == 0) {
            EXPECT_NEAR(lr, 0.0, 1e-6);
            continue;
        }
        EXPECT_DOUBLE_EQ(lr, c.sign * std::sqrt(2 * gain));
    }
    // A group without reads tells nothing.
    const float meth[] = {8, 2, 0, 0}, none[] = {10, 10, 0, 0};
    EXPECT_EQ(signed_likelihood_ratio(d, SiteCells{meth, none, 4}, phi, 1), 0.0);
}

TEST(SiteModel, ModeratedTShrinksTowardsThePriorVariance)
{
    EXPECT_NEAR(boost::math::trigamma(trigamma_inverse(2.5)), 2.5, 1e-8);
    const uint8_t group[] = {0, 0, 1, 1};
    const DesignMatrix d = two_group_design(group, 4);
    const float total[] = {10, 10, 10, 10};
    const float meth[] = {8, 6, 2, 4};
    const LevelSpread s = level_spread(d, SiteCells{meth, total, 4}, 0, 1);
    ASSERT_TRUE(s.fitted);
    EXPECT_NEAR(s.difference, 0.4, 1e-12);
    EXPECT_NEAR(s.scale, 0.1 / 2 + 0.1 / 2, 1e-12);  // 1 / (sum of weights) per group
    EXPECT_NEAR(s.variance, 10 * 4 * 0.01 / 2, 1e-12);
    EXPECT_EQ(s.df, 2.0);
    const VariancePrior loose{0, 1}, firm{1e9, 0.05};
    EXPECT_NEAR(moderated_t(s, loose), 0.4 / std::sqrt(0.2 * 0.1), 1e-9);
    EXPECT_NEAR(moderated_t(s, firm), 0.4 / std::sqrt(0.05 * 0.1), 1e-6);
    // Equal variances at every site: no spread beyond their degrees of
    // freedom, an infinite prior df at their level.
    const VariancePrior same = estimate_variance_prior(std::vector<LevelSpread>(12, s));
    EXPECT_TRUE(std::isinf(same.df));
    EXPECT_NEAR(moderated_t(s, same), s.difference / std::sqrt(same.variance * s.scale), 1e-12);
}

TEST(SiteModel, EveryStatisticSeesTheGroupDifference)
{
    // Group 1 high, group 2 low at the first sites, the other way at the
    // last; the samples of a group agree up to read sampling.
    std::vector<uint32_t> pos;
    CountTable m1, u1, m2, u2;
    for (uint32_t k = 0; k < 40; ++k) {
        pos.push_back(100 + 10 * k);
        const float hi = 16 + float(k % 3), lo = 4 + float(k % 2);
        const bool up = k < 20;
        m1.push_back({up ? hi : lo, up ? hi - 1 : lo + 1});
        u1.push_back({20 - m1.back()[0], 20 - m1.back()[1]});
        m2.push_back({up ? lo : hi, up ? lo + 1 : hi - 1});
        u2.push_back({20 - m2.back()[0], 20 - m2.back()[1]});
    }
    const MethylList list("c", pos, m1, u1, m2, u2);
    for (const SiteStatistic kind :
         {SiteStatistic::pooled_z, SiteStatistic::beta_binomial, SiteStatistic::moderated_t,
          SiteStatistic::group_prior, SiteStatistic::likelihood_ratio}) {
        SCOPED_TRACE(statistic_name(kind));
        SiteTable t = table_of(list);
        compute_statistics(t, kind);
        EXPECT_GT(t.calls[0].statistic, 3);
        EXPECT_LT(t.calls[39].statistic, -3);
        SiteStatistic parsed;
        ASSERT_TRUE(parse_statistic(statistic_name(kind), parsed));
        EXPECT_EQ(parsed, kind);
    }
    SiteStatistic unused;
    EXPECT_FALSE(parse_statistic("wald", unused));
}

TEST(SiteModel, EveryStatisticIsTheSameOnAnyThreads)
{
    // Enough sites for the fits to be shared out over the threads.
    std::vector<uint32_t> pos;
    CountTable m1, u1, m2, u2;
    uint32_t state = 7;
    const auto next = [&state](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return float((state >> 16) % n);
    };
    for (uint32_t k = 0; k < 6000; ++k) {
        pos.push_back(100 + 5 * k);
        m1.push_back({next(20), next(20)});
        u1.push_back({next(20), next(20)});
        m2.push_back({next(20), next(20), next(20)});
        u2.push_back({next(20), next(20), next(20)});
    }
    const MethylList list("c", pos, m1, u1, m2, u2);
    for (const SiteStatistic kind :
         {SiteStatistic::pooled_z, SiteStatistic::beta_binomial, SiteStatistic::moderated_t,
          SiteStatistic::group_prior, SiteStatistic::likelihood_ratio}) {
        SCOPED_TRACE(statistic_name(kind));
        SiteTable one = table_of(list), four = table_of(list);
        compute_statistics(one, kind, 1);
        compute_statistics(four, kind, 4);
        size_t differ = 0;
        for (size_t s = 0; s < one.sites(); ++s)
            differ += one.calls[s].statistic != four.calls[s].statistic;
        EXPECT_EQ(differ, 0u);
    }
}

TEST(SiteRuns, ScoresComeFromTheOverlappingReportedRegionOfTheSameDirection)
{
    std::vector<RegionCall> runs = {{0, 100, 301, true, 3, 0.8, 0.2, 1, "NA"},
                                    {0, 2000, 2201, false, 3, 0.2, 0.8, 1, "NA"},
                                    {0, 5000, 5201, true, 3, 0.8, 0.2, 1, "NA"}};
    attach_scores(runs,
                  {ReportedRegion{50, 150, true, 12.5, "12.5"},
                   ReportedRegion{200, 400, true, 1e+21, "1e+21"},
                   ReportedRegion{2000, 2201, true, 99, "99"}});
    EXPECT_EQ(runs[0].score, "1e+21");  // the higher of two
    EXPECT_EQ(runs[1].score, "NA");     // only an UP region there
    EXPECT_EQ(runs[2].score, "NA");
}

TEST(RegionModel, OneSampleThatDiffersAllAlongCountsAsDispersion)
{
    // Sites 0-9: both samples of group 1 at 15 of 20, group 2 at 5 of 20.
    // Sites 10-19: the same group means, but carried by sample 0 alone (20
    // and 10 of 20 against 5 and 5). Site 20 lists one sample of group 1,
    // sample 0 for a block that does not record its cells' samples.
    std::vector<uint32_t> pos;
    CountTable m1, u1, m2, u2;
    for (uint32_t k = 0; k < 21; ++k) {
        pos.push_back(100 + 10 * k);
        const bool alone = k >= 10;
        m1.push_back(k == 20 ? std::vector<float>{20}
                             : std::vector<float>{alone ? 20.0f : 15.0f, alone ? 10.0f : 15.0f});
        u1.push_back(k == 20 ? std::vector<float>{0}
                             : std::vector<float>{20 - m1.back()[0], 20 - m1.back()[1]});
        m2.push_back({5, 5});
        u2.push_back({15, 15});
    }
    const SiteTable t = table_of(MethylList("c", pos, m1, u1, m2, u2));
    uint32_t n1, n2;
    group_sizes(t, n1, n2);
    EXPECT_EQ(n1, 2u);
    EXPECT_EQ(n2, 2u);
    const RegionCells c = region_cells(t, 18, 21, n1, n2);
    EXPECT_EQ(c.meth, (std::vector<float>{60, 20, 15, 15}));
    EXPECT_EQ(c.total, (std::vector<float>{60, 40, 60, 60}));
    EXPECT_EQ(c.group, (std::vector<uint8_t>{0, 0, 1, 1}));
    std::vector<RegionCall> regions = {{4, 100, 191, true, 10, 0.75, 0.25, 6, "NA"},
                                       {4, 200, 291, true, 10, 0.75, 0.25, 6, "NA"},
                                       {4, 200, 291, false, 10, 0.75, 0.25, 6, "NA"}};
    bound_by_region_wald(t, regions);
    EXPECT_DOUBLE_EQ(regions[0].statistic, 6.0);  // far beyond 6 at the region level
    EXPECT_LT(regions[1].statistic, 6.0);
    EXPECT_GT(regions[1].statistic, 0.0);
    EXPECT_LT(regions[2].statistic, 0.0);  // against its direction
}

TEST(RegionModel, EachCellIsSummedIntoItsOwnSample)
{
    // Every site but the first lacks a sample: uncovered, a count that is
    // no number, a short list.
    std::istringstream in("c 100 8,9 2,1 1,2 9,8\n"
                          "c 110 0,9 0,1 1,2 9,8\n"
                          "c 120 8,x 2,1 1,2 9,8\n"
                          "c 130 8,9 2,1 1 9\n"
                          "c 140 8,9 2,1 0,2 0,8\n");
    LoaderSettings settings;
    settings.sample_index = true;
    DataLoader loader(in, settings);
    ConsoleCapture quiet;
    const std::unique_ptr<MethylList> block = loader.get(5000);
    ASSERT_TRUE(block);
    const SiteTable t = table_of(*block);
    uint32_t n1, n2;
    group_sizes(t, n1, n2);
    EXPECT_EQ(n1, 2u);
    EXPECT_EQ(n2, 2u);
    const RegionCells all = region_cells(t, 0, 5, n1, n2);
    EXPECT_EQ(all.meth, (std::vector<float>{32, 36, 4, 8}));
    EXPECT_EQ(all.total, (std::vector<float>{40, 40, 40, 40}));
    // Group 1's sample 1 alone at site 110: its cell is the row's first.
    const RegionCells one = region_cells(t, 1, 2, n1, n2);
    EXPECT_EQ(one.meth, (std::vector<float>{0, 9, 1, 2}));
    EXPECT_EQ(one.total, (std::vector<float>{0, 10, 10, 10}));
    // Samples beyond one byte widen the table's record of every cell.
    SiteTable wide;
    for (const uint32_t k : {7u, 255u, 256u, 3u, 70000u})
        wide.add_sample(k);
    EXPECT_EQ(wide.sample_of(1), 255u);
    EXPECT_EQ(wide.sample_of(2), 256u);
    EXPECT_EQ(wide.sample_of(4), 70000u);
    EXPECT_EQ(wide.sample_of(0), 7u);
}

// ---------------------------------------------------------------- regrouping

TEST(HeldInput, RegroupsSampleColumnsAndMarksMissingSamples)
{
    HeldInput held;
    held.text = "c 1 1,2 3,4 5,6 7,8\n"
                "c\t2\t1\t3\t5,6\t7,8\n"  // group 1 lists one sample only
                "header line\n";
    count_samples(held);
    EXPECT_EQ(held.n1, 2u);
    EXPECT_EQ(held.n2, 2u);
    const Relabelling r{{0, 2}, {1, 3}};
    const std::string expected = "c\t1\t1,5\t3,7\t2,6\t4,8\n"
                                 "c\t2\t1,5\t3,7\t-1,6\t-1,8\n"
                                 "header line\n";
    EXPECT_EQ(regroup(held, r), expected);
    RegroupingBuffer buffer(held, r);
    std::istream in(&buffer);
    std::ostringstream read;
    read << in.rdbuf();
    EXPECT_EQ(read.str(), expected);
}

// Read through as the observed run loads it, the input gives the sample
// counts of the whole text, a line cut by a chunk boundary and a last line
// without a newline included; read again from a stream, it regroups as the
// held copy does.
TEST(HeldInput, CountsWhileReadingAndRegroupsFromAStream)
{
    HeldInput held;
    while (held.text.size() < (1 << 16) - 10)
        held.text += "c 1 1 2 3 4\n";
    held.text += "c 2 1,2,3 4,5,6 7 8\nc 3 1 2 3,4,5,6 7,8,9,10";
    count_samples(held);
    HeldInput counted;
    std::istringstream source(held.text);
    SampleCountingBuffer counting(source.rdbuf(), counted);
    std::istream through(&counting);
    std::ostringstream read;
    read << through.rdbuf();
    EXPECT_EQ(read.str(), held.text);
    EXPECT_EQ(counted.n1, 3u);
    EXPECT_EQ(counted.n2, 4u);
    EXPECT_EQ(held.n1, 3u);
    EXPECT_EQ(held.n2, 4u);
    const Relabelling r{{0, 3}, {1, 2, 4, 5, 6}};
    std::istringstream again(held.text);
    RegroupingBuffer regrouping(again, counted, r);
    std::istream in(&regrouping);
    std::ostringstream regrouped;
    regrouped << in.rdbuf();
    EXPECT_EQ(regrouped.str(), regroup(held, r));
}

// A file that changes between the observed run and a relabelling is not
// read again: its relabelled lines would not be the loaded ones.
TEST(FdrRun, AnInputChangedAfterLoadingIsNotReadAgain)
{
    const std::string dir = scratch_dir(), path = dir + "/in.txt";
    write_file(path, "c 1 1,2 3,4 5,6 7,8\n");
    InputFile input;
    ASSERT_TRUE(input.open(path));
    FdrRun fdr(FdrSettings{dir + "/fdr.tsv", 1, 1, path, dir + "/o1", dir + "/o2"});
    std::ostringstream loaded;
    loaded << fdr.watch(input).rdbuf();
    FileGuard guard;
    ASSERT_EQ(fdr.prepare(guard), "");
    std::unique_ptr<RelabelledInput> again;
    const std::string opened = fdr.relabelled_input(0, again);
    ASSERT_TRUE(again) << opened;
    std::ostringstream regrouped;
    regrouped << again->stream().rdbuf();
    EXPECT_EQ(regrouped.str(), "c\t1\t1,5\t3,7\t2,6\t4,8\n");
    EXPECT_EQ(again->error(), "");
    write_file(path, "c 1 1,2 3,4 5,6 7,8\nc 9 1,2 3,4 5,6 7,8\n");
    std::unique_ptr<RelabelledInput> changed;
    const std::string reason = fdr.relabelled_input(0, changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(reason,
              "input file " + path +
                  " changed after it was loaded; the relabellings read it again, so the "
                  "FDR report was not written");
}

// ---------------------------------------------------------------- report

TEST(FdrReport, HeaderSortingFormatsAndFilter)
{
    const std::vector<RegionCall> regions = {
        {1, 500, 600, true, 3, 0.9, 0.1, 4.5, "12.5", kFromPosterior | kFromStatistic},
        {0, 900, 950, false, 4, 0.125, 0.75, 2.25, "NA", kFromPosterior},
        {0, 100, 200, true, 3, 0.5, 0.25, 1, "3.5", kFromStatistic}};
    const FdrEstimate e{{0, 0.5, 2.0 / 3}, {0, 0.5, 0.5}};
    std::ostringstream all, kept;
    write_fdr_report(all, {"chrA", "chrB"}, regions, e, 1);
    EXPECT_EQ(all.str(),
              "chrom\tstart\tend\tdirection\tscore\tsites\tlevel1\tlevel2\tdifference\t"
              "statistic\tfdr\tqvalue\tfound\n"
              "chrA\t100\t200\tUP\t3.5\t3\t0.500000\t0.250000\t0.250000\t1.0000\t0.6667\t0.5\t"
              "statistic\n"
              "chrA\t900\t950\tDOWN\tNA\t4\t0.125000\t0.750000\t-0.625000\t2.2500\t0.5\t0.5\t"
              "posterior\n"
              "chrB\t500\t600\tUP\t12.5\t3\t0.900000\t0.100000\t0.800000\t4.5000\t0\t0\tboth\n");
    // chrA again after chrB (an unsorted input): its regions still come first.
    std::ostringstream unsorted;
    const std::vector<RegionCall> late = {{2, 50, 80, true, 3, 0.5, 0.25, 1, "NA"},
                                          {1, 500, 600, true, 3, 0.9, 0.1, 4.5, "NA"}};
    write_fdr_report(unsorted, {"chrA", "chrB", "chrA"}, late, FdrEstimate{{1, 1}, {1, 1}}, 1);
    const std::vector<std::string> l = lines_of(unsorted.str());
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[1].substr(0, 8), "chrA\t50\t");
    EXPECT_EQ(l[2].substr(0, 5), "chrB\t");
    write_fdr_report(kept, {"chrA", "chrB"}, regions, e, 0.05);
    EXPECT_EQ(kept.str(),
              std::string(kFdrReportHeader) + "\n" +
                  "chrB\t500\t600\tUP\t12.5\t3\t0.900000\t0.100000\t0.800000\t4.5000\t0\t0\t"
                  "both\n");
}

}  // namespace
}  // namespace zelvar
