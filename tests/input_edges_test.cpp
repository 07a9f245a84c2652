// Whole runs on inputs at the edges: bad tokens and close sites cost only
// their pair or line, positions that wrap, sign and padding forms the
// command line and the loader must read, and blocks too large for memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_binary.h"

namespace {

const std::string kQuick = "--nobeta --iteration 3";

// Three sites of one block; the middle line is replaced by each case.
std::string three_sites(const std::string& middle)
{
    return "chr1 100 5,3 2,1 4,6 0,1\n" + middle + "chr1 110 7,3 0,1 1,2 6,5\n";
}

// A bad count token gives the reports of the same line without that pair,
// and the run finishes.
TEST(InputEdges, BadCountCostsItsPair)
{
    const RunResult clean = run_on_input(three_sites("chr1 105 6 1 2 5\n"), kQuick);
    ASSERT_EQ(clean.status, 0);
    ASSERT_EQ(lines_of(clean.bases).size(), 3u);
    for (const char* bad :
         {"nan", "inf", "-inf", "NA", "word", "5x", "1e39", "1e400", "16777217", "0x5"}) {
        SCOPED_TRACE(bad);
        const std::string middle = std::string("chr1 105 6,") + bad + " 1,1 2 5\n";
        const RunResult r = run_on_input(three_sites(middle), kQuick);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.bases, clean.bases);
        EXPECT_EQ(r.regions, clean.regions);
        EXPECT_NE(r.out.find("\"6," + std::string(bad) + " 1,1\" is parsed as \"6 1\"\n"),
                  std::string::npos);
        EXPECT_NE(r.out.find("Zelvar - finished\n"), std::string::npos);
    }
}

// In CpG mode a site less than 2 bases after the previous one costs its
// line, and the block goes on; under --noncpg a repeated position still
// rejects its block.
TEST(InputEdges, CloseSitesCostTheirLine)
{
    const RunResult clean = run_on_input(three_sites(""), kQuick);
    ASSERT_EQ(clean.status, 0);
    ASSERT_EQ(lines_of(clean.bases).size(), 2u);
    struct Case {
        const char* line;
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {"chr1 101 1 1 1 1\n",
         "skipped chr1 101: less than 2 bases after 100 (both strands of one CpG? merge them)\n"},
        {"chr1 100 1 1 1 1\n", "skipped chr1 100: less than 2 bases after 100 (a repeated line?)\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        for (const char* engine : {"", " --noslim"}) {
            const RunResult r = run_on_input(three_sites(c.line), kQuick + engine);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.bases, clean.bases);
            EXPECT_EQ(r.regions, clean.regions);
            EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("error:"), std::string::npos);
        }
    }
    const RunResult noncpg = run_on_input(three_sites("chr1 100 1 1 1 1\n"), kQuick + " --noncpg");
    EXPECT_EQ(noncpg.status, 0);
    EXPECT_NE(noncpg.out.find("error: repeated position in non-CpG mode,\n"), std::string::npos);
    EXPECT_EQ(noncpg.bases, "");
}

// Positions that wrap past 2^32 - 1 within one block: both engines run it
// and agree, and the region end is written without wrapping.
TEST(InputEdges, BlockWrappingPastTheLargestPosition)
{
    const std::string input = "c 4294967295 9 1 1 9\nc 1 8 2 2 8\n";
    const RunResult slim = run_on_input(input, "--nobeta");
    const RunResult straight = run_on_input(input, "--nobeta --noslim");
    ASSERT_EQ(slim.status, 0);
    ASSERT_EQ(straight.status, 0);
    EXPECT_EQ(lines_of(slim.bases).size(), 2u);
    EXPECT_EQ(straight.bases, slim.bases);
    EXPECT_EQ(straight.regions, slim.regions);
    const std::vector<std::string> regions = lines_of(slim.regions);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].rfind("c\t4294967295\t4294967298\tUP\t", 0), 0u) << regions[0];
}

// Forms that are plain values: "-0" is zero, and leading zeros do not make a
// position too long.
TEST(InputEdges, NegativeZeroCountAndZeroPaddedPosition)
{
    const RunResult zero = run_on_input(three_sites(""), "--nobeta --iteration 0");
    const RunResult minus_zero = run_on_input(three_sites(""), "--nobeta --iteration -0");
    ASSERT_EQ(zero.status, 0);
    EXPECT_EQ(minus_zero.status, 0);
    EXPECT_EQ(minus_zero.out, zero.out);
    EXPECT_EQ(minus_zero.bases, zero.bases);

    const RunResult padded = run_on_input(
        "chr1 00000000100 5,3 2,1 4,6 0,1\nchr1 000000000110 7,3 0,1 1,2 6,5\n", kQuick);
    EXPECT_EQ(padded.status, 0);
    EXPECT_EQ(padded.bases, run_on_input(three_sites(""), kQuick).bases);
}

// Blocks keep whole counts up to 65535 in 16 bits and any other count as a
// float: three sequences, one of small whole counts, one with a count of
// 70000 and one of 2.5, one with a count of -0, give the recorded outputs.
TEST(InputEdges, CountsOfEveryWidthGiveTheRecordedOutputs)
{
    const std::string dir = ZELVAR_TEST_DATA "/count_widths/";
    for (const char* jobs : {"--jobs 1", "--jobs 3"}) {
        SCOPED_TRACE(jobs);
        const RunResult r = run_on_input(read_file(dir + "in.tsv"), jobs);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, read_file(dir + "in.stdout"));
        EXPECT_EQ(r.bases, read_file(dir + "in.bases"));
        EXPECT_EQ(r.regions, read_file(dir + "in.regions"));
    }
}

// A per-base block whose tables would not fit in memory is skipped with an
// error line naming its span, before anything is allocated; the run goes on.
TEST(InputEdges, PerBaseBlockTooLargeForMemory)
{
    const std::string input = "chrA 10 5 1 1 5\nchrA 4000000010 4 2 2 4\n" + three_sites("");
    const RunResult r = run_on_input(input, kQuick + " --noslim --separate 4294967295");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("error: block too large for the per-base engine: chrA 10 4000000010 "
                         "spans 4000000001 bases"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(lines_of(r.bases).size(), 2u);
    EXPECT_NE(r.out.find("Zelvar - finished\n"), std::string::npos);
}

// Old Mac line ends make the file one line: a warning says so.
TEST(InputEdges, LoneCarriageReturnIsWarnedAbout)
{
    const RunResult r = run_on_input("chr1 100 5 1 1 5\rchr1 110 4 2 2 4\r", kQuick);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("warning: line 1 of the input holds a carriage return that does not end "
                         "a line"),
              std::string::npos)
        << r.out;
    const RunResult crlf = run_on_input("chr1 100 5 1 1 5\r\nchr1 110 4 2 2 4\r\n", kQuick);
    EXPECT_EQ(crlf.out.find("warning"), std::string::npos);
}

}  // namespace
