// End-to-end runs of the program: command line, usage text, option errors,
// output path checks, run failures and the loader's console lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "run_binary.h"

namespace {

typedef std::vector<std::string> Lines;

const std::string kBanner =
    "Zelvar v1.1 - identification of differentially methylated regions (DMRs)\n";

// The option table as the option library lays it out: names padded to a
// 25-column first column, help texts wrapped at 79 characters.
const std::string kOptionTable =
    "Options:\n"
    "  --help                 show this message\n"
    "  --mixture arg (=1)     set the number of beta mixture components\n"
    "  --iteration arg (=500) set the number of training iterations\n"
    "  --sample arg (=10000)  set the number of training samples\n"
    "  --separate arg (=5000) divide procedures when CpGs are separated by this \n"
    "                         distance (bp)\n"
    "  --threshold arg (=0)   set the threshold for log likelihood ratio scores\n"
    "  --noncpg               use non-CpG context models (testing; see README)\n"
    "  --nobeta               DEBUG: use pseudocounts instead of beta mixtures\n"
    "  --nodual               DEBUG: use the naive model instead of the dual model\n"
    "  --noslim               DEBUG: use the straightforward impl instead of the \n"
    "                         slim impl\n"
    "  --verbose              make verbose reports to stdout\n";

const std::string kNoncpgNotes =
    "NOTE: You have specified --noncpg option, which is currently only for testing use.\n"
    "See README for some tips about detection of DMRs in non-CpG context.\n";

std::string usage_text(const std::string& invocation)
{
    return "\nUsage:\n" + invocation + " [options] input output1 output2\n\n" + kOptionTable + "\n";
}

// The options beyond the table, which follow the usage text on standard
// error (the runs below read both streams; the invocation test reads
// standard output alone, which keeps the table's text unchanged).
const std::string kFurtherOptions =
    "Threads:\n"
    "  --jobs arg (=1)           number of threads (the output does not depend on \n"
    "                            it)\n"
    "\n"
    "Permutation FDR:\n"
    "  --fdr-report arg          write regions with permutation FDRs and q-values to\n"
    "                            FILE\n"
    "  --fdr arg (=1)            keep regions of the FDR report with a q-value of at\n"
    "                            most S\n"
    "  --permutations arg (=20)  run at most N relabellings of the samples\n"
    "  --fdr-statistic arg       site statistic of the FDR report: likelihood-ratio \n"
    "                            (the default), group-prior, beta-binomial, \n"
    "                            moderated-t or pooled-z\n"
    "  --fdr-training arg        how the relabellings train each block: warm (the \n"
    "                            default: 10 rounds on from the observed run's \n"
    "                            training of it) or own (from the start, as the \n"
    "                            observed run)\n"
    "  --fdr-null KIND           the null of the FDR: relabel (the default; model at\n"
    "                            1 v 1), model (reads drawn from the fit under no \n"
    "                            group difference) or both (the larger FDR of the \n"
    "                            two)\n"
    "  --fdr-draws N (=8)        run N model draws for the model null\n"
    "  --design FILE             fit the FDR report's site model and null on the \n"
    "                            design in FILE: each sample's group, sample name, \n"
    "                            pair and covariates\n"
    "\n"
    "Site report:\n"
    "  --site-report FILE        write every site's group levels, statistic, p-value\n"
    "                            and q-value to FILE\n"
    "  --site-levels             add each sample's methylated fraction to the site \n"
    "                            report\n"
    "\n"
    "Saved statistics and shards:\n"
    "  --write-stats FILE        save the fitted statistics to FILE\n"
    "  --read-stats FILE         use the statistics saved in FILE instead of fitting\n"
    "                            them\n"
    "  --fit-only                stop after the statistics (with --write-stats; \n"
    "                            needs only the input)\n"
    "  --shard NAMES|FILE        model only these sequences: comma-separated names, \n"
    "                            or a file of names\n"
    "\n"
    "Console:\n"
    "  --quiet                   print no progress on standard output\n";

const std::string kBinaryUsage = usage_text(ZELVAR_BIN) + kFurtherOptions;

// The loader's lines: everything between "loading <input>" and the start of
// the statistics.
std::string loader_part(const std::string& out, const std::string& input = "in.txt")
{
    const std::string open = "\nloading " + input + "\n";
    const std::string close = "calculate global statistics\n";
    const size_t begin = out.find(open);
    if (begin == std::string::npos)
        return "<no loading line>";
    const size_t from = begin + open.size();
    const size_t end = out.find(close, from);
    if (end == std::string::npos)
        return "<no statistics line>";
    return out.substr(from, end - from);
}

// The values of every "DP size: " line, in order: one per block.
std::vector<std::string> dp_sizes(const std::string& out)
{
    std::vector<std::string> sizes;
    for (const std::string& line : lines_of(out))
        if (line.rfind("DP size: ", 0) == 0)
            sizes.push_back(line.substr(9));
    return sizes;
}

std::vector<double> region_scores(const std::string& regions)
{
    std::vector<double> scores;
    for (const std::string& line : lines_of(regions)) {
        std::istringstream fields(line);
        std::string name, start, end, kind;
        double score = 0;
        fields >> name >> start >> end >> kind >> score;
        scores.push_back(score);
    }
    return scores;
}

// Two blocks of sites on chr1, five bases apart within each block.
const std::string kSmallInput = "chr1\t100\t5,3\t2,1\t4,6\t0,1\n"
                                "chr1\t105\t6,2\t1,2\t2,1\t5,4\n"
                                "chr1\t110\t7,3\t0,1\t1,2\t6,5\n"
                                "chr1\t9000\t1,1\t4,5\t6,6\t1,0\n"
                                "chr1\t9005\t2,0\t5,6\t7,5\t0,1\n";

const std::string kQuick = "--nobeta --iteration 0";

// A run of kSmallInput whose option list is `options`.
RunResult run_small(const std::string& options, std::string* dir_out = nullptr)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", kSmallInput);
    if (dir_out)
        *dir_out = dir;
    return run_zelvar(dir, options + " in.txt out1 out2");
}

