// The block record: derived totals and per-site sums, and the per-group accessor.
#include <gtest/gtest.h>

#include <vector>

#include "data/methyl_list.h"

using namespace zelvar;

namespace {

typedef std::vector<float> Row;

// Site 0: group 1 keeps three samples, group 2 one; site 1: one and two.
MethylList two_sites()
{
    return MethylList("chr7", {10, 12},
                      CountTable{Row{5, 0, 3}, Row{1}}, CountTable{Row{2, 1, 1}, Row{4}},
                      CountTable{Row{4}, Row{0, 9}}, CountTable{Row{0}, Row{2, 3}});
}

}  // namespace

TEST(MethylList, OneSiteOneSamplePerGroup)
{
    const MethylList list("chr1", {468}, CountTable{Row{5}}, CountTable{Row{2}},
                          CountTable{Row{1}}, CountTable{Row{6}});
    EXPECT_EQ(list.name, "chr1");
    EXPECT_EQ(list.positions, std::vector<uint32_t>({468}));
    EXPECT_EQ(list.meth1, CountTable{Row{5}});
    EXPECT_EQ(list.unmeth1, CountTable{Row{2}});
    EXPECT_EQ(list.total1, CountTable{Row{7}});
    EXPECT_EQ(list.meth2, CountTable{Row{1}});
    EXPECT_EQ(list.unmeth2, CountTable{Row{6}});
    EXPECT_EQ(list.total2, CountTable{Row{7}});
    EXPECT_EQ(list.meth1_sum, Row{5});
    EXPECT_EQ(list.unmeth1_sum, Row{2});
    EXPECT_EQ(list.total1_sum, Row{7});
    EXPECT_EQ(list.meth2_sum, Row{1});
    EXPECT_EQ(list.unmeth2_sum, Row{6});
    EXPECT_EQ(list.total2_sum, Row{7});
}

TEST(MethylList, SampleCountsVaryBetweenSitesAndGroups)
{
    const MethylList list = two_sites();
    EXPECT_EQ(list.total1, (CountTable{Row{7, 1, 4}, Row{5}}));
    EXPECT_EQ(list.total2, (CountTable{Row{4}, Row{2, 12}}));
    EXPECT_EQ(list.meth1_sum, (Row{8, 1}));
    EXPECT_EQ(list.unmeth1_sum, (Row{4, 4}));
    EXPECT_EQ(list.total1_sum, (Row{12, 5}));
    EXPECT_EQ(list.meth2_sum, (Row{4, 9}));
    EXPECT_EQ(list.unmeth2_sum, (Row{0, 5}));
    EXPECT_EQ(list.total2_sum, (Row{4, 14}));
}

TEST(MethylList, FractionalCountsAreSummedInSinglePrecisionInSampleOrder)
{
    const MethylList list("chr1", {1},
                          CountTable{Row{2.5f, 0.5f, 0.1f}}, CountTable{Row{0.5f, 0.0f, 0.2f}},
                          CountTable{Row{16777216.0f, 1.0f, 1.0f}},
                          CountTable{Row{1.0f, 0.0f, 0.0f}});
    EXPECT_EQ(list.total1, CountTable{(Row{3.0f, 0.5f, 0.1f + 0.2f})});
    float m1 = 2.5f;
    m1 += 0.5f;
    m1 += 0.1f;
    float u1 = 0.5f;
    u1 += 0.0f;
    u1 += 0.2f;
    float t1 = 3.0f;
    t1 += 0.5f;
    t1 += 0.1f + 0.2f;
    EXPECT_EQ(list.meth1_sum, Row{m1});
    EXPECT_EQ(list.unmeth1_sum, Row{u1});
    EXPECT_EQ(list.total1_sum, Row{t1});

    // 2^24 + 1 + 1 in float, left to right, stays 2^24 (in double, or in
    // the other order, it would be 2^24 + 2).
    EXPECT_EQ(list.meth2_sum, Row{16777216.0f});
    EXPECT_EQ(list.total2, CountTable{(Row{16777216.0f, 1.0f, 1.0f})});
    EXPECT_EQ(list.total2_sum, Row{16777216.0f});
    EXPECT_EQ(list.unmeth2_sum, Row{1.0f});
}

TEST(MethylList, EmptyBlock)
{
    const MethylList list("", {}, CountTable{}, CountTable{}, CountTable{}, CountTable{});
    EXPECT_TRUE(list.name.empty());
    EXPECT_TRUE(list.positions.empty());
    for (const CountTable* t : {&list.meth1, &list.unmeth1, &list.total1, &list.meth2,
                                &list.unmeth2, &list.total2})
        EXPECT_TRUE(t->empty());
    for (const Row* s : {&list.meth1_sum, &list.unmeth1_sum, &list.total1_sum, &list.meth2_sum,
                         &list.unmeth2_sum, &list.total2_sum})
        EXPECT_TRUE(s->empty());
}
