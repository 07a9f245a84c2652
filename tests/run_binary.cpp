/*
 * Runs the program through one shell command, splits the merged output into console text and
 * summary, then reads both reports; the input variant writes its file first and delegates.
 */
#include "run_binary.h"

RunResult run_zelvar(const std::string& dir, const std::string& args)
{
    RunResult r;
    const std::string cmd = "cd '" + dir + "' && '" ZELVAR_BIN "' " + args + " </dev/null 2>&1";
    r.status = run_command(cmd, r.out);
    // The end-of-run summary closes a completed run.
    const size_t summary = r.out.find("\n[zelvar] ");
    // The match begins at the newline ending the previous line, so + 1 leaves that newline in out;
    // the tail must be copied before the erase.
    if (summary != std::string::npos) {
        r.summary = r.out.substr(summary + 1);
        r.out.erase(summary + 1);
    }
    // A missing report and an empty one both read as empty text; these flags tell them apart.
    r.bases_exists = exists(dir + "/out1");
    r.regions_exists = exists(dir + "/out2");
    r.bases = read_file(dir + "/out1");
    r.regions = read_file(dir + "/out2");
    return r;
}

RunResult run_on_input(const std::string& input, const std::string& options)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", input);
    return run_zelvar(dir, options + " in.txt out1 out2");
}