// ---------------------------------------------------------------------------
// Usage text

TEST(CliUsage, NoArgumentsPrintsBannerAndUsage)
{
    const std::string dir = scratch_dir();
    RunResult r = run_zelvar(dir, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + kBinaryUsage);
}

TEST(CliUsage, InvocationLineShowsArgv0AsGiven)
{
    const std::string dir = scratch_dir();
    ASSERT_EQ(symlink(ZELVAR_BIN, (dir + "/zv").c_str()), 0);
    const std::string cmd = "cd '" + dir + "' && ./zv 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(out, kBanner + usage_text("./zv"));
}

// Command lines that end in the usage text without a run.
TEST(CliUsage, HelpOrTooFewPathsPrintsUsageWithoutRunning)
{
    const char* const cases[] = {
        "--help in.txt out1 out2",
        "in.txt out1 out2 --help",
        "--he in.txt out1 out2",  // a prefix of --help
        "--help --nobeta in.txt out1 out2 extra",
        "in.txt out1",
        "--nobeta in.txt out1",
        "in.txt",
        "--iteration 3 --verbose",
    };
    for (const char* args : cases) {
        SCOPED_TRACE(args);
        const std::string dir = scratch_dir();
        write_file(dir + "/in.txt", kSmallInput);
        RunResult r = run_zelvar(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kBanner + kBinaryUsage);
        EXPECT_FALSE(r.bases_exists);
        EXPECT_FALSE(r.regions_exists);
        EXPECT_EQ(read_file(dir + "/in.txt"), kSmallInput);
    }
}

// ---------------------------------------------------------------------------
// Command lines the option parser rejects

