// Where zelvar-merge's table may go: through a device or a link, never over a
// file it reads, and a signal leaves no temporary file behind. Devices are
// made with mknod in the test's own folder; the machine's are never written.
#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "tests/test_support.h"

namespace {

const std::string kCov = "chr1\t100\t100\t75\t3\t1\nchr1\t200\t200\t50\t2\t2\n";
const std::string kCov2 = "chr1\t100\t100\t25\t1\t3\nchr1\t200\t200\t100\t4\t0\n";
const std::string kTable = "chr1\t100\t3\t1\t1\t3\nchr1\t200\t2\t2\t4\t0\n";

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

Result run_in(const std::string& dir, const std::string& script)
{
    Result r;
    write_file(dir + "/run.sh", "cd '" + dir + "' || exit 99\n" + script + "\n");
    r.status = run_command("bash '" + dir + "/run.sh' 2>'" + dir + "/err.txt'", r.out);
    r.err = read_file(dir + "/err.txt");
    return r;
}

const std::string kMerge = "'" MERGE_BIN "' --group1 a.cov --group2 b.cov ";

TEST(MergeSafeOutput, DevicesAndLinksAreWrittenThroughAndReadFilesRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making device nodes needs root";
    struct Case {
        const char* args;
        int status;
        const char* error;  // the whole standard error, "" for any success
    };
    // clang-format off
    const Case cases[] = {
        {"-o null", 0, ""},
        {"-o full", 1, "error: cannot write output file full: No space left on device; "
                       "nothing was written\n"},
        {"-o link", 0, ""},
        {"-o link_to_a", 1, "error: the output link_to_a is the input file a.cov; "
                            "nothing was written\n"},
        {"--reference ref.fa -o ref.fa", 1, "error: the output ref.fa is the reference ref.fa; "
                                           "nothing was written\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string dir = scratch_dir();
        write_file(dir + "/a.cov", kCov);
        write_file(dir + "/b.cov", kCov2);
        write_file(dir + "/ref.fa", ">chr1\nACGT\n");
        write_file(dir + "/victim", "victim\n");
        ASSERT_EQ(mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        ASSERT_EQ(mknod((dir + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
        ASSERT_EQ(symlink("victim", (dir + "/link").c_str()), 0);
        ASSERT_EQ(symlink("a.cov", (dir + "/link_to_a").c_str()), 0);
        const Result r = run_in(dir, kMerge + c.args + " </dev/null");
        EXPECT_EQ(r.status, c.status);
        if (*c.error) {
            EXPECT_EQ(r.err, c.error);
        }
        EXPECT_TRUE(is_character_device(dir + "/null"));
        EXPECT_TRUE(is_character_device(dir + "/full"));
        char target[64] = {0};
        ASSERT_GT(readlink((dir + "/link").c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), "victim");
        EXPECT_EQ(read_file(dir + "/victim"),
                  std::string(c.args) == "-o link" ? kTable : "victim\n");
        EXPECT_EQ(read_file(dir + "/a.cov"), kCov);
        EXPECT_EQ(read_file(dir + "/ref.fa"), ">chr1\nACGT\n");
        EXPECT_EQ(temporaries(dir), "");
        // Nothing is made beside a device.
        EXPECT_FALSE(exists(dir + "/null.samples.tsv"));
        EXPECT_FALSE(exists(dir + "/full.samples.tsv"));
        if (std::string(c.args) == "-o null") {
            EXPECT_NE(r.err.find("zelvar-merge: no names file: the output null is a device or "
                                 "FIFO, not a regular file; --names FILE writes one\n"),
                      std::string::npos)
                << r.err;
        }
    }
}

// Neither output replaces a file the merge reads, the reference's index
// included (made on first use), nor the other output, standard output
// included when it is a file.
TEST(MergeSafeOutput, NeitherOutputIsAFileTheMergeReads)
{
    struct Case {
        const char* args;
        const char* error;  // the whole standard error
    };
    // clang-format off
    const Case cases[] = {
        {"--reference ref.fa --names ref.fa", "error: the argument ('ref.fa') for option '--names' "
         "is invalid: it is the reference ref.fa; nothing was written\n"},
        {"--reference ref.fa --names ./ref.fa.fai", "error: the argument ('./ref.fa.fai') for "
         "option '--names' is invalid: it is the index ref.fa.fai of the reference; nothing was "
         "written\n"},
        {"--reference ref.fa -o ref.fa.fai", "error: the output ref.fa.fai is the index "
         "ref.fa.fai of the reference; nothing was written\n"},
        {"--reference ref.fa --names link_to_ref", "error: the argument ('link_to_ref') for option "
         "'--names' is invalid: it is the reference ref.fa; nothing was written\n"},
        {"--reference link_to_ref -o out.tsv --names ref.fa", "error: the argument ('ref.fa') for "
         "option '--names' is invalid: it is the reference link_to_ref; nothing was written\n"},
        {"--names victim >victim", "error: the argument ('victim') for option '--names' is "
         "invalid: it is standard output, where the table goes; nothing was written\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string dir = scratch_dir();
        write_file(dir + "/a.cov", kCov);
        write_file(dir + "/b.cov", kCov2);
        write_file(dir + "/ref.fa", ">chr1\nACGT\n");
        ASSERT_EQ(symlink("ref.fa", (dir + "/link_to_ref").c_str()), 0);
        const Result r = run_in(dir, kMerge + c.args + " </dev/null\necho status $?");
        EXPECT_EQ(r.out, "status 1\n");
        EXPECT_EQ(r.err, c.error);
        EXPECT_EQ(read_file(dir + "/ref.fa"), ">chr1\nACGT\n");
        EXPECT_FALSE(exists(dir + "/ref.fa.fai"));
        EXPECT_FALSE(exists(dir + "/out.tsv"));
        EXPECT_EQ(temporaries(dir), "");
    }
}

TEST(MergeSafeOutput, ASignalRemovesTheTemporaryFile)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/b.cov", kCov2);
    // Group 1 is a FIFO that no one writes: the merge waits in opening it,
    // its temporary file made, when the signal comes.
    const Result r = run_in(dir,
                            "mkfifo a.cov\n" + kMerge +
                                "-o out.tsv & pid=$!\n"
                                "for i in $(seq 100); do\n"
                                "  ls | grep -q 'out.tsv.tmp-' && break; sleep 0.05\n"
                                "done\n"
                                "kill -INT $pid\n"
                                "wait $pid\n"
                                "echo status $?");
    EXPECT_EQ(r.err, "error: interrupted (SIGINT); nothing was written\n");
    EXPECT_EQ(r.out, "status 130\n");
    EXPECT_EQ(temporaries(dir), "");
    EXPECT_FALSE(exists(dir + "/out.tsv"));
}

// A closed terminal ends the merge as SIGTERM does: an error line, status
// 129, no temporary file left, on a file or on standard output.
TEST(MergeSafeOutput, AHangUpRemovesTheTemporaryFiles)
{
    for (const char* output : {"-o out.tsv", ">out.tsv"}) {
        SCOPED_TRACE(output);
        const std::string dir = scratch_dir();
        write_file(dir + "/b.cov", kCov2);
        // Group 1 is a FIFO that no one writes: the merge waits in opening
        // it, its temporary file made (the table's, for standard output
        // unnamed under $TMPDIR), when the signal comes.
        const Result r =
            run_in(dir,
                   "mkfifo a.cov\n"
                   "export TMPDIR=\"$PWD\"\n" +
                       kMerge + output +
                       " & pid=$!\n"
                       "for i in $(seq 100); do\n"
                       "  ls -l /proc/$pid/fd 2>>probe.txt | grep -q 'out.tsv.tmp-\\|zelvar-merge-'"
                       " && break; sleep 0.05\n"
                       "done\n"
                       "kill -HUP $pid\n"
                       "wait $pid\n"
                       "echo status $?");
        EXPECT_EQ(r.err.rfind("error: interrupted (", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("); nothing was written\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "status 129\n");
        EXPECT_EQ(temporaries(dir), "");
        EXPECT_EQ(read_file(dir + "/out.tsv"), "");
        EXPECT_FALSE(exists(dir + "/out.samples.tsv"));
    }
}

// Failures that once ended the merge by a signal, or went unseen: each is one
// error line and status 1, and nothing read is overwritten.
TEST(MergeSafeOutput, FailuresAreToldNotSignalled)
{
    struct Case {
        const char* script;
        const char* out;    // standard output
        const char* error;  // the whole standard error
    };
    // clang-format off
    const Case cases[] = {
        {"'" MERGE_BIN "' --sample-sheet sheet.tsv -o sheet.tsv\necho status $?", "status 1\n",
         "error: the output sheet.tsv is the sample sheet sheet.tsv; nothing was written\n"},
        // A pipe whose reader has gone: a failed write, not a death by SIGPIPE.
        {"(sleep 0.3; exec 2>&3 '" MERGE_BIN "' --sample-sheet sheet.tsv) 3>&2 | true\n"
         "echo status ${PIPESTATUS[0]}", "status 1\n",
         "error: cannot write to standard output: Broken pipe; the output is incomplete\n"},
        // A file-size limit: a failed write, not a death by SIGXFSZ (the names
        // file beside the table is written first). Standard error goes to a
        // writer without the limit.
        {"(ulimit -f 0; exec 2>&3 '" MERGE_BIN "' --sample-sheet sheet.tsv -o out.tsv) "
         "3>&1 | cat >&2\necho status ${PIPESTATUS[0]}", "status 1\n",
         "error: cannot write output file out.samples.tsv: File too large; nothing was "
         "written\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string dir = scratch_dir();
        write_file(dir + "/a.cov", kCov);
        write_file(dir + "/b.cov", kCov2);
        write_file(dir + "/sheet.tsv", "a.cov\tA\nb.cov\tB\n");
        const Result r = run_in(dir, std::string("exec </dev/null\n") + c.script);
        EXPECT_EQ(r.out, c.out);
        // After the lines that name each file's format.
        const size_t error = r.err.find("error:");
        EXPECT_EQ(r.err.substr(error == std::string::npos ? 0 : error), c.error);
        EXPECT_EQ(read_file(dir + "/sheet.tsv"), "a.cov\tA\nb.cov\tB\n");
        EXPECT_FALSE(exists(dir + "/out.tsv"));
        EXPECT_FALSE(exists(dir + "/out.samples.tsv"));
        EXPECT_EQ(temporaries(dir), "");
    }
}

// Each input is read once: a process substitution or a FIFO gives its lines
// one time only. A FIFO's writer offers a bad line to a second reading, so
// that a merge reading twice fails at once instead of waiting.
TEST(MergeSafeOutput, PipesAndFifosAreReadOnceWhateverTheOutput)
{
    const char* outputs[] = {"", "-o out.tsv"};
    const char* inputs[] = {"<(cat a.cov)", "fifo"};
    for (const char* output : outputs)
        for (const char* input : inputs) {
            const std::string args = std::string("--group1 ") + input + " --group2 b.cov " + output;
            SCOPED_TRACE(args);
            const std::string dir = scratch_dir();
            write_file(dir + "/a.cov", kCov);
            write_file(dir + "/b.cov", kCov2);
            // The writer opens the FIFO itself, so that killing it ends a
            // wait for a second reader, and offers the bad line only once the
            // first reader has closed it (a writer that cannot open it
            // without waiting finds no reader).
            const Result r = run_in(dir,
                                    "mkfifo fifo\n"
                                    "(exec >fifo; cat a.cov; exec >&-\n"
                                    " while dd of=fifo oflag=nonblock status=none </dev/null "
                                    "2>probe.txt; do sleep 0.01; done\n"
                                    " exec >fifo; echo 'not a line') & w=$!\n"
                                    "'" MERGE_BIN "' " +
                                        args +
                                        " </dev/null\n"
                                        "echo status $?\n"
                                        "kill $w 2>>probe.txt; wait $w 2>>probe.txt; :");
            if (*output) {
                EXPECT_EQ(r.out, "status 0\n");
                EXPECT_EQ(read_file(dir + "/out.tsv"), kTable);
            } else {
                EXPECT_EQ(r.out, kTable + "status 0\n");
            }
            EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
            EXPECT_EQ(temporaries(dir), "");
        }
}

// A bad line of a piped input stops a merge to standard output before a byte
// is written.
TEST(MergeSafeOutput, ABadPipedInputWritesNothingToStandardOutput)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/b.cov", kCov2);
    const Result r = run_in(dir,
                            "'" MERGE_BIN "' --group1 <(printf 'chr1\\t100\\t100\\t75\\t3\\t1\\n"
                            "chr1\\t90\\t90\\t50\\t2\\t2\\n') --group2 b.cov </dev/null\n"
                            "echo status $?");
    EXPECT_EQ(r.out, "status 1\n");
    EXPECT_NE(r.err.find("error: /dev/fd/"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(":2: position 90 of chr1 comes after 100: positions go down"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("; nothing was written\n"), std::string::npos) << r.err;
}

}  // namespace
