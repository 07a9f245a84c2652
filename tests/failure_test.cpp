// Runs that fail on their files, or lose their standard output: each failure
// is one "error: " line on standard error naming the file and the reason,
// status 1, and no report is emptied that the run did not get to write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_binary.h"

namespace {

struct Split {
    int status = -1;  // exit status, -1 after a signal
    std::string out;
    std::string err;
};

// Runs zelvar in dir through bash with standard output and standard error
// kept apart; `tail` may redirect or pipe standard output.
Split run_split(const std::string& dir, const std::string& args, const std::string& tail = "")
{
    write_file(dir + "/run.sh",
               "cd '" + dir + "' && '" ZELVAR_BIN "' " + args + " </dev/null 2>err.txt " +
                   (tail.empty() ? ">out.txt" : tail) + "\nexit ${PIPESTATUS[0]}\n");
    const int status = std::system(("bash '" + dir + "/run.sh'").c_str());
    Split r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(dir + "/out.txt");
    r.err = without_summary(read_file(dir + "/err.txt"));
    return r;
}

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

const std::string kInput = "chr1\t100\t5,3\t2,1\t4,6\t0,1\n"
                           "chr1\t105\t6,2\t1,2\t2,1\t5,4\n"
                           "chr1\t110\t7,3\t0,1\t1,2\t6,5\n";

const std::string kQuick = "--nobeta --iteration 0 ";
const std::string kOld = "old report\n";

// A directory holding in.txt, an existing report `kept`, a folder `sub` and
// a symlink `dangling` to the missing file `target`.
std::string fixture()
{
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", kInput);
    write_file(dir + "/kept", kOld);
    mkdir((dir + "/sub").c_str(), 0755);
    if (symlink("target", (dir + "/dangling").c_str()) != 0)
        return "";
    return dir;
}

TEST(RunFailures, FilesThatCannotBeOpenedOrWritten)
{
    struct Case {
        const char* paths;
        const char* error;     // the whole standard error
        const char* last_out;  // the last line on standard output
        const char* absent;    // a file the run must not leave behind
    };
    // clang-format off
    const Case cases[] = {
        {"missing.txt out1 kept", "error: cannot open input file missing.txt: No such file or directory\n",
         "loading missing.txt", "out1"},
        {"sub out1 kept", "error: cannot open input file sub: Is a directory\n", "loading sub", "out1"},
        {"in.txt nodir/out1 kept",
         "error: cannot open output file nodir/out1: No such file or directory\n", "loading in.txt",
         "nodir"},
        {"in.txt out1 nodir/out2",
         "error: cannot open output file nodir/out2: No such file or directory\n", "loading in.txt",
         "out1"},
        // The folder does not exist, so this is no second name of out1.
        {"in.txt nodir/../out1 out1",
         "error: cannot open output file nodir/../out1: No such file or directory\n",
         "loading in.txt", "out1"},
        {"in.txt sub kept", "error: cannot open output file sub: Is a directory\n", "loading in.txt",
         "sub/x"},
        // `full` is the fixture's own full device.
        {"in.txt out1 full", "error: cannot write output file full: No space left on device\n",
         "identify differentially methylated regions", ""},
        {"in.txt full out2", "error: cannot write output file full: No space left on device\n",
         "identify differentially methylated regions", ""},
        {"/proc/self/mem out1 kept", "error: cannot read input file /proc/self/mem: Input/output error\n",
         "loading /proc/self/mem", "out1"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths);
        const std::string dir = fixture();
        if (std::string(c.paths).find("full") != std::string::npos &&
            mknod((dir + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
            continue;  // making a device node needs root
        Split r = run_split(dir, kQuick + c.paths);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.error);
        const std::vector<std::string> out = lines_of(r.out);
        EXPECT_EQ(out.empty() ? "" : out.back(), c.last_out);
        if (*c.absent) {
            EXPECT_FALSE(exists(dir + "/" + c.absent));
        }
        if (std::string(c.paths).find("kept") != std::string::npos) {
            EXPECT_EQ(read_file(dir + "/kept"), kOld);
        }
        EXPECT_EQ(read_file(dir + "/in.txt"), kInput);
    }
}

// Two names of one file are refused after both are opened, before either is
// emptied; a file the run created for this is removed again.
TEST(RunFailures, OutputsThatAreOneFileOrTheInput)
{
    struct Case {
        const char* paths;
        const char* error;
    };
    // clang-format off
    const Case cases[] = {
        {"in.txt target dangling", "error: output file target and output file dangling name the same file"},
        {"in.txt dangling target", "error: output file dangling and output file target name the same file"},
        {"in.txt kept sub/../kept", "error: output file kept and output file sub/../kept name the same file"},
        {"in.txt sub/../in.txt out2", "error: output file sub/../in.txt is the input file in.txt"},
        {"in.txt out1 /proc/self/cwd/in.txt",
         "error: output file /proc/self/cwd/in.txt is the input file in.txt"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths);
        const std::string dir = fixture();
        if (std::string(c.paths).find("full") != std::string::npos &&
            mknod((dir + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
            continue;  // making a device node needs root
        Split r = run_split(dir, kQuick + c.paths);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string(c.error) + "; nothing was written\n");
        EXPECT_FALSE(exists(dir + "/target"));
        EXPECT_FALSE(exists(dir + "/out1"));
        EXPECT_FALSE(exists(dir + "/out2"));
        EXPECT_EQ(read_file(dir + "/kept"), kOld);
        EXPECT_EQ(read_file(dir + "/in.txt"), kInput);
    }
}

// A file-size limit (ulimit -f) fails a write as a full disk does, instead
// of killing the run by SIGXFSZ: one error line, status 1, no temporary file
// left, and a file written whole keeps its old bytes.
TEST(RunFailures, FileSizeLimitFailsTheWriteNotTheRun)
{
    struct Case {
        const char* args;
        const char* error;
    };
    // clang-format off
    const Case cases[] = {
        {"in.txt out1 out2", "error: cannot write output file out1: File too large\n"
                             "error: cannot write output file out2: File too large\n"},
        {"--write-stats kept in.txt out1 out2",
         "error: cannot write statistics file kept: File too large\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string dir = fixture();
        // Standard error goes through a pipe to a writer without the limit.
        write_file(dir + "/run.sh",
                   "cd '" + dir + "' && (ulimit -f 0; exec '" ZELVAR_BIN "' " + kQuick + c.args +
                       " </dev/null >out.txt 2>&3) 3>&1 | cat >err.txt\n"
                       "exit ${PIPESTATUS[0]}\n");
        const int status = std::system(("bash '" + dir + "/run.sh'").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(read_file(dir + "/err.txt"), c.error);
        EXPECT_EQ(read_file(dir + "/kept"), kOld);
        EXPECT_EQ(temporaries(dir), "");
    }
}

// A lost standard output stops the printing, not the run: the reports are
// written in full and the status is 0.
TEST(RunFailures, LostStandardOutputStillWritesTheReports)
{
    const std::string reference_dir = fixture();
    Split reference = run_split(reference_dir, kQuick + "in.txt out1 out2");
    ASSERT_EQ(reference.status, 0);
    ASSERT_EQ(reference.err, "");
    const std::string bases = read_file(reference_dir + "/out1");
    ASSERT_NE(bases, "");
    // `full` is the folder's own full device.
    for (const char* tail : {"| true", "| head -c 1 >head.txt", ">&-", "<&- >&-", ">full"}) {
        SCOPED_TRACE(tail);
        const std::string dir = fixture();
        if (std::string(tail) == ">full" &&
            mknod((dir + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
            continue;  // making a device node needs root
        Split r = run_split(dir, kQuick + "--verbose in.txt out1 out2", tail);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir + "/out1"), bases);
        EXPECT_EQ(read_file(dir + "/out2"), read_file(reference_dir + "/out2"));
    }
}

}  // namespace
