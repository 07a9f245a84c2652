// Runs zelvar-merge on small per-sample files and compares the table it
// writes, its errors and what it leaves on disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/test_support.h"

namespace {

const std::string kData = MERGE_TEST_DATA;

struct Result {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs a shell command in dir; standard error is collected apart.
Result run_in(const std::string& dir, const std::string& command)
{
    Result r;
    const std::string err = dir + "/.stderr";
    const std::string cmd = "cd '" + dir + "' && { " + command + " ; } 2>'" + err + "'";
    r.status = run_command(cmd, r.out);
    r.err = read_file(err);
    unlink(err.c_str());
    return r;
}

Result merge_in(const std::string& dir, const std::string& args)
{
    return run_in(dir, "'" MERGE_BIN "' " + args);
}

const std::string kGroup2 = kData + "/group2.counts.txt";

// One CpG covered on both strands (plus C at 10469, minus C at 10470) and,
// where the format has a strand column, one covered on its minus strand only
// (minus C at 10472, so the CpG is at 10471).
TEST(MergeFormats, EachFormatPutsBothStrandsOfACpGAtItsPlusStrandC)
{
    const struct {
        const char* file;
        const char* format;
        bool has_strand;
    } cases[] = {
        {"sample.bismark.cov", "bismark-cov", false},
        {"sample.merged_CpG.bismark.cov", "bismark-cov", false},
        {"sample.CpG_report.txt", "bismark-cpg", true},
        {"sample_CpG.bedGraph", "methyldackel", false},
        {"sample_CpG.merged.bedGraph", "methyldackel", false},
        {"sample.encode.bed", "bedmethyl", true},
        {"sample.modkit.bed", "bedmethyl", true},
        {"sample.counts.txt", "count-table", false},
    };
    const std::string dir = scratch_dir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string input = kData + "/" + c.file;
        Result r = merge_in(dir, "--group1 " + input + " --group2 " + kGroup2);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out,
                  std::string("chr1\t10469\t6\t2\t5\t5\n") +
                      (c.has_strand ? "chr1\t10471\t3\t0\t5\t5\n" : ""));
        EXPECT_NE(r.err.find(input + ": " + c.format + ", group 1"), std::string::npos) << r.err;
        // A forced format reads the same; gzip and BGZF copies read alike.
        run_in(dir, "gzip -c " + input + " > in.gz && bgzip -c " + input + " > in.bgz.gz");
        r = merge_in(dir,
                     std::string("--format ") + c.format + " --group1 in.gz --group2 in.bgz.gz");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out,
                  std::string("chr1\t10469\t6\t2\t6\t2\n") +
                      (c.has_strand ? "chr1\t10471\t3\t0\t3\t0\n" : ""));
    }
}

// An ENCODE percentage is rounded in the file, so the methylated count is
// the nearest whole share of the coverage, never the share cut down: 1 of 3
// reads is written 33 (0.99 reads), 4 of 7 is written 57 (3.99 reads).
TEST(MergeFormats, EncodePercentagesGiveTheNearestCount)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/a.bed",
               "chr1\t10468\t10469\ta\t3\t+\t10468\t10469\t0,0,0\t3\t33\n"
               "chr1\t10470\t10471\ta\t7\t+\t10470\t10471\t0,0,0\t7\t57\n");
    const Result r = merge_in(dir, "--group1 a.bed --group2 " + kGroup2);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "chr1\t10469\t1\t2\t5\t5\nchr1\t10471\t4\t3\t5\t5\n");
}

TEST(MergeFormats, NoMergeStrandsKeepsEachCAtItsOwnPosition)
{
    const std::string dir = scratch_dir();
    Result r = merge_in(dir,
                        "--no-merge-strands --group1 " + kData +
                            "/sample.CpG_report.txt --group2 " + kData + "/sample.encode.bed");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "chr1\t10469\t4\t1\t4\t1\n"
              "chr1\t10470\t2\t1\t2\t1\n"
              "chr1\t10472\t3\t0\t3\t0\n");
}

