// End-to-end runs with --fdr-report: the plain run's outputs do not change,
// the report of a generated 3 v 3 input, and every rejected setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "run_binary.h"

namespace {

// Result of one run. The status stays -1 when the pipe could not be opened or the program ended by
// a signal, so a check against 0 or 1 fails in both cases.
struct SplitRun {
    int status = -1;
    std::string out, err;
};

// Runs the program in `dir` with standard output and standard error apart.
SplitRun run_apart(const std::string& dir, const std::string& args)
{
    // The shell enters dir first, so relative names in args, as well as stderr.txt, land there. A
    // later run in the same folder overwrites stderr.txt, but by then the earlier text is already
    // held in its SplitRun. Standard input is /dev/null, so these runs never wait on a terminal.
    SplitRun r;
    const std::string cmd =
        "cd '" + dir + "' && '" ZELVAR_BIN "' " + args + " </dev/null 2>stderr.txt";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe)
        return r;
    char buf[4096];
    size_t n;
    // Standard output is drained to its end before pclose. Closing early could stop the program
    // with a broken pipe and change its status. Appending by length keeps zero bytes too.
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        r.out.append(buf, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after pclose has waited for the program, when its standard error is complete.
    r.err = read_file(dir + "/stderr.txt");
    return r;
}

// Loaded once, before main runs, and shared by the tests. They write copies of it into scratch
// folders and never touch the data file.
const std::string kThreeByThree = read_file(ZELVAR_TEST_DATA "/fdr/three_by_three.tsv");

// Thirteen tab-separated columns, counted from 0 where tests split a row: 10 is fdr, 11 qvalue and
// 12 found. It must stay above kThreeByThreeReport, which is built from it, because globals of one
// file are initialised in the order they are written.
const std::string kHeader = "chrom\tstart\tend\tdirection\tscore\tsites\tlevel1\tlevel2\t"
                            "difference\tstatistic\tfdr\tqvalue\tfound\n";

// At q <= 0.05, both planted regions of the 3 v 3 input and nothing else.
const std::string kThreeByThreeReport = kHeader +
    "chr7\t11378\t12213\tUP\t153.679\t16\t0.949656\t0.482430\t0.467226\t11.9868\t0\t0\tboth\n"
    "chr7\t111869\t112786\tDOWN\t115.471\t19\t0.136736\t0.493267\t-0.356531\t11.1388\t0\t0\t"
    "both\n";

// Runs the same input with and without the report in two folders, so the default outputs can be
// compared byte for byte. Further runs in the second folder then vary one thing each, the number
// of jobs or the training, and must reproduce the same report text.
TEST(FdrCli, PlainOutputsStayByteIdenticalAndTheReportIsAsExpectedOnAnyThreads)
{
    const std::string plain = scratch_dir(), fdr = scratch_dir();
    write_file(plain + "/in.txt", kThreeByThree);
    write_file(fdr + "/in.txt", kThreeByThree);
    const SplitRun a = run_apart(plain, "in.txt out1 out2");
    const SplitRun b = run_apart(fdr, "--fdr-report fdr.tsv --fdr 0.05 in.txt out1 out2");
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(read_file(plain + "/out1"), read_file(fdr + "/out1"));
    EXPECT_EQ(read_file(plain + "/out2"), read_file(fdr + "/out2"));
    // Nine fits the number of other groupings: 3 of 6 samples can be chosen in 20 ways, which is
    // 10 when mirrored halves count once, and 9 without the real grouping.
    EXPECT_NE(b.err.find("fdr: relabelling 9 of 9"), std::string::npos) << b.err;
    EXPECT_EQ(read_file(fdr + "/fdr.tsv"), kThreeByThreeReport);
    // The report does not depend on the number of threads, with the
    // relabellings side by side; their lines keep the relabellings' order.
    const SplitRun c = run_apart(fdr, "--jobs 3 --fdr 0.05 --fdr-report fdr3.tsv in.txt o1 o2");
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(read_file(fdr + "/fdr3.tsv"), kThreeByThreeReport);
    std::vector<std::string> begun, expected;
    // Only lines that begin with the prefix count. Each is cut at its first comma, so whatever
    // follows the running number is not compared; a line without a comma is kept whole.
    for (const std::string& line : lines_of(c.err))
        if (line.rfind("fdr: relabelling ", 0) == 0)
            begun.push_back(line.substr(0, line.find(',')));
    // Comparing whole lists checks the order as well as the count: with three jobs, a line out of
    // turn, missing or repeated fails the test.
    for (int k = 1; k <= 9; ++k)
        expected.push_back("fdr: relabelling " + std::to_string(k) + " of 9");
    EXPECT_EQ(begun, expected) << c.err;
    // Relabellings that train each block again call the same two regions.
    const SplitRun d =
        run_apart(fdr, "--fdr-training own --fdr 0.05 --fdr-report own.tsv in.txt o1 o2");
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(read_file(fdr + "/own.tsv"), kThreeByThreeReport);
}

// The 3 v 3 input with one sample uncovered at each site of the planted UP
// region, each sample in turn: each sample's reads summed over the region's
// sites still show the difference.
TEST(FdrCli, ARegionWhoseEverySiteLacksASampleKeepsItsStatistic)
{
    std::string input;
    uint32_t site = 0;
    for (const std::string& line : lines_of(kThreeByThree)) {
        std::vector<std::string> f;
        // Splits at tabs and keeps empty fields, including a last one. For "a", tab, "b" it takes
        // 0 to 1, then 2 to 3, and stops at 4, past the length of 3. The min turns a failed search
        // into the end of the line.
        for (size_t at = 0, end; at <= line.size(); at = end + 1) {
            end = std::min(line.find('\t', at), line.size());
            f.push_back(line.substr(at, end - at));
        }
        const uint32_t position = static_cast<uint32_t>(std::stoul(f[1]));
        if (position >= 11378 && position <= 12213) {
            // Samples 0 to 2 belong to group 1, in columns 2 and 3, and samples 3 to 5 to group 2,
            // in columns 4 and 5. The fifth site gives sample 4, so the second count of columns 4
            // and 5 becomes 0. Both columns must be cleared, or the sample would still have reads
            // there.
            const uint32_t sample = site++ % 6, column = sample < 3 ? 2 : 4;
            for (const uint32_t c : {column, column + 1}) {
                size_t at = 0;
                // Steps over one comma for each earlier sample of the group, so at lands on the
                // first digit of the chosen count.
                for (uint32_t k = 0; k < sample % 3; ++k)
                    at = f[c].find(',', at) + 1;
                // For the last sample there is no further comma. The length npos - at then exceeds
                // what is left, and replace stops at the end of the string.
                f[c].replace(at, f[c].find(',', at) - at, "0");
            }
        }
        for (size_t k = 0; k < f.size(); ++k)
            input += (k ? "\t" : "") + f[k];
        input += '\n';
    }
    // Proves that the edit reached the region's 16 sites. Over 16 sites samples 0 to 3 are blanked
    // three times each and samples 4 and 5 twice, so each sample keeps reads at 13 or 14 of them.
    ASSERT_EQ(site, 16u);
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", input);
    const SplitRun r = run_apart(dir, "--fdr 0.05 --fdr-report fdr.tsv in.txt o1 o2");
    ASSERT_EQ(r.status, 0) << r.err;
    // The UP region keeps its bounds and its 16 sites, with a statistic of 11.8025 against 11.9868
    // on the full input. The DOWN region's counts were not edited, yet its score and statistic
    // move in their last digits, so its row cannot be copied from kThreeByThreeReport.
    EXPECT_EQ(read_file(dir + "/fdr.tsv"),
              kHeader +
                  "chr7\t11378\t12213\tUP\t129.126\t16\t0.953329\t0.467396\t0.485932\t"
                  "11.8025\t0\t0\tboth\n"
                  "chr7\t111869\t112786\tDOWN\t115.473\t19\t0.136736\t0.493267\t-0.356531\t"
                  "11.1397\t0\t0\tboth\n");
}

// Group 1 of the 3 v 3 input at four times its depth: the report is still
// written, and a warning on standard error says that its q-values were
// measured too low at such depths; the input as it is gets none.
TEST(FdrCli, GroupsOfVeryUnequalDepthAreWarnedOf)
{
    std::string input;
    for (const std::string& line : lines_of(kThreeByThree)) {
        std::vector<std::string> f;
        for (size_t at = 0, end; at <= line.size(); at = end + 1) {
            end = std::min(line.find('\t', at), line.size());
            f.push_back(line.substr(at, end - at));
        }
        // Both count columns of group 1 are multiplied alike, so the proportion between them stays
        // the same at every site and only the depth changes. Counts of "5,3" become "20,12".
        for (const size_t c : {size_t(2), size_t(3)}) {
            std::string scaled;
            for (size_t at = 0, end; at <= f[c].size(); at = end + 1) {
                end = std::min(f[c].find(',', at), f[c].size());
                scaled += (at ? "," : "") + std::to_string(4 * std::stoul(f[c].substr(at, end - at)));
            }
            f[c] = scaled;
        }
        for (size_t k = 0; k < f.size(); ++k)
            input += (k ? "\t" : "") + f[k];
        input += '\n';
    }
    const std::string dir = scratch_dir();
    write_file(dir + "/deep.txt", input);
    write_file(dir + "/even.txt", kThreeByThree);
    const SplitRun deep = run_apart(dir, "--fdr-report deep.tsv deep.txt o1 o2");
    ASSERT_EQ(deep.status, 0) << deep.err;
    // The position is kept so that the next search starts there and the advice must follow the
    // warning's opening. The figures between the two texts are left unchecked.
    const size_t at = deep.err.find("fdr: warning: group 1 has ");
    ASSERT_NE(at, std::string::npos) << deep.err;
    EXPECT_NE(deep.err.find(" : 1); at depths this unequal the lists were measured up to 1.35 "
                            "times as false as their q-value, so take a smaller q\n",
                            at),
              std::string::npos)
        << deep.err;
    EXPECT_EQ(read_file(dir + "/deep.tsv").rfind(kHeader, 0), 0u);
    // The warning must not cost the user the result: the report needs its header and at least two
    // more lines.
    EXPECT_GT(lines_of(read_file(dir + "/deep.tsv")).size(), 2u);
    const SplitRun even = run_apart(dir, "--fdr-report even.tsv even.txt o1 o2");
    ASSERT_EQ(even.status, 0) << even.err;
    EXPECT_EQ(even.err.find("fdr: warning"), std::string::npos) << even.err;
}

// The relabellings read a file again and a pipe from the copy kept while it
// was loaded: a file, a compressed file and a pipe give one report.
TEST(FdrCli, FilesReadAgainAndPipesCopiedGiveOneReport)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", kThreeByThree);
    std::string out;
    // The exit status of a pipeline is that of its last command, here the program, and a failed cd
    // or gzip also makes it nonzero. The input name "-" stands for standard input, which cannot be
    // read a second time.
    ASSERT_EQ(run_command("cd '" + dir +
                              "' && gzip -c in.txt > in.gz && cat in.txt | '" ZELVAR_BIN
                              "' --jobs 2 --fdr-report piped.tsv - o1 o2 > /dev/null 2>&1",
                          out),
              0);
    const SplitRun file = run_apart(dir, "--fdr-report file.tsv in.txt o5 o6");
    ASSERT_EQ(file.status, 0) << file.err;
    const std::string report = read_file(dir + "/file.tsv");
    // Guards the comparisons around it: two reports holding nothing but a header would also be
    // equal.
    EXPECT_GT(lines_of(report).size(), 3u);
    EXPECT_EQ(read_file(dir + "/piped.tsv"), report);
    const SplitRun r = run_apart(dir, "--fdr-report gz.tsv in.gz o3 o4");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/gz.tsv"), report);
}

