// Helpers of every test program: scratch directories that clean up after
// themselves, whole-file reads and writes, and running a shell command.
#ifndef ZELVAR_TESTS_TEST_SUPPORT_H
#define ZELVAR_TESTS_TEST_SUPPORT_H

#include <string>
#include <vector>

// A fresh empty directory under $TMPDIR (or /tmp), removed with everything
// in it when the current test ends.
std::string scratch_dir();

// The whole file as bytes; empty when it cannot be read.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
bool exists(const std::string& path);
bool is_character_device(const std::string& path);

// The names in dir that a writer's temporary file would have (holding
// ".tmp"), each followed by a space; empty when there are none.
std::string temporaries(const std::string& dir);

// Standard error of a run without the end-of-run summary that closes a
// completed run (from its first "[zelvar] " line on).
std::string without_summary(const std::string& err);

// The lines of a text, without their newlines.
std::vector<std::string> lines_of(const std::string& text);

// The thread counts a sweep compares with one thread: `values`, or only
// "--jobs N" when ZELVAR_TEST_JOBS=N is set (the sanitizer passes run each
// sweep at one thread count).
std::vector<std::string> sweep_jobs(std::vector<std::string> values);

// Runs `command` with sh and appends its standard output to `out`; the exit
// status, or -1 when the command could not be run or did not exit.
int run_command(const std::string& command, std::string& out);

#endif