// Three samples: sequences in different orders, one sequence missing from a
// file, one present only in a later file.
TEST(MergeOrder, SequencesFollowTheFirstFileAndSitesAreSorted)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/a.cov",
               "chr2\t5\t5\t100\t1\t0\nchr10\t7\t7\t0\t0\t2\nchr1\t3\t3\t50\t1\t1\n");
    write_file(dir + "/b.cov",
               "chr1\t3\t3\t0\t0\t1\nchr1\t9\t9\t0\t0\t1\nchr2\t5\t5\t0\t0\t4\n"
               "chrM\t2\t2\t100\t3\t0\n");
    write_file(dir + "/c.cov",
               "chrM\t2\t2\t100\t1\t0\nchr10\t1\t1\t0\t0\t2\nchr2\t1\t1\t0\t0\t1\n");
    Result r = merge_in(dir, "--min-samples 0 --group1 a.cov --group2 b.cov,c.cov");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "chr2\t1\t0\t0\t0,0\t0,1\n"
              "chr2\t5\t1\t0\t0,0\t4,0\n"
              "chr10\t1\t0\t0\t0,0\t0,2\n"
              "chr10\t7\t0\t2\t0,0\t0,0\n"
              "chr1\t3\t1\t1\t0,0\t1,0\n"
              "chr1\t9\t0\t0\t0,0\t1,0\n"
              "chrM\t2\t0\t0\t3,1\t0,0\n");
}

// In CGCG the minus-strand C of the first CpG and the plus-strand C of the
// second are neighbours; without a strand column only the reference tells
// them apart.
TEST(MergeReference, TheReferenceTellsTheStrandOfStrandlessRows)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/ref.fa", ">chr1\nNNNNCGCGNNCG\n>chr2\nACGT\n");
    write_file(dir + "/a.cov",
               "chr1\t6\t6\t100\t2\t0\nchr1\t7\t7\t100\t3\t0\n"
               "chr1\t8\t8\t0\t0\t4\nchr1\t12\t12\t0\t0\t1\n");
    write_file(dir + "/b.cov", "chr1\t11\t11\t0\t0\t5\n");
    const std::string args = " --min-samples 0 --group1 a.cov --group2 b.cov";
    Result r = merge_in(dir, "--reference ref.fa" + args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "chr1\t5\t2\t0\t0\t0\nchr1\t7\t3\t4\t0\t0\nchr1\t11\t0\t1\t0\t5\n");
    // Without it, neighbours pair from the left.
    r = merge_in(dir, args);
    EXPECT_EQ(r.out, "chr1\t6\t5\t0\t0\t0\nchr1\t8\t0\t4\t0\t0\nchr1\t11\t0\t1\t0\t5\n");

    write_file(dir + "/c.cov", "chr1\t9\t9\t0\t0\t5\n");
    write_file(dir + "/d.cov", "chr3\t1\t1\t0\t0\t5\n");
    const struct {
        const char* file;
        const char* message;
    } bad[] = {
        {"c.cov", "error: c.cov: chr1 9 is an N or beyond the end in the reference ref.fa"},
        {"d.cov", "error: d.cov: sequence chr3 is not in the reference ref.fa"},
    };
    for (const auto& c : bad) {
        r = merge_in(
            dir, std::string("--reference ref.fa -o out.tsv --group1 a.cov --group2 ") + c.file);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(exists(dir + "/out.tsv"));
    }
}

TEST(MergeFilters, MinCoverageAndMinSamples)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/a.txt", "chr pos N X\nchr1\t10\t2\t1\nchr1\t20\t8\t4\nchr1\t30\t9\t9\n");
    write_file(dir + "/b.txt", "chr pos N X\nchr1\t10\t6\t3\nchr1\t20\t1\t1\nchr1\t30\t9\t0\n");
    write_file(dir + "/c.txt", "chr pos N X\nchr1\t10\t6\t0\nchr1\t20\t5\t5\n");
    write_file(dir + "/d.txt", "chr pos N X\nchr1\t10\t4\t2\nchr1\t30\t3\t3\n");
    const std::string at10 = "chr1\t10\t1,3\t1,3\t0,2\t6,2\n";
    const std::string at20 = "chr1\t20\t4,1\t4,0\t5,0\t0,0\n";
    const std::string at30 = "chr1\t30\t9,0\t0,9\t0,3\t0,0\n";
    const struct {
        const char* options;
        std::string expected;
    } cases[] = {
        {"", at10 + at20 + at30},
        // Fewer than 3 reads count as none: position 10 of a, 20 of b.
        {"--min-coverage 3", "chr1\t10\t0,3\t0,3\t0,2\t6,2\nchr1\t20\t4,0\t4,0\t5,0\t0,0\n" + at30},
        {"--min-samples 2", at10},
        {"--min-coverage 3 --min-samples 2", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        Result r =
            merge_in(dir, std::string(c.options) + " --group1 a.txt,b.txt --group2 c.txt,d.txt");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected);
    }
}

