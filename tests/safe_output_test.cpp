// Outputs that replace only what they should: a file written whole goes
// through devices and links and replaces only a regular file; no output may
// be a file the run reads or another output, though a character device may
// take several; a signal stops the run with its reports cut at a whole line.
// Devices are made with mknod in the test's own folder (the tests run as
// root on CI); the machine's /dev/null and /dev/full are never written.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "io/file_guard.h"
#include "run_binary.h"

namespace {

const std::string kInput = read_file(ZELVAR_TEST_DATA "/two_groups.tsv");
const std::string kQuick = "--nobeta --iteration 0 ";
const std::string kZelvar = "'" ZELVAR_BIN "'";

struct Shell {
    int status = -1;  // exit status, -1 after a signal
    std::string out;
    std::string err;  // without the end-of-run summary
};

// Runs a bash script in dir; standard output and error kept apart.
Shell shell(const std::string& dir, const std::string& script)
{
    write_file(dir + "/run.sh", "cd '" + dir + "' || exit 99\n" + script + "\n");
    const int status = std::system(
        ("bash '" + dir + "/run.sh' >'" + dir + "/out.txt' 2>'" + dir + "/err.txt'").c_str());
    Shell r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(dir + "/out.txt");
    r.err = without_summary(read_file(dir + "/err.txt"));
    return r;
}

std::string link_target(const std::string& path)
{
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
}

// A folder with in.txt, reports out1 and out2 that hold old text, the
// private devices `null` (1,3) and `full` (1,7), a file `victim`, a link
// `link` to it and a dangling link `dangling` to `made`.
std::string fixture()
{
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", kInput);
    write_file(dir + "/out1", "kept 1\n");
    write_file(dir + "/out2", "kept 2\n");
    write_file(dir + "/victim", "victim\n");
    EXPECT_EQ(mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    EXPECT_EQ(mknod((dir + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    EXPECT_EQ(symlink("victim", (dir + "/link").c_str()), 0);
    EXPECT_EQ(symlink("made", (dir + "/dangling").c_str()), 0);
    return dir;
}

const std::string kStatsHead = "zelvar-statistics 1\n";

TEST(SafeOutput, StatisticsGoThroughDevicesAndLinksAndReplaceOnlyRegularFiles)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making device nodes needs root";
    struct Case {
        const char* target;
        int status;
        const char* error;  // the whole standard error
    };
    // clang-format off
    const Case cases[] = {
        {"null", 0, ""},
        {"full", 1, "error: cannot write statistics file full: No space left on device\n"},
        {"link", 0, ""},
        {"dangling", 0, ""},
        {"old.stats", 0, ""},
        {"new.stats", 0, ""},
        {"sub", 1, "error: cannot write statistics file sub: Is a directory\n"},
        {"fifo", 0, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string dir = fixture();
        write_file(dir + "/old.stats", "old\n");
        ASSERT_EQ(chmod((dir + "/old.stats").c_str(), 0604), 0);
        ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
        // Where an older writer put its fixed temporary name: a planted link
        // there must not be followed.
        ASSERT_EQ(symlink("victim", (dir + "/new.stats.partial").c_str()), 0);
        // A FIFO takes the bytes as they come. The script holds it open at
        // both ends, so that nothing waits for a reader or a writer, and
        // takes what the pipe holds afterwards.
        ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
        const std::string target = c.target;
        const Shell r =
            shell(dir,
                  "exec 3<>fifo\n" + kZelvar + " " + kQuick + "--fit-only --write-stats " + target +
                      " in.txt\nstatus=$?\n"
                      "dd iflag=nonblock bs=65536 count=1 <&3 >fifo.got 2>dd.txt\n"
                      "exit $status");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.error);
        struct stat fifo;
        ASSERT_EQ(lstat((dir + "/fifo").c_str(), &fifo), 0);
        EXPECT_TRUE(S_ISFIFO(fifo.st_mode)) << "a FIFO is written, never replaced";
        EXPECT_EQ(read_file(dir + "/fifo.got").rfind(kStatsHead, 0) == 0, target == "fifo");
        EXPECT_TRUE(is_character_device(dir + "/null"));
        EXPECT_TRUE(is_character_device(dir + "/full"));
        EXPECT_EQ(link_target(dir + "/link"), "victim");
        EXPECT_EQ(link_target(dir + "/dangling"), "made");
        EXPECT_EQ(link_target(dir + "/new.stats.partial"), "victim");
        EXPECT_EQ(temporaries(dir), "");
        const std::string victim = read_file(dir + "/victim");
        EXPECT_EQ(victim.rfind(kStatsHead, 0) == 0, target == "link") << victim;
        if (target != "link") {
            EXPECT_EQ(victim, "victim\n");
        }
        EXPECT_EQ(read_file(dir + "/made").rfind(kStatsHead, 0) == 0, target == "dangling");
        const std::string old = read_file(dir + "/old.stats");
        if (target == "old.stats") {
            EXPECT_EQ(old.rfind(kStatsHead, 0), 0u);
            struct stat st;
            ASSERT_EQ(stat((dir + "/old.stats").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0604u) << "a replaced file keeps its mode";
        } else {
            EXPECT_EQ(old, "old\n");
        }
        if (target == "new.stats") {
            EXPECT_EQ(read_file(dir + "/new.stats").rfind(kStatsHead, 0), 0u);
        }
        EXPECT_EQ(read_file(dir + "/in.txt"), kInput);
    }
}

TEST(SafeOutput, TheFdrReportIsWrittenWholeAfterBothReports)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making device nodes needs root";
    struct Case {
        const char* target;
        const char* error;  // the whole standard error after the relabellings
    };
    // clang-format off
    const Case cases[] = {
        {"null", ""},
        {"full", "error: cannot write output file full: No space left on device\n"},
        {"link", ""},
        {"old.tsv", ""},
        {"new.tsv", ""},
    };
    // clang-format on
    const std::string whole = fixture();
    ASSERT_EQ(shell(whole, kZelvar + " " + kQuick + "--fdr-report fdr.tsv in.txt out1 out2").status,
              0);
    const std::string report = read_file(whole + "/fdr.tsv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string dir = fixture();
        write_file(dir + "/old.tsv", "old\n");
        ASSERT_EQ(chmod((dir + "/old.tsv").c_str(), 0604), 0);
        const Shell r =
            shell(dir,
                  kZelvar + " " + kQuick + "--fdr-report " + c.target +
                      " in.txt out1 out2 2>&1 >console.txt | grep -v '^fdr: relabelling' >&2");
        const std::string target = c.target;
        EXPECT_EQ(r.err.substr(0, r.err.find("fdr: 16 regions")), c.error);
        EXPECT_EQ(read_file(dir + "/out1"), read_file(whole + "/out1")) << "both reports are whole";
        EXPECT_EQ(read_file(dir + "/out2"), read_file(whole + "/out2"));
        EXPECT_EQ(read_file(dir + "/victim"), target == "link" ? report : "victim\n");
        EXPECT_EQ(link_target(dir + "/link"), "victim");
        EXPECT_EQ(read_file(dir + "/old.tsv"), target == "old.tsv" ? report : "old\n");
        struct stat st;
        ASSERT_EQ(stat((dir + "/old.tsv").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0604u) << "a replaced file keeps its mode";
        EXPECT_EQ(read_file(dir + "/new.tsv"), target == "new.tsv" ? report : "");
        EXPECT_TRUE(is_character_device(dir + "/null"));
        EXPECT_TRUE(is_character_device(dir + "/full"));
        EXPECT_EQ(temporaries(dir), "");
    }
}

TEST(FileGuard, NoOutputIsAFileTheRunReadsOrAnotherOutput)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making device nodes needs root";
    struct Case {
        const char* args;
        const char* error;  // the whole standard error; "" for a run that succeeds
    };
    // clang-format off
    const Case cases[] = {
        {"--shard names in.txt names out2",
         "error: output file names is the --shard file names; nothing was written\n"},
        {"--shard names --write-stats names in.txt out1 out2",
         "error: --write-stats names is the --shard file names; nothing was written\n"},
        {"--read-stats fit.stats in.txt out1 link_to_fit",
         "error: output file link_to_fit is the --read-stats file fit.stats; nothing was written\n"},
        {"--read-stats fit.stats --write-stats fit.stats in.txt out1 out2",
         "error: --write-stats fit.stats is the --read-stats file fit.stats; nothing was written\n"},
        {"--write-stats in.txt in.txt out1 out2",
         "error: --write-stats in.txt is the input file in.txt; nothing was written\n"},
        {"--fdr-report out2 --permutations 1 in.txt out1 out2",
         "error: output file out2 and --fdr-report out2 name the same file; nothing was written\n"},
        {"--write-stats victim --fdr-report link --permutations 1 in.txt out1 out2",
         "error: --write-stats victim and --fdr-report link name the same file; nothing was written\n"},
        // Made by the FDR report once the run is under way: seen when written.
        {"--write-stats fresh --fdr-report fresh --permutations 1 in.txt out1 out2",
         "error: --fdr-report fresh and --write-stats fresh name the same file\n"},
        // A character device takes any number of outputs.
        {"--write-stats null --fdr-report null --permutations 1 in.txt null null", ""},
        // Standard output redirected to a file joins them (1<> opens it
        // without emptying it, as >> does); its banner is not written.
        {"in.txt out1 out2 1<>out1",
         "error: output file out1 and standard output name the same file; nothing was written\n"},
        {"in.txt out1 out2 >>in.txt",
         "error: standard output is the input file in.txt; nothing was written\n"},
        {"--read-stats fit.stats in.txt out1 out2 1<>link_to_fit",
         "error: standard output is the --read-stats file fit.stats; nothing was written\n"},
        {"--write-stats victim in.txt out1 out2 1<>link",
         "error: --write-stats victim and standard output name the same file; nothing was written\n"},
        {"--fit-only --write-stats fit2 in.txt 1<>in.txt",
         "error: standard output is the input file in.txt; nothing was written\n"},
        {"--fdr-report link --permutations 1 in.txt out1 out2 >>victim",
         "error: --fdr-report link and standard output name the same file; nothing was written\n"},
        {"in.txt out1 out2 >null", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string dir = fixture();
        write_file(dir + "/names", "chr1\n");
        ASSERT_EQ(
            shell(dir, kZelvar + " " + kQuick + "--fit-only --write-stats fit.stats in.txt").status,
            0);
        const std::string fit = read_file(dir + "/fit.stats");
        ASSERT_EQ(symlink("fit.stats", (dir + "/link_to_fit").c_str()), 0);
        const Shell r = shell(dir, kZelvar + " " + kQuick + c.args);
        EXPECT_EQ(r.status, *c.error ? 1 : 0);
        if (*c.error) {
            EXPECT_EQ(r.err, c.error);
        } else {
            EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
        }
        if (*c.error) {
            EXPECT_EQ(read_file(dir + "/out1"), "kept 1\n");
            EXPECT_EQ(read_file(dir + "/out2"), "kept 2\n");
            EXPECT_EQ(r.out.find("construct a probability model"), std::string::npos);
        }
        EXPECT_FALSE(exists(dir + "/fresh"));
        EXPECT_EQ(read_file(dir + "/in.txt"), kInput);
        EXPECT_EQ(read_file(dir + "/names"), "chr1\n");
        EXPECT_EQ(read_file(dir + "/fit.stats"), fit);
        EXPECT_EQ(read_file(dir + "/victim"), "victim\n");
        EXPECT_TRUE(is_character_device(dir + "/null"));
        EXPECT_EQ(temporaries(dir), "");
    }
}

// An output checked again once it exists holds its new file from then on:
// a later output is compared with that file, not the one it had before.
TEST(FileGuard, AnUpdatedOutputIsComparedByItsNewFile)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/a", "a\n");
    write_file(dir + "/b", "b\n");
    const zelvar::FileIdentity a = zelvar::identity_of_path(dir + "/a");
    const zelvar::FileIdentity b = zelvar::identity_of_path(dir + "/b");
    struct Case {
        zelvar::FileIdentity before, after, later;
        const char* reason;  // of adding the later output
    };
    const Case cases[] = {
        {zelvar::FileIdentity(), a, a, "--write-stats a and --fdr-report a name the same file"},
        {b, a, a, "--write-stats a and --fdr-report a name the same file"},
        {a, b, a, ""},
        {a, zelvar::FileIdentity(), a, ""},
    };
    for (const Case& c : cases) {
        zelvar::FileGuard guard;
        EXPECT_EQ(guard.add_output("--write-stats a", c.before), "");
        EXPECT_EQ(guard.update_output("--write-stats a", c.after), "");
        EXPECT_EQ(guard.add_output("--fdr-report a", c.later), c.reason);
    }
}

// An input of many short blocks, so that the per-base report outgrows a pipe
// and the writer's buffer.
std::string long_input()
{
    std::string text;
    for (int block = 0; block < 400; ++block)
        for (int site = 0; site < 10; ++site)
            text += "chr1\t" + std::to_string(100000 * block + 10 * site) +
                "\t5,3,4\t2,1,3\t4,6,1\t0,1,5\n";
    return text;
}

TEST(Interruption, ASignalBeforeTheReportsLeavesThemAsTheyWere)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/out1", "kept 1\n");
    // The input is a FIFO that the script holds open: the run waits in the
    // loading, its handlers installed, when the signal comes.
    const Shell r = shell(dir,
                          "mkfifo in.fifo\n" + kZelvar + " " + kQuick +
                              "in.fifo out1 out2 & pid=$!\n"
                              "exec 3>in.fifo\n"
                              "printf 'chr1\\t100\\t5\\t2\\t4\\t0\\n' >&3\n"
                              "kill -TERM $pid\n"
                              "wait $pid\n"
                              "echo status $?");
    EXPECT_EQ(r.err, "error: interrupted (SIGTERM); nothing was written\n");
    EXPECT_NE(r.out.find("status 143\n"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dir + "/out1"), "kept 1\n");
    EXPECT_FALSE(exists(dir + "/out2")) << "a report the run created is removed again";
}

TEST(Interruption, ASignalWhileWritingCutsBothReportsAtAWholeLine)
{
    for (const char* jobs : {"--jobs 1", "--jobs 3"}) {
        SCOPED_TRACE(jobs);
        const std::string dir = scratch_dir();
        write_file(dir + "/in.txt", long_input());
        // The per-base report is a FIFO read a little at a time: the signal
        // comes while the run writes it.
        const Shell r = shell(dir,
                              "mkfifo bases.fifo\n" + kZelvar + " " + kQuick + jobs +
                                  " in.txt bases.fifo regions.txt >console.txt & pid=$!\n"
                                  "exec 3<bases.fifo\n"
                                  "dd bs=1000 count=1 <&3 >bases.txt 2>dd.txt\n"
                                  "kill -INT $pid\n"
                                  "cat <&3 >>bases.txt\n"
                                  "wait $pid\n"
                                  "echo status $?");
        EXPECT_EQ(r.err, "error: interrupted (SIGINT); the reports are incomplete\n");
        EXPECT_NE(r.out.find("status 130\n"), std::string::npos) << r.out;
        const std::string bases = read_file(dir + "/bases.txt");
        const std::string regions = read_file(dir + "/regions.txt");
        ASSERT_FALSE(bases.empty());
        EXPECT_EQ(bases.back(), '\n');
        EXPECT_LT(lines_of(bases).size(), 4000u) << "the run went on to the end";
        EXPECT_TRUE(regions.empty() || regions.back() == '\n');
    }
}

// The run waits in the loading on a FIFO that the script holds open; `send`
// then signals it ($pid) and `then` runs before the script waits for it.
Shell signal_while_loading(const std::string& dir, const std::string& send,
                           const std::string& then = "")
{
    return shell(dir,
                 "mkfifo in.fifo\n" + kZelvar + " " + kQuick +
                     "in.fifo out1 out2 & pid=$!\n"
                     "exec 3>in.fifo\n"
                     "printf 'chr1\\t100\\t5\\t2\\t4\\t0\\n' >&3\n" +
                     send + "\n" + then +
                     "\nwait $pid\n"
                     "echo status $?");
}

// The run writes its per-base report into a FIFO read a little at a time;
// `send` signals it ($pid) while it writes.
Shell signal_while_writing(const std::string& dir, const std::string& jobs, const std::string& send)
{
    write_file(dir + "/in.txt", long_input());
    return shell(dir,
                 "mkfifo bases.fifo\n" + kZelvar + " " + kQuick + jobs +
                     " in.txt bases.fifo regions.txt >console.txt & pid=$!\n"
                     "exec 3<bases.fifo\n"
                     "dd bs=1000 count=1 <&3 >bases.txt 2>dd.txt\n" +
                     send +
                     "\ncat <&3 >>bases.txt\n"
                     "wait $pid\n"
                     "echo status $?");
}

// A closed terminal (SIGHUP) and two signals at once end a run as one signal
// does: one message, naming the signal that ended it, and its status. Of two
// signals at once, either may be taken first (the threads take them alike).
TEST(Interruption, HangupAndTwoSignalsAtOnceEndTheRunCleanly)
{
    // A test run started under nohup must not pass that on to the program.
    std::signal(SIGHUP, SIG_DFL);
    struct Case {
        const char* send;
        std::vector<std::pair<std::string, int> > ends;  // the signals it may name, and statuses
    };
    const Case cases[] = {
        {"kill -HUP $pid", {{"SIGHUP", 129}}},
        // The second finds the run ended when the first was taken at once.
        {"kill -INT $pid; kill -TERM $pid 2>kill.txt", {{"SIGINT", 130}, {"SIGTERM", 143}}},
    };
    const auto expect = [](const Shell& r, const Case& c, const std::string& tail) {
        for (const auto& [name, status] : c.ends)
            if (r.err == "error: interrupted (" + name + "); " + tail + "\n") {
                EXPECT_NE(r.out.find("status " + std::to_string(status) + "\n"), std::string::npos)
                    << r.out;
                return;
            }
        ADD_FAILURE() << "the message: " << r.err;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.send);
        const std::string dir = scratch_dir();
        write_file(dir + "/out1", "kept 1\n");
        expect(signal_while_loading(dir, c.send), c, "nothing was written");
        EXPECT_EQ(read_file(dir + "/out1"), "kept 1\n");
        EXPECT_FALSE(exists(dir + "/out2"));
        for (const char* jobs : {"--jobs 1", "--jobs 3"}) {
            SCOPED_TRACE(jobs);
            const std::string wdir = scratch_dir();
            expect(signal_while_writing(wdir, jobs, c.send), c, "the reports are incomplete");
            const std::string bases = read_file(wdir + "/bases.txt");
            const std::string regions = read_file(wdir + "/regions.txt");
            ASSERT_FALSE(bases.empty());
            EXPECT_EQ(bases.back(), '\n');
            EXPECT_LT(lines_of(bases).size(), 4000u) << "the run went on to the end";
            EXPECT_TRUE(regions.empty() || regions.back() == '\n');
        }
    }
}

// Standard output into a file: what the console held when the signal came
// is written, whole and before the script's own line.
TEST(Interruption, ASignalWritesTheConsoleTextHeldForAFile)
{
    for (const char* send : {"kill -TERM $pid", "kill -HUP $pid"}) {
        SCOPED_TRACE(send);
        std::signal(SIGHUP, SIG_DFL);
        const Shell r = signal_while_loading(scratch_dir(), send);
        const std::vector<std::string> lines = lines_of(r.out);
        ASSERT_EQ(lines.size(), 4u) << r.out;
        EXPECT_EQ(lines[0].rfind("Zelvar v", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "load methylated bases");
        EXPECT_EQ(lines[2], "loading in.fifo");
        EXPECT_EQ(lines[3].rfind("status 1", 0), 0u);
    }
}

// Started with SIGHUP ignored (nohup), the run keeps ignoring it.
TEST(Interruption, AnIgnoredHangupStaysIgnored)
{
    const std::string dir = scratch_dir();
    const Shell r = shell(dir,
                          "trap '' HUP\nmkfifo in.fifo\n" + kZelvar + " " + kQuick +
                              "in.fifo out1 out2 & pid=$!\n"
                              "exec 3>in.fifo\n"
                              "printf 'chr1\\t100\\t5\\t2\\t4\\t0\\n' >&3\n"
                              "kill -HUP $pid\n"
                              "exec 3>&-\n"
                              "wait $pid\n"
                              "echo status $?");
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("status 0\n"), std::string::npos) << r.out;
    EXPECT_TRUE(exists(dir + "/out1"));
}

// Whether a thread of process pid waits in a write to its standard error.
bool writes_standard_error(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (!d)
        return false;
    bool writing = false;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            writing =
                writing || read_file(tasks + "/" + e->d_name + "/syscall").rfind("1 0x2 ", 0) == 0;
    closedir(d);
    return writing;
}

// Runs zelvar with args in dir, its standard error a pipe that is full
// before it starts: the run waits in its first line there, "fdr:
// relabelling 1 of N", and is sent SIGINT while it waits. Its standard
// error after the filler, and its exit status (-1 when it ended before it
// waited there).
int interrupt_first_relabelling(const std::string& dir, const std::vector<std::string>& args,
                                std::string& err)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    size_t filler = 0;
    while (write(fds[1], "x", 1) == 1)
        ++filler;
    fcntl(fds[1], F_SETFL, 0);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(99);
        const int out = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(fds[1], 2);
        close(fds[0]);
        // A thread leak is no fault of an interrupted run.
        const char* tsan = std::getenv("TSAN_OPTIONS");
        const std::string options = std::string(tsan ? tsan : "") + ":report_thread_leaks=0";
        setenv("TSAN_OPTIONS", options.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(ZELVAR_BIN)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(ZELVAR_BIN, argv.data());
        _exit(98);
    }
    close(fds[1]);
    int status = 0;
    bool waited = false;
    // Either the run comes to wait on the full pipe, or it ends: no timeout.
    while (!waited && waitpid(pid, &status, WNOHANG) == 0)
        waited = writes_standard_error(pid);
    if (waited)
        kill(pid, SIGINT);
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        all.append(buf, static_cast<size_t>(n > 0 ? n : 0));
    close(fds[0]);
    if (waited)
        waitpid(pid, &status, 0);
    err = all.size() >= filler ? all.substr(filler) : all;
    return waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Interruption, ASignalDuringTheRelabellingsLeavesBothReportsWholeAndTheFdrReportUnwritten)
{
    // The reports of a whole run, to compare with.
    const std::string whole = scratch_dir();
    write_file(whole + "/in.txt", kInput);
    ASSERT_EQ(shell(whole, kZelvar + " " + kQuick + "--fdr-report fdr.tsv in.txt out1 out2").status,
              0);
    for (const char* jobs : {"1", "3"})
        for (const bool old : {true, false}) {
            SCOPED_TRACE(std::string("--jobs ") + jobs + (old ? ", an old FDR report" : ""));
            const std::string dir = scratch_dir();
            write_file(dir + "/in.txt", kInput);
            if (old)
                write_file(dir + "/fdr.tsv", "old fdr\n");
            std::string err;
            const int status =
                interrupt_first_relabelling(dir,
                                            {"--nobeta", "--iteration", "0", "--jobs", jobs,
                                             "--fdr-report", "fdr.tsv", "in.txt", "out1", "out2"},
                                            err);
            EXPECT_EQ(status, 130);
            // The waiting line, and those of relabellings that started while
            // the signal's own line waited, wait on the full pipe beside the
            // message and may come out before or after it.
            std::string others;
            for (const std::string& line : lines_of(err))
                if (line.rfind("fdr: relabelling ", 0) != 0)
                    others += line + "\n";
            err = others;
            EXPECT_EQ(err, "error: interrupted (SIGINT); the FDR report was not written\n");
            EXPECT_EQ(read_file(dir + "/out1"), read_file(whole + "/out1"));
            EXPECT_EQ(read_file(dir + "/out2"), read_file(whole + "/out2"));
            EXPECT_EQ(exists(dir + "/fdr.tsv"), old) << "a report the run created is removed";
            if (old) {
                EXPECT_EQ(read_file(dir + "/fdr.tsv"), "old fdr\n");
            }
            EXPECT_EQ(temporaries(dir), "");
        }
    // With the site report too, which is written after the FDR report: both
    // are as they were, one the run created is removed.
    for (const bool old : {true, false}) {
        SCOPED_TRACE(old ? "an old site report" : "no site report before");
        const std::string dir = scratch_dir();
        write_file(dir + "/in.txt", kInput);
        if (old)
            write_file(dir + "/sites.tsv", "old sites\n");
        std::string err;
        const int status =
            interrupt_first_relabelling(dir,
                                        {"--nobeta", "--iteration", "0", "--fdr-report", "fdr.tsv",
                                         "--site-report", "sites.tsv", "in.txt", "out1", "out2"},
                                        err);
        EXPECT_EQ(status, 130);
        std::string others;
        for (const std::string& line : lines_of(err))
            if (line.rfind("fdr: relabelling ", 0) != 0)
                others += line + "\n";
        EXPECT_EQ(others,
                  "error: interrupted (SIGINT); the FDR report and the site report were not "
                  "written\n");
        EXPECT_EQ(read_file(dir + "/out1"), read_file(whole + "/out1"));
        EXPECT_FALSE(exists(dir + "/fdr.tsv"));
        EXPECT_EQ(exists(dir + "/sites.tsv"), old);
        if (old) {
            EXPECT_EQ(read_file(dir + "/sites.tsv"), "old sites\n");
        }
        EXPECT_EQ(temporaries(dir), "");
    }
}

}  // namespace