// No --fdr is given here, so the test applies the 0.05 limit to the q-value column itself. The
// whole report must not depend on the number of jobs, but across statistics only the chromosome
// and start of the called regions are fixed.
TEST(FdrCli, EverySiteStatisticFindsBothPlantedRegionsOnAnyThreads)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", kThreeByThree);
    for (const char* statistic : {"pooled-z", "moderated-t", "beta-binomial", "group-prior", "likelihood-ratio"}) {
        SCOPED_TRACE(statistic);
        const std::string s = std::string(" --fdr-statistic ") + statistic;
        const SplitRun one = run_apart(dir, "--fdr-report one.tsv" + s + " in.txt o1 o2");
        const SplitRun three =
            run_apart(dir, "--jobs 3 --fdr-report three.tsv" + s + " in.txt o1 o2");
        ASSERT_EQ(one.status, 0) << one.err;
        ASSERT_EQ(three.status, 0) << three.err;
        const std::string report = read_file(dir + "/one.tsv");
        EXPECT_EQ(read_file(dir + "/three.tsv"), report);
        std::vector<std::string> called;
        for (const std::string& line : lines_of(report)) {
            // Finds the second tab from the end, which stands before qvalue. strtod reads from
            // there and stops at the next tab.
            const size_t q = line.rfind('\t', line.rfind('\t') - 1);
            // The header has to be excluded by name: strtod gives 0 for the word "qvalue", which
            // would pass the limit. The search from index 5 skips the tab after "chr7", so the
            // text kept is chromosome and start.
            if (line.rfind("chrom\t", 0) != 0 && std::strtod(line.c_str() + q + 1, nullptr) <= 0.05)
                called.push_back(line.substr(0, line.find('\t', 5)));
        }
        EXPECT_EQ(called, (std::vector<std::string>{"chr7\t11378", "chr7\t111869"}));
    }
}

