// Runs the real program in a scratch directory and collects what it wrote.
#ifndef ZELVAR_TESTS_RUN_BINARY_H
#define ZELVAR_TESTS_RUN_BINARY_H

#include <string>
#include <vector>

struct RunResult {
    int status = -1;      // exit status
    std::string out;      // standard output
    std::string bases;    // first report, empty when absent
    std::string regions;  // second report, empty when absent
    bool bases_exists = false;
    bool regions_exists = false;
};

// The lines of a text, without their newlines.
std::vector<std::string> lines_of(const std::string& text);

// A fresh empty directory under $TMPDIR (or /tmp), removed with everything
// in it when the current test ends.
std::string scratch_dir();

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

// Runs zelvar with `args` (already quoted as for the shell) in `dir`, and
// reads dir/out1 and dir/out2 afterwards.
RunResult run_zelvar(const std::string& dir, const std::string& args);

// Writes `input` to dir/in.txt and runs `options in.txt out1 out2` there.
RunResult run_on_input(const std::string& input, const std::string& options = "");

#endif
