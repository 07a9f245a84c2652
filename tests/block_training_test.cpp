// A block decoded under the training another run kept of it: under its own
// kept training a block gives its own reports again, on every model class;
// and a block finds the kept training of the block of its sequence that
// shares most bases with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/block_run.h"
#include "hmm/block_training.h"
#include "hmm/models.h"
#include "io/console.h"

using namespace zelvar;

namespace {

// Two samples a group; sites 3 to 8 favour group 1, the rest neither.
MethylList trial_block(const std::string& name, uint32_t first)
{
    CountTable m1, u1, m2, u2;
    std::vector<uint32_t> positions;
    for (uint32_t i = 0; i < 14; ++i) {
        positions.push_back(first + 7 * i + (i % 3));
        const bool up = i >= 3 && i <= 8;
        const float shift = static_cast<float>(i % 4);
        m1.push_back({up ? 12 + shift : 5 + shift, up ? 11.0f : 6.0f});
        u1.push_back({up ? 1.0f : 6.0f, up ? 2 + shift : 5 + shift});
        m2.push_back({up ? 2.0f : 5 + shift, 3 + shift});
        u2.push_back({up ? 11 + shift : 6.0f, up ? 12.0f : 7.0f});
    }
    return MethylList(name, positions, m1, u1, m2, u2);
}

// A block of two sites, at `first` and `last`: a span to look up.
MethylList span(const std::string& name, uint32_t first, uint32_t last)
{
    const CountTable counts = {{1.0f}, {1.0f}};
    return MethylList(name, {first, last}, counts, counts, counts, counts);
}

template <typename Model>
void expect_same_reports_under_kept_training(const std::string& label)
{
    const MethylList block = trial_block("chr3", 1000);
    GlobalStatistics stats;
    {
        ConsoleCapture quiet;
        stats.reset(std::vector<MethylList>{block}, 1, false, 500, 10000, false);
    }
    Options o;
    Model trained, fresh;
    const BlockOutput own = run_block(trained, block, stats, o, BlockTraining{true, nullptr});
    ASSERT_TRUE(own.modelled) << label;
    ASSERT_FALSE(own.training.empty()) << label;
    TrainedBlocks kept;
    kept.add(block, own.training);
    const BlockOutput again = run_block(fresh, block, stats, o, BlockTraining{false, &kept});
    EXPECT_EQ(again.bases, own.bases) << label;
    EXPECT_EQ(again.regions, own.regions) << label;
    EXPECT_NE(own.regions, "") << label;
    // Decoded, not trained again.
    EXPECT_EQ(again.console.find('.'), std::string::npos) << label;
    EXPECT_NE(own.console.find('.'), std::string::npos) << label;
}

TEST(BlockTraining, ABlockUnderItsKeptTrainingGivesItsOwnReportsAgain)
{
    expect_same_reports_under_kept_training<SlimDualModel>("slim dual");
    expect_same_reports_under_kept_training<SlimNaiveModel>("slim naive");
    expect_same_reports_under_kept_training<DualModel>("per-base dual");
    expect_same_reports_under_kept_training<NaiveModel>("per-base naive");
}

TEST(BlockTraining, FindsTheBlockOfItsSequenceThatSharesMostBases)
{
    // Kept spans, added out of order: value 1 for chr1 1000-1100, 2 for
    // chr1 5000-5100, 3 for chr2 1000-1100.
    TrainedBlocks kept;
    kept.add(span("chr1", 5000, 5100), {2.0});
    kept.add(span("chr2", 1000, 1100), {3.0});
    kept.add(span("chr1", 1000, 1100), {1.0});
    struct Case {
        const char* name;
        uint32_t first, last;
        double found;  // 0: none
    } cases[] = {
        {"chr1", 1000, 1100, 1},  // the same span
        {"chr1", 1050, 1200, 1},  // overlaps the first span only
        {"chr1", 1100, 1100, 1},  // its last base
        {"chr2", 1050, 1200, 3},  // the same stretch of another sequence
        {"chr1", 1101, 4999, 0},  // between the spans
        {"chr3", 1000, 1100, 0},  // a sequence the run did not keep
        {"chr1", 1080, 5080, 2},  // 21 bases of the first span, 81 of the second
        {"chr1", 1020, 5020, 1},  // 81 of the first, 21 of the second
        {"chr1", 1050, 5050, 1},  // a tie: the first
    };
    for (const Case& c : cases) {
        const double* values = kept.find(span(c.name, c.first, c.last));
        const std::string label = std::string(c.name) + ":" + std::to_string(c.first) + "-" +
            std::to_string(c.last);
        if (c.found == 0) {
            EXPECT_EQ(values, nullptr) << label;
        } else {
            ASSERT_NE(values, nullptr) << label;
            EXPECT_EQ(*values, c.found) << label;
        }
    }
}

}  // namespace
