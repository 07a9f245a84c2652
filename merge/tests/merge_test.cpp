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

#include "design/design_file.h"
#include "tests/test_support.h"

namespace {

// The path goes into shell commands without quotes in most tests, so it must hold no space or
// shell character.
const std::string kData = MERGE_TEST_DATA;

// The status stays -1 until a command has run, so a result that was never filled in matches
// neither the 0 nor the 1 that the tests expect.
struct Result {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs a shell command in dir; standard error is collected apart.
Result run_in(const std::string& dir, const std::string& command)
{
    Result r;
    // The leading dot matters: several tests compare the whole output of a plain ls run through
    // run_in(), and this file exists while that ls runs. A visible name would turn up in each of
    // those listings.
    const std::string err = dir + "/.stderr";
    // The braces make the redirection cover the whole command, however many pipes or && steps it
    // holds, so the messages of every step land in one file. If cd fails, nothing of the command
    // runs.
    const std::string cmd = "cd '" + dir + "' && { " + command + " ; } 2>'" + err + "'";
    r.status = run_command(cmd, r.out);
    r.err = read_file(err);
    unlink(err.c_str());
    return r;
}

// The arguments are pasted in as shell text, not as a list. A test can therefore add a redirection
// such as </dev/null or an empty argument written as '', but it must itself quote names that hold
// spaces or patterns that the shell could expand.
Result merge_in(const std::string& dir, const std::string& args)
{
    return run_in(dir, "'" MERGE_BIN "' " + args);
}

// The usual second group. The expected tables show what it holds: 5 methylated and 5 unmethylated
// reads at chr1 10469 and again at 10471. It names both CpGs by their plus-strand C, so it needs
// no merging of strands.
const std::string kGroup2 = kData + "/group2.counts.txt";

// chr1 from 10469: CGCG TTCAA AGGT CCCT. The CpGs are at 10469 and 10471;
// the Cs at 10475, 10482 to 10484 and the Gs at 10479 and 10480 are of other
// contexts, as Bismark --CX reports them.
std::string context_reference()
{
    // The 10468 Ts put the first C at 1-based position 10469, and the 17 bases after them end the
    // sequence at 10485. The expected positions of many tests rest on this length, so a change
    // here moves them all.
    return ">chr1\n" + std::string(10468, 'T') + "CGCGTTCAAAGGTCCCT\n";
}

// One CpG covered on both strands (plus C at 10469, minus C at 10470) and,
// where the format has a strand column, one covered on its minus strand only
// (minus C at 10472, so the CpG is at 10471).
TEST(MergeFormats, EachFormatPutsBothStrandsOfACpGAtItsPlusStrandC)
{
    // The second CpG is expected only where has_strand is true. Group 2 covers 10471 in each run,
    // but by default a site needs one covered sample in each group, so without a row of group 1
    // there the site is left out.
    const struct {
        const char* file;
        const char* format;  // as told from the content
        bool has_strand;
        const char* options = "";  // what tells the format besides the content
    } cases[] = {
        {"sample.bismark.cov", "bismark-cov", false},
        {"sample.bismark.zero.cov", "bedgraph", false},
        {"sample.CpG_report.txt", "bismark-cpg", true, "--reference ref.fa "},
        {"sample_CpG.bedGraph", "bedgraph", false},
        {"sample_CpG.merged.bedGraph", "bedgraph", false},
        {"sample.encode.bed", "bedmethyl", true},
        {"sample.modkit.bed", "bedmethyl", true},
        {"sample.modkit.combined.bed", "bedmethyl", true},
        {"sample.methylKit.txt", "methylkit", true},
        {"sample.counts.txt", "count-table", false},
    };
    // One folder serves every format. The copies in.gz and in.bgz.gz made below are overwritten by
    // each case, so they hold the file of the current case when they are merged.
    const std::string dir = scratch_dir();
    write_file(dir + "/ref.fa", context_reference());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string input = kData + "/" + c.file;
        Result r = merge_in(dir, c.options + ("--group1 " + input) + " --group2 " + kGroup2);
        EXPECT_EQ(r.status, 0) << r.err;
        // The columns are sequence, position, then the methylated and unmethylated reads of group
        // 1 and of group 2. The 6 and 2 are sums over both strands: the report and the ENCODE file
        // hold 4,1 at 10469 and 2,1 at 10470, as the test without strand merging shows.
        EXPECT_EQ(r.out,
                  std::string("chr1\t10469\t6\t2\t5\t5\n") +
                      (c.has_strand ? "chr1\t10471\t3\t0\t5\t5\n" : ""));
        // The line that names each input also tells the format found, which shows that the file
        // was recognised and not just read with a lucky result.
        EXPECT_NE(r.err.find(input + ": " + c.format + ", group 1"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        // A forced format reads the same; gzip and BGZF copies read alike.
        run_in(dir, "gzip -c " + input + " > in.gz && bgzip -c " + input + " > in.bgz.gz");
        // The reference is left out here: a format named outright also settles whether a cytosine
        // report counts from 0 or from 1. Both groups now hold the same counts, so a difference
        // between the gzip and the BGZF reader would show as unequal halves of a line.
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
    // BED starts are 0-based, so the starts 10468 and 10470 stand for the positions 10469 and
    // 10471, where group 2 has reads and keeps both sites in the table.
    const std::string dir = scratch_dir();
    write_file(dir + "/a.bed",
               "chr1\t10468\t10469\ta\t3\t+\t10468\t10469\t0,0,0\t3\t33\n"
               "chr1\t10470\t10471\ta\t7\t+\t10470\t10471\t0,0,0\t7\t57\n");
    const Result r = merge_in(dir, "--group1 a.bed --group2 " + kGroup2);
    EXPECT_EQ(r.status, 0) << r.err;
    // Cutting the shares down instead of rounding would give 0,3 and 3,4 here in place of 1,2 and
    // 4,3. The unmethylated count is the coverage less the methylated one, so an error in one
    // shows in both.
    EXPECT_EQ(r.out, "chr1\t10469\t1\t2\t5\t5\nchr1\t10471\t4\t3\t5\t5\n");
}

// With strands kept apart, the minus-strand Cs stay at 10470 and 10472, where merging would add
// them to 10469 and 10471. Both inputs describe the same reads, one as a cytosine report and one
// as ENCODE bedMethyl, so the two halves of every line must agree. The reference is still given,
// since it tells the report's coordinates.
TEST(MergeFormats, NoMergeStrandsKeepsEachCAtItsOwnPosition)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/ref.fa", context_reference());
    Result r = merge_in(dir,
                        "--reference ref.fa --no-merge-strands --group1 " + kData +
                            "/sample.CpG_report.txt --group2 " + kData + "/sample.encode.bed");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "chr1\t10469\t4\t1\t4\t1\n"
              "chr1\t10470\t2\t1\t2\t1\n"
              "chr1\t10472\t3\t0\t3\t0\n");
}

// ENCODE gives a rounded percentage: 33 % of 3 reads is 1 methylated read
// (0.99), 67 % of 3 is 2, 50 % of 5 is 2.5, which rounds away from zero.
// Above 100 reads a whole percentage no longer tells every count apart.
TEST(MergeFormats, EncodePercentagesRoundToTheNearestCount)
{
    const std::string dir = scratch_dir();
    // Builds one ENCODE line of 11 columns on the plus strand. The end is the start plus one,
    // because an interval must hold a single C, and the coverage is written twice, as score and as
    // read count. A start of "99" becomes position 100 in the table.
    const auto row = [](const char* start, const char* coverage, const char* percent) {
        return std::string("chr1\t") + start + "\t" + std::to_string(std::stoi(start) + 1) +
            "\tx\t" + coverage + "\t+\t" + start + "\t" + std::to_string(std::stoi(start) + 1) +
            "\t255,0,0\t" + coverage + "\t" + percent + "\n";
    };
    write_file(dir + "/e.bed",
               row("99", "3", "33") + row("199", "3", "67") + row("299", "5", "50"));
    // A count table gives all reads (N) and the methylated ones (X), so each row here is one
    // methylated read, 1,0 in the table. It covers the three positions of both versions of e.bed,
    // so no site drops out for want of a second group.
    write_file(dir + "/g.txt", "chr pos N X\nchr1\t100\t1\t1\nchr1\t200\t1\t1\nchr1\t300\t1\t1\n");
    Result r = merge_in(dir, "--group1 e.bed --group2 g.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    // The shares are 0.99, 2.01 and 2.5 reads, which give 1 of 3, 2 of 3 and 3 of 5. The last is
    // the case that rounding half to even would get wrong, with 2 and 3.
    EXPECT_EQ(r.out, "chr1\t100\t1\t2\t1\t0\nchr1\t200\t2\t1\t1\t0\nchr1\t300\t3\t2\t1\t0\n");
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;

    // Three rows around the limit. At 100 reads each count has its own whole percentage, and at
    // 1000 reads 33.3 still names one count. At 101 reads there are 102 possible counts for 101
    // whole percentages, so some must share one.
    write_file(dir + "/e.bed",
               row("99", "100", "33") + row("199", "1000", "33.3") + row("299", "101", "33"));
    r = merge_in(dir, "--group1 e.bed --group2 g.txt");
    EXPECT_EQ(r.out,
              "chr1\t100\t33\t67\t1\t0\nchr1\t200\t333\t667\t1\t0\nchr1\t300\t33\t68\t1\t0\n");
    // The count of 1 is the point of this check: only the row of 101 reads may be warned about. A
    // limit that ignored the decimal of 33.3 would also count the row of 1000 reads.
    EXPECT_NE(r.err.find("warning: e.bed: 1 rows have more reads than their rounded percentage "
                         "tells apart"),
              std::string::npos)
        << r.err;
}

// Layouts that differ only in their coordinates are told apart by what the
// lines prove (a track line, a one-base 1-based interval, two Cs one base
// apart), or refused. Each file is merged with a copy of itself.
TEST(MergeFormats, LookAlikeLayoutsAreToldApartOrRefused)
{
    const std::string dir = scratch_dir();
    // Each file is a bundled one with its evidence removed or moved. Dropping the first line takes
    // away a track line or a header, sort moves the track line behind the rows, and one.bedGraph
    // keeps a single row, so that no neighbour one base away can speak for its coordinates.
    run_in(dir,
           "tail -n +2 " + kData + "/sample_CpG.bedGraph > notrack.bedGraph && sort " + kData +
               "/sample_CpG.bedGraph > sorted.bedGraph && tail -n 1 notrack.bedGraph > "
               "one.bedGraph && (cat one.bedGraph; head -n 1 " + kData +
               "/sample_CpG.bedGraph) > lasttrack.bedGraph && cp " +
               kData + "/sample.merged_CpG.bismark.cov merged.cov && cp " + kData +
               "/sample.zero.CpG_report.txt zero.CpG_report.txt && tail -n +2 " + kData +
               "/sample.methylKit.txt > nohead.methylKit");
    // The table of a file merged with its own copy: the summed 6,2 stands in both groups.
    const std::string both = "chr1\t10469\t6\t2\t6\t2\n";
    const std::string advice =
        "; name it with --format, or give --reference to test both on the genome; nothing was "
        "written";
    // For a single row, or for rows never one base apart, the two layouts look the same while
    // their positions differ by one. A wrong guess would shift every site without a sign, so the
    // merge must stop and name both readings.
    const std::string ambiguous =
        "cannot tell whether this is bismark-cov (1-based, one CpG a line, as coverage2cytosine "
        "--merge_CpG writes it) or bedgraph (0-based, one C a line, as MethylDackel and Bismark "
        "--zero_based write it)" +
        advice;
    const struct {
        std::string options, file;
        std::string out;    // the table, or empty for an error
        std::string error;  // the message, or the format told
    } cases[] = {
        {"", "notrack.bedGraph", both, "notrack.bedGraph: bedgraph"},
        {"", "sorted.bedGraph", both, "sorted.bedGraph: bedgraph"},
        // Sorted, a lone C's track line comes last and still decides.
        {"", "lasttrack.bedGraph", "chr1\t10470\t2\t1\t2\t1\n", "lasttrack.bedGraph: bedgraph"},
        {"--format methyldackel", "one.bedGraph", "chr1\t10470\t2\t1\t2\t1\n", ": bedgraph"},
        {"--format bismark-cov", "merged.cov", both, ": bismark-cov"},
        {"", "one.bedGraph", "", "error: one.bedGraph: " + ambiguous},
        {"", "merged.cov", "", "error: merged.cov: " + ambiguous},
        {"--format bismark-cpg-zero", "zero.CpG_report.txt", both + "chr1\t10471\t3\t0\t3\t0\n",
         ": bismark-cpg-zero"},
        // A cytosine report never shows whether it is 1- or 0-based.
        {"", "zero.CpG_report.txt", "",
         "error: zero.CpG_report.txt: cannot tell whether this is bismark-cpg (1-based, as "
         "Bismark writes it by default) or bismark-cpg-zero (0-based, as Bismark --zero_based "
         "writes it)" +
             advice},
        // A methylKit table without its header: its first row is no header.
        {"", "nohead.methylKit", both + "chr1\t10471\t3\t0\t3\t0\n", "nohead.methylKit: methylkit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options + " " + c.file);
        // The copy has no extension, so its format can come only from its lines or from the
        // option. A separate file is needed since one file may not be given twice.
        run_in(dir, "cp " + c.file + " copy");
        const Result r =
            merge_in(dir, c.options + " -o out.tsv --group1 " + c.file + " --group2 copy");
        EXPECT_EQ(r.status, c.out.empty() ? 1 : 0) << r.err;
        // For an error case c.out is empty, so this also checks that no part of a table reached
        // the output.
        EXPECT_EQ(read_file(dir + "/out.tsv"), c.out);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        // Without this a table left by one case could be read as the result of the next, which may
        // be an error case that writes none.
        unlink((dir + "/out.tsv").c_str());
    }
}

// modkit writes one row per modification code; the chosen codes add up.
TEST(MergeFormats, ModkitCodesChooseWhatCountsAsMethylated)
{
    // Both rows of a site share these two pieces, and only the code and the last nine values
    // change. With the nine columns parted by tabs, those nine values, parted by spaces, make the
    // 18 columns of a modkit line.
    const std::string dir = scratch_dir();
    const std::string at = "chr1\t99\t100\t";
    const std::string mid = "\t4\t+\t99\t100\t255,0,0\t4 ";
    // One site of 4 reads: 1 of code h, 2 of code m and 1 canonical. The h row lists the 2 reads
    // of m as other modifications, and the m row lists the 1 of h. The canonical read stands in
    // both rows and must be counted once.
    write_file(dir + "/mh.bed",
               at + "h" + mid + "25.00 1 1 2 0 0 0 0\n" + at + "m" + mid + "50.00 2 1 1 0 0 0 0\n");
    write_file(dir + "/g.txt", "chr pos N X\nchr1\t100\t1\t1\n");
    // Rows of one site describe the same reads, so their canonical counts must agree. Here they
    // are 1 and 0, which only shows when both codes are chosen and the rows are added up.
    write_file(dir + "/odd.bed",
               at + "h" + mid + "25.00 1 1 2 0 0 0 0\n" + at + "m" + mid + "50.00 2 0 1 0 0 0 0\n");
    const std::string combined = kData + "/sample.modkit.combined.bed";
    // Choosing m gives 2,1, h gives 1,1 and both give 3,1. Reads of a code left out go into
    // neither column, so the two numbers can add up to less than the coverage of 4. The combined
    // file has no site at position 100, so its table is empty although the merge succeeds; that
    // case is about the message.
    const struct {
        std::string args;
        int status;
        const char* out;
        const char* message;
    } cases[] = {
        {"--group1 mh.bed", 0, "chr1\t100\t2\t1\t1\t0\n",
         "mh.bed: bedmethyl, group 1, sample mh; modification code m; 1 rows of code h (5hmC) "
         "left out (--mod-codes m,h counts them, as bisulfite sequencing does)\n"},
        {"--mod-codes m,h --group1 mh.bed", 0, "chr1\t100\t3\t1\t1\t0\n", "code h,m\n"},
        {"--mod-codes h --group1 mh.bed", 0, "chr1\t100\t1\t1\t1\t0\n",
         "code h; 1 rows of code m (5mC) left out (--mod-codes h,m counts them)\n"},
        {"--group1 " + combined, 0, "",
         "modification code C (5mC and 5hmC together, from --combine-mods)"},
        {"--mod-codes m,h --group1 odd.bed", 1, "",
         "error: odd.bed:2: the rows of codes h and m at chr1 100 give different canonical "
         "counts (1 and 0)"},
        {"--mod-codes h --group1 " + combined, 1, "",
         "sample.modkit.combined.bed: no row of modification code h; the file holds code C "
         "(choose the codes with --mod-codes); nothing was written"},
        {"--group1 " + kData + "/sample.modkit.6mA.bed", 1, "",
         "sample.modkit.6mA.bed: no row of modification code m; the file holds code a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = merge_in(dir, c.args + " --group2 g.txt");
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// A row without a strand that nothing pairs is put at its own position,
// one base after its CpG when it is a minus-strand C: the summary counts
// such sites and names --reference, which places them right. Counts below
// --min-coverage are counted too.
TEST(MergeSummary, GuessedPlacesAndCountsSetToZeroAreCounted)
{
    // The same four reads' worth of edge cases runs through three settings, so that a change in
    // one number of the summary can be traced to one option.
    const std::string dir = scratch_dir();
    // CpGs at 10 and 20; the minus-strand C of the second alone at 21.
    write_file(dir + "/ref.fa",
               ">chr1\n" + std::string(9, 'T') + "CG" + std::string(8, 'T') + "CGTTTT\n");
    // Rows 10 and 11 are the two strands of one CpG and add up to 1,2. Row 21 is a minus-strand C
    // with no row at 20 in either file, so nothing but the reference can tell that it belongs to
    // the CpG at 20.
    write_file(dir + "/a.cov",
               "chr1\t10\t10\t50\t1\t1\nchr1\t11\t11\t0\t0\t1\n"
               "chr1\t21\t21\t100\t3\t0\n");
    write_file(dir + "/b.cov", "chr1\t10\t10\t100\t2\t0\nchr1\t21\t21\t0\t0\t1\n");
    // Count tables: one of both strands (rows one base apart), one of CpGs.
    write_file(dir + "/strands.txt",
               "chr pos N X\nchr1\t10\t2\t1\nchr1\t11\t1\t0\nchr1\t21\t3\t3\n");
    // No two rows stand one base apart, which marks the table as one of whole CpGs. The second
    // copy exists because the last merge of the test needs two different files.
    write_file(dir + "/cpgs.txt", "chr pos N X\nchr1\t10\t2\t2\nchr1\t30\t1\t0\n");
    write_file(dir + "/cpgs2.txt", "chr pos N X\nchr1\t10\t2\t2\nchr1\t30\t1\t0\n");
    // With --min-coverage 2 the single read of b.cov at 20 is set to 0,0. Group 2 then has no
    // covered sample there, so the site is left out as well, and each step is counted once. The
    // row of one read at 11 is not counted, since the limit applies after the strands are added: 2
    // + 1 = 3 reads.
    const struct {
        const char* args;
        const char* out;
        const char* summary;  // the end of standard error
    } cases[] = {
        {"", "chr1\t10\t1\t2\t2\t0\nchr1\t21\t3\t0\t0\t1\n",
         "warning: 1 of the 2 sites written come from rows without a strand (bismark-cov, "
         "bedgraph, count-table) that no row one base away pairs, in any sample: each stands at "
         "its row's position, one base after its CpG where the row is a minus-strand C (and in "
         "CGCG two rows one base apart may pair wrongly); --reference genome.fa places every row "
         "on its CpG\nzelvar-merge: 2 sites on 1 sequences written to standard output\n"},
        {"--reference ref.fa", "chr1\t10\t1\t2\t2\t0\nchr1\t20\t3\t0\t0\t1\n",
         "b.cov: bismark-cov, group 2, sample b\n"
         "zelvar-merge: 2 sites on 1 sequences written to standard output\n"},
        {"--reference ref.fa --min-coverage 2", "chr1\t10\t1\t2\t2\t0\n",
         "b.cov: bismark-cov, group 2, sample b\n"
         "zelvar-merge: 1 sites on 1 sequences written to standard output; 1 sites with fewer "
         "than 1 covered samples in a group left out; 1 sample counts below --min-coverage 2 set "
         "to 0,0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = merge_in(dir, std::string(c.args) + " --group1 a.cov --group2 b.cov");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        const std::string summary = c.summary;
        // The summary must end standard error, so nothing may be printed after it. The size is
        // checked first because the subtraction would wrap round for a shorter text, and compare()
        // would throw on that offset.
        EXPECT_TRUE(r.err.size() >= summary.size() &&
                    r.err.compare(r.err.size() - summary.size(), summary.size(), summary) == 0)
            << r.err;
    }
    // A count table of both strands is placed by guess as a coverage file is;
    // one of CpGs, whose rows never stand one base apart, is not.
    Result r = merge_in(dir, "--min-samples 0 --group1 strands.txt --group2 cpgs.txt");
    // --min-samples 0 keeps the sites that only one group has. Position 10 adds the rows 10 and 11
    // of strands.txt, 1 of 2 and 0 of 1 methylated, to 1,2.
    EXPECT_EQ(r.out, "chr1\t10\t1\t2\t2\t0\nchr1\t21\t3\t0\t0\t0\nchr1\t30\t0\t0\t0\t1\n");
    // Only position 21 is counted: the rows at 10 and 11 pair, and position 30 comes from the
    // table of CpGs, whose rows are taken to stand where they should.
    EXPECT_NE(r.err.find("warning: 1 of the 3 sites written come from rows without a strand"),
              std::string::npos)
        << r.err;
    r = merge_in(dir, "--group1 cpgs.txt --group2 cpgs2.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    // Both files lack a strand column, yet neither has neighbouring rows, so the warning would be
    // noise here.
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

// Three samples: sequences in different orders, one sequence missing from a
// file, one present only in a later file.
TEST(MergeOrder, SequencesFollowTheFirstFileAndSitesAreSorted)
{
    // The first file puts chr2 before chr10 and chr1, an order that neither text nor number
    // sorting gives, so a merge that sorted the names itself would fail.
    const std::string dir = scratch_dir();
    write_file(dir + "/a.cov",
               "chr2\t5\t5\t100\t1\t0\nchr10\t7\t7\t0\t0\t2\nchr1\t3\t3\t50\t1\t1\n");
    write_file(dir + "/b.cov",
               "chr1\t3\t3\t0\t0\t1\nchr1\t9\t9\t0\t0\t1\nchr2\t5\t5\t0\t0\t4\n"
               "chrM\t2\t2\t100\t3\t0\n");
    write_file(dir + "/c.cov",
               "chrM\t2\t2\t100\t1\t0\nchr10\t1\t1\t0\t0\t2\nchr2\t1\t1\t0\t0\t1\n");
    // Many of these sites have reads in one group only. Without --min-samples 0 they would be left
    // out and the order could not be seen.
    Result r = merge_in(dir, "--min-samples 0 --group1 a.cov --group2 b.cov,c.cov");
    EXPECT_EQ(r.status, 0) << r.err;
    // chrM comes last because b.cov is the first file to name it, and the order inside c.cov
    // changes nothing. Positions go up within a sequence even when they come from different files:
    // chr2 1 is from c.cov and chr2 5 from the others. A group of two samples writes its counts as
    // lists in file order, with 0 for a sample without the site.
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
    // The CpGs of chr1 start at 5, 7 and 11, and positions 9 and 10 are Ns. The rows at 6, 7 and 8
    // of a.cov are three neighbours of which only the last two belong together.
    write_file(dir + "/ref.fa", ">chr1\nNNNNCGCGNNCG\n>chr2\nACGT\n");
    write_file(dir + "/a.cov",
               "chr1\t6\t6\t100\t2\t0\nchr1\t7\t7\t100\t3\t0\n"
               "chr1\t8\t8\t0\t0\t4\nchr1\t12\t12\t0\t0\t1\n");
    write_file(dir + "/b.cov", "chr1\t11\t11\t0\t0\t5\n");
    const std::string args = " --min-samples 0 --group1 a.cov --group2 b.cov";
    Result r = merge_in(dir, "--reference ref.fa" + args);
    EXPECT_EQ(r.status, 0) << r.err;
    // The row at 6 is a G and goes to 5, the rows 7 and 8 add up to 3,4 at 7, and the row at 12
    // goes to 11, where b.cov has its own reads.
    EXPECT_EQ(r.out, "chr1\t5\t2\t0\t0\t0\nchr1\t7\t3\t4\t0\t0\nchr1\t11\t0\t1\t0\t5\n");
    // Without it, neighbours pair from the left.
    r = merge_in(dir, args);
    // Read from the left, 6 and 7 are taken for one CpG with 2 + 3 methylated reads, and 8 is left
    // alone. The row at 12 still lands on 11, although a.cov has no row there, because b.cov has
    // one: pairing looks at the positions of all samples together.
    EXPECT_EQ(r.out, "chr1\t6\t5\t0\t0\t0\nchr1\t8\t0\t4\t0\t0\nchr1\t11\t0\t1\t0\t5\n");

    write_file(dir + "/c.cov", "chr1\t9\t9\t0\t0\t5\n");
    write_file(dir + "/d.cov", "chr3\t1\t1\t0\t0\t5\n");
    // A row on an ordinary base that is no CpG is left out and counted, but an N, a position past
    // the end or an unknown sequence suggests another genome, so these stop the merge.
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

// Rows that lie on no CpG of the reference are dropped with a count, and without a reference they
// stay in the table with a warning at most. The last two cases force a format on a 0-based report,
// once rightly and once not, to show that the reference checks a named format too.
TEST(MergeReference, OnlyCpGsOfTheReferenceAreKept)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/ref.fa", context_reference());
    // The short names give short sample names in the messages. The second copy of the 0-based
    // report is there because a file may be given once only.
    run_in(dir,
           "cp " + kData + "/sample.CX.bismark.cov cx.cov && cp " + kData +
               "/sample.zero.CpG_report.txt zero.txt && cp zero.txt zero2.txt && cp " + kData +
               "/sample.CpG_report.txt one.txt");
    const std::string cpgs = "chr1\t10469\t6\t2\t5\t5\nchr1\t10471\t3\t0\t5\t5\n";
    // Of the 9 rows of cx.cov, those at 10469, 10470 and 10472 lie on CpGs and 6 do not. Without
    // the reference, neighbours pair: 10479 with 10480, then 10482 with 10483, which leaves 10484
    // alone. The warning counts the run 10482 to 10484 as its 3 rows. The row at 10472 still goes
    // to 10471, since group 2 has a row there.
    const struct {
        const char* args;
        int status;
        std::string out;
        const char* message;
    } cases[] = {
        {"--reference ref.fa --group1 cx.cov", 0, cpgs,
         "cx.cov: bismark-cov, group 1, sample cx; 6 rows not on a CpG of the reference left "
         "out\n"},
        // Without the reference, the other contexts are merged as CpGs, with a warning.
        {"--group1 cx.cov", 0,
         "chr1\t10469\t6\t2\t5\t5\nchr1\t10471\t3\t0\t5\t5\nchr1\t10475\t1\t1\t0\t0\nchr1\t10479\t0"
         "\t5\t0\t0\nchr1\t10482\t1\t1\t0\t0\n"
         "chr1\t10484\t1\t1\t0\t0\n",
         "warning: cx.cov: 3 of its 9 rows stand in runs of three or more consecutive positions, "
         "which CpGs alone seldom give: it may hold other contexts than CpG (Bismark --CX?); with "
         "--reference genome.fa only the CpGs are kept\n"},
        {"--reference ref.fa --group1 one.txt", 0, cpgs,
         "one.txt: bismark-cpg, group 1, sample one; 1-based, told by the reference (of 4 rows "
         "tested, 4 stand on its CpGs read so, 0 read 0-based); 1 rows of other contexts left "
         "out\n"},
        {"--reference ref.fa --format bismark-cpg-zero --group1 zero.txt --group2 zero2.txt", 0,
         "chr1\t10469\t6\t2\t6\t2\nchr1\t10471\t3\t0\t3\t0\n", ": bismark-cpg-zero"},
        // A zero-based report named a 1-based one stands a base early.
        {"--reference ref.fa --format bismark-cpg --group1 zero.txt --group2 zero2.txt", 1, "",
         "error: zero.txt: chr1 10468 (strand +) is a T in the reference ref.fa, not a C: are "
         "the file's positions 0-based (see --format), or from another genome?; nothing was "
         "written\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The sites of other contexts have no reads in group 2, so the default filter would hide
        // the very rows that the second case is about.
        std::string args = std::string(c.args) + " --min-samples 0";
        // The cases that force a format bring a second file of that same format; all others are
        // merged with the count table.
        if (args.find("--group2") == std::string::npos)
            args += " --group2 " + kGroup2;
        const Result r = merge_in(dir, args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// A file whose lines fit two layouts one base apart is read the way that
// puts its rows on CpGs of the reference; where both ways or neither do,
// the merge stops.
TEST(MergeReference, TheReferenceTellsTheCoordinatesOfLookAlikeLayouts)
{
    // Here the lines alone leave two readings, and the reference has to choose. The four ways it
    // can end are all covered: one reading fits, both fit, neither fits, or no row can be tested
    // at all.
    const std::string dir = scratch_dir();
    write_file(dir + "/ref.fa", context_reference());
    // A reference long enough for every row but without a single CpG, so that the rows can be
    // looked up and fail under both readings.
    write_file(dir + "/nocpg.fa", ">chr1\n" + std::string(10490, 'T') + "\n");
    run_in(dir,
           "cp " + kData + "/sample.zero.CpG_report.txt zero.txt && cp " + kData +
               "/sample.merged_CpG.bismark.cov merged.cov && sed 's/^chr1/chr2/' zero.txt > "
               "chr2.txt");
    // 0-based Cs, no two one base apart: the plus C of 10469, the minus C of 10471.
    write_file(dir + "/sparse.bedGraph",
               "chr1\t10468\t10469\t100\t2\t0\nchr1\t10471\t10472\t0\t0\t3\n");
    const std::string cannot_tell_cov =
        "cannot tell whether this is bismark-cov (1-based, one CpG a line, as coverage2cytosine "
        "--merge_CpG writes it) or bedgraph (0-based, one C a line, as MethylDackel and Bismark "
        "--zero_based write it): ";
    const std::string cannot_tell_cpg =
        "cannot tell whether this is bismark-cpg (1-based, as Bismark writes it by default) or "
        "bismark-cpg-zero (0-based, as Bismark --zero_based writes it): ";
    // In sparse.bedGraph the starts 10468 and 10471 read 0-based are the positions 10469 and
    // 10472, a C and a G of CpGs. Read 1-based, 10468 is a T and 10471 happens to be a C, hence 2
    // against 1. The report reaches 4 against 0 because its strand column asks for a C or for a G,
    // not for either.
    const struct {
        std::string args;
        std::string out;      // the table, or empty for an error
        std::string message;  // the file's summary line, or the error
    } cases[] = {
        {"--reference ref.fa --group1 zero.txt",
         "chr1\t10469\t6\t2\t5\t5\nchr1\t10471\t3\t0\t5\t5\n",
         "zelvar-merge: zero.txt: bismark-cpg-zero, group 1, sample zero; 0-based, told by the "
         "reference (of 4 rows tested, 4 stand on its CpGs read so, 0 read 1-based); 1 rows of "
         "other contexts left out\n"},
        {"--reference ref.fa --group1 sparse.bedGraph",
         "chr1\t10469\t2\t0\t5\t5\nchr1\t10471\t0\t3\t5\t5\n",
         "zelvar-merge: sparse.bedGraph: bedgraph, group 1, sample sparse; 0-based, told by the "
         "reference (of 2 rows tested, 2 stand on its CpGs read so, 1 read 1-based)\n"},
        // A CpG at s read 0-based is the G of that CpG: both fit.
        {"--reference ref.fa --group1 merged.cov", "",
         "error: merged.cov: " + cannot_tell_cov +
             "the reference ref.fa fits both (of 1 rows tested, 1 stand on its CpGs read as "
             "bismark-cov, 1 read as bedgraph); name it with --format; nothing was written\n"},
        {"--reference nocpg.fa --group1 zero.txt", "",
         "error: zero.txt: " + cannot_tell_cpg +
             "the reference nocpg.fa fits neither (of 4 rows tested, 0 stand on its CpGs read as "
             "bismark-cpg, 0 read as bismark-cpg-zero); name it with --format; nothing was "
             "written\n"},
        {"--reference ref.fa --group1 chr2.txt", "",
         "error: chr2.txt: " + cannot_tell_cpg +
             "none of its first rows lies on a sequence of the reference ref.fa; name it with "
             "--format; nothing was written\n"},
    };
    // Each case runs to a file and to standard output, since both must give the same table, the
    // same messages and the same refusal.
    for (const std::string output : {"-o out.tsv", ""})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.args + " " + output);
            const Result r = merge_in(dir, c.args + " " + output + " --group2 " + kGroup2);
            EXPECT_EQ(r.status, c.out.empty() ? 1 : 0) << r.err;
            EXPECT_EQ(output.empty() ? r.out : read_file(dir + "/out.tsv"), c.out);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            if (c.out.empty()) {
                // The error must be the first thing on standard error: no line about a file's
                // format may come before a merge that was refused.
                EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
            }
            // Both outputs go, so that the next case starts without a table or a names file that
            // it did not write itself.
            unlink((dir + "/out.tsv").c_str());
            unlink((dir + "/out.samples.tsv").c_str());
        }
}

// One row in ten off the CpGs (a SNP, another context) leaves the reading
// clear; two in ten do not.
TEST(MergeReference, NineRowsInTenOnCpGsSettleTheCoordinates)
{
    // The rows are laid out so that the 1-based reading never fits: it would look at the T before
    // each C. Only the share of rows that fit the 0-based reading changes between the two halves
    // of the test.
    const std::string dir = scratch_dir();
    // CpGs at 5, 15, ..., 95; a C of another context at 105 and 115.
    std::string genome;
    // Twelve blocks of ten bases, each with its C in fifth place. The first ten continue with G
    // and hold a CpG, the last two with A and hold none.
    for (int i = 0; i < 12; ++i)
        genome += i < 10 ? "TTTTCGTTTT" : "TTTTCATTTT";
    write_file(dir + "/ref.fa", ">chr1\n" + genome + "\n");
    // Gives a bedGraph of plus-strand Cs and the table expected from it. The first rows take the
    // CpG blocks from 0 up, the others the blocks from 10 up. With 9 and 1 the starts are 4, 14 to
    // 84 and then 104, and the table lists 5, 15 to 85.
    const auto plus_cs = [](int cpgs, int others) {
        std::string text, table;
        for (int i = 0; i < cpgs + others; ++i) {
            const int start = (i < cpgs ? i : 10 + i - cpgs) * 10 + 4;
            text += "chr1\t" + std::to_string(start) + "\t" + std::to_string(start + 1) +
                "\t100\t1\t0\n";
            // Rows off the CpGs are left out of the table. The others appear with the same counts
            // twice, because the text is used for both groups.
            if (i < cpgs)
                table += "chr1\t" + std::to_string(start + 1) + "\t1\t0\t1\t0\n";
        }
        return std::make_pair(text, table);
    };
    const auto [nine, table] = plus_cs(9, 1);
    write_file(dir + "/a.bedGraph", nine);
    write_file(dir + "/b.bedGraph", nine);
    Result r = merge_in(dir, "--reference ref.fa --group1 a.bedGraph --group2 b.bedGraph");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, table);
    // The tenth row is read like the rest and then dropped, and the message counts it on its own:
    // 9 of 10 are enough to settle the coordinates, but not to keep the odd one.
    EXPECT_NE(r.err.find("a.bedGraph: bedgraph, group 1, sample a; 0-based, told by the reference "
                         "(of 10 rows tested, 9 stand on its CpGs read so, 0 read 1-based); 1 "
                         "rows not on a CpG of the reference left out\n"),
              std::string::npos)
        << r.err;

    // Only b changes, to 8 rows on CpGs and 2 off them. a.bedGraph still passes, so the error that
    // names b shows that each file is judged by itself and gets no help from the others.
    write_file(dir + "/b.bedGraph", plus_cs(8, 2).first);
    r = merge_in(dir, "--reference ref.fa -o out.tsv --group1 a.bedGraph --group2 b.bedGraph");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: b.bedGraph: cannot tell whether this is bismark-cov"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("the reference ref.fa fits neither (of 10 rows tested, 0 stand on its "
                         "CpGs read as bismark-cov, 8 read as bedgraph)"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(exists(dir + "/out.tsv"));
}

// Files of one group call the sequences "1", "2" where the other's say "chr1".
// A reference that cannot be indexed is refused with its cause, and no
// index is left beside it.
TEST(MergeReference, AReferenceThatCannotBeIndexedIsNamedWithTheCause)
{
    // The last case runs ':' and so makes no file at all. The third has a short line between two
    // longer ones, which leaves no fixed line length for an index to work with.
    const struct {
        const char* make;  // shell lines that make ref
        const char* error;
    } cases[] = {
        {"printf '>chr1\\nACGT\\n' | gzip > ref",
         "error: cannot index the reference ref: it is compressed with gzip, which cannot be "
         "indexed: recompress it with zcat ref | bgzip > genome.fa.gz; nothing was written\n"},
        {"printf 'chr1 ACGT\\n' > ref",
         "error: cannot index the reference ref: it is no FASTA (its first character is not "
         "'>'); nothing was written\n"},
        {"printf '>chr1\\nACGT\\nAC\\nACGT\\n' > ref",
         "error: cannot index the reference ref: its lines are not all of one length within a "
         "sequence, its index ref.fai is stale (remove it to have it made again), or the index "
         "cannot be written (a full disk?); nothing was written\n"},
        {":",
         "error: cannot read the reference ref: No such file or directory; nothing was "
         "written\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.make);
        const std::string dir = scratch_dir();
        // Position 2 is the C of ACGT, a true CpG, so the samples would merge if the reference
        // were good and the reference is the only cause of the failure.
        write_file(dir + "/a.cov", "chr1\t2\t2\t75\t3\t1\n");
        write_file(dir + "/b.cov", "chr1\t2\t2\t25\t1\t3\n");
        const Result r = run_in(dir,
                                std::string(c.make) +
                                    " && '" MERGE_BIN
                                    "' --reference ref --group1 a.cov --group2 b.cov -o out.tsv");
        EXPECT_EQ(r.status, 1);
        // The whole of standard error is compared, so a message of the indexing library printed
        // beside the merge's own line would fail the test.
        EXPECT_EQ(r.err, c.error);
        EXPECT_FALSE(exists(dir + "/ref.fai"));
        EXPECT_FALSE(exists(dir + "/out.tsv"));
    }
}

// When no sequence name is shared between the groups, the result would be an empty or one-sided
// table that looks like a finding. The merge therefore stops, unless an option allows it, and
// points out that the names differ only by "chr".
TEST(MergeSequences, NamesTheGroupsDoNotShareStopTheMerge)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/a.cov", "1\t10\t10\t100\t1\t0\n2\t10\t10\t100\t1\t0\n");
    write_file(dir + "/b.cov",
               "chr1\t10\t10\t0\t0\t1\nchr2\t10\t10\t0\t0\t1\nchrM\t5\t5\t0\t0\t1\n");
    Result r = merge_in(dir, "-o out.tsv --group1 a.cov --group2 b.cov");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: a.cov: none of its 2 sites lie on sequences that the files of "
                         "group 2 (group2) name (its sequences: 1, 2; theirs: chr1, chr2, chrM); "
                         "the names differ by \"chr\" (\"1\" against \"chr1\") "
                         "(--allow-unshared-sequences merges them anyway); nothing was written\n"),
              std::string::npos)
        << r.err;
    // The listing shows that neither the table nor the names file beside it was begun.
    EXPECT_EQ(run_in(dir, "ls").out, "a.cov\nb.cov\n");
    // The option alone would give an empty table, because no site has reads in both groups;
    // --min-samples 0 lets the sites of one group through. The refusal turns into a warning with
    // the same text.
    r = merge_in(dir, "--allow-unshared-sequences --min-samples 0 --group1 a.cov --group2 b.cov");
    EXPECT_EQ(r.status, 0) << r.err;
    // The first 13 characters are exactly the first line, so the sites of the other sequences are
    // not tied down here.
    EXPECT_EQ(r.out.substr(0, 13), "1\t10\t1\t0\t0\t0\n");
    EXPECT_NE(r.err.find("warning: a.cov: none of its 2 sites"), std::string::npos) << r.err;

    // Both groups hold both namings: each file is held to its own group too.
    write_file(dir + "/c.cov", "chr1\t10\t10\t0\t0\t1\n");
    r = merge_in(dir, "--group1 a.cov,b.cov --group2 a2.cov,c.cov");
    EXPECT_EQ(r.status, 1);
    run_in(dir, "cp a.cov a2.cov");
    r = merge_in(dir, "--group1 a.cov,b.cov --group2 a2.cov,c.cov");
    // a.cov now shares its names with a2.cov in group 2, so a comparison between groups finds
    // nothing wrong. The names listed as theirs are those of b.cov, the only other file of its own
    // group.
    EXPECT_NE(
        r.err.find("error: a.cov: none of its 2 sites lie on sequences that the other files "
                   "of group 1 (group1) name (its sequences: 1, 2; theirs: chr1, chr2, chrM)"),
        std::string::npos)
        << r.err;
}

// Patterns are matched against whole names, with * for any run of characters and ? for one: chr?
// takes chr1 and chrM but not chr1_random. Names from repeated options add up, and dropping
// applies to what keeping has chosen.
TEST(MergeSequences, KeepAndDropSelectSequencesByNameOrPattern)
{
    const std::string dir = scratch_dir();
    // Both strands of one CpG on each sequence.
    std::string text;
    for (const char* name : {"chr1", "chr1_random", "chrUn_x", "chrM", "lambda"})
        text += std::string(name) + "\t10\t10\t100\t1\t0\n" + name + "\t11\t11\t100\t1\t0\n";
    const char* controls = "warning: the table holds control sequences, whose methylation is not "
                           "the genome's (mitochondria, spike-in controls): ";
    write_file(dir + "/a.cov", text);
    write_file(dir + "/b.cov", text);
    // An empty warning means that the word must not appear at all. Control sequences are warned
    // about even when --keep-sequences asks for them, and the advice follows the command line:
    // with --drop-sequences already in use it says to add the name, otherwise it gives the whole
    // option.
    const struct {
        const char* options;
        const char* sequences;  // of the table, in order
        std::string warning = "";
    } cases[] = {
        {"", "chr1 chr1_random chrUn_x chrM lambda",
         controls +
             std::string("chrM (1 site), lambda (1 site); --drop-sequences chrM,lambda "
                         "leaves them out\n")},
        {"--drop-sequences chrM,lambda,*_random,chrUn_*", "chr1"},
        {"--drop-sequences chrM --drop-sequences lambda", "chr1 chr1_random chrUn_x"},
        {"--keep-sequences chrM,lam*", "chrM lambda",
         controls +
             std::string("chrM (1 site), lambda (1 site); --drop-sequences chrM,lambda "
                         "leaves them out\n")},
        {"--keep-sequences chr?", "chr1 chrM",
         controls + std::string("chrM (1 site); --drop-sequences chrM leaves them out\n")},
        {"--drop-sequences _random,chrM", "chr1 chr1_random chrUn_x lambda",
         "warning: --drop-sequences _random matches no sequence of the files (a pattern matches "
         "whole names: *_random* matches names holding it)\n" +
             std::string(controls) +
             "lambda (1 site); adding lambda to --drop-sequences leaves "
             "them out\n"},
        {"--keep-sequences chr* --drop-sequences chrM", "chr1 chr1_random chrUn_x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const Result r = merge_in(dir, std::string(c.options) + " --group1 a.cov --group2 b.cov");
        EXPECT_EQ(r.status, 0) << r.err;
        // Compares two truths: a warning is present exactly when the case expects one. The next
        // check alone would pass for an empty text, which is found anywhere.
        EXPECT_EQ(r.err.find("warning") == std::string::npos, c.warning.empty()) << r.err;
        EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
        // Takes the first column of the table and joins its lines with spaces. Each sequence has
        // two rows one base apart that merge into one site, so each name must appear once; strands
        // left unmerged would repeat it.
        EXPECT_EQ(run_in(dir, "printf '%s' '" + r.out + "' | cut -f1 | paste -sd ' '").out,
                  std::string(c.sequences) + "\n");
    }
}

// The names file tells each column's group and sample, in column order.
TEST(MergeNames, TheNamesFileStandsBesideTheTable)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/a.cov", "chr1\t10\t10\t100\t1\t0\n");
    run_in(dir, "cp a.cov b.cov && cp a.cov c.cov && mkdir sub && cp a.cov sub/d.cov");
    // The group met first in the sheet becomes group 1, here "treated", although "control" comes
    // first in the alphabet. The columns are found by their header names, which is why sample may
    // stand before path.
    write_file(dir + "/sheet.tsv",
               "sample\tpath\tgroup\nT1\tb.cov\ttreated\nC1\ta.cov\tcontrol\n"
               "T2\tsub/d.cov\ttreated\n");
    // Without a header the columns are path, group and an optional sample name. Where that is
    // missing the name comes from the file: c.cov gives c and sub/d.cov gives d.
    write_file(dir + "/plain.tsv", "c.cov\tcontrol\nb.cov\ttreated\tB\nsub/d.cov\ttreated\n");
    // The lines follow the table's columns, with all of group 1 before group 2. T2 thus moves
    // ahead of C1, which stands between the two treated samples in the sheet.
    const std::string from_sheet =
        "group\tsample\tfile\ntreated\tT1\tb.cov\ntreated\tT2\tsub/d.cov\ncontrol\tC1\ta.cov\n";
    // The default name swaps a known ending for .samples.tsv, so m.tsv, m.tsv.gz, m.txt and plain
    // m all lead to the same file. An empty name marks the case that must be refused.
    const struct {
        const char* args;
        const char* names;  // the file written
        std::string text;
    } cases[] = {
        {"--sample-sheet sheet.tsv -o m.tsv", "m.samples.tsv", from_sheet},
        {"--sample-sheet sheet.tsv -o m.tsv.gz", "m.samples.tsv", from_sheet},
        {"--sample-sheet sheet.tsv -o m.txt", "m.samples.tsv", from_sheet},
        {"--sample-sheet sheet.tsv -o m", "m.samples.tsv", from_sheet},
        {"--sample-sheet sheet.tsv --names n.tsv", "n.tsv", from_sheet},
        {"--sample-sheet sheet.tsv -o m.tsv --names sub/n.tsv", "sub/n.tsv", from_sheet},
        {"--sample-sheet plain.tsv -o m.tsv", "m.samples.tsv",
         "group\tsample\tfile\ncontrol\tc\tc.cov\ntreated\tB\tb.cov\ntreated\td\tsub/d.cov\n"},
        {"--group1 a.cov,sub/d.cov --group2 ./a.cov,b.cov -o m.tsv", "",
         ""},  // a.cov twice: refused
        {"--group1 sub/d.cov,c.cov --group2 b.cov -o m.tsv", "m.samples.tsv",
         "group\tsample\tfile\ngroup1\td\tsub/d.cov\ngroup1\tc\tc.cov\ngroup2\tb\tb.cov\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = merge_in(dir, c.args);
        // Counts names files anywhere below the folder. A merge told to write sub/n.tsv that also
        // left m.samples.tsv would give 2 here and fail.
        const std::string listing =
            run_in(dir, "find . -name '*.samples.tsv' -o -name n.tsv | wc -l").out;
        if (!*c.names) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(listing, "0\n");
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir + "/" + c.names), c.text);
        EXPECT_EQ(listing, "1\n");
        EXPECT_NE(r.err.find("zelvar-merge: group and sample names written to " +
                             std::string(c.names) + "\n"),
                  std::string::npos)
            << r.err;
        // Everything a case can have written is removed, since the count of the next case takes in
        // any names file still lying there.
        run_in(dir, "rm -f m.tsv m.tsv.gz m.txt m " + std::string(c.names));
    }
    // On standard output, the names go only where --names says.
    const Result r = merge_in(dir, "--sample-sheet sheet.tsv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run_in(dir, "find . -name '*.samples.tsv' | wc -l").out, "0\n");
    EXPECT_NE(r.err.find("zelvar-merge: group 1 is \"treated\" (2 samples), group 2 is "
                         "\"control\" (1 sample)\n"),
              std::string::npos)
        << r.err;
}

// The sheet's further columns follow the names file's own, in the sheet's
// order, so that the names file reads as a design file; format stays behind.
TEST(MergeNames, TheSheetsFurtherColumnsMakeTheNamesFileADesignFile)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/a.cov", "chr1\t10\t10\t100\t1\t0\n");
    run_in(dir, "cp a.cov b.cov && cp a.cov c.cov && mkdir sub && cp a.cov sub/d.cov");
    // The columns are out of order on purpose, with age before group and format in between. An
    // empty format cell leaves the format of that file to be told from its lines.
    write_file(dir + "/sheet.tsv",
               "sample\tpath\tage\tgroup\tformat\tpair\tbatch\n"
               "T1\tb.cov\t61\ttumour\tbismark-cov\tp1\tA\n"
               "N1\ta.cov\t61\tnormal\t\tp1\tB\n"
               "T2\tsub/d.cov\t47.5\ttumour\t\tp2\tB\n"
               "N2\tc.cov\t47.5\tnormal\tbismark-cov\tp2\tA\n");
    const Result r = merge_in(dir, "--sample-sheet sheet.tsv -o m.tsv");
    ASSERT_EQ(r.status, 0) << r.err;
    // The first three columns are fixed and age, pair and batch follow in the order of the sheet.
    // The rows are regrouped, T1 and T2 before N1 and N2, and each must take its own extra values
    // along.
    EXPECT_EQ(read_file(dir + "/m.samples.tsv"),
              "group\tsample\tfile\tage\tpair\tbatch\n"
              "tumour\tT1\tb.cov\t61\tp1\tA\n"
              "tumour\tT2\tsub/d.cov\t47.5\tp2\tB\n"
              "normal\tN1\ta.cov\t61\tp1\tB\n"
              "normal\tN2\tc.cov\t47.5\tp2\tA\n");

    const zelvar::DesignRead read = zelvar::read_design_file(dir + "/m.samples.tsv", 2, 2);
    ASSERT_TRUE(read.ok()) << read.error;
    const zelvar::SampleDesign& d = read.design;
    EXPECT_EQ(d.group1, "tumour");
    EXPECT_EQ(d.group2, "normal");
    EXPECT_EQ(d.sample, (std::vector<std::string>{"T1", "T2", "N1", "N2"}));
    // Fields are counted from 1: after group, sample, file and age, pair is the fifth.
    EXPECT_EQ(d.pair_field, 5u);
    EXPECT_EQ(d.pairs, (std::vector<std::string>{"p1", "p2"}));
    // Each number is an index into pairs, in sample order: T1 and N1 share p1, T2 and N2 share p2.
    EXPECT_EQ(d.pair, (std::vector<uint32_t>{0, 1, 0, 1}));
    // Two and not three: the pair column is kept out of the covariates.
    ASSERT_EQ(d.covariates.size(), 2u);
    EXPECT_EQ(d.covariates[0].name, "age");
    // Every value of age reads as a number, so it is numeric; batch holds letters and becomes
    // levels instead.
    EXPECT_EQ(d.covariates[0].kind, zelvar::CovariateKind::numeric);
    EXPECT_EQ(d.covariates[0].value, (std::vector<double>{61, 47.5, 61, 47.5}));
    EXPECT_EQ(d.covariates[1].name, "batch");
    EXPECT_EQ(d.covariates[1].kind, zelvar::CovariateKind::categorical);
    EXPECT_EQ(d.covariates[1].levels, (std::vector<std::string>{"A", "B"}));
    // Indexes into levels in sample order: A, B, B, A for T1, T2, N1, N2.
    EXPECT_EQ(d.covariates[1].level, (std::vector<uint32_t>{0, 1, 1, 0}));
}

// A bad value of an option stops zelvar-merge before anything is written.
TEST(MergeOptions, BadValuesAreRefusedAndNothingIsWritten)
{
    // The folder holds two good inputs and, for the case --names d, a directory. Any other name
    // that shows up in a later listing was made by a merge that should have refused.
    const std::string dir = scratch_dir();
    write_file(dir + "/a.cov", "chr1\t10\t10\t100\t1\t0\n");
    write_file(dir + "/b.cov", "chr1\t10\t10\t100\t1\t0\n");
    run_in(dir, "mkdir d");
    // 4294967296 is 2^32, the first count that no longer fits 32 bits. Most cases fail on the
    // option's text alone, but chrX can be refused only after the files are read, and
    // --min-samples 2 only once the groups are known.
    const struct {
        const char* options;
        const char* message;
    } cases[] = {
        {"--min-coverage -1",
         "the argument ('-1') for option '--min-coverage' is invalid: a count "
         "is a whole number, 0 or more, below 2^32"},
        {"--min-samples -1", "the argument ('-1') for option '--min-samples' is invalid"},
        {"--min-coverage 4294967296", "the argument ('4294967296') for option '--min-coverage'"},
        {"--min-coverage 2x", "the argument ('2x') for option '--min-coverage'"},
        {"--min-samples 2", "--min-samples 2 exceeds the 1 samples of the smaller group"},
        {"--mod-codes m,,h",
         "the argument ('m,,h') for option '--mod-codes' is invalid: an empty "
         "name in the list"},
        {"--mod-codes 5mC",
         "the argument ('5mC') for option '--mod-codes' is invalid: '5mC' is "
         "neither one letter nor a ChEBI number"},
        {"--keep-sequences ''", "the argument ('') for option '--keep-sequences' is invalid"},
        {"--drop-sequences 'chr M'",
         "for option '--drop-sequences' is invalid: the name 'chr M' "
         "holds white space"},
        {"--keep-sequences chrX", "--keep-sequences selects no sequence that the files hold"},
        {"--names ''", "the argument ('') for option '--names' is invalid: a file name is needed"},
        {"--names -", "the argument ('-') for option '--names' is invalid"},
        {"--names a.cov", "for option '--names' is invalid: it is the input file a.cov"},
        {"--names d", "the argument ('d') for option '--names' is invalid: it is a directory"},
        {"--names nodir/n.tsv", "cannot write output file nodir/n.tsv"},
        {"--format bam", "unknown format 'bam' (known: auto, bismark-cov, bedgraph"},
    };
    for (const char* output : {"-o out.tsv", ""})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.options) + " " + output);
            const Result r = merge_in(
                dir, std::string(c.options) + " " + output + " --group1 a.cov --group2 b.cov");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            // Offset 0 means that nothing may come before the error, not even for a case that
            // fails after the inputs have been read.
            EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            // The listing is the same for every case and both outputs, so nothing needs to be
            // cleaned up between them.
            EXPECT_EQ(run_in(dir, "ls").out, "a.cov\nb.cov\nd\n");
        }
    const Result r = merge_in(dir, "-o out.tsv --names out.tsv --group1 a.cov --group2 b.cov");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: the argument ('out.tsv') for option '--names' is invalid: it is "
                         "the output table; nothing was written"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(run_in(dir, "ls").out, "a.cov\nb.cov\nd\n");
    // The names beside out.tsv would be the sheet itself.
    write_file(dir + "/out.samples.tsv", "a.cov\tA\nb.cov\tB\n");
    const std::string sheet = read_file(dir + "/out.samples.tsv");
    // Nobody asked for a names file here: it comes with -o by default, and it is its derived name
    // that meets the sheet. The sheet's text is kept beforehand to show below that not a byte of
    // it changed.
    const Result s = merge_in(dir, "-o out.tsv --sample-sheet out.samples.tsv");
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.err.find("error: the names file out.samples.tsv beside the output out.tsv cannot "
                         "be written: it is the sample sheet (--names FILE puts it elsewhere); "
                         "nothing was written"),
              std::string::npos)
        << s.err;
    EXPECT_EQ(read_file(dir + "/out.samples.tsv"), sheet);
    EXPECT_EQ(run_in(dir, "ls").out, "a.cov\nb.cov\nd\nout.samples.tsv\n");
}

// The two filters work in turn: --min-coverage first sets thin samples to 0,0, then --min-samples
// counts the samples of each group that still have reads. The same four files run through each
// filter alone and through both.
TEST(MergeFilters, MinCoverageAndMinSamples)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/a.txt", "chr pos N X\nchr1\t10\t2\t1\nchr1\t20\t8\t4\nchr1\t30\t9\t9\n");
    write_file(dir + "/b.txt", "chr pos N X\nchr1\t10\t6\t3\nchr1\t20\t1\t1\nchr1\t30\t9\t0\n");
    write_file(dir + "/c.txt", "chr pos N X\nchr1\t10\t6\t0\nchr1\t20\t5\t5\n");
    write_file(dir + "/d.txt", "chr pos N X\nchr1\t10\t4\t2\nchr1\t30\t3\t3\n");
    // Each group lists its two samples in file order. At 10 file a has 1 of 2 reads methylated and
    // b has 3 of 6, which gives 1,3 and 1,3. A sample without a row at a position, such as d at 20
    // or c at 30, takes part with 0,0.
    const std::string at10 = "chr1\t10\t1,3\t1,3\t0,2\t6,2\n";
    const std::string at20 = "chr1\t20\t4,1\t4,0\t5,0\t0,0\n";
    const std::string at30 = "chr1\t30\t9,0\t0,9\t0,3\t0,0\n";
    // At --min-samples 2 only position 10 has both samples in both groups. With --min-coverage 3
    // as well, the 2 reads of a are set to zero there, so group 1 falls to one sample and no site
    // is left; an empty table still counts as success.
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

// The sheet replaces --group1 and --group2. Groups are numbered by first appearance, and samples
// keep the order of the sheet inside their group.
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
    // Group 1 is "treated" with c before b, as in the sheet: c has 0 of 6 reads methylated and b
    // has 4 of 4, hence 0,4 and 6,0. The "control" row that stands between them goes to group 2.
    EXPECT_EQ(r.out, "chr1\t10\t0,4\t6,0\t1\t1\n");
    EXPECT_NE(r.err.find("zelvar-merge: group 1 is \"treated\" (2 samples), group 2 is \"control\" "
                         "(1 sample)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("c.txt: count-table, group 1, sample c\n"), std::string::npos) << r.err;

    // A format column names the format of files that cannot be told apart.
    run_in(dir, "cp " + kData + "/sample.merged_CpG.bismark.cov m.cov");
    // The merged coverage file fits two layouts and would be refused by itself. The empty cell of
    // a.txt shows that naming a format for one file does not force it on the others.
    write_file(dir + "/formats.tsv", "path\tgroup\tformat\nm.cov\tx\tbismark-cov\na.txt\ty\t\n");
    r = merge_in(dir, "--min-samples 0 --sample-sheet formats.tsv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "chr1\t10\t0\t0\t1\t1\nchr1\t10469\t6\t2\t0\t0\n");

    const struct {
        const char* sheet;
        const char* message;
    } bad[] = {
        {"a.txt\t1\nb.txt\t2\nc.txt\t3\n", "bad.tsv:3: a third group '3'"},
        {"a.txt\tx\tA\nb.txt\ty\tA\n", "bad.tsv:2: the sample name 'A' is given twice"},
        {"a.txt\tx\tA\tB\n", "bad.tsv:1: expected path<TAB>group or path<TAB>group<TAB>sample"},
        {"path\tgroup\tfile\n",
         "bad.tsv:1: column 'file' of the header would repeat the names file's file column"},
        {"path\tgroup\tage\tsample\tage\n", "bad.tsv:1: column 'age' of the header is given twice"},
        {"path\tgroup\t\tage\n", "bad.tsv:1: column 3 of the header has no name"},
        {"path\tgroup\tage\na.txt\tx\t40\nb.txt\ty\tNA\n",
         "bad.tsv:3: missing value in column 'age' (every sample needs one)"},
        {"path\tgroup\tpair\tage\na.txt\tx\tp1\n", "bad.tsv:2: missing value in column 'age'"},
        {"path\tpair\tgroup\na.txt\t\tx\n", "bad.tsv:2: missing value in column 'pair'"},
        {"path\tgroup\tpair\na.txt\tx\tp1\nb.txt\tx\tp1\nc.txt\ty\tp2\n",
         "bad.tsv:3: pair 'p1' holds two samples of group 'x' (lines 2 and 3); a pair holds one "
         "sample of each group"},
        {"path\tgroup\tpair\na.txt\tx\tp1\nb.txt\ty\tp1\nc.txt\ty\tp1\n",
         "bad.tsv:4: pair 'p1' holds a third sample (the others on lines 2 and 3); a pair holds "
         "two samples, one of each group"},
        {"path\tgroup\tpair\na.txt\tx\tp1\n# c\nb.txt\ty\tp2\nc.txt\ty\tp1\n",
         "bad.tsv:4: pair 'p2' holds only this sample; a pair holds two samples, one of each "
         "group"},
        {"path\tgroup\tformat\na.txt\tx\tbam\n", "bad.tsv:2: unknown format 'bam' (known: auto"},
        {"path\tgroup\na.txt\tx\tA\n",
         "bad.tsv:2: expected 2 tab-separated columns, as in the header"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.sheet);
        write_file(dir + "/bad.tsv", c.sheet);
        r = merge_in(dir, "--sample-sheet bad.tsv -o out.tsv");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(exists(dir + "/out.tsv"));
        // The names file is checked as well as the table, since it is an output of its own.
        EXPECT_FALSE(exists(dir + "/out.samples.tsv"));
    }
}

// Every bad input stops the merge with the file, the line and the reason;
// neither the output file nor standard output receives a byte.
TEST(MergeErrors, BadInputsNameFileAndLineAndWriteNothing)
{
    // Every bad file is merged with a good one, so that the error has to name the right file of
    // the two.
    const std::string dir = scratch_dir();
    const std::string good = "chr1\t100\t100\t75\t3\t1\nchr1\t200\t200\t50\t1\t1\n";
    write_file(dir + "/good.cov", good);
    // An empty message marks a file that must be accepted. In freq.methylKit the percentages add
    // up to 90, not 100. The second line of modkit19.bed has one value too many after its nine
    // tabbed columns. The two-base interval of wide.bed is refused because its strand is +, while
    // a row with the strand "." may cover a whole CpG of two bases.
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
        {"percent.bedGraph", "track type=bedGraph\nchr1\t99\t100\t75\n",
         "percent.bedGraph:2: the format cannot be told from this line (4 columns after a track "
         "line: a bedGraph of percentages holds no read counts)"},
        {"noheader.txt", "chr1\t100\t5\t2\n",
         "noheader.txt:1: the format cannot be told from this line (4 columns without the header "
         "line chr pos N X of a count table)"},
        {"extra.cov", good + "chr1\t300\t300\t10\t1\t9\t1\n",
         "extra.cov:3: 7 columns where 6 are expected (read as bismark-cov)"},
        {"nocontext1.txt", "chr1\t100\t+\t1\t1\tCG\n",
         "nocontext1.txt:1: 6 columns with a strand in column 3: a cytosine report line has 7 (is "
         "its context column missing?)"},
        {"modkit19.bed",
         "chr1\t99\t100\tm\t4\t+\t99\t100\t0\t4 50.00 2 2 0 0 0 0 0\n"
         "chr1\t199\t200\tm\t4\t+\t199\t200\t0\t4 50.00 2 2 0 0 0 0 0 7\n",
         "modkit19.bed:2: 19 columns where 11 (ENCODE) or 18 (modkit) are expected (read as "
         "bedmethyl)"},
        {"mixed.bed",
         "chr1\t99\t100\tm\t4\t+\t99\t100\t0\t4 50.00 2 2 0 0 0 0 0\n"
         "chr1\t199\t200\tx\t4\t+\t199\t200\t0\t4\t50\n",
         "mixed.bed:2: 11 columns where the lines before have 18 (read as bedmethyl)"},
        {"freq.methylKit",
         "chrBase\tchr\tbase\tstrand\tcoverage\tfreqC\tfreqT\nchr1.100\tchr1\t100\tF\t4\t50.00\t"
         "40.00\n",
         "freq.methylKit:2: coverage '4' or frequencies '50.00', '40.00' cannot be read (two "
         "percentages adding up to 100) (read as methylkit)"},
        {"wide.bed", "chr1\t99\t101\tm\t4\t+\t99\t101\t0\t4 50.00 2 2 0 0 0 0 0\n",
         "wide.bed:1: interval 99-101 is not one C (end = start + 1) (read as bedmethyl)"},
        {"point.bed", "chr1\t99\t99\tx\t4\t+\t99\t99\t0,0,0\t4\t50\n",
         "point.bed:1: interval 99-99 is not one C (end = start + 1) (read as bedmethyl)"},
        {"merged.bed", "chr1\t99\t102\tm\t4\t.\t99\t102\t0\t4 50.00 2 2 0 0 0 0 0\n",
         "merged.bed:1: interval 99-102 is neither one C (end = start + 1) nor one CpG (end = "
         "start + 2) (read as bedmethyl)"},
        {"empty.cov", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir + "/" + c.name, c.text);
        // Plain file, BGZF file and standard output are three ways to write, and a bad line must
        // leave each of them untouched.
        for (const char* output : {"-o out.tsv", "-o out.tsv.gz", ""}) {
            Result r = merge_in(dir, std::string(output) + " --group1 good.cov --group2 " + c.name);
            // An empty file has no line to tell a format from, yet it is merged as a sample
            // without reads.
            if (!*c.message) {  // a sample without sites is no error
                EXPECT_EQ(r.status, 0) << r.err;
                continue;
            }
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(std::string("error: ") + c.message), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
            // Only the two inputs may be there. The names are put in the order in which ls sorts
            // them, so the bad file comes before or after good.cov.
            EXPECT_EQ(run_in(dir, "ls").out,
                      std::string(c.name) < "good.cov" ? std::string(c.name) + "\ngood.cov\n"
                                                       : "good.cov\n" + std::string(c.name) + "\n");
        }
        // The bad file goes so that the listing of the next case again holds two names. The
        // outputs exist only after the case that succeeds.
        unlink((dir + "/" + c.name).c_str());
        unlink((dir + "/out.tsv").c_str());
        unlink((dir + "/out.tsv.gz").c_str());
        unlink((dir + "/out.samples.tsv").c_str());
    }
}

// Whether --format names the report or the reference tells its coordinates,
// a line without its context column stops the merge.
TEST(MergeErrors, ACytosineReportLineWithoutItsContextIsRefused)
{
    const std::string dir = scratch_dir();
    // The CpGs are at 100 and 200, right where the rows of both reports stand. The missing column
    // is thus the only thing wrong, and the reference cannot refuse the file for another cause.
    write_file(dir + "/ref.fa",
               ">chr1\n" + std::string(99, 'T') + "CG" + std::string(98, 'T') + "CG\n");
    write_file(dir + "/good.txt", "chr1\t100\t+\t1\t1\tCG\tCGT\n");
    // The first line is complete, so the file is taken for a cytosine report before the short line
    // is met. A file whose first line is short gets another message, since its format is not known
    // yet.
    write_file(dir + "/nocontext.txt", "chr1\t100\t+\t1\t1\tCG\tCGT\nchr1\t200\t+\t1\t1\tCG\n");
    for (const char* option : {"--reference ref.fa", "--format bismark-cpg"})
        for (const char* output : {"-o out.tsv", ""}) {
            SCOPED_TRACE(std::string(option) + " " + output);
            const Result r = merge_in(dir,
                                      std::string(option) + " " + output +
                                          " --group1 good.txt --group2 nocontext.txt");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("error: nocontext.txt:2: 6 columns where 7 are expected (read as "
                                 "bismark-cpg); nothing was written"),
                      std::string::npos)
                << r.err;
            EXPECT_FALSE(exists(dir + "/out.tsv"));
        }
}

// Failures that do not come from a bad line: an unreadable or absent file, the same input twice,
// an output that is an input, and groups that are too small or empty.
TEST(MergeErrors, DamagedGzipMissingFileAndCommandLine)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/good.cov", "chr1\t100\t100\t75\t3\t1\n");
    // The first 2000 bytes of a longer gzip stream. They begin with a proper header and unpack to
    // good rows, so the damage shows only when the stream stops short; taking that for the end of
    // the file would merge part of a sample without a word.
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
        {"--group1 - --group2 - -o out.tsv",
         "error: standard input (-) can be read by one sample only"},
        {"--min-samples 2 --group1 good.cov --group2 - -o out.tsv",
         "error: --min-samples 2 exceeds the 1 samples of the smaller group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Standard input is empty, so a case with "-" meets its end at once instead of waiting for
        // a terminal.
        Result r = merge_in(dir, std::string(c.args) + " </dev/null");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(exists(dir + "/out.tsv"));
    }
    // One case names good.cov as the output as well as an input, and its rows must still be there
    // after all the refusals.
    EXPECT_EQ(read_file(dir + "/good.cov"), "chr1\t100\t100\t75\t3\t1\n");
}

// Ties three paths to one result: the table on standard output, the same table compressed to a
// file, and the table made from an input that comes compressed through a pipe.
TEST(MergeOutput, GzOutputIsBgzfAndStandardInputIsRead)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/ref.fa", context_reference());
    const std::string input = kData + "/sample.CpG_report.txt";
    // The text ends in "--group1 " so that each run can add its own first input, a path or "-".
    const std::string args = "--reference ref.fa --group2 " + kGroup2 + " --group1 ";
    Result plain = merge_in(dir, args + input);
    EXPECT_EQ(plain.out, "chr1\t10469\t6\t2\t5\t5\nchr1\t10471\t3\t0\t5\t5\n") << plain.err;
    Result r = merge_in(dir, args + input + " -o m.tsv.gz");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run_in(dir, "bgzip -t m.tsv.gz && echo ok").out, "ok\n");
    // BGZF is a series of gzip members, so zcat can read it, and the unpacked bytes must be those
    // of the plain run.
    EXPECT_EQ(run_in(dir, "zcat m.tsv.gz").out, plain.out);
    // From a pipe too, the reference tells the report's coordinates.
    r = run_in(dir, "gzip -c " + input + " | '" MERGE_BIN "' " + args + "-");
    // The input is both compressed and unseekable. The rows tested on the reference cannot be read
    // a second time, so they have to be kept and merged with the rest.
    EXPECT_EQ(r.out, plain.out) << r.err;
}

// The bundled per-sample files (CpG reports and modkit bedMethyl, both
// strands, one file with its sequences in another order) merge back into the
// bundled six-field example.
TEST(MergeExample, PerSampleFilesGiveTheBundledTable)
{
    const std::string examples = MERGE_EXAMPLES;
    // The merge runs in a fresh folder away from the bundled files, so it cannot find them by way
    // of the working directory.
    const Result r = merge_in(scratch_dir(), "--sample-sheet " + examples + "/samples/samples.tsv");
    EXPECT_EQ(r.status, 0) << r.err;
    // A plain comparison, so that a mismatch does not print two whole tables.
    EXPECT_TRUE(r.out == read_file(examples + "/example.tsv"));

    // The sheet with pairs gives the same table, and the pairs in its names.
    const std::string dir = scratch_dir();
    const Result p = merge_in(dir, "--sample-sheet " + examples + "/samples/paired.tsv -o m.tsv");
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_TRUE(read_file(dir + "/m.tsv") == read_file(examples + "/example.tsv"));
    // The treated samples belong to p3, p1 and p2 in that order. The table keeps the order of the
    // samples and does not line the pairs up, so the pair column alone says that t1 goes with c3.
    EXPECT_EQ(read_file(dir + "/m.samples.tsv"),
              "group\tsample\tfile\tpair\n"
              "control\tc1\tg1_s1.CpG_report.txt.gz\tp1\n"
              "control\tc2\tg1_s2.CpG_report.txt.gz\tp2\n"
              "control\tc3\tg1_s3.CpG_report.txt.gz\tp3\n"
              "treated\tt1\tg2_s1.bed.gz\tp3\n"
              "treated\tt2\tg2_s2.bed.gz\tp1\n"
              "treated\tt3\tg2_s3.bed.gz\tp2\n");
}

// The bundled files named on the command line, each report with its format
// after a ':', give the same table; a ':' that names no format belongs to
// the path, and a misspelt format is told as such.
TEST(MergeExample, FormatsPerFileOnTheCommandLine)
{
    const std::string s = std::string(MERGE_EXAMPLES) + "/samples/";
    std::string group1, group2;
    // Joins three paths with commas for each group. Only the cytosine reports get a format, as
    // without a reference their lines cannot show whether they count from 0 or 1; the bedMethyl
    // files are told from their content.
    for (const char* n : {"1", "2", "3"}) {
        group1 += std::string(group1.empty() ? "" : ",") + s + "g1_s" + n +
            ".CpG_report.txt.gz:bismark-cpg";
        group2 += std::string(group2.empty() ? "" : ",") + s + "g2_s" + n + ".bed.gz";
    }
    const std::string dir = scratch_dir();
    Result r = merge_in(dir, "--group1 " + group1 + " --group2 " + group2);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == read_file(std::string(MERGE_EXAMPLES) + "/example.tsv"));
    // The line ends after the sample name: with the format named, there is no remark on how the
    // coordinates were told.
    EXPECT_NE(r.err.find("g1_s1.CpG_report.txt.gz: bismark-cpg, group 1, sample g1_s1\n"),
              std::string::npos)
        << r.err;

