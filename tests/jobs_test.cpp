// Threads over blocks: standard output and both reports are the same bytes
// for every --jobs value, on every model class.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "run_binary.h"

namespace {

// A fixed pseudo-random input of many blocks on three sequences: blocks of
// 1 to 30 sites, some samples without coverage, one site 1 base after the
// previous one (the loader skips its line) and single-site blocks that are
// skipped.
std::string many_blocks()
{
    uint32_t state = 12345;
    auto next = [&state](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    std::ostringstream os;
    for (int seq = 1; seq <= 3; ++seq) {
        uint32_t pos = 1000;
        for (int block = 0; block < 15; ++block) {
            const uint32_t sites = block % 7 == 3 ? 1 : 2 + next(29);
            const bool up = next(3) == 0, down = !up && next(2) == 0;
            for (uint32_t i = 0; i < sites; ++i) {
                pos += (seq == 2 && block == 5 && i == 1) ? 1 : 2 + next(60);
                const bool in_region = i > sites / 3 && i < 2 * sites / 3;
                const uint32_t high = up && in_region ? 18 : 10, low = down && in_region ? 18 : 10;
                os << "chr" << seq << ' ' << pos << ' ';
                os << next(high) << ',' << next(high) << ' ' << next(20 - high) << ','
                   << (next(9) == 0 ? 0 : 1 + next(20 - high)) << ' ';
                os << next(low) << ',' << next(low) << ',' << next(low) << ' ' << next(20 - low)
                   << ',' << next(20 - low) << ',' << next(20 - low) << '\n';
            }
            pos += 6000;
        }
    }
    return os.str();
}

}  // namespace

TEST(Jobs, EveryThreadCountGivesTheSameBytes)
{
    const std::string input = many_blocks();
    const char* const classes[] = {"--iteration 40", "--noslim --iteration 40",
                                   "--nodual --iteration 40", "--nodual --noslim --iteration 40",
                                   "--verbose --iteration 3"};
    for (const char* model : classes) {
        const std::string base = model;
        const RunResult one = run_on_input(input, base + " --jobs 1");
        ASSERT_EQ(one.status, 0) << model;
        EXPECT_NE(one.regions, "") << model;
        EXPECT_NE(one.out.find("skipped sequence: chr1"), std::string::npos) << model;
        EXPECT_NE(one.out.find("less than 2 bases after"), std::string::npos) << model;
        for (const char* jobs : {"--jobs 2", "--jobs 7", "--j=3"}) {
            SCOPED_TRACE(std::string(model) + " " + jobs);
            const RunResult many = run_on_input(input, base + " " + jobs);
            EXPECT_EQ(many.status, 0);
            EXPECT_EQ(many.out, one.out);
            EXPECT_EQ(many.bases, one.bases);
            EXPECT_EQ(many.regions, one.regions);
        }
    }
}
