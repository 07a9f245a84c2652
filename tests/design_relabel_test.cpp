// The null of a design: the relabellings that keep its pairs and strata,
// the design's rows in a relabelled run's order, and each site's rows for
// the samples it covers.
#include <gtest/gtest.h>

#include <set>

#include "compare/site_model.h"
#include "design/design_file.h"
#include "design/design_matrix.h"
#include "design/relabel_count.h"
#include "fdr/design_relabel.h"

using namespace zelvar;

namespace {

SampleDesign design_of(const std::string& text, uint32_t n1, uint32_t n2)
{
    const DesignRead read = parse_design(text, "d.tsv", n1, n2);
    EXPECT_EQ(read.error, "");
    return read.design;
}

// Takes a design through its matrix to the form that relabelled_rows and cell_design work on. The
// values in x lie row by row, and n1 goes along because the first n1 rows are those of group 1.
SampleDesignRows rows_of(const SampleDesign& design)
{
    const MatrixBuild build = build_design_matrix(design);
    EXPECT_EQ(build.error, "");
    SampleDesignRows rows;
    rows.samples.rows = build.matrix.rows;
    rows.samples.columns = build.matrix.columns;
    rows.samples.x = build.matrix.x;
    rows.n1 = design.n1;
    return rows;
}

// Every relabelling ends in a space, the last one too, so group 1 sets {0,1,4} and {0,2,3} read
// "0,1,4 0,2,3 ".
std::string listed(const std::vector<Relabelling>& rs)
{
    std::string text;
    for (const Relabelling& r : rs) {
        for (size_t k = 0; k < r.group1.size(); ++k)
            text += (k ? "," : "") + std::to_string(r.group1[k]);
        text += " ";
    }
    return text;
}

// Each stratum's count of group 1 is that of the design, every pair has one
// sample in each group, and no two relabellings are the same.
void expect_respected(const SampleDesign& d, const std::vector<Relabelling>& rs)
{
    const std::vector<uint32_t> stratum = design_strata(d);
    // One counter per sample is enough, as there cannot be more strata in use than samples; unused
    // counters stay 0 in both vectors and compare equal.
    std::vector<uint32_t> want(d.samples(), 0);
    for (uint32_t s = 0; s < d.n1; ++s)
        ++want[stratum[s]];
    std::set<std::vector<uint32_t> > seen;
    for (const Relabelling& r : rs) {
        // The set compares vectors element by element, so a repeat is noticed only if group 1
        // lists its samples in the same order both times.
        EXPECT_TRUE(seen.insert(r.group1).second) << listed({r});
        std::vector<uint32_t> got(d.samples(), 0);
        std::vector<int> per_pair(d.pairs.size(), 0);
        for (const uint32_t s : r.group1) {
            ++got[stratum[s]];
            // A design without pairs has no pair index to look up, and per_pair is then empty.
            if (!d.pairs.empty())
                ++per_pair[d.pair[s]];
        }
        EXPECT_EQ(got, want) << listed({r});
        // A pair holds two samples, so one of them in group 1 means the other is in group 2.
        for (const int n : per_pair)
            EXPECT_EQ(n, 1) << listed({r});
        EXPECT_EQ(r.group1.size() + r.group2.size(), d.samples());
    }
}

// Pair p holds samples p and pairs + p: with 3 pairs, s1 holds samples 1 and 4.
std::string paired_text(uint32_t pairs)
{
    std::string text = "group\tsample\tpair\n";
    for (uint32_t p = 0; p < pairs; ++p)
        text += "A\ta" + std::to_string(p) + "\ts" + std::to_string(p) + "\n";
    for (uint32_t p = 0; p < pairs; ++p)
        text += "B\tb" + std::to_string(p) + "\ts" + std::to_string(p) + "\n";
    return text;
}

}  // namespace

TEST(DesignRelabel, ListsTheSplitsThatKeepPairsAndStrata)
{
    struct Case {
        const char* what;
        const char* text;
        uint32_t n1, n2;
        const char* expected;  // each relabelling's group 1
    };
    // In the first case the pairs are samples 0 and 5, 1 and 3, 2 and 4. Sample 0 stays in group
    // 1, so "0,1,4" swaps the third pair, "0,2,3" the second and "0,3,4" both; swapping the first
    // pair would only give mirrors of these or of the design itself.
    const Case cases[] = {
        {"pairs listed out of order: p1 not swapped stands for its mirror",
         "group\tsample\tpair\nA\ta1\tp1\nA\ta2\tp2\nA\ta3\tp3\nB\tb1\tp2\nB\tb2\tp3\nB\tb3\tp1\n",
         3, 3, "0,1,4 0,2,3 0,3,4 "},
        {"two strata of 2 + 2, the mirror allowed",
         "group\tsample\tbatch\nA\ta1\tX\nA\ta2\tY\nB\tb1\tX\nB\tb2\tY\n", 2, 2, "0,3 "},
        {"unequal strata: no mirror",
         "group\tsample\tbatch\nA\ta1\tX\nA\ta2\tX\nB\tb1\tX\nB\tb2\tY\nB\tb3\tY\n", 2, 3,
         "0,2 1,2 "},
        {"pairs across strata swap only together",
         "group\tsample\tpair\tbatch\nA\ta1\tp1\tX\nA\ta2\tp2\tY\nA\ta3\tp3\tX\nA\ta4\tp4\tY\n"
         "B\tb1\tp1\tX\nB\tb2\tp2\tY\nB\tb3\tp3\tY\nB\tb4\tp4\tX\n",
         4, 4, "0,1,6,7 0,2,3,5 0,5,6,7 "},
        {"a numeric covariate leaves every split",
         "group\tsample\tage\nA\ta1\t50\nA\ta2\t61\nB\tb1\t70\nB\tb2\t44\nB\tb3\t58\n", 2, 3,
         "0,2 0,3 0,4 1,2 1,3 1,4 2,3 2,4 3,4 "},
    };
    for (const Case& c : cases) {
        const SampleDesign d = design_of(c.text, c.n1, c.n2);
        // The cap of 100 is above every count here, at most 9, so the list is complete and can be
        // held against the separate count.
        const std::vector<Relabelling> rs = choose_design_relabellings(d, 100);
        EXPECT_EQ(listed(rs), c.expected) << c.what;
        EXPECT_EQ(rs.size(), count_design_relabellings(d)) << c.what;
        expect_respected(d, rs);
    }
}

