// The design matrix of a design: one row per sample, in column order.
//
//   column 0        the intercept
//   column 1        group 1's indicator, so its coefficient is group 1's
//                   mean minus group 2's, adjusted for the rest
//   pair=ID         with pairs, the subject as a factor: one indicator per
//                   pair after the first, the reference
//   NAME            a numeric covariate's values, as the file gives them
//   NAME=LEVEL      a categorical covariate: one indicator per level after
//                   the first, the reference
//
// The design is refused when it leaves no residual degree of freedom or
// when a column is a combination of the others (a rank check in double
// precision, column by column: intercept, pairs, covariates, then the
// group, so that the reason names the column that adds nothing).
#ifndef ZELVAR_DESIGN_DESIGN_MATRIX_H
#define ZELVAR_DESIGN_DESIGN_MATRIX_H

#include <cstdint>
#include <string>
#include <vector>

#include "design/sample_design.h"

namespace zelvar {

const uint32_t kGroupColumn = 1;

struct ModelMatrix {
    uint32_t rows = 0;
    uint32_t columns = 0;
    std::vector<double> x;            // row by row
    std::vector<std::string> names;   // one per column
    uint32_t residual_df = 0;         // rows - columns

    double at(uint32_t row, uint32_t column) const { return x[size_t(row) * columns + column]; }
};

struct MatrixBuild {
    ModelMatrix matrix;
    std::string error;  // "FILE:LINE:COLUMN: reason" or "FILE: reason"

    bool ok() const { return error.empty(); }
};

// A column whose part outside the span of the columns before it is at most
// this share of its own length adds nothing to them.
const double kRankTolerance = 1e-9;

MatrixBuild build_design_matrix(const SampleDesign& design);

}  // namespace zelvar

#endif