TEST(CliOptionErrors, RejectedCommandLinePrintsErrorAndUsage)
{
    struct Case {
        const char* args;
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {"--iteration abc in.txt out1 out2",
         "the argument ('abc') for option '--iteration' is invalid"},
        {"--iter=abc in.txt out1 out2",
         "the argument ('abc') for option '--iteration' is invalid"},
        {"--mixture 1.5 in.txt out1 out2",
         "the argument ('1.5') for option '--mixture' is invalid"},
        {"--separate 4294967296 in.txt out1 out2",
         "the argument ('4294967296') for option '--separate' is invalid"},
        {"--threshold x in.txt out1 out2",
         "the argument ('x') for option '--threshold' is invalid"},
        // A count with a minus sign is refused rather than wrapped to a huge count.
        {"--mixture=-1 in.txt out1 out2",
         "the argument ('-1') for option '--mixture' is invalid"},
        {"--sample -5 in.txt out1 out2",
         "the argument ('-5') for option '--sample' is invalid"},
        {"--separate=-01 in.txt out1 out2",
         "the argument ('-01') for option '--separate' is invalid"},
        // Values the option library takes but no run can use.
        {"--mixture 101 in.txt out1 out2",
         "the argument ('101') for option '--mixture' is invalid: at most 100 components"},
        {"--mix=4294967295 in.txt out1 out2",
         "the argument ('4294967295') for option '--mixture' is invalid: at most 100 components"},
        {"--threshold nan in.txt out1 out2",
         "the argument ('nan') for option '--threshold' is invalid: not a number"},
        {"--threshold=-NaN in.txt out1 out2",
         "the argument ('-NaN') for option '--threshold' is invalid: not a number"},
        {"in.txt out1 out2 --sample",
         "the required argument for option '--sample' is missing"},
        {"--iteration 1 --iteration 2 in.txt out1 out2",
         "option '--iteration' cannot be specified more than once"},
        {"--nobeta in.txt out1 out2 --nobeta",
         "option '--nobeta' cannot be specified more than once"},
        {"--no in.txt out1 out2",
         "option '--no' is ambiguous and matches '--nobeta', '--nodual', '--noncpg', and "
         "'--noslim'"},
        {"--s 5 in.txt out1 out2",
         "option '--s' is ambiguous and matches '--sample', '--separate', '--shard', "
         "'--site-levels', and '--site-report'"},
        {"--si 5 in.txt out1 out2",
         "option '--si' is ambiguous and matches '--site-levels', and '--site-report'"},
        {"--jobs 0 in.txt out1 out2",
         "the argument ('0') for option '--jobs' is invalid: from 1 to 1024 threads"},
        {"--j=-2 in.txt out1 out2",
         "the argument ('-2') for option '--jobs' is invalid: from 1 to 1024 threads"},
        {"--jobs 1025 in.txt out1 out2",
         "the argument ('1025') for option '--jobs' is invalid: from 1 to 1024 threads"},
        {"--jobs two in.txt out1 out2", "the argument ('two') for option '--jobs' is invalid"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string dir = scratch_dir();
        write_file(dir + "/in.txt", kSmallInput);
        RunResult r = run_zelvar(dir, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kBanner + "error: " + c.message + "\n" + kBinaryUsage);
        EXPECT_FALSE(r.bases_exists);
        EXPECT_FALSE(r.regions_exists);
    }
}

// ---------------------------------------------------------------------------
// Plain arguments and accepted option forms

TEST(CliArguments, ExtraPlainArgumentsAreIgnored)
{
    RunResult three = run_small(kQuick);
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", kSmallInput);
    RunResult four = run_zelvar(dir, kQuick + " in.txt out1 out2 extra more");
    EXPECT_EQ(four.status, 0);
    EXPECT_EQ(four.out,
              kBanner +
                  "warning: 5 plain arguments given; only the first three (input "
                  "output1 output2) are used\n" +
                  three.out.substr(kBanner.size()));
    EXPECT_EQ(four.bases, three.bases);
    EXPECT_EQ(four.regions, three.regions);
    EXPECT_FALSE(exists(dir + "/extra"));
    EXPECT_FALSE(exists(dir + "/more"));
    EXPECT_NE(four.bases, "");
}

// Below 2, --separate in CpG mode leaves every block one site; the run says
// so and goes on as asked. Non-CpG mode sets its own distance.
TEST(CliArguments, SeparateBelowTwoInCpgModeIsWarnedOf)
{
    const std::string warning = "warning: --separate 1 cuts a block at every gap above it, and "
                                "CpG sites are at least 2 bases apart: every block holds one "
                                "site and none is modelled\n";
    const RunResult one = run_small(kQuick + " --separate 1");
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out.substr(kBanner.size(), warning.size()), warning);
    EXPECT_EQ(one.bases, "");
    const RunResult zero = run_small(kQuick + " --separate 0");
    EXPECT_NE(zero.out.find("warning: --separate 0 cuts a block"), std::string::npos);
    for (const char* quiet : {" --separate 2", " --noncpg --separate 1"})
        EXPECT_EQ(run_small(kQuick + quiet).out.find("warning: --separate"), std::string::npos)
            << quiet;
}

// An option the table does not know is a plain argument where it stands: here
// the input path, so the run fails to open it.
TEST(CliArguments, UnknownOptionBecomesInputPath)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", kSmallInput);
    RunResult r = run_zelvar(dir, "--foo in.txt out1 out2");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              kBanner +
                  "warning: '--foo' is not a known option and is taken as a file name\n"
                  "warning: 4 plain arguments given; only the first three (input "
                  "output1 output2) are used\n"
                  "load methylated bases\nloading --foo\n"
                  "error: cannot open input file --foo: No such file or directory\n");
    EXPECT_FALSE(r.bases_exists);
    EXPECT_FALSE(r.regions_exists);
    EXPECT_EQ(read_file(dir + "/in.txt"), kSmallInput);
}