    // A ':' in a name, and a name that itself ends in a format's name.
    write_file(dir + "/run:1.cov", "chr1\t100\t100\t75\t3\t1\n");
    write_file(dir + "/b.cov:bedmethyl", "chr1\t100\t100\t25\t1\t3\n");
    // Only the text after the last ':' is tried as a format. "1.cov" is none, so the whole of
    // run:1.cov is the path; "auto" is one, so the path is b.cov:bedmethyl with its own ending
    // left alone.
    r = merge_in(dir, "--group1 run:1.cov --group2 b.cov:bedmethyl:auto");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "chr1\t100\t3\t1\t1\t3\n");
    // Without a further ending the same name is split at bedmethyl, and the path becomes b.cov,
    // which does not exist. The file that bears the full name is not used instead, so such a name
    // always needs a format after it.
    r = merge_in(dir, "--group1 run:1.cov --group2 b.cov:bedmethyl -o out.tsv");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: cannot open input file b.cov: No such file or directory; nothing "
                         "was written\n"),
              std::string::npos)
        << r.err;
    // Here the ending is no format, so the whole text is the path, and no such file exists. The
    // message then has to offer both explanations, a missing file or a misspelt format, and list
    // the formats known.
    r = merge_in(dir, "--group1 run:1.cov:bismarkcov --group2 b.cov:bedmethyl:auto -o out.tsv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "error: cannot open input file run:1.cov:bismarkcov: no such file, and "
              "'bismarkcov' after its ':' is no format (known: " +
                  std::string("auto, bismark-cov, bedgraph, methyldackel, bismark-cov-zero, "
                              "bismark-cpg, bismark-cpg-zero, bedmethyl, methylkit, count-table); "
                              "nothing was written\n"));
    EXPECT_FALSE(exists(dir + "/out.tsv"));
}

// Piped into zelvar, the merge gives the reports of a run on the table.
TEST(MergeExample, PipedIntoZelvarGivesThePlainRunsReports)
{
    const std::string examples = MERGE_EXAMPLES;
    const std::string dir = scratch_dir();
    // The first run reads the merge from a pipe and writes its second report compressed, the other
    // reads the bundled table and writes both plain. "same" is printed only after both cmp
    // commands have found no difference.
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

// Help is a success and goes to standard output, where it can be piped, so the texts are looked
// for in r.out. No input is needed, so the run takes place in /tmp without a folder of its own.
TEST(MergeUsage, HelpStatesTheCoordinates)
{
    Result r = merge_in("/tmp", "--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Positions are 1-based"), std::string::npos);
    EXPECT_NE(r.out.find("--no-merge-strands"), std::string::npos);
}

}  // namespace