// Covers three things together: shortened option names, --permutations as a cap on the nine
// relabellings, and --fdr 0 as a filter that still keeps regions whose q-value is exactly 0.
TEST(FdrCli, PrefixesCapAndFilter)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", kThreeByThree);
    // --fdr is itself, not a prefix of --fdr-report; --fdr-r and --perm are prefixes.
    const SplitRun r = run_apart(dir, "--fdr-r fdr.tsv --perm 2 --fdr 0 in.txt out1 out2");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("relabelling 2 of 2"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("relabelling 3"), std::string::npos) << r.err;
    // With two relabellings the null is coarse: a weak run of positive
    // statistics also reaches q = 0.
    EXPECT_EQ(read_file(dir + "/fdr.tsv"),
              kHeader +
                  "chr7\t11378\t12213\tUP\t153.679\t16\t0.949656\t0.482430\t0.467226\t11.9868\t0"
                  "\t0\tboth\n"
                  "chr7\t111460\t111627\tUP\tNA\t5\t0.599297\t0.412544\t0.186753\t3.1162\t0\t0\t"
                  "statistic\n"
                  "chr7\t111869\t112786\tDOWN\t115.471\t19\t0.136736\t0.493267\t-0.356531\t11.1388"
                  "\t0\t0\tboth\n");
    // The prefixes of the other options keep their meaning.
    const SplitRun s =
        run_apart(dir, "--se 5000 --sa 10000 --fdr-report fdr2.tsv --perm 1 in.txt o1 o2");
    EXPECT_EQ(s.status, 0) << s.out;
    // Those of the FDR's options too, the model null's beside them.
    const SplitRun t = run_apart(dir,
                                 "--m 1 --fdr-s likelihood-ratio --fdr-t warm --perm 1 "
                                 "--fdr-n both --fdr-d 2 --fdr-r fdr3.tsv in.txt o1 o2");
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.err.find("in 1 relabellings and "), std::string::npos) << t.err;
    EXPECT_NE(t.err.find(" in 2 model draws; "), std::string::npos) << t.err;
}

