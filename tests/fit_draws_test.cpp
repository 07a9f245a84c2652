// The fit's own generator gives the numbers of the process-wide one: after
// srandom(seed), rand() and the generator seeded with seed agree draw for
// draw, also while another of its kind draws in between.
#include <gtest/gtest.h>

#include <cstdlib>

#include "stats/fit_draws.h"

using zelvar::FitDraws;

TEST(FitDraws, GiveTheDrawsOfRandAfterSrandom)
{
    for (unsigned seed : {1985u, 1u, 0u, 4294967295u}) {
        SCOPED_TRACE(seed);
        FitDraws own(seed), other(7);
        srandom(seed);
        int differ = 0;
        for (int k = 0; k < 1000000; ++k) {
            other.next();
            if (own.next() != std::rand())
                ++differ;
        }
        EXPECT_EQ(differ, 0);
    }
}