// Abbreviated option names and the equals form give the same run as the full
// names; each option used here changes the run, so it must have been taken.
TEST(CliArguments, OptionPrefixesAndEqualsFormAreAccepted)
{
    struct Case {
        const char* abbreviated;
        const char* full;
    };
    const Case cases[] = {
        {"--iter 0 --nob", "--iteration 0 --nobeta"},
        {"--iteration=0 --nobeta --se=9000", "--iteration 0 --nobeta --separate 9000"},
        {"--nobeta --iteration 0 --nod --nos", "--nobeta --iteration 0 --nodual --noslim"},
        {"--nobeta --ite 2 --verb", "--nobeta --iteration 2 --verbose"},
    };
    const RunResult plain = run_small("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.abbreviated);
        RunResult a = run_small(c.abbreviated);
        RunResult f = run_small(c.full);
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(f.status, 0);
        EXPECT_EQ(a.out, f.out);
        EXPECT_EQ(a.bases, f.bases);
        EXPECT_EQ(a.regions, f.regions);
        EXPECT_NE(a.out, plain.out);
    }
}

// --quiet (or a prefix such as --q) leaves standard output empty and changes
// nothing else: the reports, and the warnings, errors and summary on standard
// error. It never hides the usage text, which it shows without the banner.
TEST(CliArguments, QuietLeavesStandardOutputEmptyAndTheRestAsItWas)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", kSmallInput + "chr1\tpos\t1\t1\t1\t1\n");
    // Standard output, and standard error without its timing line.
    auto run = [&](const std::string& args, std::string& err) {
        std::string out;
        run_command("cd '" + dir + "' && '" ZELVAR_BIN "' " + args + " 2>err.txt </dev/null", out);
        err.clear();
        for (const std::string& line : lines_of(read_file(dir + "/err.txt")))
            if (line.rfind("[zelvar] real time", 0) != 0)
                err += line + "\n";
        return out;
    };
    std::string plain_err, err;
    const std::string plain = run(kQuick + " in.txt p1 p2 extra", plain_err);
    ASSERT_NE(plain.find("is skipped: its position cannot be read"), std::string::npos) << plain;
    ASSERT_NE(plain_err.find("warning: 4 plain arguments given"), std::string::npos) << plain_err;
    for (const char* quiet : {"--quiet", "--q"}) {
        SCOPED_TRACE(quiet);
        EXPECT_EQ(run(quiet + (" " + kQuick) + " in.txt q1 q2 extra", err), "");
        EXPECT_EQ(err, plain_err);
        EXPECT_EQ(read_file(dir + "/q1"), read_file(dir + "/p1"));
        EXPECT_EQ(read_file(dir + "/q2"), read_file(dir + "/p2"));
    }
    EXPECT_EQ(run("--quiet missing.txt q1 q2", err), "");
    EXPECT_NE(err.find("error: cannot open input file missing.txt"), std::string::npos) << err;
    for (const char* shown :
         {"--quiet --help", "--quiet in.txt", "--quiet --iteration x in.txt q1 q2", "--qu --jobs"})
        EXPECT_EQ(run(shown, err).rfind("\nUsage:\n", 0), 0u) << shown << ": without the banner";
}

// --iteration 0 runs no training round: no dots after "estimate parameters",
// and no mixture listing with --nobeta.
TEST(CliArguments, IterationZeroWithNobetaRunsNoRounds)
{
    RunResult r = run_small("--iter 0 --nobeta");
    ASSERT_EQ(r.status, 0);
    const std::string expected = kBanner +
        "load methylated bases\n"
        "loading in.txt\n"
        "new sequence: chr1\n"
        "new sequence: chr1\n"
        "calculate global statistics\n"
        "construct a probability model\n"
        "DP size: 3\n"
        "path size: 11\n"
        "estimate parameters\n"
        "identify differentially methylated bases\n"
        "identify differentially methylated regions\n"
        "construct a probability model\n"
        "DP size: 2\n"
        "path size: 6\n"
        "estimate parameters\n"
        "identify differentially methylated bases\n"
        "identify differentially methylated regions\n"
        "Zelvar - finished\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(lines_of(r.bases).size(), 5u);
}

// A run with down and up runs scoring between -1.5 and 0; found by search,
// it shows that a negative threshold reaches the region search.
const std::string kNegativeRegionInput = "chr1\t136\t3,4\t9,3\t1,8\t0,5\n"
                                         "chr1\t157\t8,2\t11,2\t6,5\t8,4\n"
                                         "chr1\t197\t0,12\t10,8\t3,0\t5,7\n"
                                         "chr1\t202\t3,6\t1,7\t11,10\t12,6\n"
                                         "chr1\t235\t8,8\t3,12\t12,7\t1,10\n"
                                         "chr1\t249\t12,12\t10,2\t10,4\t9,11\n"
                                         "chr1\t267\t0,1\t12,10\t10,6\t0,12\n";

