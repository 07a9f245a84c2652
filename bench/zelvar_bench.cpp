// Times whole runs of the program and reports their peak memory.
//
//   zelvar_bench ZELVAR INPUT [RUNS] [-- OPTIONS...]
//
// Runs ZELVAR on INPUT RUNS times (default 3) for each model class (default,
// --noslim, --nodual, --nodual --noslim) with OPTIONS added, discarding the
// reports, and prints the fastest wall time and the largest resident size.
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>

namespace {

// Holds one run's figures, or in main the figures gathered over several runs. The status is the
// exit code, or -1 when the program did not exit normally.
struct Measure {
    double seconds;
    long max_rss_kb;
    int status;
};

Measure run_once(const std::vector<std::string>& argv)
{
    // The clock starts before fork, so the time includes starting the process as well as running
    // it.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        // Only standard output is discarded; error messages still reach the terminal.
        dup2(null, 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the list by this null pointer. The other pointers refer to the
        // strings in argv, which stay alive until the program is replaced.
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit leaves the copy without running the exit handlers
        // inherited from the parent.
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    // wait4 reports the usage of this one child, so an earlier, larger run cannot raise the peak
    // of a later one.
    wait4(pid, &status, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return Measure{seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ZELVAR INPUT [RUNS] [-- OPTIONS...]\n", argv[0]);
        return 2;
    }
    const std::string zelvar = argv[1], input = argv[2];
    int runs = 3, next = 3;
    // RUNS may be left out: "z in -- --jobs 4" keeps 3 runs, while "z in 5 -- --jobs 4" takes 5
    // and reads on from the fourth argument.
    if (argc > 3 && std::string(argv[3]) != "--") {
        runs = std::atoi(argv[3]);
        next = 4;
    }
    std::vector<std::string> extra;
    for (int i = next; i < argc; ++i)
        if (std::string(argv[i]) != "--")
            extra.push_back(argv[i]);

    const std::vector<std::vector<std::string> > classes = {
        {}, {"--noslim"}, {"--nodual"}, {"--nodual", "--noslim"}};
    // Runs parallel to classes: entry c names the model that the options in classes[c] select.
    const char* names[] = {"SlimDualModel", "DualModel", "SlimNaiveModel", "NaiveModel"};
    std::printf("%-16s %10s %12s %s\n", "model", "best s", "max RSS MiB", "status");
    for (size_t c = 0; c < classes.size(); ++c) {
        std::vector<std::string> args = {zelvar};
        args.insert(args.end(), classes[c].begin(), classes[c].end());
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {input, "/dev/null", "/dev/null"});
        // The huge starting time lets the first run replace it.
        Measure best{1e300, 0, 0};
        for (int r = 0; r < runs; ++r) {
            const Measure m = run_once(args);
            if (m.seconds < best.seconds)
                best.seconds = m.seconds;
            if (m.max_rss_kb > best.max_rss_kb)
                best.max_rss_kb = m.max_rss_kb;
            // Time, memory and status may come from different runs; the status is the last one's.
            best.status = m.status;
        }
        std::printf("%-16s %10.3f %12.1f %d\n", names[c], best.seconds, best.max_rss_kb / 1024.0,
                    best.status);
    }
    return 0;
}
