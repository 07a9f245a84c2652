// End-to-end runs with --design: a paired design calls the planted gain
// that the two groups alone do not, the same on any threads; every refused
// design or setting is told and leaves the files as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_binary.h"

namespace {

// The three inputs are read during static initialization, before main starts, and are then only
// copied into each test's own files. ZELVAR_TEST_DATA has to be a string literal, because it is
// joined to the path by literal concatenation.
const std::string kPaired = read_file(ZELVAR_TEST_DATA "/design/paired.tsv");
const std::string kTwoByTwo = read_file(ZELVAR_TEST_DATA "/design/two_by_two.tsv");
const std::string kPairedDesign = read_file(ZELVAR_TEST_DATA "/design/paired_design.tsv");

// Reports are compared as whole text, so a change to a column's name, order or number formatting
// fails these tests. The header alone is what a report with no called region must contain.
const std::string kHeader = "chrom\tstart\tend\tdirection\tscore\tsites\tlevel1\tlevel2\t"
                            "difference\tstatistic\tfdr\tqvalue\tfound\n";

// Runs the program in dir; err: all it printed.
RunResult run_logged(const std::string& dir, const std::string& args, std::string& err)
{
    const RunResult r = run_zelvar(dir, args);
    // The text is replaced on each run, so a test must check err before it starts the next run
    // with the same variable. The printed output comes first and the summary follows it.
    err = r.out + r.summary;
    return r;
}

// Keeps the matching lines whole and in their printed order, so callers can check the count and
// sequence of messages as well as their wording.
std::vector<std::string> lines_starting(const std::string& text, const std::string& start)
{
    // Calling rfind with position 0 can match only at the start of the line, so "error: " in the
    // middle of another message is not counted.
    std::vector<std::string> out;
    for (const std::string& line : lines_of(text))
        if (line.rfind(start, 0) == 0)
            out.push_back(line);
    return out;
}

}  // namespace

// All runs share one directory and one input, so their reports differ only through the options.
// The order matters where a later step reads files of an earlier one: a1 and a2 come from the
// plain run, b1 and b2 from the paired one.
TEST(DesignCli, APairedDesignCallsTheGainThatTheGroupsAloneMiss)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", kPaired);
    write_file(dir + "/d.tsv", kPairedDesign);
    std::string err;
    const RunResult plain = run_logged(dir, "--fdr 0.05 --fdr-report plain.tsv in.txt a1 a2", err);
    ASSERT_EQ(plain.status, 0) << err;
    // The report must exist and hold just the header: finding nothing still writes the file.
    EXPECT_EQ(read_file(dir + "/plain.tsv"), kHeader);
    const RunResult paired =
        run_logged(dir, "--design d.tsv --fdr 0.05 --fdr-report paired.tsv in.txt b1 b2", err);
    ASSERT_EQ(paired.status, 0) << err;
    // The difference is level1 minus level2: 0.615428 - 0.480747 = 0.134681, which is positive and
    // so goes with UP. The same text is the expected result of the run on three jobs below.
    const std::string expected = kHeader +
        "chr3\t60787\t61963\tUP\tNA\t25\t0.615428\t0.480747\t0.134681\t10.9183\t0\t0\tboth\n";
    EXPECT_EQ(read_file(dir + "/paired.tsv"), expected);
    // The 2^3 - 1 swaps of pairs 2-4; sample 1 stays in group 1.
    EXPECT_EQ(lines_starting(err, "fdr: relabelling "),
              std::vector<std::string>({"fdr: relabelling 1 of 7, group 1 = samples 1,2,3,8",
                                        "fdr: relabelling 2 of 7, group 1 = samples 1,2,4,7",
                                        "fdr: relabelling 3 of 7, group 1 = samples 1,2,7,8",
                                        "fdr: relabelling 4 of 7, group 1 = samples 1,3,4,6",
                                        "fdr: relabelling 5 of 7, group 1 = samples 1,3,6,8",
                                        "fdr: relabelling 6 of 7, group 1 = samples 1,4,6,7",
                                        "fdr: relabelling 7 of 7, group 1 = samples 1,6,7,8"}));
    // Four pairs give three pair columns, since s1 gets none of its own. With the intercept and
    // the group that makes 5 columns, and 8 samples - 5 columns = 3 residual degrees of freedom.
    EXPECT_EQ(lines_starting(err, "fdr: design "),
              std::vector<std::string>({"fdr: design d.tsv: 8 samples, 5 columns (intercept, "
                                        "group, pair=s2, pair=s3, pair=s4), 3 residual degrees "
                                        "of freedom; 7 relabellings allowed"}));
    // The per-base and region reports do not depend on the design.
    EXPECT_EQ(read_file(dir + "/a1"), read_file(dir + "/b1"));
    EXPECT_EQ(read_file(dir + "/a2"), read_file(dir + "/b2"));
    const RunResult jobs = run_logged(
        dir, "--jobs 3 --design d.tsv --fdr 0.05 --fdr-report jobs.tsv in.txt c1 c2", err);
    ASSERT_EQ(jobs.status, 0) << err;
    // Equality with the text expected from the run without --jobs covers every digit, so work
    // split over jobs may not change even the rounding of the statistic.
    EXPECT_EQ(read_file(dir + "/jobs.tsv"), expected);
    // The other statistics that take a design call the gain too.
    struct Statistic {
        const char* name;
        const char* statistic;  // of the region; empty: only that the region is called
    };
    // Each round overwrites st.tsv, c1 and c2, so the report is read and checked before the next
    // statistic runs.
    for (const Statistic& st :
         {Statistic{"beta-binomial", "10.8847"}, Statistic{"group-prior", "10.8023"},
          Statistic{"moderated-t", ""}}) {
        const RunResult other =
            run_logged(dir,
                       std::string("--fdr-statistic ") + st.name +
                           " --design d.tsv --fdr 0.05 --fdr-report st.tsv in.txt c1 c2",
                       err);
        ASSERT_EQ(other.status, 0) << err;
        // Everything up to the statistic is the same for each of these runs, because the region
        // and its levels do not change with the statistic. The trailing tab keeps the last number
        // from matching a longer one.
        const std::string region = "chr3\t60787\t61963\tUP\tNA\t25\t0.615428\t0.480747\t0.134681\t";
        const std::string report = read_file(dir + "/st.tsv");
        // The first character of an empty string is the terminating zero, so moderated-t takes the
        // else branch. There the newline before the region ties the match to the start of a report
        // line.
        if (*st.statistic)
            EXPECT_EQ(report, kHeader + region + st.statistic + "\t0\t0\tboth\n") << st.name;
        else
            EXPECT_NE(report.find("\n" + region), std::string::npos) << st.name << "\n" << report;
    }
    // A cap takes some of the seven.
    const RunResult capped = run_logged(
        dir, "--permutations 3 --design d.tsv --fdr-report capped.tsv in.txt c1 c2", err);
    ASSERT_EQ(capped.status, 0) << err;
    // Only the number is checked, not which three of the seven are drawn.
    EXPECT_EQ(lines_starting(err, "fdr: relabelling ").size(), 3u) << err;
}

