// The comparison model on its own: a table of cells in, one number per site
// and per span of sites out, with nothing of the FDR's table around it.
#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
}  // namespace zelvar