TEST(CliArguments, NegativeThresholdWithEqualsSign)
{
    struct Case {
        const char* option;
        double threshold;
        bool expect_below_zero;
    };
    const Case cases[] = {
        {"", 0.0, false},
        {"--threshold=-1.5", -1.5, true},
        {"--thr=-1.5", -1.5, true},
        {"--threshold=-1.2", -1.2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        RunResult r =
            run_on_input(kNegativeRegionInput, std::string("--nobeta --iteration 20 ") + c.option);
        ASSERT_EQ(r.status, 0);
        ASSERT_NE(r.out.find("\nZelvar - finished\n"), std::string::npos);
        bool below_zero = false;
        for (double score : region_scores(r.regions)) {
            EXPECT_GE(score, c.threshold);
            below_zero = below_zero || score < 0;
        }
        if (c.expect_below_zero) {
            EXPECT_TRUE(below_zero) << r.regions;
        }
    }
}

// The number of states of the trained model, from the first transition
// matrix that --verbose prints: 6 in the naive models, 12 in the dual ones.
size_t printed_states(const std::string& out)
{
    const Lines lines = lines_of(out);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "transition probabilities:") {
            size_t rows = 0;
            while (i + 1 + rows < lines.size() && !lines[i + 1 + rows].empty())
                ++rows;
            return rows;
        }
    return 0;
}

// --noncpg prints two notes and forces the naive model and a separation
// distance of 1000000, overriding --separate.
TEST(CliArguments, NoncpgNotesAndForcedSettings)
{
    // Gaps of 1000000 keep sites together, 1000001 cuts.
    const std::string input = "chr1\t100\t5,3\t2,1\t4,6\t0,1\n"
                              "chr1\t110\t6,2\t1,2\t2,1\t5,4\n"
                              "chr1\t1000110\t7,3\t0,1\t1,2\t6,5\n"
                              "chr1\t2000111\t1,1\t4,5\t6,6\t1,0\n"
                              "chr1\t2000120\t2,0\t5,6\t7,5\t0,1\n";
    const std::string common = "--nobeta --verbose --iteration 0 --separate 20 ";
    RunResult noncpg = run_on_input(input, common + "--noncpg");
    ASSERT_EQ(noncpg.status, 0);
    EXPECT_EQ(noncpg.out.substr(0, kBanner.size() + kNoncpgNotes.size() + 22),
              kBanner + kNoncpgNotes + "load methylated bases\n");
    EXPECT_EQ(loader_part(noncpg.out), "new sequence: chr1\nnew sequence: chr1\n");
    EXPECT_EQ(dp_sizes(noncpg.out), (std::vector<std::string>{"3", "2"}));
    EXPECT_EQ(printed_states(noncpg.out), 6u);
    EXPECT_EQ(lines_of(noncpg.bases).size(), 5u);

    // The same run without --noncpg: no notes, --separate 20 holds, dual model.
    RunResult dual = run_on_input(input, common);
    ASSERT_EQ(dual.status, 0);
    EXPECT_EQ(dual.out.find("NOTE"), std::string::npos);
    EXPECT_EQ(dp_sizes(dual.out), (std::vector<std::string>{"2", "1", "2"}));
    EXPECT_EQ(printed_states(dual.out), 12u);
}

// With --noslim, --noncpg runs the per-base naive engine: one DP column per
// base and no "path size: " line; sites one base apart are accepted.
TEST(CliArguments, NoncpgWithNoslimUsesPerBaseNaiveModel)
{
    const std::string input = "chr1 100 5,3 2,1 4,6 0,1\n"
                              "chr1 101 6,2 1,2 2,1 5,4\n"
                              "chr1 105 7,3 0,1 1,2 6,5\n";
    RunResult r = run_on_input(input, "--nobeta --verbose --iteration 0 --noncpg --noslim");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("path size: "), std::string::npos);
    EXPECT_EQ(dp_sizes(r.out), std::vector<std::string>{"6"});
    EXPECT_EQ(printed_states(r.out), 6u);
    EXPECT_EQ(lines_of(r.bases).size(), 3u);
}

// ---------------------------------------------------------------------------
// Output paths that would overwrite the input or each other