// Two tables go through one loop: designs refused for their content, and option combinations
// refused although the design file itself is valid. Each case fills the output files first, runs
// the program, then checks the status, the single error line and the untouched files.
TEST(DesignCli, RefusedDesignsAreToldAndLeaveEveryFileAsItWas)
{
    const std::string pairs = "group\tsample\tpair\n";
    struct Case {
        const char* what;
        std::string design;  // d.tsv; the input is paired.tsv unless small
        bool small;          // the 2 v 2 input
        // Put directly in front of "in.txt out1 out2", so each value must end with a space.
        std::string options;
        // The message without its "error: " prefix and, for the refused designs, without the
        // closing "; nothing was written"; the loop adds both.
        std::string error;
    };
    const std::string design = "--design d.tsv --fdr-report f.tsv ";
    // The counts in the messages can be worked out by hand. Intercept, group, three pair columns
    // and three numeric covariates make 8 columns for 8 samples, leaving 0 degrees of freedom. Two
    // pairs allow 2^(2-1) - 1 = 1 swap. Two batches with one sample of each group allow 2 * 2 = 4
    // splits; without the observed one and its mirror, two remain that mirror each other, so they
    // count as 1.
    const std::vector<Case> cases = {
        {"a row short",
         pairs + "A\ta1\ts1\nA\ta2\ts2\nA\ta3\ts3\nA\ta4\ts4\nB\tb1\ts1\nB\tb2\ts2\nB\tb3\ts3\n",
         false, design,
         "d.tsv: 7 sample lines, but the input has 8 samples (4 in group 1, 4 in group 2)"},
        {"a group that disagrees with the input's columns",
         pairs +
             "A\ta1\ts1\nA\ta2\ts2\nA\ta3\ts3\nB\ta4\ts4\nA\tb1\ts1\nB\tb2\ts2\nB\tb3\ts3\nB\tb4\ts"
             "4\n",
         false, design,
         "d.tsv:5:1: group 'B', but the input's sample 4 is in group 1, which line 2 names 'A'"},
        {"a missing value",
         pairs +
             "A\ta1\ts1\nA\ta2\tNA\nA\ta3\ts3\nA\ta4\ts4\nB\tb1\ts1\nB\tb2\ts2\nB\tb3\ts3\nB\tb4\ts"
             "4\n",
         false, design, "d.tsv:3:3: missing value in column 'pair'"},
        {"a pair of one group",
         pairs +
             "A\ta1\ts1\nA\ta2\ts1\nA\ta3\ts3\nA\ta4\ts4\nB\tb1\ts2\nB\tb2\ts2\nB\tb3\ts3\nB\tb4\ts"
             "4\n",
         false, design,
         "d.tsv:3:3: pair 's1' holds two samples of group 'A' (lines 2 and 3); a pair holds one "
         "sample of each group"},
        {"a pair of three",
         pairs +
             "A\ta1\ts1\nA\ta2\ts2\nA\ta3\ts3\nA\ta4\ts4\nB\tb1\ts1\nB\tb2\ts1\nB\tb3\ts3\nB\tb4\ts"
             "4\n",
         false, design,
         "d.tsv:7:3: pair 's1' holds a third sample (the others on lines 2 and 6); a pair holds "
         "two samples, one of each group"},
        {"a covariate confounded with the group",
         "group\tsample\tstatus\nA\ta1\tx\nA\ta2\tx\nA\ta3\tx\nA\ta4\tx\nB\tb1\ty\nB\tb2\ty\nB\tb3"
         "\ty\nB\tb4\ty\n",
         false, design, "d.tsv:1:3: column 'status' is confounded with the group"},
        {"no residual degree of freedom",
         "group\tsample\tpair\tage\tbmi\tdose\nA\ta1\ts1\t1\t5\t3\nA\ta2\ts2\t2\t3\t9\nA\ta3\ts3\t3"
         "\t8\t1\n"
         "A\ta4\ts4\t4\t2\t2\nB\tb1\ts1\t9\t1\t4\nB\tb2\ts2\t5\t7\t5\nB\tb3\ts3\t7\t4\t8\nB\tb4\ts4"
         "\t6\t9\t7\n",
         false, design,
         "d.tsv: the design leaves no residual degree of freedom: 8 samples and 8 columns "
         "(intercept, group, pair=s2, pair=s3, pair=s4, age, bmi, dose)"},
        {"two pairs: one swap", pairs + "A\ta1\ts1\nA\ta2\ts2\nB\tb1\ts1\nB\tb2\ts2\n", true,
         design,
         "d.tsv: the design allows 1 relabelling of the samples that keeps its pairs and strata, "
         "other than the observed split and its mirror image; the permutation null needs at least "
         "2"},
        {"two strata of one of each group",
         "group\tsample\tbatch\nA\ta1\tX\nA\ta2\tY\nB\tb1\tX\nB\tb2\tY\n", true, design,
         "d.tsv: the design allows 1 relabelling of the samples that keeps its pairs and strata, "
         "other than the observed split and its mirror image; the permutation null needs at least "
         "2"},
        {"no such file", "", false, "--design none.tsv --fdr-report f.tsv ",
         "none.tsv: cannot read the design file: No such file or directory"},
    };
    // These messages carry no "; nothing was written" ending, yet the files must stay untouched
    // here as well. Shortened option names are reported under the full name --design.
    const std::vector<Case> settings = {
        {"without the FDR report (--de is --design)", kPairedDesign, false, "--de d.tsv ",
         "--design sets the site model of the FDR report and of the site report; give "
         "--fdr-report FILE or --site-report FILE too"},
        {"the model's draws", kPairedDesign, false,
         "--design d.tsv --fdr-report f.tsv --fdr-null both ",
         "--fdr-null both draws each site's reads under no group difference without the pairs "
         "and covariates of --design; use the design's relabellings (--fdr-null relabel)"},
        {"pooled-z (--des is --design)", kPairedDesign, false,
         "--des d.tsv --fdr-report f.tsv --fdr-statistic pooled-z ",
         "--fdr-statistic pooled-z pools each group's reads and cannot adjust for the pairs and "
         "covariates of --design; use likelihood-ratio, beta-binomial, group-prior or moderated-t"},
        {"an empty name", kPairedDesign, false, "--design '' --fdr-report f.tsv ",
         "--design needs a file name"},
    };
    // Known content placed in every output file beforehand shows a file that was truncated or
    // replaced, which a check for existence would miss.
    const std::string kept = "kept\n";
    for (const bool is_setting : {false, true})
        for (const Case& c : is_setting ? settings : cases) {
            const std::string dir = scratch_dir();
            write_file(dir + "/in.txt", c.small ? kTwoByTwo : kPaired);
            // An empty design means that no d.tsv is made; that case names none.tsv, which must
            // not exist.
            if (!c.design.empty())
                write_file(dir + "/d.tsv", c.design);
            for (const char* name : {"/out1", "/out2", "/f.tsv"})
                write_file(dir + name, kept);
            std::string err;
            const RunResult r = run_logged(dir, c.options + "in.txt out1 out2", err);
            EXPECT_EQ(r.status, 1) << c.what;
            const std::string told =
                "error: " + c.error + (is_setting ? "" : "; nothing was written");
            // Comparing with a list of one element also fails if a second error line is printed.
            EXPECT_EQ(lines_starting(err, "error: "), std::vector<std::string>({told}))
                << c.what << "\n"
                << err;
            for (const char* name : {"/out1", "/out2", "/f.tsv"})
                EXPECT_EQ(read_file(dir + name), kept) << c.what << " " << name;
        }
}

