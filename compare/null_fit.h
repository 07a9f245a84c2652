// Each site's fit under no group difference: the common methylated level of
// its cells and the dispersion the beta-binomial statistics shrink it to,
// which the FDR's model null draws its reads from.
#ifndef ZELVAR_COMPARE_NULL_FIT_H
#define ZELVAR_COMPARE_NULL_FIT_H

#include <cstdint>
#include <vector>

#include "compare/cell_table.h"

namespace zelvar {

struct NullFit {
    double mean = -1;  // the common level within [0, 1]; -1 when the cells tell none
    double phi = 0;    // the shrunk dispersion
};

// Per site of the table: the dispersion as the beta-binomial statistics fit
// it (moment estimates under the two-group design, shrunk towards their
// log-normal prior; the smallest dispersion when fewer than 10 sites have
// a moment estimate, as with one sample per group), then the level of one intercept fitted at that
// dispersion. Each site on one of `jobs` threads; the fits do not depend on
// their number.
std::vector<NullFit> null_fits(const CellTable& cells, uint32_t jobs = 1);

}  // namespace zelvar

#endif
