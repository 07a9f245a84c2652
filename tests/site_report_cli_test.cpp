// End-to-end runs with --site-report: the table of a small input checked by
// hand, its BGZF form, the samples' columns, the same bytes with and
// without the FDR report and on any threads, and every refused setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "run_binary.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out;  // standard output and standard error
};

Outcome run_in(const std::string& dir, const std::string& args)
{
    Outcome r;
    r.status =
        run_command("cd '" + dir + "' && '" ZELVAR_BIN "' " + args + " </dev/null 2>&1", r.out);
    return r;
}

// 2 v 2, every sample with 10 reads: each group's level is its pooled
// fraction. Site 110 differs plainly; sample 2 of group 1 has no reads at
// site 130.
const std::string kInput = "chr1\t100\t5,5\t5,5\t5,5\t5,5\n"
                           "chr1\t110\t9,8\t1,2\t2,1\t8,9\n"
                           "chr1\t120\t3,4\t7,6\t4,3\t6,7\n"
                           "chr1\t130\t6,0\t4,0\t5,6\t5,4\n"
                           "chr1\t140\t10,9\t0,1\t9,10\t1,0\n"
                           "chr2\t50\t0,1\t10,9\t1,0\t9,10\n"
                           "chr2\t60\t2,3\t8,7\t3,2\t7,8\n";

const std::string kHeader =
    "chrom\tpos\tlevel1\tlevel2\tdifference\tstatistic\tpvalue\tqvalue\tdispersion";

// The pooled z by hand: site 110 has 17 of 20 against 3 of 20 reads
// methylated, p = 1/2, z = 0.7 / sqrt(0.25 (1/20 + 1/20) + 0.001) = 4.3412,
// its two-sided normal p erfc(z / sqrt 2) = 1.417e-05 and, the smallest of
// 7, q = 7 p; site 130 (12 of 20 against 11 of 20) has rank 2 of 7 and q
// min(1, 7/2 p) = 1.
const std::string kPooledZ = kHeader +
    "\n"
    "chr1\t100\t0.500000\t0.500000\t0.000000\t0.0000\t1\t1\tNA\n"
    "chr1\t110\t0.850000\t0.150000\t0.700000\t4.3412\t1.417e-05\t9.919e-05\tNA\n"
    "chr1\t120\t0.350000\t0.350000\t0.000000\t0.0000\t1\t1\tNA\n"
    "chr1\t130\t0.600000\t0.550000\t0.050000\t0.2571\t0.7971\t1\tNA\n"
    "chr1\t140\t0.950000\t0.950000\t0.000000\t0.0000\t1\t1\tNA\n"
    "chr2\t50\t0.050000\t0.050000\t0.000000\t0.0000\t1\t1\tNA\n"
    "chr2\t60\t0.250000\t0.250000\t0.000000\t0.0000\t1\t1\tNA\n";

// The default likelihood ratio: the same levels, its signed root with the
// chi-square p-value of 1 degree of freedom, and each site's dispersion
// (with fewer than 10 sites the prior's defaults, each site's posterior
// mode on the adjusted likelihood); then each sample's fraction, NA where
// it has no reads.
const std::string kLikelihoodRatioWithLevels = kHeader +
    "\tgroup1_1\tgroup1_2\tgroup2_1\tgroup2_2\n"
    "chr1\t100\t0.500000\t0.500000\t0.000000\t0.0000\t1\t1\t0.03563\t0.500000\t0.500000\t0.500000"
    "\t0.500000\n"
    "chr1\t110\t0.850000\t0.150000\t0.700000\t4.0016\t6.29e-05\t0.0004403\t0.03769\t0.900000"
    "\t0.800000\t0.200000\t0.100000\n"
    "chr1\t120\t0.350000\t0.350000\t0.000000\t0.0000\t1\t1\t0.03693\t0.300000\t0.400000\t0.400000"
    "\t0.300000\n"
    "chr1\t130\t0.600000\t0.550000\t0.050000\t0.2161\t0.8289\t1\t0.04105\t0.600000\tNA\t0.500000"
    "\t0.600000\n"
    "chr1\t140\t0.950000\t0.950000\t0.000000\t0.0000\t1\t1\t0.04594\t1.000000\t0.900000\t0.900000"
    "\t1.000000\n"
    "chr2\t50\t0.050000\t0.050000\t0.000000\t0.0000\t1\t1\t0.04594\t0.000000\t0.100000\t0.100000"
    "\t0.000000\n"
    "chr2\t60\t0.250000\t0.250000\t0.000000\t0.0000\t1\t1\t0.03711\t0.200000\t0.300000\t0.300000"
    "\t0.200000\n";

TEST(SiteReportCli, TheTableOfASmallInputAndThePlainOutputsUnchanged)
{
    const std::string plain = scratch_dir(), dir = scratch_dir();
    write_file(plain + "/in.txt", kInput);
    write_file(dir + "/in.txt", kInput);
    const Outcome a = run_in(plain, "in.txt out1 out2");
    ASSERT_EQ(a.status, 0) << a.out;
    const Outcome b = run_in(dir, "--fdr-statistic pooled-z --site-report z.tsv in.txt out1 out2");
    ASSERT_EQ(b.status, 0) << b.out;
    EXPECT_EQ(read_file(dir + "/z.tsv"), kPooledZ);
    EXPECT_EQ(without_summary(b.out), without_summary(a.out));
    EXPECT_EQ(read_file(dir + "/out1"), read_file(plain + "/out1"));
    EXPECT_EQ(read_file(dir + "/out2"), read_file(plain + "/out2"));
    // Prefixes of both new options.
    const Outcome c = run_in(dir, "--site-r lr.tsv --site-l in.txt o1 o2");
    ASSERT_EQ(c.status, 0) << c.out;
    EXPECT_EQ(read_file(dir + "/lr.tsv"), kLikelihoodRatioWithLevels);
    EXPECT_EQ(read_file(dir + "/o1"), read_file(plain + "/out1"));
    // The prefixes of the options beside them keep their meaning.
    const Outcome d =
        run_in(dir, "--sa 10000 --se 5000 --sh chr1,chr2 --site-r x.tsv in.txt o1 o2");
    EXPECT_EQ(d.status, 0) << d.out;
    EXPECT_EQ(temporaries(dir), "");
}

