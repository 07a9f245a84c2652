// The statistics file: exact round trip of every value, and a clear reason
// for every file that is damaged, cut, malformed or made for another run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <zlib.h>

#include "stats/stats_file.h"

using namespace zelvar;

namespace {

// Values chosen to catch any rounding: thirds, subnormals and a signed zero
// among the weights (each group's summing to 1 within rounding), and shapes
// from just above 1 to the largest a file may hold.
GlobalStatistics awkward_statistics()
{
    GlobalStatistics s;
    // Two components make three entries per set: the last entry of every set below has both shapes
    // at 1. The count must agree with the mixture of 2 in settings(), or parsing refuses the text.
    s.num_components_ = 2;
    s.nobeta_ = false;
    s.fill_tables(2000, 2000);
    const double third = 1.0 / 3;
    // The smallest positive double, 2^-1074. It tests subnormals, and it is too small to change
    // the sum of the group it is added to.
    const double tiny = std::numeric_limits<double>::denorm_min();
    const float above_one = std::nextafter(1.0f, 2.0f);
    // The literal is 2^61. Floats just below it are 2^37 apart, so this is 2^61 - 2^37, the last
    // float under the limit that the refusal test probes with 0x1p+61.
    const float largest = std::nextafter(2305843009213693952.0f, 0.0f);
    s.high1_weight_ = {third, tiny, 0.1};
    s.high1_a_ = {1 + 1.0f / 3, largest, 1};
    s.high1_b_ = {1, 1, 1};
    // Minus zero passes the check for weights of at least 0 and compares equal to plain zero, so a
    // lost sign shows up only in a comparison of bits. The last weight is what remains of 1 after
    // the two thirds and the 0.1.
    s.low1_weight_ = {-0.0, third, 1 - 2 * third - 0.1};
    s.low1_a_ = {1, 1, 1};
    s.low1_b_ = {above_one, 7.123456789f, 1};
    // With low2 these are 0.125 + 0.125 + 0.25 + 0.5 = 1; the two weights of 1e-300 vanish in the
    // sum but must still survive the round trip.
    s.high2_weight_ = {0.125, 1e-300, 0.125};
    s.high2_a_ = {2.5f, 1e18f, 1};
    s.high2_b_ = {1, 1, 1};
    s.low2_weight_ = {1e-300, 0.25, 0.5};
    s.low2_a_ = {1, 1, 1};
    s.low2_b_ = {33.3f, 1.000001f, 1};
    return s;
}

// The options that go with awkward_statistics(). The tests edit copies of it or literal pieces of
// its formatted text, such as "sample 10000", so a changed value here must be changed in those
// cases too.
FitSettings settings()
{
    FitSettings f;
    f.version = "1.1";
    f.mixture = 2;
    f.nobeta = false;
    f.iteration = 500;
    f.sample = 10000;
    f.separate = 5000;
    f.sites = 202;
    // The space checks that the path is read back whole and not cut at the first blank.
    f.input = "data/in put.tsv";
    // The counts must add up to sites, 120 + 82 = 202, or parsing refuses the file.
    f.sequences = {{"chr1", 120}, {"chrUn_KI270302v1", 82}};
    return f;
}

// Compares memory rather than values, because == would accept -0.0 for 0.0. T must be a plain
// number type without padding, as float and double are.
template <typename T>
void expect_same_bits(const std::vector<T>& expected, const std::vector<T>& actual,
                      const char* what)
{
    // Equal sizes are needed before memcmp reads both buffers. A failed ASSERT returns from this
    // helper alone, so the calling test goes on to its next comparison.
    ASSERT_EQ(expected.size(), actual.size()) << what;
    EXPECT_EQ(std::memcmp(expected.data(), actual.data(), expected.size() * sizeof(T)), 0) << what;
}

// The text with its checksum line made to match its (edited) contents.
std::string with_crc(std::string text)
{
    // The search runs from the end, and everything from the checksum line on is dropped. A text
    // that has no such line is kept whole and simply gains one.
    const size_t crc = text.rfind("crc32 ");
    if (crc != std::string::npos)
        text.erase(crc);
    // Room enough: "crc32 ", eight hex digits, the newline and the closing null take 16 bytes.
    char buf[32];
    std::snprintf(
        buf, sizeof buf, "crc32 %08lx\n",
        crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    return text + buf;
}

// Changes the first match and nothing after it, so `from` must be long enough to hit the intended
// place. "0x1.4p+1 " with its blank, for instance, finds the shape 2.5 of high2. Without a match
// the text comes back unchanged, and a refusal case built on it then fails because the file is
// accepted.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

}  // namespace

// Formats, parses and formats again. The sets and tables are compared bit by bit in between, so a
// failure names the vector that changed.
TEST(StatsFile, RoundTripKeepsEveryBit)
{
    const GlobalStatistics original = awkward_statistics();
    const std::string text = format_stats(settings(), original);
    FitSettings fit;
    GlobalStatistics back;
    const std::string error = parse_stats(text, fit, back);
    // An empty string means success. The test stops here on an error, since the comparisons below
    // would then look at statistics that were not loaded.
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(back.num_components_, 2u);
    EXPECT_FALSE(back.nobeta_);
    EXPECT_EQ(fit.input, "data/in put.tsv");
    EXPECT_EQ(fit.sites, 202u);
    EXPECT_EQ(fit.sequences, settings().sequences);
    expect_same_bits(original.high1_weight_, back.high1_weight_, "high1 weights");
    expect_same_bits(original.high1_a_, back.high1_a_, "high1 a");
    expect_same_bits(original.high1_b_, back.high1_b_, "high1 b");
    expect_same_bits(original.low1_weight_, back.low1_weight_, "low1 weights");
    expect_same_bits(original.low1_a_, back.low1_a_, "low1 a");
    expect_same_bits(original.low1_b_, back.low1_b_, "low1 b");
    expect_same_bits(original.low2_weight_, back.low2_weight_, "low2 weights");
    expect_same_bits(original.high2_a_, back.high2_a_, "high2 a");
    expect_same_bits(original.low2_b_, back.low2_b_, "low2 b");
    expect_same_bits(original.high2_weight_, back.high2_weight_, "high2 weights");
    expect_same_bits(original.lgamma_table_, back.lgamma_table_, "log-gamma table");
    expect_same_bits(original.digamma_table_, back.digamma_table_, "digamma table");
    // Equal text also covers what is not compared above, such as the b shapes of high2 and the a
    // shapes of low2.
    EXPECT_EQ(format_stats(fit, back), text);
}

TEST(StatsFile, LoadedStatisticsGiveTheSameEmissions)
{
    GlobalStatistics fitted;
    fitted.num_components_ = 1;
    fitted.fill_tables(2000, 2000);
    // Group 1 sums to 0.0722 + 0.256 + 0.4158 + 0.256 = 1 and group 2 to 0.0494 + 0.227 + 0.4966 +
    // 0.227 = 1, as the parser demands.
    fitted.high1_weight_ = {0.0722, 0.256};
    fitted.high1_a_ = {3.33f, 1};
    fitted.high1_b_ = {1, 1};
    fitted.low1_weight_ = {0.4158, 0.256};
    fitted.low1_a_ = {1, 1};
    fitted.low1_b_ = {41.7f, 1};
    fitted.high2_weight_ = {0.0494, 0.227};
    fitted.high2_a_ = {1.45f, 1};
    fitted.high2_b_ = {1, 1};
    fitted.low2_weight_ = {0.4966, 0.227};
    fitted.low2_a_ = {1, 1};
    fitted.low2_b_ = {34.4f, 1};
    // Called on the fitted statistics but not on the loaded ones, so parse_stats must itself leave
    // its result ready to compute emissions.
    fitted.prepare_emissions();
    FitSettings fit = settings();
    // settings() says 2, but these statistics have one component; without this line the file would
    // contradict itself and be refused.
    fit.mixture = 1;
    FitSettings back_fit;
    GlobalStatistics back;
    const std::string error = parse_stats(format_stats(fit, fitted), back_fit, back);
    ASSERT_TRUE(error.empty()) << error;
    // Large and small counts, fractions and zeros, so that the comparison does not rest on whole
    // numbers alone.
    const float counts[][4] = {{10, 0, 0, 10}, {3, 1, 1, 3}, {2.5f, 0.5f, 7, 1}, {0, 40, 1, 0}};
    for (const auto& c : counts) {
        // Exact equality on purpose: a run from a loaded file should not differ from the fitted
        // run even in the last bit.
        EXPECT_EQ(back.pup_beta_mixture(c[0], c[1], c[2], c[3]),
                  fitted.pup_beta_mixture(c[0], c[1], c[2], c[3]));
        EXPECT_EQ(back.pdown_beta_mixture(c[0], c[1], c[2], c[3]),
                  fitted.pdown_beta_mixture(c[0], c[1], c[2], c[3]));
        EXPECT_EQ(back.pnochange_beta_mixture(c[0], c[1], c[2], c[3]),
                  fitted.pnochange_beta_mixture(c[0], c[1], c[2], c[3]));
    }
}

TEST(StatsFile, PseudoCountFileHasNoSets)
{
    GlobalStatistics s;
    s.fill_tables(2000, 2000);
    // Must equal the mixture set below, because the parser checks the component count against the
    // mixture and nobeta options.
    s.num_components_ = 3;
    s.nobeta_ = true;
    FitSettings fit = settings();
    fit.mixture = 3;
    fit.nobeta = true;
    FitSettings back_fit;
    GlobalStatistics back;
    const std::string error = parse_stats(format_stats(fit, s), back_fit, back);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_TRUE(back.nobeta_);
    EXPECT_EQ(back.num_components_, 3u);
    EXPECT_TRUE(back.high1_weight_.empty());
    // The tables are needed without beta sets too, so their size has to come back from the file.
    EXPECT_EQ(back.lgamma_size_, 2000u);
}

TEST(StatsFile, EveryMalformedFileIsRefusedWithItsReason)
{
    const std::string good = format_stats(settings(), awkward_statistics());
    // Where the checksum line starts; cases cut the text here to drop that line or to put an extra
    // entry before it.
    const size_t last_line = good.rfind("crc32 ");
    struct Case {
        const char* what;
        // Edits wrapped in with_crc get past the checksum and reach the checks on content; the
        // others test the checksum and the ending. So "sample 10001" under the old checksum is
        // damaged, while "sample ten" under a new one is reported by its line.
        std::string text;
        // Part of the expected message, so long digits can be cut short: raising the first weight
        // from 1/3 to 8 gives a sum of 8 + 2/3, matched as 8.6666666666666. Where a text breaks
        // two rules, the reason also fixes which check must speak first.
        const char* reason;
    };
    // clang-format off
    const Case cases[] = {
        {"empty", "", "is empty"},
        {"another kind of file", "chr1\t100\t1\t2\t3\t4\n", "is not a Zelvar statistics file"},
        {"another format revision", replaced(good, "zelvar-statistics 1", "zelvar-statistics 2"),
         "has format revision 2; this program reads revision 1"},
        {"checksum line cut off", good.substr(0, last_line), "is truncated"},
        {"cut in the middle of a line", good.substr(0, good.size() / 2), "is truncated"},
        {"no final newline", good.substr(0, good.size() - 1), "is truncated"},
        {"one digit changed", replaced(good, "sample 10000", "sample 10001"), "is damaged"},
        {"a line added after the checksum", good + "extra\n", "is truncated"},
        {"a key missing", with_crc(replaced(good, "sites 202\n", "")),
         "line 4: expected 'sites ...'"},
        {"a count that is no number", with_crc(replaced(good, "sample 10000", "sample ten")),
         "line 8: 'sample' needs a whole number"},
        {"a switch that is not 0 or 1", with_crc(replaced(good, "nobeta 0", "nobeta 2")),
         "line 6: 'nobeta' needs a whole number up to 1"},
        {"components that do not follow from the options",
         with_crc(replaced(good, "components 2", "components 3")),
         "'components' does not follow from 'mixture' and 'nobeta'"},
        {"a set with fewer entries than it says", with_crc(replaced(good, "high1 3", "high1 4")),
         "expected weight, a and b of an entry of high1"},
        {"a set with more entries than it says",
         with_crc(good.substr(0, last_line) + "0x1p+0 0x1p+0 0x1p+0\n"),
         "expected the checksum line to close the file"},
        {"a shape that a float cannot hold exactly",
         with_crc(replaced(good, "0x1.4p+1 ", "0x1.4000001p+1 ")),
         "as hexadecimal floats"},
        {"a shape below 1", with_crc(replaced(good, "0x1.4p+1 ", "0x1.8p-1 ")),
         "a shape parameter of high2 is not a number from 1 to below 2^61"},
        {"a shape that is not a number", with_crc(replaced(good, "0x1.4p+1 ", "nan ")),
         "a shape parameter of high2"},
        {"a shape too large to look up", with_crc(replaced(good, "0x1.4p+1 ", "0x1p+61 ")),
         "a shape parameter of high2"},
        {"trailing text after a number", with_crc(replaced(good, "0x1.4p+1 ", "0x1.4p+1x ")),
         "as hexadecimal floats"},
        {"a fourth field", with_crc(replaced(good, "0x1.4p+1 0x1p+0\n", "0x1.4p+1 0x1p+0 0\n")),
         "as hexadecimal floats"},
        {"high and low sets of different lengths",
         with_crc(replaced(replaced(good, "low1 3", "low1 2"), "-0x0p+0 0x1p+0 0x1.000002p+0\n", "")),
         "a group's high and low sets differ in length"},
        {"a weight that is not a number", with_crc(replaced(good, "0x1.5555555555555p-2 ", "nan ")),
         "line 15: a weight of high1 is not a finite number of at least 0"},
        {"an infinite weight", with_crc(replaced(good, "0x1.5555555555555p-2 ", "inf ")),
         "line 15: a weight of high1 is not a finite number"},
        {"a negative weight", with_crc(replaced(good, "0x1.5555555555555p-2 ", "-0x1p-9 ")),
         "line 15: a weight of high1 is not a finite number"},
        {"weights that sum to more than 1", with_crc(replaced(good, "0x1.5555555555555p-2 ", "0x1p+3 ")),
         "line 21: the weights of high1 and low1 sum to 8.6666666666666"},
        {"weights that sum to less than 1", with_crc(replaced(good, "0x1p-2 ", "0x1p-3 ")),
         "the weights of high2 and low2 sum to 0.875, not 1"},
        {"sequences that do not add up to the sites",
         with_crc(replaced(good, "chr1\t120", "chr1\t121")), "do not add up to 'sites'"},
        {"a sequence without its count",
         with_crc(replaced(good, "chr1\t120", "chr1")), "expected a sequence name and its"},
        {"a table too large", with_crc(replaced(good, "lgamma-size 2000", "lgamma-size 99999999")),
         "'lgamma-size' needs a whole number up to"},
        // Causes that an earlier check would misname.
        {"a low set shorter than its high set, its weights short of 1",
         with_crc(replaced(replaced(good, "low2 3", "low2 2"), "0x1p-1 0x1p+0 0x1p+0\n", "")),
         "a group's high and low sets differ in length"},
        {"CR LF line ends", crlf(good), "has CR LF line ends"},
        {"cut within its first line", "zelvar-stat", "is truncated (it ends within its first line)"},
        {"cut after the name", "zelvar-statistics ", "is truncated (it ends within its first line)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FitSettings fit;
        GlobalStatistics stats;
        // A marker that no case's file holds. If it survives, the parser did not write the
        // component count before it refused the file.
        stats.num_components_ = 77;
        const std::string error = parse_stats(c.text, fit, stats);
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(stats.num_components_, 77u) << "a refused file was half used";
    }
}

TEST(StatsFile, MismatchNamesTheOptionThatDiffers)
{
    const FitSettings file = settings();
    struct Case {
        const char* what;
        // A plain function pointer suffices because the lambdas capture nothing. The sequence
        // edits keep the total at 202, for example 119 + 83, so that the site count agrees and the
        // comparison of sequence runs is reached.
        void (*change)(FitSettings&);
        // Empty means that the run must be accepted, as with a different input path, which is not
        // part of the comparison.
        const char* reason;
    };
    // clang-format off
    const Case cases[] = {
        {"same run", [](FitSettings&) {}, ""},
        {"another version", [](FitSettings& r) { r.version = "0.9"; },
         "was written by Zelvar " },
        {"pseudo counts asked", [](FitSettings& r) { r.nobeta = true; },
         "holds beta mixtures; this run has --nobeta"},
        {"another mixture", [](FitSettings& r) { r.mixture = 3; },
         "was fitted with --mixture 2; this run has --mixture 3"},
        {"another iteration", [](FitSettings& r) { r.iteration = 50; },
         "was fitted with --iteration 500; this run has --iteration 50"},
        {"another sample", [](FitSettings& r) { r.sample = 100; },
         "was fitted with --sample 10000; this run has --sample 100"},
        {"another separation distance", [](FitSettings& r) { r.separate = 100; },
         "was fitted with --separate 5000; this run has --separate 100"},
        {"non-CpG mode", [](FitSettings& r) { r.noncpg = true; },
         "was fitted without --noncpg; this run has it"},
        {"another input", [](FitSettings& r) { r.sites = 203; },
         "was fitted on an input of 202 sites; this input has 203"},
        {"sites moved between sequences",
         [](FitSettings& r) { r.sequences = {{"chr1", 119}, {"chrUn_KI270302v1", 83}}; },
         "its sequence run 1 is chr1 with 120 sites, this input's is chr1 with 119 sites"},
        {"a sequence fewer",
         [](FitSettings& r) { r.sequences = {{"chr1", 202}}; }, "its sequence run 1 is chr1"},
        {"sequences in another order",
         [](FitSettings& r) { r.sequences = {{"chrUn_KI270302v1", 82}, {"chr1", 120}}; },
         "its sequence run 1 is chr1 with 120 sites, this input's is chrUn_KI270302v1"},
        {"another input path", [](FitSettings& r) { r.input = "elsewhere.tsv"; }, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that one change does not carry over into the next.
        FitSettings run = file;
        c.change(run);
        const std::string why = stats_mismatch(file, run, true);
        // Needs its own branch: searching for an empty string succeeds in any text, so the test
        // below would pass even when a mismatch was reported.
        if (std::string(c.reason).empty())
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    // Before the input is read only the options are compared.
    FitSettings unread = file;
    // These stand for an input not yet read. With true as the last argument they would count as
    // differences from the file's 202 sites.
    unread.sites = 0;
    unread.sequences.clear();
    EXPECT_EQ(stats_mismatch(file, unread, false), "");
    // Pseudo counts do not depend on the fit's options.
    FitSettings pseudo = file;
    // From here the file itself holds pseudo counts, and the run copied from it keeps nobeta while
    // its fit options change.
    pseudo.nobeta = true;
    FitSettings run = pseudo;
    run.mixture = 5;
    run.iteration = 1;
    run.separate = 7;
    EXPECT_EQ(stats_mismatch(pseudo, run, true), "");
    // The opposite direction to the table's --nobeta case: here `file` plays the run, which wants
    // beta mixtures while the statistics hold pseudo counts.
    EXPECT_NE(stats_mismatch(pseudo, file, true).find("holds pseudo counts"), std::string::npos);
}
