// Whole runs with saved and loaded statistics, fit-only runs and shards:
// the reports must be the bytes of one plain run, and every refused file or
// option combination must stop the run before anything is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_binary.h"

namespace {

// Read once during static initialization and shared by the tests below. They cut parts out of it
// by sequence name, so chr1 has to come first and the rows from the first chr2 row to the end have
// to be exactly those of chr2 and chrX_random.
const std::string kInput = read_file(ZELVAR_TEST_DATA "/three_sequences.tsv");

// A scratch directory holding the input as in.txt.
std::string dir_with_input(const std::string& input = kInput)
{
    // Each call makes a new directory, so two calls within one test give runs that cannot see each
    // other's output files.
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", input);
    return dir;
}

// The console text of a fitted run with the fit's own lines (from the
// statistics line up to the first mixture listing) replaced by `with`.
std::string fit_lines_replaced(const std::string& out, const std::string& with)
{
    // If the statistics line is missing, from is npos, the search for to starts past the end and
    // finds nothing, and the function returns before either is used as a position. The returned
    // marker then makes the caller's comparison fail with a readable text instead of an exception.
    const size_t from = out.find("calculate global statistics\n");
    size_t to = out.find("beta mixture for sample 1:\n", from);
    if (from == std::string::npos)
        return "<no statistics line>";
    if (to == std::string::npos)  // pseudo counts print no mixture
        to = out.find("construct a probability model\n", from);
    // One of the two end markers must have been found by now, because substr throws
    // std::out_of_range when it is given npos.
    return out.substr(0, from) + with + out.substr(to);
}

// Every model class, pseudo counts, and the fixed components of mixture 0.
const char* const kModelOptions[] = {
    "",         "--noslim", "--nodual",    "--nodual --noslim",
    "--nobeta", "--noncpg", "--mixture 2", "--mixture 0 --nodual",
};

}  // namespace

// Runs each set of options three times in one directory: plain, saving and loading. The later runs
// write the same out1 and out2, which is harmless because each RunResult keeps its own copy of the
// reports.
TEST(SplitRun, LoadedStatisticsGiveTheReportsOfTheRunThatSavedThem)
{
    for (const char* options : kModelOptions) {
        SCOPED_TRACE(options);
        // The iteration count goes into all three runs, since a file with fitted mixtures is
        // refused when its --iteration differs from that of the run reading it.
        const std::string opts = std::string(options) + " --iteration 40 ";
        const std::string dir = dir_with_input();
        const RunResult plain = run_zelvar(dir, opts + "in.txt out1 out2");
        const RunResult saved = run_zelvar(dir, opts + "--write-stats fit.stats in.txt out1 out2");
        ASSERT_EQ(saved.status, 0) << saved.out;
        EXPECT_EQ(saved.bases, plain.bases);
        EXPECT_EQ(saved.regions, plain.regions);
        std::string expected_out = plain.out;
        // The saving run may differ from the plain one by this single line, placed after the fit's
        // output and before the model is constructed. That position also fixes when the file is
        // written.
        expected_out.insert(plain.out.find("construct a probability model\n"),
                            "global statistics written to fit.stats\n");
        EXPECT_EQ(saved.out, expected_out);
        const RunResult loaded = run_zelvar(dir, opts + "--read-stats fit.stats in.txt out1 out2");
        ASSERT_EQ(loaded.status, 0) << loaded.out;
        // Without this check, two empty reports would compare as equal and the comparisons below
        // would prove nothing.
        EXPECT_FALSE(plain.bases.empty());
        EXPECT_EQ(loaded.bases, plain.bases);
        EXPECT_EQ(loaded.regions, plain.regions);
        // The loaded run must still print the mixture listings, now from the values in the file;
        // just the lines of the fit itself give way to the line about reading.
        EXPECT_EQ(loaded.out,
                  fit_lines_replaced(plain.out, "global statistics read from fit.stats\n"));
    }
}

// Compares a fit-only run with a full run that saves its statistics: same file, same console text
// up to the model, and no reports.
TEST(SplitRun, FitOnlyWritesTheStatisticsAndNoReport)
{
    // Two directories are needed. In a shared one the full run would overwrite the fit.stats to
    // compare with, and its reports could be mistaken for output of the fit-only run.
    const std::string dir = dir_with_input(), full_dir = dir_with_input();
    const RunResult fit = run_zelvar(dir, "--fit-only --write-stats fit.stats in.txt");
    const RunResult full = run_zelvar(full_dir, "--write-stats fit.stats in.txt out1 out2");
    ASSERT_EQ(fit.status, 0) << fit.out;
    EXPECT_FALSE(fit.bases_exists);
    EXPECT_FALSE(fit.regions_exists);
    EXPECT_EQ(read_file(dir + "/fit.stats"), read_file(full_dir + "/fit.stats"));
    const size_t blocks = full.out.find("construct a probability model\n");
    // The fit-only output is the full output cut just before the model is constructed, followed
    // directly by the closing line.
    EXPECT_EQ(fit.out, full.out.substr(0, blocks) + "Zelvar - finished\n");
}

