// The per-base lines and the region search, on hand-made posteriors and on
// hand-built transition and emission tables whose scores follow by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "data/methyl_list.h"
#include "hmm/models.h"
#include "report/region_search.h"
#include "report/reported.h"
#include "stats/log_add.h"

namespace zelvar {
namespace {

// ---------------------------------------------------------------- per-base

// Two sites. Site 0: group 1 one sample, 3 of 4 methylated; group 2 two
// samples, 1 of 1 and 0 of 9 (mean of fractions 0.5, not the pooled 0.1).
// Site 1: fractions 1/3 and 2/3, formed in single precision.
MethylList base_block()
{
    return MethylList("chrX", {4000000000u, 4000000005u}, {{3}, {1}}, {{1}, {2}}, {{1, 0}, {2}},
                      {{0, 9}, {1}});
}

const char kBaseLines[] =
    "chrX\t4000000000\t0.75000000\t0.50000000\t2.50000000e-01\t7.50000000e-01\t0.00000000e+00\n"
    "chrX\t4000000005\t0.33333334\t0.66666669\t6.25000000e-02\t5.00000000e-01\t4.37500000e-01\n";

// Posteriors of up, down and no change that the lines above show; `split`
// spreads each over the two sets of the dual models.
struct SitePosterior {
    double first[3];
    double second[3];
};
const SitePosterior kPosterior[2] = {
    {{0.125, 0.5, 0}, {0.125, 0.25, 0}},
    {{0, 0.2, 0.4375}, {0.0625, 0.3, 0}},
};

// A posterior table with `columns` columns, every cell 0.9 except the
// site states of the given site columns.
Table posterior_table(uint32_t states, uint32_t columns, const std::vector<uint32_t>& at, bool dual)
{
    Table post(states, std::vector<double>(columns, 0.9));
    for (size_t i = 0; i < at.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            if (dual) {
                post[k][at[i]] = kPosterior[i].first[k];
                post[k + 3][at[i]] = kPosterior[i].second[k];
            } else {
                post[k][at[i]] = kPosterior[i].first[k] + kPosterior[i].second[k];
            }
        }
    return post;
}

// The fields of each line of a report text.
std::vector<std::vector<std::string> > fields_of(const std::string& text)
{
    std::vector<std::vector<std::string> > out;
    std::istringstream lines(text);
    std::string line, field;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        out.emplace_back();
        while (std::getline(fields, field, '\t'))
            out.back().push_back(field);
    }
    return out;
}

double number(const std::string& field)
{
    return std::strtod(field.c_str(), nullptr);
}

// The per-base lines; the numbers handed on beside them are the values the
// lines show.
template <class Model>
std::string base_text(const Model& m, const MethylList& block)
{
    std::ostringstream out;
    std::vector<ReportedSite> sites;
    m.dbase(out, block, &sites);
    const auto lines = fields_of(out.str());
    EXPECT_EQ(sites.size(), lines.size());
    for (size_t i = 0; i < sites.size() && i < lines.size(); ++i) {
        const ReportedSite& s = sites[i];
        const std::vector<std::string>& f = lines[i];
        EXPECT_EQ(std::to_string(s.position), f[1]);
        const double shown[] = {s.level1, s.level2, s.up, s.down, s.no_change};
        for (size_t k = 0; k < 5; ++k)
            EXPECT_EQ(shown[k], number(f[k + 2])) << f[k + 2];
    }
    return out.str();
}

// The numbers handed on beside the region lines are those the lines show.
void expect_as_written(const std::string& text, const std::vector<ReportedRegion>& regions)
{
    const auto lines = fields_of(text);
    EXPECT_EQ(regions.size(), lines.size());
    for (size_t i = 0; i < regions.size() && i < lines.size(); ++i) {
        const ReportedRegion& r = regions[i];
        const std::vector<std::string>& f = lines[i];
        EXPECT_EQ(std::to_string(r.start), f[1]);
        EXPECT_EQ(std::to_string(r.end), f[2]);
        EXPECT_EQ(r.up ? "UP" : "DOWN", f[3]);
        EXPECT_EQ(r.score_text, f[4]);
        EXPECT_EQ(r.score, number(f[4]));
    }
}

template <class Model>
std::string region_text(const Model& m, const MethylList& block, double threshold)
{
    std::ostringstream out;
    std::vector<ReportedRegion> regions;
    m.dregion_ratio(out, block, threshold, &regions);
    expect_as_written(out.str(), regions);
    return out.str();
}

TEST(ReportBase, LinesOfEveryModelClass)
{
    const MethylList block = base_block();

    // Per-base engine: the second site stands in column 5.
    NaiveModel naive;
    naive.dp_size_ = 6;
    naive.posterior_ = posterior_table(6, 6, {0, 5}, false);
    EXPECT_EQ(base_text(naive, block), kBaseLines);

    DualModel dual;
    dual.dp_size_ = 6;
    dual.posterior_ = posterior_table(12, 6, {0, 5}, true);
    EXPECT_EQ(base_text(dual, block), kBaseLines);

    // Per-site engine: site i stands in column i.
    SlimNaiveModel slim_naive;
    slim_naive.dp_size_ = 2;
    slim_naive.posterior_ = posterior_table(6, 2, {0, 1}, false);
    EXPECT_EQ(base_text(slim_naive, block), kBaseLines);

    SlimDualModel slim_dual;
    slim_dual.dp_size_ = 2;
    slim_dual.posterior_ = posterior_table(12, 2, {0, 1}, true);
    EXPECT_EQ(base_text(slim_dual, block), kBaseLines);
}

// ---------------------------------------------------------------- regions

// Emissions of one site under up, down and no change.
struct Site {
    double up, down, same;
};

MethylList region_block(const std::vector<uint32_t>& positions)
{
    CountTable one(positions.size(), std::vector<float>{1});
    return MethylList("chr1", positions, one, one, one, one);
}

// All transitions log 1: start, stay and leave terms reduce to the
// emissions, and a run's score is its summed up emissions minus the larger
// of its summed no-change and down emissions (when that one leads by 30 or
// more).
Table flat_trans(uint32_t states)
{
    return Table(states, std::vector<double>(states, 0.0));
}

// Site-state rows of one column per site, the naive layout.
Table naive_emit(const std::vector<Site>& sites)
{
    Table emit(3, std::vector<double>(sites.size()));
    for (size_t k = 0; k < sites.size(); ++k) {
        emit[0][k] = sites[k].up;
        emit[1][k] = sites[k].down;
        emit[2][k] = sites[k].same;
    }
    return emit;
}

std::vector<uint32_t> distances_of(const std::vector<uint32_t>& positions)
{
    std::vector<uint32_t> d;
    for (size_t k = 0; k + 1 < positions.size(); ++k)
        d.push_back(positions[k + 1] - positions[k]);
    return d;
}

std::vector<uint32_t> one_column_per_site(size_t n)
{
    std::vector<uint32_t> c;
    for (uint32_t k = 0; k < n; ++k)
        c.push_back(k);
    return c;
}

std::string search(const std::vector<uint32_t>& positions, const Table& trans, const Table& emit,
                   bool dual, double threshold,
                   const std::vector<uint32_t>& columns = std::vector<uint32_t>())
{
    const MethylList block = region_block(positions);
    RegionInput in{&block,
                   &trans,
                   &emit,
                   columns.empty() ? one_column_per_site(positions.size()) : columns,
                   distances_of(positions),
                   dual};
    std::ostringstream out;
    std::vector<ReportedRegion> regions;
    search_regions(out, in, threshold, &regions);
    expect_as_written(out.str(), regions);
    return out.str();
}

std::string naive_search(const std::vector<uint32_t>& positions, const std::vector<Site>& sites,
                         double threshold = 0)
{
    return search(positions, flat_trans(6), naive_emit(sites), false, threshold);
}

// Sites at 100 and 150 with up emissions 6 and 6: score 12 over 51 bases.
const std::vector<uint32_t> kWorkedPositions = {100, 150};
const std::vector<Site> kWorkedSites = {{6, -1000, 0}, {6, -1000, 0}};
const char kWorkedLine[] = "chr1\t100\t151\tUP\t12\t0.235294\n";

TEST(ReportRegion, WorkedLineAndThreshold)
{
    EXPECT_EQ(naive_search(kWorkedPositions, kWorkedSites), kWorkedLine);
    // a score equal to the threshold is written, one below it is not
    EXPECT_EQ(naive_search(kWorkedPositions, kWorkedSites, 12.0), kWorkedLine);
    EXPECT_EQ(naive_search(kWorkedPositions, kWorkedSites, 12.5), "");
}

// Every model class hands the search its own emission columns and
// distances; all four find the worked line.
TEST(ReportRegion, EveryModelClassFindsTheWorkedLine)
{
    const MethylList block = region_block(kWorkedPositions);
    auto fill = [](Table& emit, uint32_t column, const Site& s) {
        emit[0][column] = s.up;
        emit[1][column] = s.down;
        emit[2][column] = s.same;
    };
    // The second set of the dual models cannot emit, which leaves the
    // first set's scores as they are.
    NaiveModel naive;
    naive.trans_ = flat_trans(6);
    naive.emit_ = Table(6, std::vector<double>(51, kLogZero));
    DualModel dual;
    dual.trans_ = flat_trans(12);
    dual.emit_ = Table(12, std::vector<double>(51, kLogZero));
    for (Table* emit : {&naive.emit_, &dual.emit_}) {
        fill(*emit, 0, kWorkedSites[0]);
        fill(*emit, 50, kWorkedSites[1]);
    }
    SlimNaiveModel slim_naive;
    slim_naive.trans_ = flat_trans(6);
    slim_naive.emit_ = naive_emit(kWorkedSites);
    SlimDualModel slim_dual;
    slim_dual.trans_ = flat_trans(12);
    slim_dual.emit_ = Table(6, std::vector<double>(2, kLogZero));
    for (uint32_t k = 0; k < 2; ++k)
        fill(slim_dual.emit_, k, kWorkedSites[k]);
    for (SlimProbabilityModel* m : {static_cast<SlimProbabilityModel*>(&slim_naive),
                                    static_cast<SlimProbabilityModel*>(&slim_dual)}) {
        m->dp_size_ = 2;
        m->dist_ = {50};
    }

    EXPECT_EQ(region_text(naive, block, 0), kWorkedLine);
    EXPECT_EQ(region_text(dual, block, 0), kWorkedLine);
    EXPECT_EQ(region_text(slim_naive, block, 0), kWorkedLine);
    EXPECT_EQ(region_text(slim_dual, block, 0), kWorkedLine);
}

// Sites 10 and 14 (gap of 4) in per-base columns 0 and 4, with distinct
// transitions on the up path: start A[5][0] = -1, leave A[0][5] = -2,
// A[0][3] = -0.25, A[3][3] = -0.5, A[3][0] = -0.125.
// Site 0: start term -1 + 5, leave term -2: score 2.
// Site 1: stay term -0.25 + 2 * -0.5 - 0.125 + 7 = 5.625; extend score
// 4 + 5.625 - 2 = 7.625 beats the start score -1 + 7 - 2 = 4.
TEST(ReportRegion, GapTermsUseTheOwnAndTheNeutralGapState)
{
    Table trans = flat_trans(6);
    trans[5][0] = -1;
    trans[0][5] = -2;
    trans[0][3] = -0.25;
    trans[3][3] = -0.5;
    trans[3][0] = -0.125;
    // Columns between the sites hold values that must not be read.
    Table emit(3, std::vector<double>(5, 100));
    const Site sites[2] = {{5, -1000, 0}, {7, -1000, 0}};
    for (int k = 0; k < 2; ++k) {
        emit[0][4 * k] = sites[k].up;
        emit[1][4 * k] = sites[k].down;
        emit[2][4 * k] = sites[k].same;
    }
    EXPECT_EQ(search({10, 14}, trans, emit, false, 0, {0, 4}), "chr1\t10\t15\tUP\t7.625\t1.525\n");
}

// Sites 10 and 11 (neighbours): stay A[0][0], start from the partners
// log_add(A[1][0], A[2][0]) and leave into them log_add(A[0][1], A[0][2]).
// Site 0: start 0 + 6, leave -2: score 4.
// Site 1: extend 6 + (-0.5 + 6) + A[0][5] = 11.5; start -1 + 6 = 5.
// A gap self-transition of -1 must not enter (the gap would count as
// 2^32 - 1 bases).
TEST(ReportRegion, NeighbouringSitesUseDirectTransitions)
{
    Table trans = flat_trans(6);
    trans[0][0] = -0.5;
    trans[1][0] = -1;
    trans[2][0] = kLogZero;
    trans[0][1] = -2;
    trans[0][2] = kLogZero;
    trans[3][3] = -1;
    EXPECT_EQ(search({10, 11}, trans, naive_emit({{6, -1000, 0}, {6, -1000, 0}}), false, 0),
              "chr1\t10\t12\tUP\t11.5\t5.75\n");
}

// Dual model where only the second set can be up (state 3) or unchanged
// (state 5). State 5 enters and leaves only through its own gap state 11
// (A[8][5] and A[5][8] are log 0), so its start and leave terms must
// combine both neutral gap states; the other states have 8 as their only
// neutral gap state.
TEST(ReportRegion, DualModelCombinesBothSets)
{
    Table trans = flat_trans(12);
    trans[8][5] = kLogZero;
    trans[5][8] = kLogZero;
    for (int s = 0; s < 5; ++s) {
        trans[11][s] = kLogZero;
        trans[s][11] = kLogZero;
    }
    Table emit(6, std::vector<double>(2));
    for (int k = 0; k < 2; ++k) {
        const double column[6] = {kLogZero, -1000, kLogZero, 6, -1000, 0};
        for (int s = 0; s < 6; ++s)
            emit[s][k] = column[s];
    }
    EXPECT_EQ(search(kWorkedPositions, trans, emit, true, 0), kWorkedLine);
}

TEST(ReportRegion, SearchCases)
{
    struct Case {
        const char* label;
        std::vector<uint32_t> positions;
        std::vector<Site> sites;
        std::string expected;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"every score below the threshold", {100, 200, 300},
         {{-1, -1, 0}, {-2, -2, 1}, {-3, -3, 0}}, ""},
        // Site 0 alone (20) is the best run at first: it is masked without
        // a line; sites 2 and 3 then form the run 4 + 5, which site 1
        // (masked neighbour on its left) cannot join.
        {"best single site is masked", {100, 200, 300, 400},
         {{20, -1000, 0}, {-15, -1000, 0}, {4, -1000, 0}, {5, -1000, 0}},
         "chr1\t300\t401\tUP\t9\t0.0891089\n"},
        // Runs 0-1 and 3-4 both score 12: the lower index comes first.
        {"equal best scores", {100, 200, 300, 400, 500},
         {{6, -1000, 0}, {6, -1000, 0}, {-20, -1000, 0}, {6, -1000, 0}, {6, -1000, 0}},
         "chr1\t100\t201\tUP\t12\t0.118812\nchr1\t400\t501\tUP\t12\t0.118812\n"},
        // At site 1 extending (0 + 5) ties with starting (5): a new run
        // starts, so no run of two sites exists.
        {"a tie between extending and starting starts", {100, 200},
         {{0, -1000, 0}, {5, -1000, 0}}, ""},
        // Up run 0-1 and down run 1-2 share site 1; each scores
        // 15 - log_add(-1000, -995).
        {"up and down regions overlap", {100, 200, 300},
         {{10, -1000, 0}, {5, 5, -1000}, {-1000, 10, 0}},
         "chr1\t100\t201\tUP\t1009.99\t9.99993\nchr1\t200\t301\tDOWN\t1009.99\t9.99993\n"},
        {"down only", {100, 102},
         {{-1000, 4, 0}, {-1000, 3, 0}}, "chr1\t100\t103\tDOWN\t7\t2.33333\n"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(naive_search(c.positions, c.sites), c.expected) << c.label;
}

// With a threshold below log 0 and no score above it, the search must still
// end, and it writes nothing.
TEST(ReportRegion, ThresholdBelowLogZeroTerminates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<uint32_t> positions = {100, 102, 110, 400};
    for (bool dual : {false, true}) {
        const uint32_t S = dual ? 6 : 3;
        Table all_nan(S, std::vector<double>(positions.size(), nan));
        // up and down impossible everywhere: every score is at or below -2e20
        Table hopeless(S, std::vector<double>(positions.size(), kLogZero));
        for (uint32_t s = 2; s < S; s += 3)
            hopeless[s].assign(positions.size(), 0.0);
        const Table trans = flat_trans(dual ? 12 : 6);
        EXPECT_EQ(search(positions, trans, all_nan, dual, -3e20), "") << "NaN, dual " << dual;
        EXPECT_EQ(search(positions, trans, hopeless, dual, -3e20), "") << "log 0, dual " << dual;
        EXPECT_EQ(search(positions, trans, hopeless, dual, kLogZero), "") << "dual " << dual;
    }
}

}  // namespace
}  // namespace zelvar