TEST(CliPaths, OutputNamingInputOrOtherOutputIsRefused)
{
    struct Case {
        const char* options;
        const char* paths;
        const char* named_a;  // the two paths the error line names
        const char* named_b;
    };
    const Case cases[] = {
        {"", "in.txt ./in.txt out2", "./in.txt", "in.txt"},
        {"", "in.txt out1 sub/../in.txt", "sub/../in.txt", "in.txt"},
        {"", "in.txt alias.txt out2", "alias.txt", "in.txt"},  // hard link
        {"", "./sub/../in.txt out1 in.txt", "in.txt", "./sub/../in.txt"},
        {"", "in.txt out1 out1", "out1", "out1"},
        {"", "in.txt out1 ./out1", "out1", "./out1"},
        {"", "in.txt sub/x ./sub/../sub/x", "sub/x", "./sub/../sub/x"},
        {"", "in.txt kept link_to_kept", "kept", "link_to_kept"},  // symbolic link
        {"", "in.txt kept ./kept", "kept", "./kept"},
        {"--noncpg", "in.txt out1 ./out1", "out1", "./out1"},
        {"--noncpg --nobeta", "in.txt in.txt out2", "in.txt", "in.txt"},
    };
    const std::string kept_text = "previous report\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " " + c.paths);
        const std::string dir = scratch_dir();
        write_file(dir + "/in.txt", kSmallInput);
        write_file(dir + "/kept", kept_text);
        ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
        ASSERT_EQ(link((dir + "/in.txt").c_str(), (dir + "/alias.txt").c_str()), 0);
        ASSERT_EQ(symlink("kept", (dir + "/link_to_kept").c_str()), 0);

        RunResult r = run_zelvar(dir, std::string(c.options) + " " + c.paths);
        EXPECT_EQ(r.status, 1);
        const std::string notes =
            std::string(c.options).find("--noncpg") != std::string::npos ? kNoncpgNotes : "";
        EXPECT_EQ(r.out.substr(0, kBanner.size() + notes.size()), kBanner + notes);
        const size_t head = std::min(r.out.size(), kBanner.size() + notes.size());
        const Lines rest = lines_of(r.out.substr(head));
        ASSERT_EQ(rest.size(), 3u) << r.out;
        EXPECT_EQ(rest[0], "load methylated bases");
        const std::string error = rest[2];
        EXPECT_EQ(error.rfind("error: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.named_a), std::string::npos) << error;
        EXPECT_NE(error.find(c.named_b), std::string::npos) << error;

        EXPECT_EQ(read_file(dir + "/in.txt"), kSmallInput);
        EXPECT_EQ(read_file(dir + "/kept"), kept_text);
        EXPECT_FALSE(r.bases_exists);
        EXPECT_FALSE(r.regions_exists);
        EXPECT_FALSE(exists(dir + "/sub/x"));
    }
}

// Distinct outputs spelled with directory parts run normally.
TEST(CliPaths, DistinctOutputsWithDirectoryPartsRun)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", kSmallInput);
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    RunResult r = run_zelvar(dir, kQuick + " ./in.txt ./out1 sub/../out2");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("error"), std::string::npos);
    EXPECT_EQ(lines_of(r.bases).size(), 5u);
    EXPECT_TRUE(r.regions_exists);
    EXPECT_EQ(read_file(dir + "/in.txt"), kSmallInput);
}

// ---------------------------------------------------------------------------
// The loader's console lines, end to end

const std::string kEmptyLine = "\" \" is parsed as an empty line\n";