// Splits the sequences into chr1 and the rest, once with a fit in each shard run and once with
// loaded statistics, and joins the reports by plain string addition. A shard may therefore add no
// header or footer that the plain report lacks.
TEST(SplitRun, ShardsConcatenatedInInputOrderGiveThePlainReports)
{
    const std::string dir = dir_with_input();
    // The blank line between the two names must be skipped and not taken as a sequence with an
    // empty name.
    write_file(dir + "/rest.names", "chr2\n\nchrX_random\n");
    const RunResult plain = run_zelvar(dir, "in.txt out1 out2");
    ASSERT_EQ(run_zelvar(dir, "--fit-only --write-stats fit.stats in.txt").status, 0);
    // With the empty entry each shard run does its own fit. That fit has to cover the whole input
    // and not just the shard, or the joined reports would differ from the plain ones.
    const char* const ways[] = {"", "--read-stats fit.stats "};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        const RunResult first = run_zelvar(dir, std::string(way) + "--shard chr1 in.txt out1 out2");
        const RunResult rest =
            run_zelvar(dir, std::string(way) + "--shard rest.names in.txt out1 out2");
        ASSERT_EQ(first.status, 0) << first.out;
        ASSERT_EQ(rest.status, 0) << rest.out;
        EXPECT_EQ(first.bases + rest.bases, plain.bases);
        EXPECT_EQ(first.regions + rest.regions, plain.regions);
        EXPECT_EQ(first.bases.find("chr2"), std::string::npos);
    }
    // A shard may read a part of the input that holds only its sequences.
    const size_t chr2 = kInput.find("chr2\t");
    // The tab in the search text makes it match a whole name field. The file starts at the first
    // chr2 row and has no chr1, yet fit.stats is accepted, because with --shard the site counts
    // are compared for the selected sequences alone.
    write_file(dir + "/part.txt", kInput.substr(chr2));
    const RunResult part =
        run_zelvar(dir, "--read-stats fit.stats --shard rest.names part.txt out1 out2");
    ASSERT_EQ(part.status, 0) << part.out;
    // Taking the plain report from its first "chr2" onwards works because the chr1 part was shown
    // above not to contain that text.
    EXPECT_EQ(part.bases, plain.bases.substr(plain.bases.find("chr2")));
    EXPECT_EQ(part.regions, plain.regions.substr(plain.regions.find("chr2")));
    // A comma-separated list, in any order, selects the same sequences.
    const RunResult listed = run_zelvar(dir, "--sh chrX_random,chr2 in.txt out1 out2");
    // The list names chrX_random before chr2, but the report must keep the order of the input.
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_EQ(listed.bases, plain.bases.substr(plain.bases.find("chr2")));
}

