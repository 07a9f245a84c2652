// Compressed and streamed files: gzip, BGZF and standard input read like the
// plain file; reports named *.gz are BGZF that decompress to the plain
// reports and that tabix indexes; damaged input is an error that empties
// nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "run_binary.h"

namespace {

const std::string kInput = ZELVAR_TEST_DATA "/two_groups.tsv";

struct Shell {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a bash command line in dir, standard output and error kept apart.
Shell shell(const std::string& dir, const std::string& command)
{
    write_file(dir + "/run.sh", "cd '" + dir + "' && { " + command + " ; } >out.txt 2>err.txt\n");
    const int status = std::system(("bash '" + dir + "/run.sh'").c_str());
    Shell r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(dir + "/out.txt");
    r.err = read_file(dir + "/err.txt");
    return r;
}

const std::string kZelvar = "'" ZELVAR_BIN "'";

// The console text without its "loading" line, which names the input.
std::string without_loading_line(const std::string& text)
{
    std::string kept;
    for (const std::string& line : lines_of(text))
        if (line.rfind("loading ", 0) != 0)
            kept += line + "\n";
    return kept;
}

// A case's shell command: {} stands for the quoted input and Z for the
// program, both expanded in one pass so that neither path is searched for
// the other's mark (a checkout's path may hold any letter).
std::string command_of(const std::string& pattern, const std::string& input)
{
    std::string command;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 2, "{}") == 0) {
            command += input;
            ++i;
        } else if (pattern[i] == 'Z') {
            command += kZelvar;
        } else {
            command += pattern[i];
        }
    }
    return command;
}

TEST(CompressedInput, GzipBgzfAndStandardInputGiveThePlainRun)
{
    const std::string dir = scratch_dir();
    const Shell plain = shell(dir, kZelvar + " '" + kInput + "' p.bases p.regions");
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string bases = read_file(dir + "/p.bases");
    const std::string regions = read_file(dir + "/p.regions");
    ASSERT_FALSE(regions.empty());
    const std::string input = "'" + kInput + "'";
    const char* ways[] = {"gzip -c {} > in.gz && Z in.gz", "bgzip -c {} > in.gz && Z in.gz",
                          "Z - < {}", "gzip -c {} | Z -", "bgzip -c {} | Z -"};
    for (const std::string way : ways) {
        SCOPED_TRACE(way);
        const Shell r = shell(dir, command_of(way, input) + " x.bases x.regions");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(without_loading_line(r.out), without_loading_line(plain.out));
        EXPECT_TRUE(read_file(dir + "/x.bases") == bases);
        EXPECT_TRUE(read_file(dir + "/x.regions") == regions);
    }
}

// An editor's UTF-8 byte-order mark before the first line is skipped with a
// warning, wherever the input comes from: the first site and its region stay.
TEST(CompressedInput, AByteOrderMarkIsSkippedWithAWarning)
{
    const std::string dir = scratch_dir();
    const std::string fdr = "--nobeta --fdr-report F --permutations 2 ";
    const Shell plain = shell(dir, kZelvar + " '" + kInput + "' p.bases p.regions");
    ASSERT_EQ(plain.status, 0) << plain.err;
    const Shell plain_fdr =
        shell(dir, kZelvar + " " + fdr + "'" + kInput + "' p.bases2 p.regions2 && mv F pF");
    ASSERT_EQ(plain_fdr.status, 0) << plain_fdr.err;
    const Shell marked = shell(dir, "{ printf '\\357\\273\\277'; cat '" + kInput + "'; } >bom.tsv");
    ASSERT_EQ(marked.status, 0) << marked.err;
    const std::string bom = read_file(dir + "/bom.tsv");
    const char* ways[] = {"Z bom.tsv", "gzip -c bom.tsv > in.gz && Z in.gz",
                          "bgzip -c bom.tsv > in.gz && Z in.gz", "Z - < bom.tsv",
                          "gzip -c bom.tsv | Z -"};
    for (const std::string way : ways) {
        SCOPED_TRACE(way);
        const Shell r = shell(dir, command_of(way, "") + " x.bases x.regions");
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string name = way.find("Z -") != std::string::npos ? "-"
            : way.find("in.gz") != std::string::npos                  ? "in.gz"
                                                                      : "bom.tsv";
        EXPECT_EQ(lines_of(r.err).at(0),
                  "warning: the input file " + name +
                      " begins with a UTF-8 byte-order mark; it was skipped");
        EXPECT_EQ(without_loading_line(r.out), without_loading_line(plain.out));
        EXPECT_TRUE(read_file(dir + "/x.bases") == read_file(dir + "/p.bases"));
        EXPECT_TRUE(read_file(dir + "/x.regions") == read_file(dir + "/p.regions"));
    }
    // The relabellings read the input again (or a copy of it): the same marks.
    for (const char* input : {"bom.tsv", "- <bom.tsv"}) {
        SCOPED_TRACE(input);
        const Shell r = shell(dir, kZelvar + " " + fdr + input + " x.bases x.regions");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(read_file(dir + "/x.bases") == read_file(dir + "/p.bases2"));
        EXPECT_TRUE(read_file(dir + "/F") == read_file(dir + "/pF"));
    }
    EXPECT_TRUE(read_file(dir + "/bom.tsv") == bom);
}

