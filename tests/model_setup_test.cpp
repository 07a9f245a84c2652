// Setting a model up for one block: the block checks of reset and their
// console lines, the starting parameters of the four model classes, the
// parameter listing and the console output of training.
#include <gtest/gtest.h>

#include "app/block_run.h"
#include "io/console.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "data/methyl_list.h"
#include "hmm/models.h"
#include "stats/global_statistics.h"
#include "stats/log_add.h"

namespace zelvar {
namespace {

// One sample per group; site i has its own counts so that emissions differ
// from site to site.
MethylList make_block(const std::string& name, const std::vector<uint32_t>& positions)
{
    // The four tables have one row per site and one count per row, the single sample of that
    // group.
    CountTable m1, u1, m2, u2;
    for (size_t i = 0; i < positions.size(); ++i) {
        const float k = static_cast<float>(i);
        // Site k gets 12 - 3k and 1 + 2k in group 1 against 2 + k and 9 - k in group 2. Site 0 has
        // 12 of 13 against 2 of 11, and site 4 has 0 of 9 against 6 of 11, so the difference
        // changes sign along the block. Five sites are the limit: a sixth would get 12 - 15 = -3.
        m1.push_back({12 - 3 * k});
        u1.push_back({1 + 2 * k});
        m2.push_back({2 + k});
        u2.push_back({9 - k});
    }
    return MethylList(name, positions, m1, u1, m2, u2);
}

// Builds the statistics that reset needs from a single block, without a beta fit (nobeta is true).
// Tests that compare emissions pass the same block here and to the model.
GlobalStatistics pseudo_count_stats(const MethylList& block)
{
    GlobalStatistics stats;
    stats.reset(std::vector<MethylList>{block}, 1, /*nobeta=*/true, 500, 10000, false);
    return stats;
}

// Resets the model and returns what reached the console, with the verdict in accepted. The capture
// is opened before reset, and a rejected block's fault is told before the text is read, so the
// text holds the size lines first and the fault lines after them.
template <class Model>
std::string reset_output(Model& m, const MethylList& block, const GlobalStatistics& stats,
                         bool noncpg, bool& accepted)
{
    zelvar::ConsoleCapture capture;
    accepted = m.reset(block, stats, noncpg);
    if (!accepted)
        tell_fault(m.fault_);  // as the block's run tells it
    return capture.text();
}

// For tests that need a model ready for use and not its console lines. The ASSERT leaves only this
// helper: after a rejected block the test is marked failed, but the caller still runs on with that
// model.
template <class Model>
void reset_quietly(Model& m, const MethylList& block, const GlobalStatistics& stats, bool noncpg)
{
    bool accepted = false;
    reset_output(m, block, stats, noncpg, accepted);
    ASSERT_TRUE(accepted);
}

template <class Model>
std::string print_param_output(const Model& m)
{
    zelvar::ConsoleCapture capture;
    m.print_param();
    return capture.text();
}

// Runs at most the given number of rounds from the model's present parameters and returns the
// console text. The model keeps its new parameters, so calling this again continues the training.
template <class Model>
std::string em_output(Model& m, uint32_t iterations, bool verbose)
{
    zelvar::ConsoleCapture capture;
    m.em(iterations, verbose);
    return capture.text();
}

// Both messages end in a comma and a line end because the sequence name and the two offending
// positions follow on a line of their own.
const char kCpgError[] = "error: distance between neighbor CpGs must not be less than 2,\n";
const char kRepeatError[] = "error: repeated position in non-CpG mode,\n";

// One block with the verdict and console text expected of it. The two texts differ in their size
// lines and in the separator of the position line: spaces in the per-base engine, tabs in the
// per-site one.
struct ResetCase {
    const char* label;
    std::string name;
    std::vector<uint32_t> positions;
    bool noncpg;
    bool accepted;
    std::string straight;  // console lines of the per-base engine
    std::string slim;      // console lines of the per-site engine
};

// The per-base DP size, and the per-site path size, is last position - first position + 1; the
// per-site DP size is the number of sites. Positions 100, 105, 106, 107 give 8 columns but 4
// sites. A span of 0 or 1 is skipped before distances are checked, so 100, 100 with noncpg is
// reported as skipped and not as a repeat. Of several close pairs, the first is named.
const std::vector<ResetCase>& reset_cases()
{
    // clang-format off
    static const std::vector<ResetCase> cases = {
        {"one site", "chrA", {100}, false, false,
         "DP size: 1\nskipped sequence: chrA\n",
         "DP size: 1\npath size: 1\nskipped sequence: chrA\n"},
        {"no sites", "", {}, false, false,
         "DP size: 0\nskipped sequence: \n",
         "DP size: 0\npath size: 0\nskipped sequence: \n"},
        {"two sites at one position", "chrA", {100, 100}, true, false,
         "DP size: 1\nskipped sequence: chrA\n",
         "DP size: 2\npath size: 1\nskipped sequence: chrA\n"},
        {"neighbours without noncpg", "chrA", {100, 101}, false, false,
         std::string("DP size: 2\n") + kCpgError + "chrA 100 101\n",
         std::string("DP size: 2\npath size: 2\n") + kCpgError + "chrA\t100\t101\n"},
        {"first close pair is named", "chr2", {100, 105, 106, 107}, false, false,
         std::string("DP size: 8\n") + kCpgError + "chr2 105 106\n",
         std::string("DP size: 4\npath size: 8\n") + kCpgError + "chr2\t105\t106\n"},
        {"repeated position without noncpg", "chrA", {100, 100, 105}, false, false,
         std::string("DP size: 6\n") + kCpgError + "chrA 100 100\n",
         std::string("DP size: 3\npath size: 6\n") + kCpgError + "chrA\t100\t100\n"},
        {"repeated position with noncpg", "chrA", {100, 101, 105, 105, 110}, true, false,
         std::string("DP size: 11\n") + kRepeatError + "chrA 105 105\n",
         std::string("DP size: 5\npath size: 11\n") + kRepeatError + "chrA\t105\t105\n"},
        {"neighbours with noncpg", "chrA", {100, 101}, true, true,
         "DP size: 2\n",
         "DP size: 2\npath size: 2\n"},
        {"distance 2 without noncpg", "chrA", {100, 102, 1102}, false, true,
         "DP size: 1003\n",
         "DP size: 3\npath size: 1003\n"},
    };
    // clang-format on
    return cases;
}

template <class Model>
void check_reset_case(const ResetCase& rc, const std::string& expected)
{
    const MethylList block = make_block(rc.name, rc.positions);
    // The statistics come from a fixed block of two sites, because the block under test may be
    // empty or have a single site.
    const GlobalStatistics stats = pseudo_count_stats(make_block("x", {1, 3}));
    Model m;
    // Starts as the opposite of the expected verdict, so the last check passes only if
    // reset_output really wrote the result.
    bool accepted = !rc.accepted;
    EXPECT_EQ(reset_output(m, block, stats, rc.noncpg, accepted), expected) << rc.label;
    EXPECT_EQ(accepted, rc.accepted) << rc.label;
}

// The expected text depends on the engine alone: the naive and the dual model of one engine must
// report a block in the same words.
TEST(ModelSetup, ResetChecksTheBlockAndReports)
{
    for (const ResetCase& rc : reset_cases()) {
        check_reset_case<NaiveModel>(rc, rc.straight);
        check_reset_case<DualModel>(rc, rc.straight);
        check_reset_case<SlimNaiveModel>(rc, rc.slim);
        check_reset_case<SlimDualModel>(rc, rc.slim);
    }
}

// A separation distance near the 32-bit maximum keeps a lower position in
// the block. The per-site engine sees one long gap; the per-base engine has
// no column for a site whose offset from the first site goes down, and
// rejects the block instead of writing outside its tables.
TEST(ModelSetup, DecreasingPositionsOnlyFitThePerSiteEngine)
{
    // In unsigned 32-bit arithmetic 500 - 1000 wraps to 4294966796, far above the minimum distance
    // of 2, so the neighbour check does not reject this pair.
    const MethylList block = make_block("chrA", {1000, 500, 1200});
    const GlobalStatistics stats = pseudo_count_stats(block);
    // Offsets from the first site: 0, 2^32 - 500, 200; the third goes down.
    const std::string straight =
        "DP size: 201\nerror: positions must not decrease within a block,\n"
        "chrA 500 1200\n";
    // Set to true so that the first rejection has to change it; reset_output then overwrites it
    // for each model.
    bool accepted = true;
    NaiveModel naive;
    EXPECT_EQ(reset_output(naive, block, stats, false, accepted), straight);
    EXPECT_FALSE(accepted);
    DualModel dual;
    EXPECT_EQ(reset_output(dual, block, stats, false, accepted), straight);
    EXPECT_FALSE(accepted);
    SlimDualModel slim;
    // The path size still comes to 1200 - 1000 + 1 = 201. The two gaps agree with it modulo 2^32:
    // (2^32 - 500) + 700 leaves 200.
    EXPECT_EQ(reset_output(slim, block, stats, false, accepted), "DP size: 3\npath size: 201\n");
    EXPECT_TRUE(accepted);
}

// The stored logarithms of the starting probabilities.
double constant(char label)
{
    // Several labels stand for nearly the same probability but are not interchangeable. B and N
    // are both about 0.1, E and O both about 0.9, yet their logarithms differ from about the
    // seventh or eighth decimal on, and the tables are compared exactly.
    switch (label) {
    case 'A': return -2.4849066734313965;
    case 'B': return -2.3025851249694824;
    case 'C': return -0.4307829183849406;
    case 'D': return -0.2876820724517809;
    case 'E': return -0.10536051731351088;
    case 'F': return 0;
    case 'G': return -9.210174446411536;
    case 'H': return -0.00010002159251598641;
    case 'I': return -4.605171139662863;
    case 'J': return -0.010050326585769653;
    case 'K': return -12.205906867980957;
    case 'L': return -9.315534964090126;
    case 'M': return -10.12646518283241;
    case 'N': return -2.302584854575495;
    case 'O': return -0.10536054521799088;
    }
    // ADD_FAILURE marks the test failed without leaving the function, so a value must still be
    // returned.
    ADD_FAILURE() << "unknown label " << label;
    return 0;
}

// One permitted transition: the target state and the label of its logarithm in constant(). Targets
// that a row does not list are expected to be kLogZero.
struct Entry {
    int to;
    char label;
};
// Site states take the first half of the rows and gap states the second half, so the number of
// rows also tells the check how many site states there are.
typedef std::vector<std::vector<Entry> > Rows;  // per source state

// clang-format off
const Rows kNaive = {
    {{3, 'E'}, {5, 'B'}},
    {{4, 'E'}, {5, 'B'}},
    {{5, 'F'}},
    {{0, 'I'}, {3, 'J'}},
    {{1, 'I'}, {4, 'J'}},
    {{0, 'K'}, {1, 'K'}, {2, 'L'}, {5, 'H'}},
};
// clang-format on
const Rows kNaiveNoncpg = {
    {{0, 'A'}, {1, 'A'}, {2, 'A'}, {3, 'C'}, {5, 'B'}},
    {{0, 'A'}, {1, 'A'}, {2, 'A'}, {4, 'C'}, {5, 'B'}},
    {{0, 'A'}, {1, 'A'}, {2, 'A'}, {5, 'D'}},
    {{0, 'G'}, {3, 'H'}},
    {{1, 'G'}, {4, 'H'}},
    {{0, 'K'}, {1, 'K'}, {2, 'L'}, {5, 'H'}},
};
// The row of state 8, the gap state from which both sets of site states can be entered. Leaving
// has probability 0.0001, halved between the sets: 0.000005 + 0.000005 + 0.00004 = 0.00005 for
// each, and staying takes the other 0.9999. It must be defined before the two dual tables, which
// copy it during initialization.
const std::vector<Entry> kSharedGap = {{0, 'K'}, {1, 'K'}, {2, 'M'}, {3, 'K'},
                                       {4, 'K'}, {5, 'M'}, {8, 'H'}};
// clang-format off
const Rows kDual = {
    {{6, 'E'}, {8, 'B'}},
    {{7, 'E'}, {8, 'B'}},
    {{8, 'F'}},
    {{9, 'E'}, {8, 'B'}},
    {{10, 'E'}, {8, 'B'}},
    {{11, 'E'}, {8, 'B'}},
    {{0, 'I'}, {6, 'J'}},
    {{1, 'I'}, {7, 'J'}},
    kSharedGap,
    {{3, 'N'}, {9, 'O'}},
    {{4, 'N'}, {10, 'O'}},
    {{5, 'I'}, {11, 'J'}},
};
// clang-format on
const Rows kDualNoncpg = {
    {{0, 'A'}, {1, 'A'}, {2, 'A'}, {6, 'C'}, {8, 'B'}},
    {{0, 'A'}, {1, 'A'}, {2, 'A'}, {7, 'C'}, {8, 'B'}},
    {{0, 'A'}, {1, 'A'}, {2, 'A'}, {8, 'D'}},
    {{3, 'A'}, {4, 'A'}, {5, 'A'}, {9, 'C'}, {8, 'B'}},
    {{3, 'A'}, {4, 'A'}, {5, 'A'}, {10, 'C'}, {8, 'B'}},
    {{3, 'A'}, {4, 'A'}, {5, 'A'}, {11, 'C'}, {8, 'B'}},
    {{0, 'G'}, {6, 'H'}},
    {{1, 'G'}, {7, 'H'}},
    kSharedGap,
    {{3, 'I'}, {9, 'J'}},
    {{4, 'I'}, {10, 'J'}},
    {{5, 'I'}, {11, 'J'}},
};

// Compares a freshly reset model with its table, bit for bit. gap_initial tells whether the
// initial distribution has entries for the gap states: the per-base engine stores all N, the
// per-site engine only the S site states.
template <class Model>
void check_starting_parameters(bool noncpg, const Rows& rows, double log_uniform, bool gap_initial,
                               const std::string& label)
{
    const MethylList block = make_block("chrS", {100, 102, 110});
    const GlobalStatistics stats = pseudo_count_stats(block);
    Model m;
    reset_quietly(m, block, stats, noncpg);
    const size_t N = rows.size(), S = N / 2;

    ASSERT_EQ(m.initial_.size(), gap_initial ? N : S) << label;
    // Where gap states have an entry it must be log zero, since a path starts on the first site.
    for (size_t s = 0; s < m.initial_.size(); ++s)
        EXPECT_EQ(m.initial_[s], s < S ? log_uniform : kLogZero) << label << " initial " << s;

    ASSERT_EQ(m.trans_.size(), N) << label;
    for (size_t r = 0; r < N; ++r) {
        ASSERT_EQ(m.trans_[r].size(), N) << label;
        // Starting from log zero everywhere also checks that no transition exists beyond those
        // listed.
        std::vector<double> expected(N, kLogZero);
        for (const Entry& e : rows[r])
            expected[e.to] = constant(e.label);
        // Adds up the row as probabilities, which checks the expected tables too: in the noncpg
        // rows of site states 3/12 + 0.65 + 0.1 = 1. The tolerance of 1e-7 leaves room for the
        // rounding in the stored logarithms.
        double sum = 0;
        for (size_t s = 0; s < N; ++s) {
            EXPECT_EQ(m.trans_[r][s], expected[s]) << label << " " << r << "->" << s;
            if (m.trans_[r][s] > kLogZero)
                sum += std::exp(m.trans_[r][s]);
        }
        EXPECT_NEAR(sum, 1.0, 1e-7) << label << " row " << r;
    }
}

TEST(ModelSetup, StartingParametersOfEveryClass)
{
    // The logarithms of 1/3 and 1/6: the start is uniform over the three site states of a naive
    // model or the six of a dual one.
    const double third = -1.0986122886681098, sixth = -1.791759469228055;
    check_starting_parameters<NaiveModel>(false, kNaive, third, true, "naive");
    check_starting_parameters<NaiveModel>(true, kNaiveNoncpg, third, true, "naive noncpg");
    check_starting_parameters<DualModel>(false, kDual, sixth, true, "dual");
    check_starting_parameters<DualModel>(true, kDualNoncpg, sixth, true, "dual noncpg");
    check_starting_parameters<SlimNaiveModel>(false, kNaive, third, false, "slim naive");
    check_starting_parameters<SlimNaiveModel>(true, kNaiveNoncpg, third, false,
                                              "slim naive noncpg");
    check_starting_parameters<SlimDualModel>(false, kDual, sixth, false, "slim dual");
    check_starting_parameters<SlimDualModel>(true, kDualNoncpg, sixth, false, "slim dual noncpg");
}

// Every value is followed by a tab; the probabilities are e^v in six
// significant digits (the stored constants are not exactly the rounded
// probabilities, hence 5.00083e-06 for 0.000005).
const char kNaiveRows[] = "transition probabilities:\n"
                          "0\t0\t0\t0.9\t0\t0.1\t\n"
                          "0\t0\t0\t0\t0.9\t0.1\t\n"
                          "0\t0\t0\t0\t0\t1\t\n"
                          "0.00999999\t0\t0\t0.99\t0\t0\t\n"
                          "0\t0.00999999\t0\t0\t0.99\t0\t\n"
                          "5.00083e-06\t5.00083e-06\t9.00149e-05\t0\t0\t0.9999\t\n"
                          "\n";

// Compares whole listings where they are short and telling parts where they are long. The two
// engines must print the same transition rows and differ only in the length of the initial
// distribution.
TEST(ModelSetup, ParameterListingLayout)
{
    const MethylList block = make_block("chrP", {100, 102, 110});
    const GlobalStatistics stats = pseudo_count_stats(block);

    NaiveModel naive;
    reset_quietly(naive, block, stats, false);
    EXPECT_EQ(print_param_output(naive),
              std::string("initial distribution:\n"
                          "0.333333\t0.333333\t0.333333\t0\t0\t0\t\n") +
                  kNaiveRows);

    SlimNaiveModel slim_naive;
    reset_quietly(slim_naive, block, stats, false);
    EXPECT_EQ(print_param_output(slim_naive),
              std::string("initial distribution:\n0.333333\t0.333333\t0.333333\t\n") + kNaiveRows);

    // With noncpg the site states may follow each other directly.
    NaiveModel naive_noncpg;
    reset_quietly(naive_noncpg, block, stats, true);
    const std::string noncpg = print_param_output(naive_noncpg);
    // The first three rows show 1/12 for each site state that may follow directly, which is taken
    // from the gap share: 0.9 becomes 0.65, and 1 becomes 0.75 in the third row.
    EXPECT_NE(noncpg.find("transition probabilities:\n"
                          "0.0833333\t0.0833333\t0.0833333\t0.65\t0\t0.1\t\n"
                          "0.0833333\t0.0833333\t0.0833333\t0\t0.65\t0.1\t\n"
                          "0.0833333\t0.0833333\t0.0833333\t0\t0\t0.75\t\n"
                          "0.000100017\t0\t0\t0.9999\t0\t0\t\n"),
              std::string::npos)
        << noncpg;

    SlimDualModel slim_dual;
    reset_quietly(slim_dual, block, stats, false);
    const std::string dual = print_param_output(slim_dual);
    const std::string head = "initial distribution:\n"
                             "0.166667\t0.166667\t0.166667\t0.166667\t0.166667\t0.166667\t\n"
                             "transition probabilities:\n"
                             "0\t0\t0\t0\t0\t0\t0.9\t0\t0.1\t0\t0\t0\t\n";
    EXPECT_EQ(dual.substr(0, head.size()), head);
    // the shared no-change gap state, then the second set's gap states
    EXPECT_NE(dual.find("\n5.00083e-06\t5.00083e-06\t4.00066e-05\t5.00083e-06\t5.00083e-06\t"
                        "4.00066e-05\t0\t0\t0.9999\t0\t0\t0\t\n"
                        "0\t0\t0\t0.1\t0\t0\t0\t0\t0\t0.9\t0\t0\t\n"),
              std::string::npos)
        << dual;
    EXPECT_EQ(std::count(dual.begin(), dual.end(), '\n'),
              16);  // two headers, the values, 12 rows, the empty line
    // The last row ends in a tab like the others, then comes its line end and one empty line.
    EXPECT_EQ(dual.substr(dual.size() - 3), "\t\n\n");

    DualModel straight_dual;
    reset_quietly(straight_dual, block, stats, false);
    const std::string sd = print_param_output(straight_dual);
    EXPECT_EQ(sd.substr(0, sd.find("transition")),
              "initial distribution:\n"
              "0.166667\t0.166667\t0.166667\t0.166667\t0.166667\t0.166667\t"
              "0\t0\t0\t0\t0\t0\t\n");
    // From the transition header on, both dual engines must print identical text, so the per-site
    // checks above hold for the per-base listing as well.
    EXPECT_EQ(sd.substr(sd.find("transition")), dual.substr(dual.find("transition")));
}

// Sites at 100, 102 and 110: 11 columns in the per-base engine, the sites
// in columns 0, 2 and 10; in the per-site engine one column per site and
// the gap terms from the gap states' self-transitions.
TEST(ModelSetup, EmissionColumnsAndGapTerms)
{
    const MethylList block = make_block("chrE", {100, 102, 110});
    const GlobalStatistics stats = pseudo_count_stats(block);
    // A site's column is its position minus the first position: 0, 102 - 100 = 2 and 110 - 100 =
    // 10.
    const uint32_t site_column[3] = {0, 2, 10};
    std::vector<double> kind[3];  // up, down, no change per site
    for (uint32_t i = 0; i < 3; ++i) {
        kind[0].push_back(stats.pup(block, i));
        kind[1].push_back(stats.pdown(block, i));
        kind[2].push_back(stats.pnochange(block, i));
    }
    // The sites must differ in their emissions, or a value stored in the wrong site's column would
    // go unnoticed below.
    ASSERT_NE(kind[0][0], kind[0][1]);
    ASSERT_NE(kind[0][1], kind[0][2]);

    NaiveModel naive;
    DualModel dual;
    reset_quietly(naive, block, stats, false);
    reset_quietly(dual, block, stats, false);
    // The casts give both pointers one common type, which the braced list needs for its element
    // type to be deduced.
    for (ProbabilityModel* m :
         {static_cast<ProbabilityModel*>(&naive), static_cast<ProbabilityModel*>(&dual)}) {
        const uint32_t N = m->num_states_, S = m->num_site_states_;
        ASSERT_EQ(m->dp_size_, 11u);
        ASSERT_EQ(m->emit_.size(), N);
        for (uint32_t s = 0; s < N; ++s) {
            ASSERT_EQ(m->emit_[s].size(), 11u);
            for (uint32_t c = 0; c < 11; ++c) {
                int site = -1;
                for (int i = 0; i < 3; ++i)
                    if (site_column[i] == c)
                        site = i;
                // A column admits only one half of the states. At a site the gap states are
                // impossible; between sites the site states are impossible and the gap states emit
                // with log probability 0, that is, probability 1. The second set of a dual model
                // repeats the order up, down, no change, hence s % 3.
                double expected;
                if (s >= S)
                    expected = site >= 0 ? kLogZero : 0.0;
                else
                    expected = site >= 0 ? kind[s % 3][site] : kLogZero;
                EXPECT_EQ(m->emit_[s][c], expected)
                    << "N=" << N << " state " << s << " column " << c;
            }
        }
    }

    SlimNaiveModel slim_naive;
    SlimDualModel slim_dual;
    reset_quietly(slim_naive, block, stats, false);
    reset_quietly(slim_dual, block, stats, false);
    for (SlimProbabilityModel* m : {static_cast<SlimProbabilityModel*>(&slim_naive),
                                    static_cast<SlimProbabilityModel*>(&slim_dual)}) {
        const uint32_t N = m->num_states_, S = m->num_site_states_;
        EXPECT_EQ(m->dp_size_, 3u);
        EXPECT_EQ(m->path_size_, 11u);
        // One distance per pair of neighbours, so one entry fewer than there are sites: 102 - 100
        // = 2 and 110 - 102 = 8.
        EXPECT_EQ(m->dist_, (std::vector<uint32_t>{2, 8}));
        ASSERT_EQ(m->emit_.size(), S);
        for (uint32_t s = 0; s < S; ++s) {
            ASSERT_EQ(m->emit_[s].size(), 3u);
            for (uint32_t i = 0; i < 3; ++i)
                EXPECT_EQ(m->emit_[s][i], kind[s % 3][i]) << "N=" << N << " state " << s;
        }
        // One row per gap state and one column per gap. A gap of distance d has d - 1 positions
        // between its sites, and passing through them takes d - 2 self-transitions.
        ASSERT_EQ(m->gap_stay_.size(), N - S);
        for (uint32_t g = 0; g < N - S; ++g) {
            ASSERT_EQ(m->gap_stay_[g].size(), 2u);
            EXPECT_EQ(m->gap_stay_[g][0], 0.0) << "gap of 2 has no stay, state " << S + g;
            // Distance 8 leaves 7 positions and so 6 stays, each adding the logarithm of the
            // self-transition. The comparison allows for rounding in the last digits, while the
            // empty sum above must be exactly 0.
            EXPECT_DOUBLE_EQ(m->gap_stay_[g][1], 6 * m->trans_[S + g][S + g]) << "state " << S + g;
        }
    }
}

// A block that training settles on within the limit.
MethylList training_block()
{
    // The distances are 2, 3, 25 and 2, so training meets gaps without a stay as well as a long
    // one.
    return make_block("chrT", {100, 102, 105, 130, 132});
}

// Finds out how many rounds the model needs, then trains fresh models to one round less, to
// exactly that number and round by round. All must agree with the first run, so the result may not
// depend on how the rounds are divided among calls of em.
template <class Model>
void check_quiet_training_output(const std::string& label)
{
    const MethylList block = training_block();
    const GlobalStatistics stats = pseudo_count_stats(block);
    Model m;
    reset_quietly(m, block, stats, false);
    // With a limit of 0 no round runs and nothing is printed, not even a line end.
    EXPECT_EQ(em_output(m, 0, false), "") << label;

    const std::string converged = em_output(m, 500, false);
    ASSERT_TRUE(std::regex_match(converged, std::regex("\\.+convergence\n"))) << label << converged;
    // One dot is printed per round and nothing stands before the word, so the index of its first
    // letter is the number of rounds: in "...convergence" it is 3.
    const size_t rounds = converged.find('c');
    // At least two rounds are needed, so that the run of one round less still trains.
    ASSERT_GE(rounds, 2u) << label;

    // One round short of convergence: only the dots, no end of line.
    Model short_of_it;
    reset_quietly(short_of_it, block, stats, false);
    EXPECT_EQ(em_output(short_of_it, static_cast<uint32_t>(rounds - 1), false),
              std::string(rounds - 1, '.'))
        << label;

    // Exactly as many rounds as needed still reports convergence.
    Model exact;
    reset_quietly(exact, block, stats, false);
    EXPECT_EQ(em_output(exact, static_cast<uint32_t>(rounds), false), converged) << label;
    // Exact equality is intended: the same block, start and number of rounds must give the same
    // bits.
    EXPECT_EQ(exact.trans_, m.trans_) << label;
    EXPECT_EQ(exact.initial_, m.initial_) << label;

    // Round by round: convergence comes in the first round in which no
    // probability moved by more than 1e-4.
    Model step;
    reset_quietly(step, block, stats, false);
    for (size_t round = 1; round <= rounds; ++round) {
        // Copies, taken before the round because em overwrites the model's tables in place.
        const std::vector<double> initial = step.initial_;
        const Table trans = step.trans_;
        const std::string out = em_output(step, 1, false);
        // The largest change of any initial or transition probability in this round. It is
        // measured on probabilities and not on logarithms, where a tiny probability could move far
        // without mattering and log zero would get in the way.
        double moved = 0;
        for (size_t s = 0; s < initial.size(); ++s)
            moved = std::max(moved, std::fabs(linear(step.initial_[s]) - linear(initial[s])));
        for (size_t r = 0; r < trans.size(); ++r)
            for (size_t s = 0; s < trans.size(); ++s)
                moved = std::max(moved, std::fabs(linear(step.trans_[r][s]) - linear(trans[r][s])));
        // Checks the threshold from both sides: earlier rounds must move something by more than
        // 1e-4, and the last must not.
        if (round < rounds) {
            EXPECT_EQ(out, ".") << label << " round " << round;
            EXPECT_GT(moved, 1e-4) << label << " round " << round;
        } else {
            EXPECT_EQ(out, ".convergence\n") << label;
            EXPECT_LE(moved, 1e-4) << label;
        }
    }
    // The small update of the converging round is kept, so the stepped model ends with the same
    // transitions as the uninterrupted one.
    EXPECT_EQ(step.trans_, m.trans_) << label;
}

// Pins the order of the verbose report: the listing before training, the steps of the round, the
// listing after it. No dots appear in this mode.
template <class Model>
void check_verbose_training_output(const std::string& label)
{
    const MethylList block = training_block();
    const GlobalStatistics stats = pseudo_count_stats(block);
    Model m;
    reset_quietly(m, block, stats, false);
    const std::string before = print_param_output(m);
    // Even without a round the parameters are listed and the heading printed. The model is left
    // unchanged, so the text in before still describes the start of the next call.
    EXPECT_EQ(em_output(m, 0, true), before + "parameter estimation\n") << label;

    const std::string one_round = em_output(m, 1, true);
    const std::string after = print_param_output(m);
    // The two listings must differ, or the comparison below could not tell whether em printed the
    // old or the updated parameters last.
    EXPECT_NE(before, after) << label;
    // Rounds are numbered from 0. One round does not settle this block, so no convergence line is
    // expected.
    EXPECT_EQ(one_round,
              before +
                  "parameter estimation\nround 0\nforward backward\n"
                  "expected counts\nparameter update\n" +
                  after)
        << label;
}

// The same expectations apply to the four classes, so the progress text may not depend on the
// engine or on the number of states. Only the number of rounds may differ, which the quiet check
// measures for each class.
TEST(ModelSetup, TrainingConsoleOutput)
{
    check_quiet_training_output<NaiveModel>("naive");
    check_quiet_training_output<DualModel>("dual");
    check_quiet_training_output<SlimNaiveModel>("slim naive");
    check_quiet_training_output<SlimDualModel>("slim dual");
    check_verbose_training_output<NaiveModel>("naive");
    check_verbose_training_output<DualModel>("dual");
    check_verbose_training_output<SlimNaiveModel>("slim naive");
    check_verbose_training_output<SlimDualModel>("slim dual");
}

}  // namespace
}  // namespace zelvar