TEST(CliLoader, MessagesAndBlocksOfMixedInput)
{
    const std::string input =
        "chrom\tpos\tm1\tu1\tm2\tu2\n"                       // header: position is no number
        "chr1\t100\t5,0,3\t2,0,1\t4,6\t0,1\n"                // middle pair without coverage
        "\n"                                                 // empty line
        "chr1 102 1,2 3 4 5\n"                               // lists of different lengths
        "chr1 104 1,,2 3,4,5 4 5\n"                          // empty token
        "chr1 106 1,2, 3,4, 4 5\n"                           // trailing commas: no message
        "chr1 108 -1,2 3,4 4 5\n"                            // negative methylated count
        "chr1 110 1,2 3,-4 4 5\n"                            // negative unmethylated count
        "chr1 112 0.4,2 0.3,4 4 5\n"                         // both below one half
        "chr1 114 4 5 0.5,2 0,4\n"                           // 0.5 and 0 keep their pair
        "chr1 116 1 1 0.4 0.3\n"                             // group 2 keeps nothing
        "chr1 118 0,1 0,1 0 0\n"                             // group 1 cleaned, group 2 empty
        "chr1 120 0 0 5 5\n"                                 // group 1 empty: one message only
        "chr1 -5 1 2 3 4\n"                                  // positions that are not
        "chr1 12x 1 2 3 4\n"                                 //   plain unsigned 32-bit
        "chr1 4294967296 1 2 3 4\n"                          //   decimals
        "chr1\n"                                             // name only
        "chr1 122 1,2\n"                                     // unmethylated list missing
        "chr1 124 1234567,0 1,0 abc,2 x,3\n"                 // large count; text costs its pair
        "  \tchr1\t126   0.25,3e1 1,2.5 4 5 extra fields\n"  // leading blanks, extra fields
        "chr1 126 1 1 1 1\n"                                 // repeated position costs its line
        "chr1 5126 1 1 1 1\n"                                // gap of exactly 5000 stays
        "chr1 10127 1 1 1 1\n"                               // gap of 5001 cuts
        "chr2 10127 1,0 1,0 1 1\n"                           // new sequence, with a message
        "chr2 10000 1 1 1 1\n"                               // position goes down: cuts
        "chr2 10002 1 1 1 1\n"
        "chr9 10003 0 0 1 1\n"  // skipped: takes no part in the cut
        "chr2 10004 1 1 1 1\n"
        "chr1 10005 1 1 1 1\n"       // back to chr1: cuts
        "chr4 4294967295 1 1 1 1\n"  // largest position
        "chr3 7 2 3 4 5";            // no final newline, own block
    const std::string expected =
        "\"chrom\tpos\tm1\tu1\tm2\tu2\" is skipped: its position cannot be read\n"
        "\"5,0,3 2,0,1\" is parsed as \"5,3 2,1\"\n"
        "new sequence: chr1\n" +
        kEmptyLine +
        "\"1,2 3\" is parsed as \"1 3\"\n"
        "\"1,,2 3,4,5\" is parsed as \"1,2 3,5\"\n"
        "\"-1,2 3,4\" is parsed as \"2 4\"\n"
        "\"1,2 3,-4\" is parsed as \"1 3\"\n"
        "\"0.4,2 0.3,4\" is parsed as \"2 4\"\n"
        "\"0.4 0.3\" is parsed as an empty line\n"
        "\"0,1 0,1\" is parsed as \"1 1\"\n"
        "\"0 0\" is parsed as an empty line\n"
        "\"0 0\" is parsed as an empty line\n" +
        "\"chr1 -5 1 2 3 4\" is skipped: its position cannot be read\n"
        "\"chr1 12x 1 2 3 4\" is skipped: its position cannot be read\n"
        "\"chr1 4294967296 1 2 3 4\" is skipped: its position cannot be read\n"
        "\"chr1\" is skipped: its position cannot be read\n"
        "\"1,2 \" is parsed as an empty line\n"
        "\"1234567,0 1,0\" is parsed as \"1.23457e+06 1\"\n"
        "\"abc,2 x,3\" is parsed as \"2 3\"\n"
        "skipped chr1 126: less than 2 bases after 126 (a repeated line?)\n"
        "new sequence: chr1\n"
        "\"1,0 1,0\" is parsed as \"1 1\"\n"
        "new sequence: chr2\n"
        "new sequence: chr2\n"
        "\"0 0\" is parsed as an empty line\n"
        "new sequence: chr1\n"
        "new sequence: chr4\n"
        "new sequence: chr3\n"
        "warning: line 20 of the input starts with white space (is its first field missing?) "
        "and holds more than six fields (the rest is ignored); it is read as it stands\n"
        "warning: 1 line of the input starts with white space or holds more than six fields\n";
    RunResult r = run_on_input(input, kQuick);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(loader_part(r.out), expected);

    // Blocks: chr1 100..5126 (11 sites), chr1 10127, chr2 10127,
    // chr2 10000..10004 (3 sites), chr1 10005, chr4, chr3.
    const std::vector<std::string> sizes = {"11", "1", "1", "3", "1", "1", "1"};
    EXPECT_EQ(dp_sizes(r.out), sizes);
    EXPECT_EQ(r.out.find("error: distance between neighbor CpGs"), std::string::npos);
    // The chr1 block, without its repeated line, and the chr2 block of three
    // sites are trained.
    const Lines bases = lines_of(r.bases);
    ASSERT_EQ(bases.size(), 14u);
    EXPECT_EQ(bases[9].rfind("chr1\t126\t", 0), 0u);
    EXPECT_EQ(bases[10].rfind("chr1\t5126\t", 0), 0u);
    EXPECT_EQ(bases[11].rfind("chr2\t10000\t", 0), 0u);
    EXPECT_EQ(bases[12].rfind("chr2\t10002\t", 0), 0u);
    EXPECT_EQ(bases[13].rfind("chr2\t10004\t", 0), 0u);
}