// A batch as a categorical covariate on the 3 v 3 input: the relabellings
// keep each batch's two and one samples of group 1, and both planted
// regions are called.
TEST(DesignCli, ABatchDesignKeepsEachBatchsCountsAndCallsThePlantedRegions)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", read_file(ZELVAR_TEST_DATA "/fdr/three_by_three.tsv"));
    // Batch X holds samples 1, 2 and 4, and batch Y holds 3, 5 and 6, so group 1 has two samples
    // from X and one from Y.
    write_file(dir + "/d.tsv",
               "group\tsample\tbatch\nA\ta1\tX\nA\ta2\tX\nA\ta3\tY\n"
               "B\tb1\tX\nB\tb2\tY\nB\tb3\tY\n");
    std::string err;
    const RunResult r =
        run_logged(dir, "--design d.tsv --fdr 0.05 --fdr-report f.tsv in.txt o1 o2", err);
    ASSERT_EQ(r.status, 0) << err;
    EXPECT_EQ(read_file(dir + "/f.tsv"),
              kHeader +
                  "chr7\t11378\t12213\tUP\t153.679\t16\t0.949656\t0.482430\t0.467226\t11."
                  "9922\t0\t0\tboth\n"
                  "chr7\t111869\t112728\tDOWN\t115.471\t18\t0.112984\t0.487622\t-0.374638\t11."
                  "4181\t0\t0\t"
                  "both\n");
    std::vector<std::string> groups;
    // Skips the 8 characters of "samples " and keeps the rest of the line, such as "1,2,5".
    for (const std::string& line : lines_starting(err, "fdr: relabelling "))
        groups.push_back(line.substr(line.find("samples ") + 8));
    // Two of three samples from X and one of three from Y give 3 * 3 = 9 splits, and leaving out
    // the observed 1,2,3 gives these 8. The mirror image 4,5,6 has one sample from X and two from
    // Y, so it is not among the nine.
    EXPECT_EQ(groups,
              std::vector<std::string>(
                  {"1,2,5", "1,2,6", "1,3,4", "1,4,5", "1,4,6", "2,3,4", "2,4,5", "2,4,6"}));
}

