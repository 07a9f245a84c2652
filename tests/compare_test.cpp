// The comparison model on its own: a table of cells in, one number per site
// and per span of sites out, with nothing of the FDR's table around it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "compare/cell_table.h"
#include "compare/region_model.h"
#include "compare/site_statistic.h"

namespace zelvar {
namespace {

// One site per entry of `sites`, each a list of (group, meth, total) cells,
// cell k being sample k of its group.
struct Cell {
    uint8_t group;
    float meth;
    float total;
};
CellTable cell_table(const std::vector<std::vector<Cell> >& sites)
{
    CellTable t;
    for (const std::vector<Cell>& site : sites) {
        uint32_t next[2] = {0, 0};
        for (const Cell& c : site) {
            t.meth.push_back(c.meth);
            t.total.push_back(c.total);
            t.group.push_back(c.group);
            t.add_sample(next[c.group]++);
        }
        t.first_cell.push_back(t.meth.size());
    }
    return t;
}

TEST(Compare, ACellTableGivesOneStatisticPerSiteAndOneTestPerSpan)
{
    // Group 1 at 8 of 10 reads, group 2 at 1 of 10 (pooled 9 of 20), then
    // the groups swapped.
    const CellTable t =
        cell_table({{{0, 5, 5}, {0, 3, 5}, {1, 1, 10}}, {{0, 1, 5}, {0, 0, 5}, {1, 8, 10}}});
    ASSERT_EQ(t.cell_sites(), 2u);
    const std::vector<double> z = site_statistics(t, SiteStatistic::pooled_z);
    ASSERT_EQ(z.size(), 2u);
    const double p = 0.45, var = p * (1 - p) * (0.1 + 0.1);
    EXPECT_DOUBLE_EQ(z[0], 0.7 / std::sqrt(var + 0.001));
    EXPECT_LT(z[1], 0);
    for (const SiteStatistic kind : {SiteStatistic::beta_binomial, SiteStatistic::moderated_t,
                                     SiteStatistic::group_prior, SiteStatistic::likelihood_ratio}) {
        SCOPED_TRACE(statistic_name(kind));
        const std::vector<double> s = site_statistics(t, kind);
        ASSERT_EQ(s.size(), 2u);
        EXPECT_GT(s[0], 0);
        EXPECT_LT(s[1], 0);
    }
    // A span of no sites cannot tell; the spans are tested in their order.
    const std::vector<double> tests =
        region_tests(t, {{0, 1}, {1, 1}, {1, 2}}, SiteStatistic::likelihood_ratio);
    ASSERT_EQ(tests.size(), 3u);
    EXPECT_GT(tests[0], 0);
    EXPECT_EQ(tests[1], 0.0);
    EXPECT_LT(tests[2], 0);
    EXPECT_TRUE(site_statistics(CellTable(), kDefaultSiteStatistic).empty());
}

// The results beside the statistics: the same statistics (for the
// beta-binomial ones the test at the results' dispersion), each group's
// level, a dispersion where the model has one, and a p-value from the
// statistic's own null distribution.
TEST(Compare, ResultsComeWithTheSameStatistics)
{
    const CellTable t =
        cell_table({{{0, 5, 5}, {0, 3, 5}, {1, 1, 10}}, {{0, 1, 5}, {0, 0, 5}, {1, 8, 10}}});
    for (const SiteStatistic kind :
         {SiteStatistic::pooled_z, SiteStatistic::beta_binomial, SiteStatistic::moderated_t,
          SiteStatistic::group_prior, SiteStatistic::likelihood_ratio}) {
        SCOPED_TRACE(statistic_name(kind));
        std::vector<SiteResult> results;
        const std::vector<double> s = site_statistics(t, kind, 1, nullptr, &results);
        EXPECT_EQ(s, site_statistics(t, kind));
        ASSERT_EQ(results.size(), 2u);
        EXPECT_TRUE(results[0].tested);
        EXPECT_NEAR(results[0].level1, 0.8, 1e-9);
        EXPECT_NEAR(results[0].level2, 0.1, 1e-9);
        EXPECT_NEAR(results[0].difference, 0.7, 1e-9);
        const bool dispersion =
            kind != SiteStatistic::pooled_z && kind != SiteStatistic::moderated_t;
        EXPECT_EQ(std::isnan(results[0].dispersion), !dispersion);
        if (dispersion) {
            // The results' statistic is the test at their own dispersion
            // (the marginal-likelihood prior's), not at the statistics'.
            const SiteCells c = t.cells(0);
            EXPECT_EQ(results[0].statistic,
                      beta_binomial_test(kind, two_group_design(t.groups(0), c.size), c,
                                         results[0].dispersion));
        } else {
            EXPECT_EQ(results[0].statistic, s[0]);
        }
        EXPECT_EQ(std::isinf(results[0].df), kind != SiteStatistic::moderated_t);
    }
}

TEST(Compare, PValuesAndBenjaminiHochbergQValues)
{
    struct Case {
        bool tested;
        double statistic, df, p;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // clang-format off
    const Case cases[] = {
        {true, 1.959963984540054, inf, 0.05},
        {true, -2.5758293035489, inf, 0.01},
        {true, 0, inf, 1},
        {true, 2, 2, 1 - 2 / std::sqrt(6.0)},  // t with 2 degrees of freedom
        {false, 3, inf, kNotAvailable},
    };
    // clang-format on
    for (const Case& c : cases) {
        SiteResult r;
        r.tested = c.tested;
        r.statistic = c.statistic;
        r.df = c.df;
        if (std::isnan(c.p))
            EXPECT_TRUE(std::isnan(site_pvalue(r)));
        else
            EXPECT_NEAR(site_pvalue(r), c.p, 1e-12) << c.statistic;
    }
    // p times 4 over its rank, the smallest from the largest down, at most 1.
    const std::vector<double> q = bh_qvalues({0.04, kNotAvailable, 0.01, 0.03, 0.9});
    ASSERT_EQ(q.size(), 5u);
    EXPECT_DOUBLE_EQ(q[0], 0.04 * 4 / 3);
    EXPECT_TRUE(std::isnan(q[1]));
    EXPECT_DOUBLE_EQ(q[2], 0.04);
    EXPECT_DOUBLE_EQ(q[3], 0.04 * 4 / 3);
    EXPECT_DOUBLE_EQ(q[4], 0.9);
    EXPECT_DOUBLE_EQ(bh_qvalues({0.5, 0.9})[0], 0.9);
}

}  // namespace
}  // namespace zelvar