// The kept pairs are what the per-base report averages.
// Leading white space and fields beyond the sixth are read as they always
// were, with a warning for the first three such lines and their count.
TEST(CliLoader, LinesOfUnusualLayoutAreReadAsTheyStandAndWarnedOf)
{
    const std::string odd = "chr1 100 5 2 4 0\n"
                            "\tchr1 102 6 1 2 5 \n"
                            "chr1 104 7 0 1 6 extra\n"
                            "chr1 106 3 3 3 3\n"
                            "  chr1 108 4 2 2 4 x y\n"
                            "\t\n"
                            "chr1 110 2 4 4 2\tz\n"
                            "\tchr1 112 1 5 5 1\n";
    const std::string plain = "chr1 100 5 2 4 0\nchr1 102 6 1 2 5\nchr1 104 7 0 1 6\n"
                              "chr1 106 3 3 3 3\nchr1 108 4 2 2 4\n\t\nchr1 110 2 4 4 2\n"
                              "chr1 112 1 5 5 1\n";
    const RunResult r = run_on_input(odd, kQuick);
    const RunResult expected = run_on_input(plain, kQuick);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.bases, expected.bases);
    EXPECT_NE(r.bases, "");
    EXPECT_EQ(loader_part(r.out),
              loader_part(expected.out) +
                  "warning: line 2 of the input starts with white space (is its first field "
                  "missing?); it is read as it stands\n"
                  "warning: line 3 of the input holds more than six fields (the rest is "
                  "ignored); it is read as it stands\n"
                  "warning: line 5 of the input starts with white space (is its first field "
                  "missing?) and holds more than six fields (the rest is ignored); it is read "
                  "as it stands\n"
                  "warning: 5 lines of the input start with white space or hold more than six "
                  "fields\n");
}

TEST(CliLoader, CleanedCountsReachTheReport)
{
    const std::string input = "chr1 100 5,0,3 2,0,1 4,6 0,1\n"
                              "chr1 102 1,,2 3,4,5 0.5,2 0,4\n";
    RunResult r = run_on_input(input, kQuick);
    ASSERT_EQ(r.status, 0);
    auto level = [](std::vector<std::pair<float, float> > samples) {
        double sum = 0;
        for (const auto& s : samples)
            sum += static_cast<double>(s.first / (s.first + s.second));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.8f", sum / samples.size());
        return std::string(buf);
    };
    const std::string site1 =
        "chr1\t100\t" + level({{5, 2}, {3, 1}}) + "\t" + level({{4, 0}, {6, 1}}) + "\t";
    const std::string site2 =
        "chr1\t102\t" + level({{1, 3}, {2, 5}}) + "\t" + level({{0.5f, 0}, {2, 4}}) + "\t";
    const Lines bases = lines_of(r.bases);
    ASSERT_EQ(bases.size(), 2u);
    EXPECT_EQ(bases[0].rfind(site1, 0), 0u) << bases[0];
    EXPECT_EQ(bases[1].rfind(site2, 0), 0u) << bases[1];
}

TEST(CliLoader, LastLineWithoutNewlineInSameBlock)
{
    RunResult r = run_on_input("chr1 100 1 1 1 1\nchr1 102 2 2 2 2", kQuick);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(loader_part(r.out), "new sequence: chr1\n");
    EXPECT_EQ(dp_sizes(r.out), std::vector<std::string>{"2"});
    EXPECT_EQ(lines_of(r.bases).size(), 2u);
}

// An empty input, or one whose lines are all rejected, gives one block with
// no sites: the model skips it and the run finishes with empty reports.
TEST(CliLoader, InputWithoutAcceptedLines)
{
    struct Case {
        const char* input;
        std::string loader_lines;
    };
    const Case cases[] = {
        {"", ""},
        {"\n", kEmptyLine},
        {"seq pos m1 u1 m2 u2\nchr1 5 0 0 1 1\n",
         "\"seq pos m1 u1 m2 u2\" is skipped: its position cannot be read\n"
         "\"0 0\" is parsed as an empty line\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        RunResult r = run_on_input(c.input, kQuick);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(loader_part(r.out), c.loader_lines);
        const size_t stats = r.out.find("calculate global statistics\n");
        ASSERT_NE(stats, std::string::npos);
        const Lines after = lines_of(r.out.substr(stats));
        ASSERT_GE(after.size(), 4u);
        EXPECT_EQ(after[1], "construct a probability model");
        EXPECT_EQ(after[after.size() - 2], "skipped sequence: ");
        EXPECT_EQ(after.back(), "Zelvar - finished");
        EXPECT_EQ(r.out.find("estimate parameters"), std::string::npos);
        EXPECT_TRUE(r.bases_exists);
        EXPECT_TRUE(r.regions_exists);
        EXPECT_EQ(r.bases, "");
        EXPECT_EQ(r.regions, "");
    }
}

}  // namespace