TEST(CompressedOutput, GzReportsAreBgzfOfThePlainReportsAndTabixIndexesThem)
{
    const std::string dir = scratch_dir();
    const std::string input = "'" + kInput + "'";
    Shell r = shell(dir,
                    kZelvar + " " + input + " p.bases p.regions && " + kZelvar + " " + input +
                        " b.tsv.gz r.tsv.gz");
    ASSERT_EQ(r.status, 0) << r.err;
    r = shell(dir,
              "bgzip -t b.tsv.gz && bgzip -t r.tsv.gz && zcat b.tsv.gz | cmp - p.bases && "
              "zcat r.tsv.gz | cmp - p.regions && echo same");
    EXPECT_EQ(r.out, "same\n") << r.err;
    if (std::system("command -v tabix >/dev/null") != 0)
        GTEST_SKIP() << "tabix is not installed";
    r = shell(dir, "tabix -s 1 -b 2 -e 2 b.tsv.gz && tabix b.tsv.gz chr1:29650-29700 | cut -f 1,2");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected;
    for (const std::string& line : lines_of(read_file(dir + "/p.bases"))) {
        const size_t tab = line.find('\t');
        const std::string name = line.substr(0, tab);
        const unsigned long pos = std::stoul(line.substr(tab + 1));
        if (name == "chr1" && pos >= 29650 && pos <= 29700)
            expected += name + "\t" + std::to_string(pos) + "\n";
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(r.out, expected);
}

TEST(CompressedInput, DamagedDataOrAnInputThatIsAnOutputStopTheRunAndEmptyNothing)
{
    const std::string dir = scratch_dir();
    const std::string input = "'" + kInput + "'";
    write_file(dir + "/out1", "kept 1\n");
    write_file(dir + "/out2", "kept 2\n");
    const struct {
        const char* command;
        const char* error;
    } cases[] = {
        {"(gzip -c {}; gzip -c {}) | head -c 3000 > cut.gz && Z cut.gz out1 out2",
         "error: cannot read input file cut.gz: the compressed data are damaged or cut short\n"},
        {"Z - out1 out2 < out1",
         "error: output file out1 is the input file -; nothing was written\n"},
        // BGZF without its end-of-file block: a file, a file cut between two
        // blocks, and a stream (told at its end, before the reports).
        {"bgzip -c {} | head -c -28 > cut.gz && Z cut.gz out1 out2",
         "error: cut.gz: the compressed input ends without its end-of-file block (cut short?)\n"},
        {"(bgzip -c {} | head -c -28; bgzip -c {} | head -c -28) > cut.gz && Z cut.gz out1 out2",
         "error: cut.gz: the compressed input ends without its end-of-file block (cut short?)\n"},
        {"bgzip -c {} | head -c -28 | Z - out1 out2",
         "error: -: the compressed input ends without its end-of-file block (cut short?)\n"},
        // A block's length field (BSIZE) one off, in the first block, in the
        // second of two read as a stream, and in the end-of-file block.
        {"bgzip -c {} > cut.gz && set_bsize 0 1 && Z cut.gz out1 out2",
         "error: cannot read input file cut.gz: the compressed data are damaged or cut short\n"},
        {"bgzip -c {} > cut.gz && set_bsize 0 -1 && Z cut.gz out1 out2",
         "error: cannot read input file cut.gz: the compressed data are damaged or cut short\n"},
        {"{ bgzip -c {} | head -c -28; bgzip -c {}; } > cut.gz && "
         "set_bsize $(bgzip -c {} | head -c -28 | wc -c) 1 && Z - out1 out2 < cut.gz",
         "error: cannot read input file -: the compressed data are damaged or cut short\n"},
        {"bgzip -c {} > cut.gz && set_bsize $(( $(wc -c < cut.gz) - 28 )) 1 && Z cut.gz out1 out2",
         "error: cut.gz: the compressed input ends without its end-of-file block (cut short?)\n"},
    };
    // Adds $2 to the BSIZE field (little-endian, at byte 16) of the BGZF
    // block that starts at byte $1 of cut.gz.
    // clang-format off
    const std::string set_bsize =
        R"sh(set_bsize() { local v=$(( $(od -An -tu2 -j $(($1+16)) -N2 cut.gz) + $2 )); )sh"
        R"sh(printf "\\$(printf %o $((v & 255)))\\$(printf %o $((v >> 8 & 255)))" | )sh"
        R"sh(dd of=cut.gz bs=1 seek=$(($1+16)) conv=notrunc 2>dd.txt; }; )sh";
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const Shell r = shell(dir, set_bsize + command_of(c.command, input));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.error);
        EXPECT_EQ(r.out.find("Zelvar - finished"), std::string::npos);
        EXPECT_EQ(read_file(dir + "/out1"), "kept 1\n");
        EXPECT_EQ(read_file(dir + "/out2"), "kept 2\n");
    }
}

}  // namespace