TEST(DesignRelabel, TheCapTakesASeededChoiceAndLargeDesignsAreDrawn)
{
    const SampleDesign six = design_of(paired_text(6), 6, 6);
    const std::vector<Relabelling> all = choose_design_relabellings(six, 100);
    EXPECT_EQ(all.size(), 31u);  // 2^5 - 1
    const std::vector<Relabelling> five = choose_design_relabellings(six, 5);
    EXPECT_EQ(five.size(), 5u);
    // The same call must give the same choice, while another value for the third argument, in the
    // next check, must change it.
    EXPECT_EQ(listed(five), listed(choose_design_relabellings(six, 5)));
    EXPECT_NE(listed(five), listed(choose_design_relabellings(six, 5, 2)));
    expect_respected(six, five);
    // 2^24 - 1 swaps: too many to list, a draw of distinct ones.
    const SampleDesign many = design_of(paired_text(25), 25, 25);
    // Of 25 pairs one stays as it is, because swapping all of them is the mirror; the other 24
    // swap freely, less the design's own labelling.
    EXPECT_EQ(count_design_relabellings(many), (uint64_t(1) << 24) - 1);
    const std::vector<Relabelling> drawn = choose_design_relabellings(many, 20);
    EXPECT_EQ(drawn.size(), 20u);
    expect_respected(many, drawn);
    // Sample 0 staying in group 1 rules out drawing a relabelling together with its mirror, which
    // expect_respected would take for two different ones.
    for (const Relabelling& r : drawn)
        EXPECT_EQ(r.group1[0], 0u);
    // Many strata drawn likewise.
    std::string strata = "group\tsample\tbatch\n";
    // Each batch, P, Q and R, gets 8 samples of either group, so it has C(16, 8) = 12870 splits.
    // The three together, halved for the mirror, allow about 1e12 relabellings.
    for (const char* g : {"A", "B"})
        for (int s = 0; s < 24; ++s)
            strata +=
                std::string(g) + "\t" + g + std::to_string(s) + "\t" + char('P' + s % 3) + "\n";
    const SampleDesign batches = design_of(strata, 24, 24);
    const std::vector<Relabelling> b = choose_design_relabellings(batches, 20);
    EXPECT_EQ(b.size(), 20u);
    expect_respected(batches, b);
}

TEST(DesignRelabel, ARelabelledRunCarriesTheRowsOfItsSamples)
{
    const SampleDesign d =
        design_of("group\tsample\tage\nA\ta1\t50\nA\ta2\t61\nB\tb1\t70\nB\tb2\t44\n", 2, 2);
    const SampleDesignRows rows = rows_of(d);
    Relabelling r;
    r.group1 = {0, 3};
    r.group2 = {1, 2};
    // Rows move to the order 0, 3, 1, 2. The age goes with its sample, but the group column
    // follows the new group: sample 3 now reads 1 1 44 and sample 1 reads 1 0 61.
    const SampleDesignRows moved = relabelled_rows(rows, r);
    EXPECT_EQ(moved.n1, 2u);
    EXPECT_EQ(moved.samples.columns, 3u);
    EXPECT_EQ(moved.samples.x, std::vector<double>({1, 1, 50, 1, 1, 44, 1, 0, 61, 1, 0, 70}));
}

TEST(DesignRelabel, ASiteTakesTheRowsOfItsCoveredSamplesAndDropsUnusedColumns)
{
    // Pairs s0, s1, s2: samples 0-2 in group 1, 3-5 in group 2.
    const SampleDesignRows rows = rows_of(design_of(paired_text(3), 3, 3));
    ASSERT_EQ(rows.samples.columns, 4u);  // intercept, group, pair=s1, pair=s2
    // The last cell has a total of 0, so it counts as uncovered even though its methylated value
    // is 6.
    const float meth[] = {3, 4, 5, 6}, total[] = {10, 10, 10, 0};
    // Cells of samples 0, 1, 3 and 5; sample 5 has no reads, so pair s2
    // has none: its column goes.
    const uint32_t sample[] = {0, 1, 3, 5};
    DesignMatrix d;
    ASSERT_TRUE(cell_design(rows, sample, SiteCells{meth, total, 4}, d));
    EXPECT_EQ(d.columns, 3u);
    // The uncovered sample still has a row, the last one, so rows and cells keep matching by
    // position; only the column for pair s2 is gone from it.
    EXPECT_EQ(d.x, std::vector<double>({1, 1, 0, 1, 1, 1, 1, 0, 0, 1, 0, 0}));
    // Group 2's samples alone: the group is not identified.
    const uint32_t group2[] = {3, 4, 5};
    // With samples of one group only, the group column is 0 in every row and no difference between
    // groups can be estimated, so the call must return false.
    EXPECT_FALSE(cell_design(rows, group2, SiteCells{meth, total, 3}, d));
}
