// Runs the real program in a scratch directory and collects what it wrote.
#ifndef ZELVAR_TESTS_RUN_BINARY_H
#define ZELVAR_TESTS_RUN_BINARY_H

#include <string>
#include <vector>

#include "tests/test_support.h"

struct RunResult {
    int status = -1;      // exit status
    std::string out;      // standard output and standard error, without the summary
    std::string summary;  // the end-of-run summary lines on standard error
    std::string bases;    // first report, empty when absent
    std::string regions;  // second report, empty when absent
    bool bases_exists = false;
    bool regions_exists = false;
};

// Runs zelvar with `args` (already quoted as for the shell) in `dir`, and
// reads dir/out1 and dir/out2 afterwards.
RunResult run_zelvar(const std::string& dir, const std::string& args);

// Writes `input` to dir/in.txt and runs `options in.txt out1 out2` there.
RunResult run_on_input(const std::string& input, const std::string& options = "");

#endif