// The program in `dir` reading in.txt through a pipe; its status.
int run_piped(const std::string& dir, const std::string& args)
{
    // Both streams are discarded, so callers judge the run by its status and the report it wrote.
    // The args must name "-" as the input for the pipe to be read.
    std::string out;
    return run_command(
        "cd '" + dir + "' && cat in.txt | '" ZELVAR_BIN "' " + args + " > /dev/null 2>&1", out);
}

// The first sample of each group of every line.
std::string first_samples(const std::string& input)
{
    // Turns counts of "5,3", "2,1", "4,6" and "0,1" into 5, 2, 4 and 0. Fields are read by
    // whitespace, so none may be empty; a field without a comma is kept whole.
    std::string out;
    for (const std::string& line : lines_of(input)) {
        std::istringstream in(line);
        std::string f[6];
        for (std::string& field : f)
            in >> field;
        out += f[0] + "\t" + f[1];
        for (int k = 2; k < 6; ++k)
            out += "\t" + f[k].substr(0, f[k].find(','));
        out += "\n";
    }
    return out;
}

// With one sample per group and no --fdr-null, the run must choose the model draws by itself,
// eight by default, and warn about what they cover. Asking for relabellings outright on such input
// is an error, which the last test checks.
TEST(FdrCli, OneSamplePerGroupRunsOnTheModelNullAloneAndSaysSo)
{
    const std::string dir = scratch_dir(), plain = scratch_dir();
    const std::string input = first_samples(kThreeByThree);
    write_file(dir + "/in.txt", input);
    write_file(plain + "/in.txt", input);
    const SplitRun p = run_apart(plain, "in.txt out1 out2");
    const SplitRun r = run_apart(dir, "--fdr-report fdr.tsv --fdr 0.05 in.txt out1 out2");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(p.out, r.out);
    EXPECT_EQ(read_file(plain + "/out1"), read_file(dir + "/out1"));
    EXPECT_EQ(read_file(plain + "/out2"), read_file(dir + "/out2"));
    const std::string report = kHeader +
        "chr7\t11341\t12285\tUP\t79.5392\t18\t0.950617\t0.459058\t0.491559\t5.8732\t0\t0\tboth\n"
        "chr7\t111814\t112728\tDOWN\t77.7594\t19\t0.120899\t0.492761\t-0.371862\t3.8271\t0\t0"
        "\tboth\n";
    EXPECT_EQ(read_file(dir + "/fdr.tsv"), report);
    EXPECT_NE(r.err.find("fdr: model draw 8 of 8\n"), std::string::npos) << r.err;
    // No relabelling may even be announced, since swapping the only two samples just mirrors the
    // real grouping.
    EXPECT_EQ(r.err.find("fdr: relabelling"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("fdr: 24 regions, 213 in 8 model draws; 2 with q <= 0.05\n"
                         "fdr: warning: 1 v 1 samples have no relabelling; the q-values come "
                         "from the model's draws alone and control read-sampling noise only, "
                         "not differences between individuals\n"),
              std::string::npos)
        << r.err;
    // The draws do not depend on the threads, nor on whether the input is
    // read again or copied from a pipe.
    const SplitRun four = run_apart(dir, "--jobs 4 --fdr 0.05 --fdr-report f4.tsv in.txt o1 o2");
    ASSERT_EQ(four.status, 0) << four.err;
    EXPECT_EQ(read_file(dir + "/f4.tsv"), report);
    ASSERT_EQ(run_piped(dir, "--jobs 3 --fdr 0.05 --fdr-report fp.tsv - o1 o2"), 0);
    EXPECT_EQ(read_file(dir + "/fp.tsv"), report);
}

// The first run sets the reference; later ones change the jobs, repeat its settings exactly or
// read from a pipe. The exact repeat shows that the draws are the same from run to run.
TEST(FdrCli, BothNullsGiveOneReportOnAnyThreadsAndRuns)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", kThreeByThree);
    const SplitRun a =
        run_apart(dir, "--fdr-null both --fdr-draws 3 --fdr-report a.tsv in.txt o1 o2");
    ASSERT_EQ(a.status, 0) << a.err;
    std::vector<std::string> begun;
    for (const std::string& line : lines_of(a.err))
        if (line.rfind("fdr: model draw ", 0) == 0)
            begun.push_back(line);
    EXPECT_EQ(begun,
              (std::vector<std::string>{"fdr: model draw 1 of 3", "fdr: model draw 2 of 3",
                                        "fdr: model draw 3 of 3"}));
    // The relabellings come before the draws. A missing relabelling line gives npos and fails the
    // comparison, and the list checked above already proves that the first draw's line is there.
    EXPECT_LT(a.err.find("fdr: relabelling 9 of 9"), a.err.find("fdr: model draw 1 of 3"));
    const std::string report = read_file(dir + "/a.tsv");
    EXPECT_EQ(report.substr(0, kHeader.size()), kHeader);
    for (const char* args :
         {"--jobs 4 --fdr-null both --fdr-draws 3 --fdr-report b.tsv in.txt o1 o2",
          "--fdr-null both --fdr-draws 3 --fdr-report b.tsv in.txt o1 o2"}) {
        SCOPED_TRACE(args);
        const SplitRun b = run_apart(dir, args);
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(read_file(dir + "/b.tsv"), report);
    }
    ASSERT_EQ(run_piped(dir, "--jobs 2 --fdr-null both --fdr-draws 3 --fdr-report p.tsv - o1 o2"),
              0);
    EXPECT_EQ(read_file(dir + "/p.tsv"), report);
    // The larger of the two FDRs is never below the relabellings' alone.
    const SplitRun r = run_apart(dir, "--fdr-report r.tsv in.txt o1 o2");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> both = lines_of(report),
                                   relabel = lines_of(read_file(dir + "/r.tsv"));
    // Rows are compared by index, so both reports must list the same regions in the same order.
    // This and the coordinate check below catch a shift before FDRs of different regions are
    // compared.
    ASSERT_EQ(both.size(), relabel.size());
    for (size_t i = 1; i < both.size(); ++i) {
        std::vector<std::string> x, y;
        std::istringstream bx(both[i]), ry(relabel[i]);
        for (std::string f; std::getline(bx, f, '\t');)
            x.push_back(f);
        for (std::string f; std::getline(ry, f, '\t');)
            y.push_back(f);
        ASSERT_EQ(x.size(), 13u);
        EXPECT_EQ(x[0] + x[1] + x[2], y[0] + y[1] + y[2]);
        // Column 10 is the fdr, not the q-value. Equality is allowed, because the relabellings may
        // already give the larger of the two.
        EXPECT_GE(std::stod(x[10]), std::stod(y[10])) << both[i];
    }
}

