// The design file: tab-separated, a header line naming its columns, then one
// line per sample of the input in the input's column order (group 1's
// samples first).
//
//   group<TAB>sample<TAB>pair<TAB>age<TAB>batch
//   tumour<TAB>t1<TAB>p1<TAB>61<TAB>A
//
// group and sample are required; file (zelvar-merge's names file has it) is
// ignored; pair, when present, names each sample's subject, whose two
// samples are one of each group; every other column is a covariate, numeric
// when all its values read as numbers, otherwise categorical. Empty lines
// are skipped; fields are trimmed of spaces; an empty field or NA is a
// missing value.
#ifndef ZELVAR_DESIGN_DESIGN_FILE_H
#define ZELVAR_DESIGN_DESIGN_FILE_H

#include <cstdint>
#include <string>

#include "design/sample_design.h"

namespace zelvar {

// A design, or the reason it was refused: "FILE:LINE:COLUMN: reason" (or
// "FILE: reason" for the file as a whole).
struct DesignRead {
    SampleDesign design;
    std::string error;

    bool ok() const { return error.empty(); }
};

// The design in text, read as the file at path, for an input with n1
// samples in group 1 and n2 in group 2.
DesignRead parse_design(const std::string& text, const std::string& path, uint32_t n1, uint32_t n2);

// Reads the file at path, then parse_design.
DesignRead read_design_file(const std::string& path, uint32_t n1, uint32_t n2);

}  // namespace zelvar

#endif
