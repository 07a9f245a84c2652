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

// An input of about 3 MB, read in several batches, with every kind of line
// the loader tells of: pairs it cleans, unreadable positions, blank lines,
// sites 1 base apart, a lone carriage return in the last batch and a line
// longer than a batch. lone_cr_line is the number of the line with the
// carriage return.
std::string many_batches(uint32_t& lone_cr_line)
{
    std::ostringstream os;
    uint32_t line = 0, pos = 1000;
    auto site = [&](int seq, const std::string& counts) {
        os << "chr" << seq << ' ' << pos << ' ' << counts << '\n';
        ++line;
    };
    for (uint32_t i = 0; i < 90000; ++i) {
        const int seq = 1 + static_cast<int>(i / 30000);
        pos = i % 30000 == 0 ? 1000 : pos + (i % 300 == 0 ? 6000 : 2 + i % 50);
        switch (i % 1000) {
        case 11: os << "chr" << seq << " 12x 1,2 3,4 5 6\n", ++line; break;
        case 12: os << "\n", ++line; break;
        case 13: site(seq, "0,0 0,0 1,2 3,4"); break;
        case 14: pos += 1, site(seq, "1,2 3,4 5 6"); break;  // 1 base after the last site
        default: site(seq, i % 7 == 0 ? "0,5 0,6 7 8" : "5,6 7,8 9 10"); break;
        }
        if (i == 40000)
            os << "chr2 " << std::string(1500000, '9') << "x 1 2 3 4\n", ++line;
        if (i == 80000) {
            os << "chr3 " << ++pos << " 1,2 3,4 5\r 6\n";
            lone_cr_line = ++line;
        }
    }
    return os.str();
}

}  // namespace

// The lines are parsed on the threads, a batch at a time, and read ahead
// while the loader builds the blocks: what it prints keeps its order.
TEST(Jobs, LoaderMessagesKeepTheirOrderOverManyBatches)
{
    uint32_t lone_cr_line = 0;
    const std::string input = many_batches(lone_cr_line);
    const std::string options = "--nobeta --fit-only --write-stats stats.txt";
    const RunResult one = run_on_input(input, options + " --jobs 1");
    ASSERT_EQ(one.status, 0) << one.out;
    for (const char* told :
         {"\"0,5 0,6\" is parsed as \"5 6\"", "\"0,0 0,0\" is parsed as an empty line",
          "\" \" is parsed as an empty line", "\"chr2 12x 1,2 3,4 5 6\" is skipped",
          "less than 2 bases after", "new sequence: chr3"})
        EXPECT_NE(one.out.find(told), std::string::npos) << told;
    EXPECT_NE(one.out.find("\"chr2 " + std::string(195, '9') + "...\" is skipped"),
              std::string::npos);
    EXPECT_NE(one.out.find("warning: line " + std::to_string(lone_cr_line) + " of the input"),
              std::string::npos);
    for (const std::string& jobs : sweep_jobs({"--jobs 2", "--jobs 7"})) {
        SCOPED_TRACE(jobs);
        const RunResult many = run_on_input(input, options + " " + jobs);
        EXPECT_EQ(many.status, 0);
        EXPECT_EQ(many.out, one.out);
        EXPECT_EQ(many.summary, one.summary);
    }
}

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
        for (const std::string& jobs : sweep_jobs({"--jobs 2", "--jobs 7", "--j=3"})) {
            SCOPED_TRACE(model + (" " + jobs));
            const RunResult many = run_on_input(input, base + " " + jobs);
            EXPECT_EQ(many.status, 0);
            EXPECT_EQ(many.out, one.out);
            EXPECT_EQ(many.bases, one.bases);
            EXPECT_EQ(many.regions, one.regions);
        }
    }
}
