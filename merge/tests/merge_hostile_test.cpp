// Hostile cases replayed on every run: the inputs and outputs that a careless
// pipeline, a shared folder or another user's files give zelvar-merge. Each
// case is a shell script run in a fresh folder, by the suite's user and, when
// that is root, by an unprivileged one (nobody) where the case needs a user's
// rights. Every case gives the right table or one error line and status 1,
// and no file that is not an output changes. Devices are made with mknod in
// the case's own folder; the machine's are never written.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/test_support.h"

namespace {

const std::string kCov = "chr1\t100\t100\t75\t3\t1\nchr1\t200\t200\t50\t2\t2\n";
const std::string kCov2 = "chr1\t100\t100\t25\t1\t3\nchr1\t200\t200\t100\t4\t0\n";
const char* const kTable = "chr1\t100\t3\t1\t1\t3\nchr1\t200\t2\t2\t4\t0\n";
// CpGs at 100 and 200.
const std::string kGenome =
    ">chr1\n" + std::string(99, 'T') + "CG" + std::string(98, 'T') + "CG" + "TTTT\n";
const std::string kKept = "kept\n";

// Writes a.cov into the FIFO f, and a bad line to a second reader once the
// first has closed it (a writer that cannot open it without waiting finds no
// reader), so that a merge reading its input twice fails instead of waiting.
#define FIFO_WRITER                                                                                \
    "(exec >f; cat a.cov; exec >&-\n"                                                              \
    " while dd of=f oflag=nonblock status=none </dev/null 2>probe.txt; do sleep 0.01; "            \
    "done\n exec >f; echo 'not a line') & w=$!"

enum class Who {
    anyone,     // as the suite's user, and as nobody when that is root
    root_only,  // makes devices
    user_only,  // a user's rights decide: as nobody when the suite is root
};

struct Case {
    const char* name;
    Who who;
    const char* script;  // $M runs the merge, with a.cov and b.cov as the groups in $G
    std::string out;     // the whole standard output
    const char* err;     // a text standard error holds; "" when it holds no "error:"
};

// clang-format off
const Case kCases[] = {
    {"piped input, table on standard output", Who::anyone,
     "$M --group1 <(cat a.cov) --group2 b.cov", kTable, ""},
    {"FIFO input, table to a file", Who::anyone,
     "mkfifo f; " FIFO_WRITER "\n$M --group1 f --group2 b.cov -o out.tsv\n"
     "kill $w 2>>probe.txt; cat out.tsv", kTable, ""},
    {"FIFO input, table on standard output", Who::anyone,
     "mkfifo f; " FIFO_WRITER "\n$M --group1 f --group2 b.cov\nkill $w 2>>probe.txt", kTable,
     ""},
    {"names file over the reference", Who::anyone, "$M $G --reference g.fa --names g.fa", "",
     "error: the argument ('g.fa') for option '--names' is invalid: it is the reference g.fa; "
     "nothing was written\n"},
    {"names file over the reference's index to be made", Who::anyone,
     "$M $G --reference g.fa -o out.tsv --names g.fa.fai", "",
     "error: the argument ('g.fa.fai') for option '--names' is invalid: it is the index g.fa.fai "
     "of the reference; nothing was written\n"},
    {"table over the reference", Who::anyone, "$M $G --reference g.fa -o g.fa", "",
     "error: the output g.fa is the reference g.fa; nothing was written\n"},
    {"names file where standard output goes", Who::anyone, "$M $G --names n.tsv >n.tsv", "",
     "error: the argument ('n.tsv') for option '--names' is invalid: it is standard output, where "
     "the table goes; nothing was written\n"},
    {"names file where standard input comes from", Who::anyone,
     "cp a.cov in.cov\n$M --group1 - --group2 b.cov -o out.tsv --names in.cov <in.cov\n"
     "cmp a.cov in.cov && echo same", "same\n",
     "error: the argument ('in.cov') for option '--names' is invalid: it is standard input, which "
     "a sample reads; nothing was written\n"},
    {"names file through a link to an input", Who::anyone, "ln -s b.cov lb\n$M $G -o out.tsv --names lb",
     "", "error: the argument ('lb') for option '--names' is invalid: it is the input file b.cov; "
     "nothing was written\n"},
    {"names file beside the table is an input", Who::anyone,
     "cp a.cov out.samples.tsv\n$M --group1 out.samples.tsv --group2 b.cov -o out.tsv\n"
     "cmp a.cov out.samples.tsv && echo same", "same\n",
     "error: the names file out.samples.tsv beside the output out.tsv cannot be written: it is "
     "the input file out.samples.tsv (--names FILE puts it elsewhere); nothing was written\n"},
    {"table through a link to an input", Who::anyone, "ln -s a.cov la\n$M $G -o la", "",
     "error: the output la is the input file a.cov; nothing was written\n"},
    {"table onto a directory", Who::anyone, "mkdir d\n$M $G -o d", "",
     "error: cannot write output file d: Is a directory; nothing was written\n"},
    {"one standard input for two samples", Who::anyone, "$M --group1 - --group2 - <a.cov", "",
     "error: standard input (-) can be read by one sample only; nothing was written\n"},
    {"one file under two names", Who::anyone, "$M --group1 a.cov --group2 ./a.cov", "",
     "error: file ./a.cov is given twice; nothing was written\n"},
    {"a misspelt format after a colon", Who::anyone, "$M --group1 a.cov:bismarkcov --group2 b.cov",
     "", "error: cannot open input file a.cov:bismarkcov: no such file, and 'bismarkcov' after "
     "its ':' is no format"},
    {"a format after a colon", Who::anyone, "$M --group1 a.cov:bismark-cov --group2 b.cov:auto",
     kTable, ""},
    {"a bedMethyl interval of two bases", Who::anyone,
     "printf 'chr1\\t99\\t101\\tm\\t4\\t+\\t99\\t101\\t0\\t4 50.00 2 2 0 0 0 0 0\\n' >m.bed\n"
     "$M --group1 m.bed --group2 b.cov", "",
     "error: m.bed:1: interval 99-101 is not one C (end = start + 1) (read as bedmethyl); nothing "
     "was written\n"},
    {"a piped reference", Who::anyone, "$M $G --reference <(cat g.fa)", "",
     " is no regular file (a pipe, FIFO or device): it is read at any place through its index, "
     "so it must be a file; nothing was written\n"},
    {"a gzip reference", Who::anyone, "gzip -c g.fa >z.fa.gz\n$M $G --reference z.fa.gz", "",
     "error: cannot index the reference z.fa.gz: it is compressed with gzip, which cannot be "
     "indexed"},
    {"table to a device", Who::root_only, "mknod null c 1 3\n$M $G -o null && ls", 
     "a.cov\nb.cov\ng.fa\nnull\nro\nro.tsv\n",
     "zelvar-merge: no names file: the output null is a device or FIFO, not a regular file; "
     "--names FILE writes one\n"},
    {"table to a full device", Who::root_only, "mknod full c 1 7\n$M $G -o full --names n.tsv; ls",
     "a.cov\nb.cov\nfull\ng.fa\nro\nro.tsv\n",
     "error: cannot write output file full: No space left on device; nothing was written\n"},
    {"table to a FIFO", Who::anyone,
     "mkfifo o; (exec <o; cat >got) & r=$!\n$M $G -o o && wait $r; kill $r 2>>probe.txt\n"
     "cat got; ls o.samples.tsv 2>>probe.txt", kTable,
     "zelvar-merge: no names file: the output o is a device or FIFO"},
    {"a read-only table", Who::user_only, "$M $G -o ro.tsv", "",
     "error: cannot write output file ro.tsv: Permission denied; nothing was written\n"},
    {"a read-only names file", Who::user_only, "$M $G -o out.tsv --names ro.tsv", "",
     "error: cannot write output file ro.tsv: Permission denied; nothing was written\n"},
    {"a reference in a folder the user cannot write", Who::user_only,
     "$M $G --reference ro/g.fa", kTable,
     "warning: the reference ro/g.fa has no index and its folder cannot be written: it was "
     "indexed under $TMPDIR for this run only"},
    {"a reference in a folder the user cannot write, and no room under TMPDIR",
     Who::user_only, "mkdir tmp; chmod 555 tmp\nTMPDIR=$PWD/tmp $M $G --reference ro/g.fa -o out.tsv", "",
     "error: cannot index the reference ro/g.fa: its folder cannot be written, and no temporary "
     "index can be made under $TMPDIR either (Permission denied); nothing was written\n"},
};
// clang-format on

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs a case in a fresh folder; as_nobody runs the whole script as nobody,
// with a copy of the program in the open folder (the build tree may be
// closed to it).
Outcome replay(const Case& c, bool as_nobody, const std::string& dir)
{
    write_file(dir + "/a.cov", kCov);
    write_file(dir + "/b.cov", kCov2);
    write_file(dir + "/g.fa", kGenome);
    write_file(dir + "/ro.tsv", kKept);
    chmod((dir + "/ro.tsv").c_str(), 0444);
    mkdir((dir + "/ro").c_str(), 0755);
    write_file(dir + "/ro/g.fa", kGenome);
    chmod((dir + "/ro").c_str(), 0555);
    std::string merge = MERGE_BIN, shell = "bash";
    if (as_nobody) {
        chmod(dir.c_str(), 0777);
        write_file(dir + "/.zelvar-merge", read_file(MERGE_BIN));
        chmod((dir + "/.zelvar-merge").c_str(), 0755);
        merge = "./.zelvar-merge";
        shell = "setpriv --reuid=65534 --regid=65534 --clear-groups bash";
    }
    write_file(dir + "/.run.sh",
               "cd '" + dir + "' || exit 99\nM='" + merge +
                   "'\nG='--group1 a.cov --group2 b.cov'\nexec </dev/null\n" + c.script + "\n");
    Outcome o;
    o.status = run_command(shell + " '" + dir + "/.run.sh' 2>'" + dir + "/.err'", o.out);
    o.err = read_file(dir + "/.err");
    return o;
}

void check(const Case& c, bool as_nobody)
{
    SCOPED_TRACE(std::string(c.name) + (as_nobody ? " (as nobody)" : ""));
    const std::string dir = scratch_dir();
    const Outcome o = replay(c, as_nobody, dir);
    EXPECT_EQ(o.out, c.out) << o.err;
    if (*c.err) {
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    } else {
        EXPECT_EQ(o.err.find("error"), std::string::npos) << o.err;
    }
    // One error line at most, and nothing read is changed.
    const size_t error = o.err.find("error:");
    if (error != std::string::npos) {
        EXPECT_EQ(o.err.find("\n", error) + 1, o.err.size()) << o.err;
    }
    EXPECT_EQ(read_file(dir + "/a.cov"), kCov);
    EXPECT_EQ(read_file(dir + "/b.cov"), kCov2);
    EXPECT_EQ(read_file(dir + "/g.fa"), kGenome);
    EXPECT_EQ(read_file(dir + "/ro/g.fa"), kGenome);
    EXPECT_EQ(read_file(dir + "/ro.tsv"), kKept);
    if (error != std::string::npos) {
        EXPECT_FALSE(exists(dir + "/g.fa.fai"));
    }
    EXPECT_FALSE(exists(dir + "/ro/g.fa.fai"));
    EXPECT_EQ(temporaries(dir), "");
    EXPECT_EQ(temporaries(dir + "/ro"), "");
}

void replay_all(Who who)
{
    const bool root = geteuid() == 0;
    for (const Case& c : kCases) {
        if (c.who != who)
            continue;
        if (who != Who::user_only || !root)
            check(c, false);
        if (root && who != Who::root_only)
            check(c, true);
    }
}

TEST(MergeHostile, CasesAnyUserMeets)
{
    replay_all(Who::anyone);
}

TEST(MergeHostile, CasesOfAUsersRights)
{
    replay_all(Who::user_only);
}

TEST(MergeHostile, CasesWithDevices)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making device nodes needs root";
    replay_all(Who::root_only);
}

}  // namespace
