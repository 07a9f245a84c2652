// The end-of-run summary on standard error: counts of what was read,
// modelled, skipped and written, and the cost of the run.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "run_binary.h"

namespace {

// A header, a line without coverage in group 2 and a site 1 base after the
// previous one are skipped; four blocks: three sites (modelled), then one
// site each.
const std::string kInput = "chrom pos m1 u1 m2 u2\n"
                           "chr1 100 9,8 1,2 1,2 9,8\n"
                           "chr1 105 8,9 2,1 2,1 8,9\n"
                           "chr1 110 9,9 1,1 1,1 9,9\n"
                           "chr1 120 5,5 5,5 0,0 0,0\n"
                           "chr1 20000 5 5 5 5\n"
                           "chr1 40000 5 5 5 5\n"
                           "chr1 40001 5 5 5 5\n"
                           "chr2 5 5 5 5 5\n";

size_t lines_with(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (const std::string& line : lines_of(text))
        n += line.find(word) != std::string::npos;
    return n;
}

}  // namespace

TEST(Summary, CountsWhatTheRunReadModelledSkippedAndWrote)
{
    for (const char* jobs : {"--jobs 1", "--jobs 3"}) {
        SCOPED_TRACE(jobs);
        const RunResult r = run_on_input(kInput, std::string("--iteration 20 ") + jobs);
        ASSERT_EQ(r.status, 0);
        const std::vector<std::string> lines = lines_of(r.summary);
        ASSERT_EQ(lines.size(), 5u) << r.summary;
        EXPECT_EQ(lines[0], "[zelvar] sites read: 6 in 4 blocks; lines skipped: 3");
        EXPECT_EQ(lines[1], "[zelvar] blocks modelled: 1 (3 sites)");
        EXPECT_EQ(lines[2],
                  "[zelvar] blocks skipped: 3 (3 sites); most common reason: single "
                  "site (3 blocks, 3 sites)");
        EXPECT_EQ(lines[3],
                  "[zelvar] regions written: " + std::to_string(lines_with(r.regions, "\tUP\t")) +
                      " UP, " + std::to_string(lines_with(r.regions, "\tDOWN\t")) + " DOWN");
        EXPECT_NE(r.regions, "");
        EXPECT_TRUE(std::regex_match(lines[4],
                                     std::regex("\\[zelvar\\] real time: [0-9]+\\.[0-9]{2} "
                                                "s; CPU time: [0-9]+\\.[0-9]{2} s; peak "
                                                "memory: [0-9]+\\.[0-9] MiB")))
            << lines[4];
        // Standard output ends as before.
        const std::string last = "\nZelvar - finished\n";
        EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
    }
}

// The reason is the model's own message; here two blocks repeat a position
// in non-CpG mode and one block has a single site.
TEST(Summary, RejectedBlocksNameTheModelsReason)
{
    const RunResult r = run_on_input("chr1 10 5 5 5 5\nchr1 10 5 5 5 5\nchr1 12 5 5 5 5\n"
                                     "chr2 90 5 5 5 5\nchr2 90 5 5 5 5\nchr2 95 5 5 5 5\n"
                                     "chr3 7 5 5 5 5\n",
                                     "--noncpg");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.summary.find("[zelvar] blocks skipped: 3 (7 sites); most common reason: "
                             "repeated position in non-CpG mode (2 blocks, 6 sites)\n"),
              std::string::npos)
        << r.summary;
    EXPECT_NE(r.summary.find("[zelvar] regions written: 0 UP, 0 DOWN\n"), std::string::npos);
}

// A block too short to model without an error line of its own: two sites
// 2^32 - 1 apart (a span that wraps to 0 in 32 bits), and a block whose
// first and last sites share a position. The console keeps its lines.
TEST(Summary, ShortBlocksNameTheirOwnReason)
{
    const struct {
        const char* input;
        const char* reason;
    } cases[] = {
        {"chrE 0 5 5 5 5\nchrE 4294967295 5 5 5 5\n", "span of 2^32 bases (1 blocks, 2 sites)"},
        {"chrF 5 5 5 5 5\nchrF 7 5 5 5 5\nchrF 5 5 5 5 5\n",
         "first and last sites at one position (1 blocks, 3 sites)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const RunResult r = run_on_input(c.input, "--nobeta --separate 4294967295");
        ASSERT_EQ(r.status, 0);
        EXPECT_NE(r.summary.find(std::string("most common reason: ") + c.reason + "\n"),
                  std::string::npos)
            << r.summary;
        EXPECT_NE(r.out.find("path size: "), std::string::npos);
        EXPECT_NE(r.out.find("\nskipped sequence: "), std::string::npos);
    }
}
