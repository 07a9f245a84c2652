// The block record: its flat tables read as [site][sample], derived totals and
// per-site sums, copies, and the per-group accessor.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data/methyl_list.h"

using namespace zelvar;

namespace {

// One Row holds one group's counts at one site, a float per sample. A CountTable literal is a list
// of Rows in site order, and its Rows may differ in length.
typedef std::vector<float> Row;

// Site 0: group 1 keeps three samples, group 2 one; site 1: one and two.
MethylList two_sites()
{
    // The tables are passed as methylated then unmethylated counts of group 1, then the same pair
    // for group 2. Rows of a pair match in length, since totals add them sample by sample: site 0
    // of group 1 gives 5+2, 0+1 and 3+1.
    return MethylList("chr7", {10, 12}, CountTable{Row{5, 0, 3}, Row{1}},
                      CountTable{Row{2, 1, 1}, Row{4}}, CountTable{Row{4}, Row{0, 9}},
                      CountTable{Row{0}, Row{2, 3}});
}

}  // namespace

TEST(MethylList, OneSiteOneSamplePerGroup)
{
    // The four counts differ from each other, so a table stored under the wrong name would show in
    // the checks of the cells and sums.
    const MethylList list("chr1", {468}, CountTable{Row{5}}, CountTable{Row{2}}, CountTable{Row{1}},
                          CountTable{Row{6}});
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
    // The parentheses around the expected value are needed because the preprocessor does not treat
    // braces as grouping: a comma between two Rows would otherwise split the macro argument.
    EXPECT_EQ(list.total1, (CountTable{Row{7, 1, 4}, Row{5}}));
    EXPECT_EQ(list.total2, (CountTable{Row{4}, Row{2, 12}}));
    // A sum table has one entry per site, not per sample: 5+0+3 gives 8 for site 0, and the lone 1
    // stays 1 for site 1.
    EXPECT_EQ(list.meth1_sum, (Row{8, 1}));
    EXPECT_EQ(list.unmeth1_sum, (Row{4, 4}));
    EXPECT_EQ(list.total1_sum, (Row{12, 5}));
    EXPECT_EQ(list.meth2_sum, (Row{4, 9}));
    EXPECT_EQ(list.unmeth2_sum, (Row{0, 5}));
    EXPECT_EQ(list.total2_sum, (Row{4, 14}));
}

TEST(MethylList, FractionalCountsAreSummedInSinglePrecisionInSampleOrder)
{
    const MethylList list(
        "chr1", {1}, CountTable{Row{2.5f, 0.5f, 0.1f}}, CountTable{Row{0.5f, 0.0f, 0.2f}},
        CountTable{Row{16777216.0f, 1.0f, 1.0f}}, CountTable{Row{1.0f, 0.0f, 0.0f}});
    EXPECT_EQ(list.total1, CountTable{(Row{3.0f, 0.5f, 0.1f + 0.2f})});
    // Each step is stored back into a float, so every partial sum is rounded to single precision
    // in sample order, which the exact comparisons below depend on.
    float m1 = 2.5f;
    m1 += 0.5f;
    m1 += 0.1f;
    float u1 = 0.5f;
    u1 += 0.0f;
    u1 += 0.2f;
    // The expected total is built from the per-sample totals, not from m1 + u1, because the two
    // orders of addition can round differently.
    float t1 = 3.0f;
    t1 += 0.5f;
    t1 += 0.1f + 0.2f;
    EXPECT_EQ(list.meth1_sum, Row{m1});
    EXPECT_EQ(list.unmeth1_sum, Row{u1});
    EXPECT_EQ(list.total1_sum, Row{t1});

    // 2^24 + 1 + 1 in float, left to right, stays 2^24 (in double, or in
    // the other order, it would be 2^24 + 2).
    EXPECT_EQ(list.meth2_sum, Row{16777216.0f});
    // The first cell is already rounded: 16777216 + 1 has no float of its own and falls back to
    // 16777216.
    EXPECT_EQ(list.total2, CountTable{(Row{16777216.0f, 1.0f, 1.0f})});
    EXPECT_EQ(list.total2_sum, Row{16777216.0f});
    EXPECT_EQ(list.unmeth2_sum, Row{1.0f});
}

TEST(MethylList, EmptyBlock)
{
    const MethylList list("", {}, CountTable{}, CountTable{}, CountTable{}, CountTable{});
    EXPECT_TRUE(list.name.empty());
    EXPECT_TRUE(list.positions.empty());
    EXPECT_EQ(list.positions.begin(), list.positions.end());
    EXPECT_TRUE(list.meth1.empty() && list.unmeth1.empty() && list.total1.empty());
    EXPECT_TRUE(list.meth2.empty() && list.unmeth2.empty() && list.total2.empty());
    EXPECT_TRUE(list.meth1_sum.empty() && list.unmeth1_sum.empty() && list.total1_sum.empty());
    EXPECT_TRUE(list.meth2_sum.empty() && list.unmeth2_sum.empty() && list.total2_sum.empty());
}