// The site report is fitted on the design too, with or without the FDR
// report beside it; the design's refusals hold for it alone as well.
TEST(DesignCli, TheSiteReportIsFittedOnTheDesign)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", kPaired);
    write_file(dir + "/d.tsv", kPairedDesign);
    std::string err;
    ASSERT_EQ(run_logged(dir, "--site-report plain.tsv in.txt a1 a2", err).status, 0) << err;
    ASSERT_EQ(run_logged(dir, "--design d.tsv --site-report alone.tsv in.txt b1 b2", err).status, 0)
        << err;
    ASSERT_EQ(run_logged(
                  dir, "--design d.tsv --fdr-report f.tsv --site-report both.tsv in.txt c1 c2", err)
                  .status,
              0)
        << err;
    const std::string alone = read_file(dir + "/alone.tsv");
    // Asking for the FDR report as well must not alter the site report. The next two checks show
    // that the design does change its content but not its number of lines.
    EXPECT_EQ(alone, read_file(dir + "/both.tsv"));
    EXPECT_NE(alone, read_file(dir + "/plain.tsv"));
    EXPECT_EQ(lines_of(alone).size(), lines_of(read_file(dir + "/plain.tsv")).size());
    write_file(dir + "/short.tsv", "group\tsample\tpair\nA\ta1\tp1\n");
    write_file(dir + "/kept.tsv", "kept\n");
    const RunResult bad =
        run_logged(dir, "--design short.tsv --site-report kept.tsv in.txt d1 d2", err);
    // Any non-zero status is accepted here, and the message is searched for as a part of the
    // output, unlike the exact checks in the refusal test.
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(err.find("short.tsv: 1 sample line, but the input has 8 samples"), std::string::npos)
        << err;
    EXPECT_EQ(read_file(dir + "/kept.tsv"), "kept\n");
}