// Each case pairs an input with bad settings and a part of the expected message. The run must end
// with status 1, leave the input and both earlier outputs as they were, and create no fdr.tsv.
TEST(FdrCli, RejectedSettingsSayWhyAndTouchNothing)
{
    // Three sites with a single count in each column, that is, one sample per group. Only the
    // first case uses it; any input label other than "one" selects the 3 v 3 data.
    const std::string one_v_one = "chr1\t100\t5\t5\t4\t6\nchr1\t150\t7\t3\t2\t8\n"
                                  "chr1\t190\t6\t4\t5\t5\n";
    const struct {
        const char* input;
        const char* args;
        const char* message;
    } cases[] = {
        {"one", "--fdr-report fdr.tsv --fdr-null relabel", "1 v 1 samples have none"},
        {"three", "--fdr-report fdr.tsv --fdr-null permute",
         "('permute') for option '--fdr-null' is invalid: relabel, model or both"},
        {"three", "--fdr-report fdr.tsv --fdr-draws 0", "'--fdr-draws' must be at least 1"},
        {"three", "--fdr-report fdr.tsv --fdr-draws -3", "('-3') for option '--fdr-draws'"},
        {"three", "--fdr 0.1", "--fdr keeps regions of the FDR report; give --fdr-report FILE"},
        {"three", "--fdr-report fdr.tsv --permutations 0", "'--permutations' must be at least 1"},
        {"three", "--fdr-report fdr.tsv --permutations -2", "('-2') for option '--permutations'"},
        {"three", "--fdr-report fdr.tsv --fdr 1.5", "'--fdr' must be a q-value from 0 to 1"},
        {"three", "--fdr-report fdr.tsv --fdr nan", "'--fdr' must be a q-value from 0 to 1"},
        {"three", "--fdr-report in.txt", "--fdr-report in.txt is the input file in.txt"},
        {"three", "--fdr-report out2", "output file out2 and --fdr-report out2 name the same file"},
        {"three", "--fdr-report fdr.tsv --fdr-statistic wald",
         "('wald') for option '--fdr-statistic' is invalid: pooled-z, beta-binomial, "
         "moderated-t, group-prior or likelihood-ratio"},
        {"three", "--fdr-report fdr.tsv --fdr-training each",
         "('each') for option '--fdr-training' is invalid: warm or own"},
        {"three", "--fdr-report no/such/dir.tsv", "no/such/dir.tsv: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string dir = scratch_dir();
        const std::string input = std::string(c.input) == "one" ? one_v_one : kThreeByThree;
        write_file(dir + "/in.txt", input);
        // The outputs exist beforehand with known text, so a run that opened and emptied them
        // before rejecting its settings would be caught.
        write_file(dir + "/out1", "kept 1\n");
        write_file(dir + "/out2", "kept 2\n");
        const SplitRun r = run_apart(dir, std::string(c.args) + " in.txt out1 out2");
        EXPECT_EQ(r.status, 1);
        // The message is accepted on either stream, so these cases do not fix which one carries
        // it.
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
        EXPECT_EQ(read_file(dir + "/in.txt"), input);
        EXPECT_EQ(read_file(dir + "/out1"), "kept 1\n");
        EXPECT_EQ(read_file(dir + "/out2"), "kept 2\n");
        EXPECT_NE(access((dir + "/fdr.tsv").c_str(), F_OK), 0);
    }
}

}  // namespace
