// A run whose threads cannot start: under a process limit of one (the
// process itself) a run with --jobs above 1 ends with one "error: " line and
// status 1 before either report is touched, while --jobs 1, which starts no
// thread, runs to the end under the same limit. Under a cap on the address
// space, as batch systems set, the threads share few memory pools and fit.
#include <gtest/gtest.h>

#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "run_binary.h"
#include "threads/thread_budget.h"

namespace {

const std::string kInput = "chr1\t100\t5,3\t2,1\t4,6\t0,1\n"
                           "chr1\t105\t6,2\t1,2\t2,1\t5,4\n"
                           "chr1\t110\t7,3\t0,1\t1,2\t6,5\n";

// The command prefix that runs the program as a user whose process count is
// limited to 1. The limit binds no root process, so root runs it as nobody.
std::string limited(const std::string& limit = "--nproc=1")
{
    const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    return std::string("ASAN_OPTIONS=detect_leaks=0 ") + (geteuid() == 0 ? as_nobody : "") +
        "prlimit " + limit + " ";
}

struct Limited {
    int status = -1;
    std::string out, bases, regions;
};

// Runs the program under the limit on kInput, with both reports holding
// "kept" beforehand.
Limited run_limited(const std::string& jobs, const std::string& limit = "--nproc=1")
{
    const std::string dir = scratch_dir();
    chmod(dir.c_str(), 0777);  // writable by the limited user
    write_file(dir + "/in.txt", kInput);
    for (const char* report : {"/out1", "/out2"}) {
        write_file(dir + report, "kept\n");
        chmod((dir + report).c_str(), 0666);
    }
    // A copy of the program in the open folder: the build tree may lie
    // where the limited user cannot reach.
    write_file(dir + "/zelvar", read_file(ZELVAR_BIN));
    chmod((dir + "/zelvar").c_str(), 0755);
    Limited r;
    r.status = run_command("cd '" + dir + "' && " + limited(limit) + "./zelvar --jobs " + jobs +
                               " in.txt out1 out2 </dev/null 2>&1",
                           r.out);
    r.bases = read_file(dir + "/out1");
    r.regions = read_file(dir + "/out2");
    return r;
}

// What ThreadBudget::start returns for `jobs` threads in a child process
// limited as the program is below; the child ends at once after it,
// without waiting for any thread it may have started.
std::string start_under_limit(uint32_t jobs)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const rlimit one{1, 1};
        if ((geteuid() == 0 &&
             (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) ||
            setrlimit(RLIMIT_NPROC, &one) != 0)
            _exit(2);
        try {
            const std::string reason = (new zelvar::ThreadBudget(jobs))->start();
            const ssize_t written = write(fds[1], reason.data(), reason.size());
            _exit(written == static_cast<ssize_t>(reason.size()) ? 0 : 3);
        } catch (...) {
            _exit(4);
        }
    }
    close(fds[1]);
    std::string reason;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        reason.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? reason : "the child failed";
}

}  // namespace

TEST(ThreadStart, AProcessLimitStopsTheRunBeforeTheReportsAreTouched)
{
    // The threads are tried before anything else: a start that missed the
    // failure would leave the program below waiting for threads that never
    // come, so this stops the test first.
    ASSERT_EQ(start_under_limit(2),
              "cannot start 2 threads (Resource temporarily unavailable): try a smaller --jobs");
    ASSERT_EQ(start_under_limit(1), "");
    for (const char* jobs : {"2", "15"}) {
        SCOPED_TRACE(jobs);
        const Limited r = run_limited(jobs);
        EXPECT_EQ(r.status, 1);
        // The banner, then the error.
        const std::vector<std::string> lines = lines_of(r.out);
        ASSERT_EQ(lines.size(), 2u) << r.out;
        EXPECT_EQ(lines[1],
                  "error: cannot start " + std::string(jobs) +
                      " threads (Resource temporarily unavailable): try a smaller --jobs");
        EXPECT_EQ(r.bases, "kept\n");
        EXPECT_EQ(r.regions, "kept\n");
    }
    const RunResult plain = run_on_input(kInput, "--jobs 1");
    const Limited one = run_limited("1");
    EXPECT_EQ(one.status, 0) << one.out;
    EXPECT_EQ(one.bases, plain.bases);
    EXPECT_EQ(one.regions, plain.regions);
}

// Each thread's memory pool would reserve 64 MiB of address space: fifteen
// of them once ended the run in terminate under a cap of 600 MB.
TEST(ThreadStart, ManyThreadsFitUnderAnAddressSpaceCap)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer reserves more address space than the cap";
#endif
    const RunResult plain = run_on_input(kInput, "--jobs 1");
    const Limited r = run_limited("15", "--as=629145600");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.bases, plain.bases);
    EXPECT_EQ(r.regions, plain.regions);
}