TEST(SiteReportCli, GzIsBgzfOfThePlainTable)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", kInput);
    const Outcome r = run_in(dir, "--site-report s.tsv.gz --site-levels in.txt out1 out2");
    ASSERT_EQ(r.status, 0) << r.out;
    std::string out;
    EXPECT_EQ(run_command("cd '" + dir + "' && bgzip -t s.tsv.gz && zcat s.tsv.gz", out), 0);
    EXPECT_EQ(out, kLikelihoodRatioWithLevels);
    if (std::system("command -v tabix >/dev/null") != 0)
        GTEST_SKIP() << "tabix is not installed";
    out.clear();
    EXPECT_EQ(run_command("cd '" + dir +
                              "' && tabix -s 1 -b 2 -e 2 -S 1 s.tsv.gz && "
                              "tabix s.tsv.gz chr1:105-130 | cut -f 1,2",
                          out),
              0);
    EXPECT_EQ(out, "chr1\t110\nchr1\t120\nchr1\t130\n");
}

// The 3 v 3 input: the site report is the same bytes with and without the
// FDR report, which it leaves as it was, for each statistic and on any
// threads.
TEST(SiteReportCli, TheSameTableBesideTheFdrReportAndOnAnyThreads)
{
    const std::string input = read_file(ZELVAR_TEST_DATA "/fdr/three_by_three.tsv");
    for (const char* statistic : {"likelihood-ratio", "moderated-t"}) {
        SCOPED_TRACE(statistic);
        const std::string dir = scratch_dir();
        write_file(dir + "/in.txt", input);
        const std::string common = std::string("--perm 2 --fdr-statistic ") + statistic + " ";
        Outcome r = run_in(dir, common + "--fdr-report f.tsv in.txt o1 o2");
        ASSERT_EQ(r.status, 0) << r.out;
        r = run_in(dir, common + "--site-report s.tsv --site-levels in.txt o1 o2");
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string sites = read_file(dir + "/s.tsv");
        EXPECT_EQ(lines_of(sites).size(), 241u);
        EXPECT_EQ(lines_of(sites)[0],
                  kHeader + "\tgroup1_1\tgroup1_2\tgroup1_3\tgroup2_1\tgroup2_2\tgroup2_3");
        for (const std::string& jobs : sweep_jobs({"--jobs 1", "--jobs 4"})) {
            SCOPED_TRACE(jobs);
            r = run_in(dir,
                       common + jobs +
                           " --fdr-report f2.tsv --site-report s2.tsv --site-levels in.txt o1 o2");
            ASSERT_EQ(r.status, 0) << r.out;
            EXPECT_TRUE(read_file(dir + "/s2.tsv") == sites);
            EXPECT_TRUE(read_file(dir + "/f2.tsv") == read_file(dir + "/f.tsv"));
        }
    }
}

TEST(SiteReportCli, RefusedSettingsAndFailedWritesSayWhyAndTouchNothing)
{
    struct Case {
        const char* args;
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {"--site-levels in.txt out1 out2",
         "error: --site-levels adds each sample's level to the site report; give --site-report "
         "FILE too"},
        {"--site-report '' in.txt out1 out2", "error: --site-report needs a file name"},
        {"--site-report no/such/dir.tsv in.txt out1 out2",
         "no/such/dir.tsv: No such file or directory"},
        {"--site-report out1 in.txt out1 out2",
         "error: output file out1 and --site-report out1 name the same file; nothing was written"},
        {"--site-report in.txt in.txt out1 out2",
         "error: --site-report in.txt is the input file in.txt; nothing was written"},
        {"--perm 1 --fdr-report kept.tsv --site-report kept.tsv in.txt out1 out2",
         "error: --fdr-report kept.tsv and --site-report kept.tsv name the same file; nothing was "
         "written"},
        {"--site-report kept.tsv --site-levels in.txt in.txt out2",
         "error: output file in.txt is the input file in.txt; nothing was written"},
        {"--site-report site.tsv --fit-only --write-stats st.txt in.txt",
         "error: --site-report reports the modelled sites; --fit-only models none"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string dir = scratch_dir();
        write_file(dir + "/in.txt", kInput);
        write_file(dir + "/out1", "kept 1\n");
        write_file(dir + "/out2", "kept 2\n");
        write_file(dir + "/kept.tsv", "kept 3\n");
        const Outcome r = run_in(dir, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(read_file(dir + "/in.txt"), kInput);
        EXPECT_EQ(read_file(dir + "/out1"), "kept 1\n");
        EXPECT_EQ(read_file(dir + "/out2"), "kept 2\n");
        EXPECT_EQ(read_file(dir + "/kept.tsv"), "kept 3\n");
        EXPECT_FALSE(exists(dir + "/site.tsv"));
        EXPECT_FALSE(exists(dir + "/st.txt"));
        EXPECT_EQ(temporaries(dir), "");
    }
    // A table that cannot be written in full: the device is written
    // directly and the run fails.
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", kInput);
    if (mknod((dir + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "making a device node needs root";
    const Outcome r = run_in(dir, "--site-report full in.txt out1 out2");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("error: cannot write output file full: No space left on device"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(is_character_device(dir + "/full"));
}

}  // namespace
