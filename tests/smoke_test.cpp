/*
 * Runs the program once without arguments and expects exit status 1 and the usage text in its
 * output.
 */
#include <gtest/gtest.h>

#include "run_binary.h"

TEST(Smoke, NoArgumentsPrintsUsage)
{
    RunResult r = run_zelvar(scratch_dir(), "");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Usage:"), std::string::npos);
}
