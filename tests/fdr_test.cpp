// The pieces of the permutation FDR: relabelling choice, FDR and q-value
// arithmetic, runs and their statistic, regrouping of input lines, and the
// report's layout.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fdr/fdr_estimate.h"
#include "fdr/fdr_report.h"
#include "fdr/fdr_run.h"
#include "fdr/held_input.h"
#include "fdr/relabel.h"
#include "fdr/site_runs.h"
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

// ---------------------------------------------------------------- runs

SiteCall site(uint32_t pos, double up, double down, double z)
{
    return SiteCall{pos, 0.8, 0.2, up, down, z};
}

TEST(SiteRuns, PosteriorGapAndLengthRules)
{
    const RunRule rule;  // posterior 0.5, gap 1000, 3 sites, bound 3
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
}

TEST(SiteRuns, SitesAreReadFromTheBlocksPerBaseLines)
{
    const MethylList list("c", {10, 20, 30}, {{8}, {1}, {5}}, {{2}, {9}, {5}}, {{1}, {1}, {5}},
                          {{9}, {9}, {5}});
    const std::vector<SiteCall> s =
        site_calls(list,
                   "c\t10\t0.80000000\t0.10000000\t9.5e-01\t1.0e-310\t4.0e-02\n"
                   "c\t20\t0.10000000\t0.10000000\t1.0e-01\t6.0e-01\t3.0e-01\n"
                   "c\t31\t0.5\t0.5\t0.3\t0.3\t0.4\n");  // not site 30: the list ends
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].position, 10u);
    EXPECT_DOUBLE_EQ(s[0].level1, 0.8);
    EXPECT_DOUBLE_EQ(s[0].up, 0.95);
    EXPECT_EQ(s[0].down, 1.0e-310);  // a subnormal posterior is kept
    EXPECT_DOUBLE_EQ(s[1].down, 0.6);
    EXPECT_DOUBLE_EQ(s[0].z, site_z(list, 0));
    EXPECT_DOUBLE_EQ(s[1].z, 0.0);
}

TEST(SiteRuns, SiteZFromPooledCounts)
{
    const MethylList list("c", {10}, {{5, 3}}, {{0, 2}}, {{1}}, {{9}});
    // group 1: 8 of 10, group 2: 1 of 10; pooled 9 of 20
    const double p = 0.45, var = p * (1 - p) * (0.1 + 0.1);
    EXPECT_DOUBLE_EQ(site_z(list, 0), 0.7 / std::sqrt(var + 0.001));
    const MethylList flat("c", {10}, {{4}}, {{0}}, {{6}}, {{0}});
    EXPECT_DOUBLE_EQ(site_z(flat, 0), 0.0);
}

TEST(SiteRuns, ScoresComeFromTheOverlappingReportedRegionOfTheSameDirection)
{
    std::vector<RegionCall> runs = {{0, 100, 301, true, 3, 0.8, 0.2, 1, "NA"},
                                    {0, 2000, 2201, false, 3, 0.2, 0.8, 1, "NA"},
                                    {0, 5000, 5201, true, 3, 0.8, 0.2, 1, "NA"}};
    attach_scores(runs,
                  parse_region_lines("c\t50\t150\tUP\t12.5\t0.125\n"
                                     "c\t200\t400\tUP\t1e+21\t5e+18\n"
                                     "c\t2000\t2201\tUP\t99\t0.5\n"));
    EXPECT_EQ(runs[0].score, "1e+21");  // the higher of two
    EXPECT_EQ(runs[1].score, "NA");     // only an UP region there
    EXPECT_EQ(runs[2].score, "NA");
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
    std::string reason;
    std::unique_ptr<RelabelledInput> again = fdr.relabelled_input(0, reason);
    ASSERT_TRUE(again) << reason;
    std::ostringstream regrouped;
    regrouped << again->stream().rdbuf();
    EXPECT_EQ(regrouped.str(), "c\t1\t1,5\t3,7\t2,6\t4,8\n");
    EXPECT_EQ(again->error(), "");
    write_file(path, "c 1 1,2 3,4 5,6 7,8\nc 9 1,2 3,4 5,6 7,8\n");
    EXPECT_FALSE(fdr.relabelled_input(0, reason));
    EXPECT_EQ(reason,
              "input file " + path +
                  " changed after it was loaded; the relabellings read it again, so the "
                  "FDR report was not written");
}

// ---------------------------------------------------------------- report

TEST(FdrReport, HeaderSortingFormatsAndFilter)
{
    const std::vector<RegionCall> regions = {{1, 500, 600, true, 3, 0.9, 0.1, 4.5, "12.5"},
                                             {0, 900, 950, false, 4, 0.125, 0.75, 2.25, "NA"},
                                             {0, 100, 200, true, 3, 0.5, 0.25, 1, "3.5"}};
    const FdrEstimate e{{0, 0.5, 2.0 / 3}, {0, 0.5, 0.5}};
    std::ostringstream all, kept;
    write_fdr_report(all, {"chrA", "chrB"}, regions, e, 1);
    EXPECT_EQ(all.str(),
              "chrom\tstart\tend\tdirection\tscore\tsites\tlevel1\tlevel2\tdifference\t"
              "statistic\tfdr\tqvalue\n"
              "chrA\t100\t200\tUP\t3.5\t3\t0.500000\t0.250000\t0.250000\t1.0000\t0.6667\t0.5\n"
              "chrA\t900\t950\tDOWN\tNA\t4\t0.125000\t0.750000\t-0.625000\t2.2500\t0.5\t0.5\n"
              "chrB\t500\t600\tUP\t12.5\t3\t0.900000\t0.100000\t0.800000\t4.5000\t0\t0\n");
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
                  "chrB\t500\t600\tUP\t12.5\t3\t0.900000\t0.100000\t0.800000\t4.5000\t0\t0\n");
}

}  // namespace
}  // namespace zelvar
