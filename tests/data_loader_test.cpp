// Line parsing helpers and the streaming block loader, with its console lines.
#include <gtest/gtest.h>

#include "run_binary.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_loader.h"
#include "data/methyl_list.h"
#include "io/console.h"

using namespace zelvar;

namespace {

typedef std::vector<std::string> Lines;

std::string empty_line_message(const std::string& meth, const std::string& unmeth)
{
    return "\"" + meth + " " + unmeth + "\" is parsed as an empty line";
}

std::string parsed_as_message(const std::string& meth, const std::string& unmeth,
                              const std::string& kept_meth, const std::string& kept_unmeth)
{
    return "\"" + meth + " " + unmeth + "\" is parsed as \"" + kept_meth + " " + kept_unmeth + "\"";
}

// The message for a line whose count fields are all empty: " " is parsed as ...
const std::string kBlankLineMessage = empty_line_message("", "");

template <typename Row>
std::string row_text(const Row& row)
{
    std::ostringstream os;
    for (size_t i = 0; i < row.size(); ++i)
        os << (i ? "," : "") << row[i];
    return os.str();
}

// One site of a block as "name position m1/u1 m2/u2".
std::string site_text(const MethylList& b, size_t i)
{
    return b.name + " " + std::to_string(b.positions[i]) + " " + row_text(b.meth1[i]) + "/" +
        row_text(b.unmeth1[i]) + " " + row_text(b.meth2[i]) + "/" + row_text(b.unmeth2[i]);
}

// One request to the loader: what it returned and what it printed.
struct Request {
    std::unique_ptr<MethylList> block;
    Lines console;
};

Request request(DataLoader& loader, uint32_t separate)
{
    Request r;
    zelvar::ConsoleCapture capture;
    r.block = loader.get(separate);
    r.console = lines_of(capture.text());
    return r;
}

// Every request until the end is reported, the end included.
std::vector<Request> read_all(DataLoader& loader, uint32_t separate)
{
    std::vector<Request> out;
    for (int guard = 0; guard < 100; ++guard) {
        out.push_back(request(loader, separate));
        if (!out.back().block)
            break;
    }
    return out;
}

// The whole input as blocks, each a list of site texts, and the console lines.
struct Loaded {
    std::vector<Lines> blocks;
    Lines console;
    bool ended = false;  // the last request returned null
};

Loaded load(const std::string& input, uint32_t separate = 5000)
{
    std::istringstream in(input);
    DataLoader loader(in);
    Loaded out;
    for (Request& r : read_all(loader, separate)) {
        out.console.insert(out.console.end(), r.console.begin(), r.console.end());
        if (!r.block) {
            out.ended = true;
            break;
        }
        Lines sites;
        for (size_t i = 0; i < r.block->positions.size(); ++i)
            sites.push_back(site_text(*r.block, i));
        out.blocks.push_back(sites);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- split, join

TEST(DataLoaderSplit, CommaSeparatedTokens)
{
    struct Case {
        std::string text;
        Lines tokens;
    };
    const Case cases[] = {
        {"", {}},
        {"7", {"7"}},
        {"1,2", {"1", "2"}},
        {"1,2,", {"1", "2"}},
        {"1,,2", {"1", "", "2"}},
        {",", {""}},
        {",1", {"", "1"}},
        {"1,2,,", {"1", "2", ""}},
        {" 1 ,2.5e1", {" 1 ", "2.5e1"}},
    };
    for (const Case& c : cases) {
        Lines out = {"stale", "tokens"};
        split(out, c.text);
        EXPECT_EQ(out, c.tokens) << "text \"" << c.text << "\"";
    }
}

TEST(DataLoaderJoin, DefaultFloatFormattingSeparatedByCommas)
{
    struct Case {
        std::vector<float> values;
        std::string text;
    };
    const Case cases[] = {
        {{}, ""},
        {{1.0f}, "1"},
        {{5, 3}, "5,3"},
        {{2.5f, 0.1f, 0}, "2.5,0.1,0"},
        {{100000.0f, 1000000.0f, 1234567.0f}, "100000,1e+06,1.23457e+06"},
        {{0.0001f, 0.00001f}, "0.0001,1e-05"},
        {{999999.0f, 16777216.0f, -0.0f}, "999999,1.67772e+07,-0"},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        join(out, c.values);
        EXPECT_EQ(out, c.text);
    }
}

// ---------------------------------------------------------------- parse_counts

TEST(DataLoaderParseCounts, CleansOneGroup)
{
    struct Case {
        std::string meth, unmeth;
        bool kept;
        std::vector<float> meth_out, unmeth_out;
        Lines console;
    };
    // clang-format off
    const Case cases[] = {
        // Clean lists: no message.
        {"5,3", "2,1", true, {5, 3}, {2, 1}, {}},
        {"1,2,", "3,4,", true, {1, 2}, {3, 4}, {}},
        {"0.5", "0", true, {0.5f}, {0}, {}},
        {"0", "0.5", true, {0}, {0.5f}, {}},
        {"2.5", "1e1", true, {2.5f}, {10}, {}},
        // Signs, fractions and exponents of decimal numbers; 2^24 is the
        // largest count kept.
        {"+5,.5,5.,-0", "1,2,3,1", true, {5, 0.5f, 5, 0}, {1, 2, 3, 1}, {}},
        {"16777216", "1E+0", true, {16777216}, {1}, {}},
        {"0000000000012", "2.50000000000000000000000000000000000000000000000000000000000000000001",
         true, {12}, {2.5f}, {}},
        // A token that is not a finite decimal number, or a count that a
        // float cannot hold exactly, costs its pair.
        {"nan,1", "1,1", true, {1}, {1}, {parsed_as_message("nan,1", "1,1", "1", "1")}},
        {"1,inf", "1,1", true, {1}, {1}, {parsed_as_message("1,inf", "1,1", "1", "1")}},
        {"1,1", "NA,2", true, {1}, {2}, {parsed_as_message("1,1", "NA,2", "1", "2")}},
        {"abc,1", "2,2", true, {1}, {2}, {parsed_as_message("abc,1", "2,2", "1", "2")}},
        {"3x,1", "4.5y,1", true, {1}, {1}, {parsed_as_message("3x,1", "4.5y,1", "1", "1")}},
        {"0x10,1", "1,1", true, {1}, {1}, {parsed_as_message("0x10,1", "1,1", "1", "1")}},
        {"1e39,1", "1,1", true, {1}, {1}, {parsed_as_message("1e39,1", "1,1", "1", "1")}},
        {"1,1e400", "1,1", true, {1}, {1}, {parsed_as_message("1,1e400", "1,1", "1", "1")}},
        {"16777217,1", "1,1", true, {1}, {1}, {parsed_as_message("16777217,1", "1,1", "1", "1")}},
        {"1,1", "1,4294967296", true, {1}, {1}, {parsed_as_message("1,1", "1,4294967296", "1", "1")}},
        {"1,-1e30", "1,1", true, {1}, {1}, {parsed_as_message("1,-1e30", "1,1", "1", "1")}},
        {"1e,.,-,+", "1,1,1,1", false, {}, {}, {empty_line_message("1e,.,-,+", "1,1,1,1")}},
        // A pair without coverage is dropped.
        {"5,0,3", "2,0,1", true, {5, 3}, {2, 1}, {parsed_as_message("5,0,3", "2,0,1", "5,3", "2,1")}},
        {"0.4,1", "0.3,1", true, {1}, {1}, {parsed_as_message("0.4,1", "0.3,1", "1", "1")}},
        {"0.25,1.5", "0.3,2", true, {1.5f}, {2}, {parsed_as_message("0.25,1.5", "0.3,2", "1.5", "2")}},
        // Negative counts drop their pair.
        {"-1,2", "3,4", true, {2}, {4}, {parsed_as_message("-1,2", "3,4", "2", "4")}},
        {"1,2", "3,-4", true, {1}, {3}, {parsed_as_message("1,2", "3,-4", "1", "3")}},
        // Lists of different lengths keep the common prefix.
        {"1,2", "3", true, {1}, {3}, {parsed_as_message("1,2", "3", "1", "3")}},
        {"1,2,3", "4,5", true, {1, 2}, {4, 5}, {parsed_as_message("1,2,3", "4,5", "1,2", "4,5")}},
        // An empty token drops its pair.
        {"1,,2", "3,4,5", true, {1, 2}, {3, 5}, {parsed_as_message("1,,2", "3,4,5", "1,2", "3,5")}},
        // Nothing left.
        {"", "", false, {}, {}, {kBlankLineMessage}},
        {"1", "", false, {}, {}, {empty_line_message("1", "")}},
        {"0.49", "0.49", false, {}, {}, {empty_line_message("0.49", "0.49")}},
        {"0,0", "0,0", false, {}, {}, {empty_line_message("0,0", "0,0")}},
        {"a", "b", false, {}, {}, {empty_line_message("a", "b")}},
        {"-2", "5", false, {}, {}, {empty_line_message("-2", "5")}},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<float> meth = {99}, unmeth = {98, 97};
        zelvar::ConsoleCapture capture;
        const bool kept = parse_counts(meth, unmeth, c.meth, c.unmeth);
        const Lines console = lines_of(capture.text());
        SCOPED_TRACE("fields \"" + c.meth + "\" \"" + c.unmeth + "\"");
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(meth, c.meth_out);
        EXPECT_EQ(unmeth, c.unmeth_out);
        EXPECT_EQ(console, c.console);
    }
}

// ---------------------------------------------------------------- DataLoader

TEST(DataLoader, OneSequenceWithinTheDistanceIsOneBlock)
{
    const Loaded r = load("chr1\t468\t5,0,3\t2,0,1\t4,6\t0,1\n"
                          "chr1 470 1 2 3 4\n"
                          "  chr1  470\t2.5 0.5 1e1 0 trailing fields\n");
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.blocks,
              (std::vector<Lines>{
                  {"chr1 468 5,3/2,1 4,6/0,1", "chr1 470 1/2 3/4", "chr1 470 2.5/0.5 10/0"}}));
    EXPECT_EQ(r.console,
              (Lines{parsed_as_message("5,0,3", "2,0,1", "5,3", "2,1"), "new sequence: chr1"}));
}

TEST(DataLoader, BlocksAreRecordsWithTheirTotals)
{
    std::istringstream in("chr2 10 1,2 3,4 5 6\n");
    DataLoader loader(in);
    const Request r = request(loader, 5000);
    ASSERT_TRUE(r.block);
    EXPECT_EQ(r.block->name, "chr2");
    EXPECT_EQ(r.block->total1, (CountTable{{4, 6}}));
    EXPECT_EQ(r.block->total1_sum, (std::vector<float>{10}));
    EXPECT_EQ(r.block->total2_sum, (std::vector<float>{11}));
    EXPECT_FALSE(request(loader, 5000).block);
}

TEST(DataLoader, GapEqualToTheDistanceStaysInTheBlock)
{
    struct Case {
        std::string input;
        uint32_t separate;
        std::vector<Lines> blocks;
    };
    // clang-format off
    const Case cases[] = {
        {"c 100 1 1 1 1\nc 5100 2 2 2 2\n", 5000, {{"c 100 1/1 1/1", "c 5100 2/2 2/2"}}},
        {"c 100 1 1 1 1\nc 5101 2 2 2 2\n", 5000, {{"c 100 1/1 1/1"}, {"c 5101 2/2 2/2"}}},
        {"c 7 1 1 1 1\nc 17 2 2 2 2\nc 28 3 3 3 3\n", 10,
         {{"c 7 1/1 1/1", "c 17 2/2 2/2"}, {"c 28 3/3 3/3"}}},
        // A repeated position stays; a lower one starts a new block.
        {"c 50 1 1 1 1\nc 50 2 2 2 2\nc 49 3 3 3 3\n", 5000,
         {{"c 50 1/1 1/1", "c 50 2/2 2/2"}, {"c 49 3/3 3/3"}}},
        // ... unless the distance covers the unsigned wrap-around.
        {"c 100 1 1 1 1\nc 50 2 2 2 2\n", 4294967295u, {{"c 100 1/1 1/1", "c 50 2/2 2/2"}}},
        {"c 100 1 1 1 1\nc 50 2 2 2 2\n", 4294967246u, {{"c 100 1/1 1/1", "c 50 2/2 2/2"}}},
        {"c 100 1 1 1 1\nc 50 2 2 2 2\n", 4294967245u, {{"c 100 1/1 1/1"}, {"c 50 2/2 2/2"}}},
        // The gap is measured from the held-over site that opened the block.
        {"c 100 1 1 1 1\nc 6000 2 2 2 2\nc 11000 3 3 3 3\n", 5000,
         {{"c 100 1/1 1/1"}, {"c 6000 2/2 2/2", "c 11000 3/3 3/3"}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + "separate " + std::to_string(c.separate));
        const Loaded r = load(c.input, c.separate);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.blocks, c.blocks);
        EXPECT_EQ(r.console, Lines(c.blocks.size(), "new sequence: c"));
    }
}

TEST(DataLoader, SequenceChangeCutsAndTheHeldOverSiteOpensTheNextBlock)
{
    std::istringstream in("chr1 10 1 1 1 1\n"
                          "chr1 20 2 0 0 2\n"
                          "chr2 20 3,0 4,0 5 6\n"
                          "chr2 30 7 7 7 7\n"
                          "chr1 40 8 8 8 8\n");
    DataLoader loader(in);
    const std::vector<Request> rs = read_all(loader, 5000);
    ASSERT_EQ(rs.size(), 4u);
    ASSERT_TRUE(rs[0].block && rs[1].block && rs[2].block);
    EXPECT_FALSE(rs[3].block);

    EXPECT_EQ(rs[0].block->name, "chr1");
    EXPECT_EQ(rs[0].block->positions, (std::vector<uint32_t>{10, 20}));
    // The line that ends the first block is parsed (and reported) while the
    // first block is read; the second block is announced when it is requested.
    EXPECT_EQ(rs[0].console,
              (Lines{"new sequence: chr1", parsed_as_message("3,0", "4,0", "3", "4")}));

    EXPECT_EQ(rs[1].block->name, "chr2");
    EXPECT_EQ(site_text(*rs[1].block, 0), "chr2 20 3/4 5/6");
    EXPECT_EQ(site_text(*rs[1].block, 1), "chr2 30 7/7 7/7");
    EXPECT_EQ(rs[1].block->positions.size(), 2u);
    EXPECT_EQ(rs[1].console, (Lines{"new sequence: chr2"}));

    // Back on chr1: a block of its own, not merged with the first.
    EXPECT_EQ(rs[2].block->name, "chr1");
    EXPECT_EQ(rs[2].block->positions, (std::vector<uint32_t>{40}));
    EXPECT_EQ(rs[2].console, (Lines{"new sequence: chr1"}));
    EXPECT_TRUE(rs[3].console.empty());
}

TEST(DataLoader, RejectedLinesAreReportedAndSkipped)
{
    const Loaded r = load("chrom pos m1 u1 m2 u2\n"  // header: position cannot be read
                          "chr1 100 1 1 1 1\n"
                          "\n"                        // empty line
                          "chr2 150 0 0 1 1\n"        // group 1 empty: group 2 not looked at
                          "chr1 160 5,0 2,0 1,2 3\n"  // group 1 cleaned, group 2 cleaned
                          "chr3 170 2 2 0,0 0,0\n"    // group 2 empty
                          "chr1 180 a b 1 1\n"        // non-numeric counts cost their pair
                          "chr1 90000 0 0 1 1\n"      // far away, but rejected
                          "chr1\n"                    // name only
                          "chr1 190 1 1 1\n"          // missing last field
                          "   \t \n"                  // whitespace only
                          "chr1 200 3 3 3 3\n");
    ASSERT_TRUE(r.ended);
    // Skipped lines take no part in the cut test: neither the other names nor
    // the far position cut the chr1 block.
    EXPECT_EQ(r.blocks,
              (std::vector<Lines>{{"chr1 100 1/1 1/1", "chr1 160 5/2 1/3", "chr1 200 3/3 3/3"}}));
    EXPECT_EQ(r.console,
              (Lines{
                  "\"chrom pos m1 u1 m2 u2\" is skipped: its position cannot be read",
                  "new sequence: chr1",
                  kBlankLineMessage,
                  empty_line_message("0", "0"),
                  parsed_as_message("5,0", "2,0", "5", "2"),
                  parsed_as_message("1,2", "3", "1", "3"),
                  empty_line_message("0,0", "0,0"),
                  empty_line_message("a", "b"),
                  empty_line_message("0", "0"),
                  "\"chr1\" is skipped: its position cannot be read",
                  empty_line_message("1", ""),
                  kBlankLineMessage,
              }));
}

TEST(DataLoader, PositionsMustBePlainUnsigned32BitDecimals)
{
    for (const char* word : {"-5", "12x", "4294967296", "99999999999", "x12", "1.5", "pos"}) {
        SCOPED_TRACE(word);
        const Loaded r =
            load(std::string("chr1 10 1 1 1 1\nchr1 ") + word + " 2 2 2 2\nchr1 20 3 3 3 3\n");
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.blocks, (std::vector<Lines>{{"chr1 10 1/1 1/1", "chr1 20 3/3 3/3"}}));
        EXPECT_EQ(r.console,
                  (Lines{"new sequence: chr1",
                         "\"chr1 " + std::string(word) +
                             " 2 2 2 2\" is skipped: its "
                             "position cannot be read"}));
    }
    // Leading zeros do not count towards the length of a position.
    const Loaded edges = load("chr1 0 1 1 1 1\nchr1 00000000100 3 3 3 3\n"
                              "chr1 0004294967295 2 2 2 2\nchr1 000004294967296 2 2 2 2\n",
                              4294967295u);
    EXPECT_EQ(
        edges.blocks,
        (std::vector<Lines>{{"chr1 0 1/1 1/1", "chr1 100 3/3 3/3", "chr1 4294967295 2/2 2/2"}}));
    EXPECT_EQ(edges.console.size(), 2u);
}

TEST(DataLoader, LastLineWithoutNewline)
{
    struct Case {
        std::string input;
        std::vector<Lines> blocks;
        Lines console;
    };
    // clang-format off
    const Case cases[] = {
        {"chr1 10 1 1 1 1\nchr1 20 2 2 2 2", {{"chr1 10 1/1 1/1", "chr1 20 2/2 2/2"}},
         {"new sequence: chr1"}},
        // The last line opens a block of its own.
        {"chr1 10 1 1 1 1\nchr2 20 2 2 2 2", {{"chr1 10 1/1 1/1"}, {"chr2 20 2/2 2/2"}},
         {"new sequence: chr1", "new sequence: chr2"}},
        {"chr1 10 1 1 1 1\nchr1 9000 2 2 2 2", {{"chr1 10 1/1 1/1"}, {"chr1 9000 2/2 2/2"}},
         {"new sequence: chr1", "new sequence: chr1"}},
        {"chr1 10 1 1 1 1", {{"chr1 10 1/1 1/1"}}, {"new sequence: chr1"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Loaded r = load(c.input);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.blocks, c.blocks);
        EXPECT_EQ(r.console, c.console);
    }
}

TEST(DataLoader, InputWithoutAcceptedLinesGivesOneEmptyBlock)
{
    struct Case {
        std::string input;
        Lines console;
    };
    const Case cases[] = {
        {"", {}},
        {"\n", {kBlankLineMessage}},
        {"chrom pos m1 u1 m2 u2\nchr1 5 0 0 0 0",
         {"\"chrom pos m1 u1 m2 u2\" is skipped: its position cannot be read",
          empty_line_message("0", "0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream in(c.input);
        DataLoader loader(in);
        const Request first = request(loader, 5000);
        ASSERT_TRUE(first.block);
        EXPECT_EQ(first.block->name, "");
        EXPECT_TRUE(first.block->positions.empty());
        EXPECT_TRUE(first.block->meth1.empty());
        EXPECT_TRUE(first.block->unmeth2.empty());
        EXPECT_EQ(first.console, c.console);
        const Request second = request(loader, 5000);
        EXPECT_FALSE(second.block);
        EXPECT_TRUE(second.console.empty());
        // The end stays the end.
        EXPECT_FALSE(request(loader, 5000).block);
    }
}

TEST(DataLoader, StateStartsAfreshAfterTheEnd)
{
    // A cut leaves a held-over site; the end of the input must clear it.
    std::istringstream first("a 1 1 1 1 1\nb 2 2 2 2 2\n");
    DataLoader loader(first);
    ASSERT_EQ(read_all(loader, 5000).size(), 3u);

    // The same loader on a second input, read from its start.
    std::istringstream second("z 500 9 9 9 9\nz 501 8 8 8 8\n");
    std::string name;
    std::vector<uint32_t> positions;
    CountTable m1, u1, m2, u2;
    zelvar::ConsoleCapture capture;
    const bool got = loader.load_mb(name, positions, m1, u1, m2, u2, second, 5000);
    const Lines console = lines_of(capture.text());
    ASSERT_TRUE(got);
    EXPECT_EQ(name, "z");
    EXPECT_EQ(positions, (std::vector<uint32_t>{500, 501}));
    EXPECT_EQ(m1, (CountTable{{9}, {8}}));
    EXPECT_EQ(u2, (CountTable{{9}, {8}}));
    EXPECT_EQ(console, (Lines{"new sequence: z"}));

    // A fresh loader on a third input behaves like the first of a run.
    const Loaded fresh = load("y 7 1 2 3 4\n");
    EXPECT_TRUE(fresh.ended);
    EXPECT_EQ(fresh.blocks, (std::vector<Lines>{{"y 7 1/2 3/4"}}));
    EXPECT_EQ(fresh.console, (Lines{"new sequence: y"}));
}

// Each kept pair's index in its group's lists, as the blocks record it when
// asked: over a held-over site, a short list, indices beyond one byte, and
// batches parsed on several threads; a loader not asked records none.
TEST(DataLoader, RecordsEachCellsSampleWhenAsked)
{
    // Group 1 of chromosome c lists 300 samples; sample k is uncovered at
    // line i when (i + k) % 7 == 0, and the last one only on odd lines.
    std::string input = "a 1 0,5 0,5 1 1\na 2 5,x 5,5 1 1\nb 1 0,0,3 0,0,3 2 2\n";
    std::vector<std::vector<uint32_t> > kept;
    for (uint32_t i = 0; i < 600; ++i) {
        std::string meth, unmeth;
        kept.emplace_back();
        for (uint32_t k = 0; k < 300; ++k) {
            const bool covered = (i + k) % 7 != 0 && (k < 299 || i % 2 == 1);
            meth += std::string(k ? "," : "") + (covered ? "3" : "0");
            unmeth += std::string(k ? "," : "") + (covered ? "1" : "0");
            if (covered)
                kept.back().push_back(k);
        }
        input += "c " + std::to_string(10 + i) + " " + meth + " " + unmeth + " 4 4\n";
    }
    for (const uint32_t jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        std::istringstream in(input);
        LoaderSettings settings;
        settings.sample_index = true;
        settings.jobs = jobs;
        DataLoader loader(in, settings);
        zelvar::ConsoleCapture quiet;
        const std::unique_ptr<MethylList> a = loader.get(5000), b = loader.get(5000),
                                          c = loader.get(5000);
        ASSERT_TRUE(a && b && c);
        ASSERT_TRUE(a->has_samples());
        EXPECT_EQ(a->sample(0, 0, 0), 1u);  // sample 0 uncovered
        EXPECT_EQ(a->sample(0, 1, 0), 0u);  // sample 1's count is no number
        EXPECT_EQ(a->sample(1, 1, 0), 0u);
        ASSERT_EQ(b->meth1[0].size(), 1u);  // the held-over site opens block b
        EXPECT_EQ(b->sample(0, 0, 0), 2u);
        ASSERT_EQ(c->positions.size(), kept.size());
        for (uint32_t i = 0; i < kept.size(); ++i) {
            ASSERT_EQ(c->meth1[i].size(), kept[i].size()) << i;
            for (uint32_t j = 0; j < kept[i].size(); ++j)
                ASSERT_EQ(c->sample(0, i, j), kept[i][j]) << i << " " << j;
        }
        EXPECT_EQ(c->sample(1, 599, 0), 0u);
        const MethylList copy(*c);
        EXPECT_EQ(copy.sample(0, 599, 255), kept[599][255]);
        EXPECT_EQ(copy.sample(0, 599, 256), kept[599][256]);
    }
    std::istringstream in(input);
    DataLoader plain(in);
    zelvar::ConsoleCapture quiet;
    const std::unique_ptr<MethylList> a = plain.get(5000);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->has_samples());
    EXPECT_EQ(site_text(*a, 0), "a 1 5/5 1/1");
}