// Every refused statistics file or option combination: status 1, one error
// line with the reason, and reports that were there are left as they were.
TEST(SplitRun, RefusedStatisticsAndOptionsWriteNothing)
{
    // The files made here feed the table below: one good file of each kind, damaged copies of the
    // first, and inputs and name lists that do not fit.
    const std::string dir = dir_with_input();
    ASSERT_EQ(run_zelvar(dir, "--fit-only --write-stats fit.stats in.txt").status, 0);
    ASSERT_EQ(run_zelvar(dir, "--nobeta --fit-only --write-stats pseudo.stats in.txt").status, 0);
    const std::string good = read_file(dir + "/fit.stats");
    write_file(dir + "/cut.stats", good.substr(0, good.size() / 2));
    std::string damaged = good;
    // Flips the lowest bit of the first digit after "0x1.", so that a '5' would become a '4'. The
    // length and line structure stay the same, which leaves the checksum to notice the change.
    damaged[damaged.find("0x1.") + 4] ^= 1;
    write_file(dir + "/damaged.stats", damaged);
    // Drops the last row. The search starts one character before the final newline, so it finds
    // the newline that ends the row before, and the +1 keeps it. The 202 sites become 201, and the
    // 122 of chr2 and chrX_random become 121.
    write_file(dir + "/other.txt", kInput.substr(0, kInput.rfind('\n', kInput.size() - 2) + 1));
    write_file(dir + "/empty.names", "\n");
    write_file(dir + "/part1.txt", kInput.substr(kInput.find("chr2\t")));
    struct Case {
        std::string args;
        std::string message;
    };
    // clang-format off
    const Case cases[] = {
        {"--read-stats missing.stats in.txt out1 out2",
         "error: cannot open statistics file missing.stats: No such file or directory"},
        {"--read-stats cut.stats in.txt out1 out2", "error: statistics file cut.stats is truncated"},
        {"--read-stats damaged.stats in.txt out1 out2",
         "error: statistics file damaged.stats is damaged"},
        {"--read-stats in.txt in.txt out1 out2",
         "error: statistics file in.txt is not a Zelvar statistics file"},
        {"--read-stats . in.txt out1 out2", "error: cannot read statistics file ."},
        {"--mixture 2 --read-stats fit.stats in.txt out1 out2",
         "error: statistics file fit.stats was fitted with --mixture 1; this run has --mixture 2"},
        {"--separate 100 --read-stats fit.stats in.txt out1 out2",
         "error: statistics file fit.stats was fitted with --separate 5000; this run has "
         "--separate 100"},
        {"--nobeta --read-stats fit.stats in.txt out1 out2",
         "error: statistics file fit.stats holds beta mixtures; this run has --nobeta"},
        {"--read-stats pseudo.stats in.txt out1 out2",
         "error: statistics file pseudo.stats holds pseudo counts (--nobeta)"},
        {"--read-stats fit.stats other.txt out1 out2",
         "error: statistics file fit.stats was fitted on an input of 202 sites; this input has "
         "201"},
        {"--read-stats fit.stats --shard chr2,chrX_random other.txt out1 out2",
         "error: statistics file fit.stats was fitted on an input of 122 sites; this input has "
         "121 (counting the sequences of --shard only)"},
        {"--read-stats fit.stats --shard chr1 part1.txt out1 out2",
         "error: --shard names the sequence chr1, which the input part1.txt does not hold"},
        {"--shard chr1,chr7 in.txt out1 out2",
         "error: --shard names the sequence chr7, which the input in.txt does not hold"},
        {"--shard , in.txt out1 out2", "error: --shard names no sequence"},
        {"--shard '' in.txt out1 out2", "error: --shard names no sequence"},
        {"--read-stats '' in.txt out1 out2", "error: --read-stats needs a file name"},
        {"--write-stats '' in.txt out1 out2", "error: --write-stats needs a file name"},
        {"--fdr-report '' in.txt out1 out2", "error: --fdr-report needs a file name"},
        {"--shard empty.names in.txt out1 out2", "error: the --shard file empty.names names no"},
        {"--fit-only in.txt", "error: --fit-only needs --write-stats FILE"},
        {"--fit-only --write-stats x.stats --read-stats fit.stats in.txt",
         "error: --fit-only with --read-stats leaves nothing to do"},
        {"--fit-only --write-stats x.stats --shard chr1 in.txt", "error: --shard selects"},
        {"--fdr-report fdr.tsv --shard chr1 in.txt out1 out2",
         "error: --fdr-report needs a whole run: it does not go with --read-stats, --shard or "
         "--fit-only"},
        {"--write-stats in.txt in.txt out1 out2", "error: --write-stats in.txt is the input file in.txt"},
        {"--write-stats out2 in.txt out1 out2", "error: output file out2 and --write-stats out2 name the same file"},
        {"--write-stats no/such/dir.stats in.txt out1 out2",
         "error: cannot write statistics file no/such/dir.stats: No such file or directory"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Written anew for each case, so that a run which empties or replaces a report is caught
        // and its damage does not carry over to the next case.
        write_file(dir + "/out1", "kept 1\n");
        write_file(dir + "/out2", "kept 2\n");
        const RunResult r = run_zelvar(dir, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.message + ""), std::string::npos) << r.out;
        EXPECT_EQ(r.bases, "kept 1\n");
        EXPECT_EQ(r.regions, "kept 2\n");
        // The refusal has to come before the model is constructed, not merely before the reports
        // are opened.
        EXPECT_EQ(r.out.find("construct a probability model"), std::string::npos);
    }
    // Some cases name in.txt as the file to write, and many read fit.stats; after the whole table
    // both must still hold their first contents.
    EXPECT_EQ(read_file(dir + "/in.txt"), kInput);
    EXPECT_EQ(read_file(dir + "/fit.stats"), good);
}

// The new names leave every prefix of the table's options as it was.
TEST(SplitRun, OptionPrefixesStayUnambiguous)
{
    // The prefixes --sa and --se share their first letter with --shard, so each must still lead to
    // one option. The report is compared as well, to show that the values 50 and 4000 arrived at
    // the right options.
    const std::string dir = dir_with_input();
    const RunResult plain = run_zelvar(dir, "--sample 50 --separate 4000 in.txt out1 out2");
    const RunResult prefixed = run_zelvar(dir, "--sa 50 --se 4000 in.txt out1 out2");
    ASSERT_EQ(prefixed.status, 0) << prefixed.out;
    EXPECT_EQ(prefixed.bases, plain.bases);
    // This is a combination from the refusal table spelled with prefixes. Getting the same --shard
    // message shows that --fit and --sh were understood as --fit-only and --shard.
    const RunResult further = run_zelvar(dir, "--wr a.stats --fit --sh chr1 in.txt out1 out2");
    EXPECT_NE(further.out.find("error: --shard selects"), std::string::npos) << further.out;
}
