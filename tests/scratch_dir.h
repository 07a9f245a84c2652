// Scratch directories of the test programs.
#ifndef ZELVAR_TESTS_SCRATCH_DIR_H
#define ZELVAR_TESTS_SCRATCH_DIR_H

#include <string>

// A fresh empty directory under $TMPDIR (or /tmp), removed with everything
// in it when the current test ends.
std::string scratch_dir();

#endif