TEST(MergeSampleSheet, GroupsComeFromTheSheet)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/a.txt", "chr pos N X\nchr1\t10\t2\t1\n");
    write_file(dir + "/b.txt", "chr pos N X\nchr1\t10\t4\t4\n");
    write_file(dir + "/c.txt", "chr pos N X\nchr1\t10\t6\t0\n");
    write_file(dir + "/sheet.tsv",
               "# samples\npath\tgroup\nc.txt\ttreated\na.txt\tcontrol\nb.txt\ttreated\n");
    Result r = merge_in(dir, "--sample-sheet sheet.tsv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "chr1\t10\t0,4\t6,0\t1\t1\n");
    EXPECT_NE(r.err.find("c.txt: count-table, group treated"), std::string::npos) << r.err;

    write_file(dir + "/bad.tsv", "a.txt\t1\nb.txt\t2\nc.txt\t3\n");
    r = merge_in(dir, "--sample-sheet bad.tsv -o out.tsv");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.tsv:3: a third group '3'"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(dir + "/out.tsv"));
}

// Every bad input stops the merge with the file, the line and the reason;
// neither the output file nor standard output receives a byte.
TEST(MergeErrors, BadInputsNameFileAndLineAndWriteNothing)
{
    const std::string dir = scratch_dir();
    const std::string good = "chr1\t100\t100\t75\t3\t1\nchr1\t200\t200\t50\t1\t1\n";
    write_file(dir + "/good.cov", good);
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"down.cov", good + "chr1\t150\t150\t0\t0\t1\n",
         "down.cov:3: position 150 of chr1 comes after 200: positions go down; sort it with: "
         "LC_ALL=C sort -k1,1 -k2,2n down.cov > sorted.txt"},
        {"dup.cov", good + "chr1\t200\t200\t0\t0\t1\n",
         "dup.cov:3: duplicate row for chr1 200 (first given at line 2)"},
        {"again.cov", good + "chr2\t1\t1\t0\t0\t1\nchr1\t300\t300\t0\t0\t1\n",
         "again.cov:4: sequence chr1 appears again after other sequences"},
        {"cut.cov", good + "chr1\t300\t300\t10", "cut.cov:3: 4 columns where 6 are expected"},
        {"word.cov", good + "chr1\t300\t300\t10\t1\tx\n",
         "word.cov:3: read counts '1', 'x' are not whole numbers"},
        {"shape.txt", "chr1 1 2 3 4 5 6 7 8\n",
         "shape.txt:1: the format cannot be told from this line (9 columns)"},
        {"sorted.bedGraph", "chr1\t99\t100\t75\t3\t1\ntrack type=bedGraph\n",
         "sorted.bedGraph:2: a track line after the data (read as bismark-cov); put it back on "
         "top of the file"},
        {"percent.bedGraph", "track type=bedGraph\nchr1\t99\t100\t75\n",
         "percent.bedGraph:2: the format cannot be told from this line (4 columns)"},
        {"empty.cov", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir + "/" + c.name, c.text);
        for (const char* output : {"-o out.tsv", "-o out.tsv.gz", ""}) {
            Result r = merge_in(dir, std::string(output) + " --group1 good.cov --group2 " + c.name);
            if (!*c.message) {  // a sample without sites is no error
                EXPECT_EQ(r.status, 0) << r.err;
                continue;
            }
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(std::string("error: ") + c.message), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
            EXPECT_EQ(run_in(dir, "ls").out,
                      std::string(c.name) < "good.cov" ? std::string(c.name) + "\ngood.cov\n"
                                                       : "good.cov\n" + std::string(c.name) + "\n");
        }
        unlink((dir + "/" + c.name).c_str());
        unlink((dir + "/out.tsv").c_str());
        unlink((dir + "/out.tsv.gz").c_str());
    }
}

