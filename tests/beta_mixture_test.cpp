// The convergence tests of the mixture fit, read from its verbose transcript:
// a shape loop stops at the first round in which every trained a of the high
// set and every trained b of the low set moved by at most 0.01, a weight loop
// at the first round in which every weight of both sets did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "data/methyl_list.h"
#include "io/console.h"
#include "stats/global_statistics.h"

using namespace zelvar;

namespace {

// Group 1 mostly methylated, group 2 its mirror image, so that the two sets
// of a group move at different speeds and each half of a test decides some
// rounds on its own.
MethylList hand_made_sample()
{
    const float meth[] = {10, 9, 12, 8, 0, 1, 5, 20};
    const float unmeth[] = {0, 1, 1, 2, 10, 9, 5, 0};
    CountTable m1, u1, m2, u2;
    std::vector<uint32_t> positions;
    for (size_t i = 0; i < 8; ++i) {
        positions.push_back(static_cast<uint32_t>(100 + 2 * i));
        m1.push_back({meth[i]});
        u1.push_back({unmeth[i]});
        m2.push_back({unmeth[i]});
        u2.push_back({meth[i]});
    }
    return MethylList("chr1", positions, m1, u1, m2, u2);
}

struct Listing {
    std::vector<double> weights;  // high set, then low set
    std::vector<double> trained;  // a of the trained high entries, b of the trained low ones
};

// One round of the transcript: the listing before and after it, and whether
// the loop reported convergence right after it.
struct Round {
    std::string kind;  // "ab" or "w"
    Listing before, after;
    bool converged;
};

// Reads a listing of print_param whose header line was just consumed.
Listing read_listing(std::istream& in, uint32_t k)
{
    Listing l;
    std::vector<double> high_a, low_b;
    std::string line;
    while (std::getline(in, line) && !line.empty()) {
        std::istringstream fields(line);
        std::string set;
        double w, a, b;
        fields >> set >> w >> a >> b;
        l.weights.push_back(w);
        if (set == "high")
            high_a.push_back(a);
        else
            low_b.push_back(b);
    }
    l.trained.assign(high_a.begin(), high_a.begin() + k);
    l.trained.insert(l.trained.end(), low_b.begin(), low_b.begin() + k);
    return l;
}

std::vector<Round> read_rounds(const std::string& transcript, uint32_t k)
{
    std::vector<Round> rounds;
    std::istringstream in(transcript);
    std::string line, kind;
    Listing last;
    while (std::getline(in, line)) {
        if (line.rfind("outer round ", 0) == 0) {
            kind = line.find(" inner ab ") != std::string::npos ? "ab" : "w";
        } else if (line.rfind("beta mixture for sample ", 0) == 0) {
            const Listing now = read_listing(in, k);
            if (!kind.empty())
                rounds.push_back(Round{kind, last, now, false});
            kind.clear();
            last = now;
        } else if (line == "inner ab convergence" || line == "inner w convergence") {
            EXPECT_FALSE(rounds.empty());
            rounds.back().converged = true;
        }
    }
    return rounds;
}

// The largest move of each set's values in one round: trained shapes in an
// ab round, weights in a w round.
struct Moves {
    double largest[2] = {0, 0};  // high set, low set
    bool clear = true;           // every move clearly on one side of 0.01
};

Moves moves_of(const Round& r)
{
    const std::vector<double>& before = r.kind == "ab" ? r.before.trained : r.before.weights;
    const std::vector<double>& after = r.kind == "ab" ? r.after.trained : r.after.weights;
    Moves m;
    for (size_t i = 0; i < before.size(); ++i) {
        const double move = std::fabs(after[i] - before[i]);
        // Six significant digits leave each printed value within 5e-6 of it, relatively.
        if (std::fabs(move - 0.01) <= 1e-5 * (std::fabs(before[i]) + std::fabs(after[i])))
            m.clear = false;
        double& largest = m.largest[i < before.size() / 2 ? 0 : 1];
        largest = std::max(largest, move);
    }
    return m;
}

}  // namespace

TEST(MixtureFitConvergence, EachLoopStopsAtTheFirstRoundInWhichBothSetsSettled)
{
    const uint32_t k = 1;
    const std::vector<MethylList> blocks{hand_made_sample()};
    GlobalStatistics stats;
    std::vector<Round> rounds;
    {
        ConsoleCapture capture;
        stats.reset(blocks, k, /*nobeta=*/false, 50, 100, /*verbose=*/true);
        rounds = read_rounds(capture.text(), k);
    }
    ASSERT_GT(rounds.size(), 20u);

    // Rounds decided by one set alone, the other having settled, per loop:
    // [loop][set], loop 0 the shape loop.
    int decided_alone[2][2] = {{0, 0}, {0, 0}}, judged = 0;
    for (const Round& r : rounds) {
        const Moves m = moves_of(r);
        if (!m.clear)
            continue;
        ++judged;
        const bool settled[2] = {m.largest[0] <= 0.01, m.largest[1] <= 0.01};
        EXPECT_EQ(r.converged, settled[0] && settled[1])
            << r.kind << " round " << judged << ": moves " << m.largest[0] << " and "
            << m.largest[1];
        const int loop = r.kind == "ab" ? 0 : 1;
        for (int set = 0; set < 2; ++set)
            decided_alone[loop][set] += !settled[set] && settled[1 - set];
    }
    EXPECT_GT(judged, 20);
    for (int loop = 0; loop < 2; ++loop)
        for (int set = 0; set < 2; ++set)
            EXPECT_GT(decided_alone[loop][set], 0) << "loop " << loop << ", set " << set;
}

// Group 2's counts mirror group 1's, so each group's fit must find the other's
// mixture with high and low swapped; reading one group's counts for both
// would give two equal mixtures instead.
TEST(MixtureFit, EachGroupIsFittedOnItsOwnCounts)
{
    const std::vector<MethylList> blocks{hand_made_sample()};
    GlobalStatistics stats;
    {
        ConsoleCapture quiet;
        stats.reset(blocks, 1, /*nobeta=*/false, 50, 100, /*verbose=*/false);
    }
    EXPECT_NEAR(stats.high1_weight_[0], stats.low2_weight_[0], 0.01);
    EXPECT_NEAR(stats.low1_weight_[0], stats.high2_weight_[0], 0.01);
    EXPECT_NEAR(stats.high1_a_[0], stats.low2_b_[0], 0.1);
    EXPECT_NEAR(stats.low1_b_[0], stats.high2_a_[0], 0.1);
    EXPECT_GT(stats.high1_weight_[0] - stats.high2_weight_[0], 0.3);
}