TEST(MethylList, CopiesAndMovesKeepTheirOwnCells)
{
    MethylList list = two_sites();
    // The target starts with another name and a smaller shape, so the assignment has to replace
    // existing contents and sizes, not just fill an empty block.
    MethylList copy("x", {1}, CountTable{Row{1}}, CountTable{Row{1}}, CountTable{Row{1}},
                    CountTable{Row{1}});
    copy = list;
    MethylList moved = std::move(list);
    // Giving the source new cells after the copy and the move shows that neither result still
    // reads from it: a shared cell would turn up as 9 below.
    list = MethylList("y", {5}, CountTable{Row{9}}, CountTable{Row{9}}, CountTable{Row{9}},
                      CountTable{Row{9}});
    for (const MethylList* b : {&copy, &moved}) {
        EXPECT_EQ(b->name, "chr7");
        EXPECT_EQ(b->positions, (std::vector<uint32_t>{10, 12}));
        EXPECT_EQ(b->positions.front(), 10u);
        EXPECT_EQ(b->positions.back(), 12u);
        EXPECT_EQ(b->unmeth2, (CountTable{Row{0}, Row{2, 3}}));
        EXPECT_EQ(b->total1_sum, (Row{12, 5}));
    }
    EXPECT_EQ(list.meth1, CountTable{Row{9}});
}

TEST(MethylList, GetPointerSelectsTheGroupsRows)
{
    const MethylList list = two_sites();
    SampleRow meth, unmeth, total;
    float meth_sum = 0, unmeth_sum = 0, total_sum = 0;

    // The six results come first as output arguments, followed by the site index, counted from 0,
    // and the group number.
    list.get_pointer(meth, unmeth, total, meth_sum, unmeth_sum, total_sum, 0, 1);
    EXPECT_TRUE(same_values(meth, Row{5, 0, 3}));
    EXPECT_TRUE(same_values(unmeth, Row{2, 1, 1}));
    EXPECT_TRUE(same_values(total, Row{7, 1, 4}));
    EXPECT_EQ(meth_sum, 8.0f);
    EXPECT_EQ(unmeth_sum, 4.0f);
    EXPECT_EQ(total_sum, 12.0f);

    // Any group number other than 1 selects group 2.
    for (uint32_t group : {2u, 0u, 3u}) {
        list.get_pointer(meth, unmeth, total, meth_sum, unmeth_sum, total_sum, 1, group);
        EXPECT_TRUE(same_values(meth, Row{0, 9})) << "group " << group;
        EXPECT_TRUE(same_values(unmeth, Row{2, 3})) << "group " << group;
        EXPECT_TRUE(same_values(total, Row{2, 12})) << "group " << group;
        EXPECT_EQ(meth_sum, 9.0f) << "group " << group;
        EXPECT_EQ(unmeth_sum, 5.0f) << "group " << group;
        EXPECT_EQ(total_sum, 14.0f) << "group " << group;
    }
}

// Whole counts from 0 to 65535 are kept in 16 bits; a fraction, a larger
// count or -0 (whose sign a float keeps) keeps the block's counts as floats.
// Either way every view reads back the very bits given, copies too.
TEST(MethylList, CountsReadBackBitForBitInEitherWidth)
{
    // Only one cell of group 1 takes these values while all other counts stay small and whole, so
    // that cell alone decides the width for the block. With 65535 the sample's total is 65537, yet
    // the block is still expected to be narrow: the limit applies to the counts, not to their
    // totals.
    const struct {
        float value;
        bool narrow;
    } cases[] = {{0.0f, true},  {1.0f, true},   {65535.0f, true},     {65536.0f, false},
                 {2.5f, false}, {-0.0f, false}, {16777216.0f, false}, {0.1f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const MethylList list("chr1", {1, 2}, CountTable{Row{3, c.value}, Row{7}},
                              CountTable{Row{1, 2}, Row{0}}, CountTable{Row{4}, Row{5, 6}},
                              CountTable{Row{9}, Row{8, 1}});
        const MethylList copy(list);
        for (const MethylList* b : {&list, &copy}) {
            EXPECT_EQ(b->narrow_counts(), c.narrow);
            const float got = b->meth1[0][1];
            // The bytes are compared because 0.0f == -0.0f is true, so an ordinary equality check
            // would miss a lost sign.
            EXPECT_EQ(std::memcmp(&got, &c.value, sizeof got), 0);
            EXPECT_EQ(b->meth1, (CountTable{Row{3, c.value}, Row{7}}));
            EXPECT_EQ(b->unmeth2, (CountTable{Row{9}, Row{8, 1}}));
            // The grouping follows the order of the sums: each sample's total is formed first, 3+1
            // and then the value plus 2, and these are added left to right.
            EXPECT_EQ(b->total1_sum, (Row{3.0f + 1.0f + (c.value + 2.0f), 7}));
            EXPECT_EQ(b->total2, (CountTable{Row{13}, Row{13, 7}}));
        }
    }
}