TEST(MergeErrors, DamagedGzipMissingFileAndCommandLine)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/good.cov", "chr1\t100\t100\t75\t3\t1\n");
    run_in(dir,
           "seq 1 20000 | awk '{print \"chr1\\t\"$1\"\\t\"$1\"\\t50\\t1\\t1\"}' | gzip -c | "
           "head -c 2000 > cut.cov.gz");
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--group1 good.cov --group2 cut.cov.gz -o out.tsv",
         "error: cannot read input file cut.cov.gz: the compressed data are damaged or cut short"},
        {"--group1 good.cov --group2 none.cov -o out.tsv",
         "error: cannot open input file none.cov: No such file or directory"},
        {"--group1 good.cov --group2 good.cov -o out.tsv", "error: file good.cov is given twice"},
        {"--group1 good.cov --group2 - -o good.cov", "error: the output good.cov is the input"},
        {"--group1 good.cov -o out.tsv", "error: each group needs at least one file"},
        {"--format bam --group1 good.cov --group2 - -o out.tsv", "error: unknown format 'bam'"},
        {"--group1 - --group2 - -o out.tsv",
         "error: standard input (-) can be read by one sample only"},
        {"--min-samples 2 --group1 good.cov --group2 - -o out.tsv",
         "error: --min-samples 2 exceeds the 1 samples of the smaller group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = merge_in(dir, std::string(c.args) + " </dev/null");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(exists(dir + "/out.tsv"));
    }
    EXPECT_EQ(read_file(dir + "/good.cov"), "chr1\t100\t100\t75\t3\t1\n");
}

TEST(MergeOutput, GzOutputIsBgzfAndStandardInputIsRead)
{
    const std::string dir = scratch_dir();
    const std::string input = kData + "/sample.CpG_report.txt";
    Result plain = merge_in(dir, "--group1 " + input + " --group2 " + kGroup2);
    Result r = merge_in(dir, "--group1 " + input + " --group2 " + kGroup2 + " -o m.tsv.gz");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run_in(dir, "bgzip -t m.tsv.gz && echo ok").out, "ok\n");
    EXPECT_EQ(run_in(dir, "zcat m.tsv.gz").out, plain.out);
    r = run_in(dir, "gzip -c " + input + " | '" MERGE_BIN "' --group1 - --group2 " + kGroup2);
    EXPECT_EQ(r.out, plain.out) << r.err;
}

// The bundled per-sample files (CpG reports and modkit bedMethyl, both
// strands, one file with its sequences in another order) merge back into the
// bundled six-field example.
TEST(MergeExample, PerSampleFilesGiveTheBundledTable)
{
    const std::string examples = MERGE_EXAMPLES;
    const Result r = merge_in(scratch_dir(), "--sample-sheet " + examples + "/samples/samples.tsv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == read_file(examples + "/example.tsv"));
}

// Piped into zelvar, the merge gives the reports of a run on the table.
TEST(MergeExample, PipedIntoZelvarGivesThePlainRunsReports)
{
    const std::string examples = MERGE_EXAMPLES;
    const std::string dir = scratch_dir();
    const Result r = run_in(
        dir,
        "'" MERGE_BIN "' --sample-sheet " + examples +
            "/samples/samples.tsv | '" ZELVAR_BIN "' - b.tsv r.tsv.gz >/dev/null && '" ZELVAR_BIN
            "' " +
            examples +
            "/example.tsv pb.tsv pr.tsv >/dev/null && cmp b.tsv pb.tsv && zcat r.tsv.gz | cmp - "
            "pr.tsv && echo same");
    EXPECT_EQ(r.out, "same\n") << r.err;
}

TEST(MergeUsage, HelpStatesTheCoordinates)
{
    Result r = merge_in("/tmp", "--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Positions are 1-based"), std::string::npos);
    EXPECT_NE(r.out.find("--no-merge-strands"), std::string::npos);
}

}  // namespace
