// The input file held in memory, so that each relabelling of its samples
// is loaded from the same bytes as the observed run without reading the
// file again.
#ifndef ZELVAR_FDR_HELD_INPUT_H
#define ZELVAR_FDR_HELD_INPUT_H

#include <cstdint>
#include <string>

#include "fdr/relabel.h"

namespace zelvar {

struct HeldInput {
    std::string text;
    uint32_t n1 = 0;  // samples of each group: the longest count list of the file
    uint32_t n2 = 0;
};

// Reads the whole file; false with the reason in `error` when it cannot.
bool hold_input(const std::string& path, HeldInput& held, std::string& error);

// The longest count lists of each group, over all lines with six fields.
void count_samples(HeldInput& held);

// The input with its sample columns regrouped: each line's group 1 lists
// become the counts of r.group1, in that order, and group 2's those of
// r.group2. A sample that a line does not list is written as -1,-1, which
// the loader drops like any missing pair; lines without six fields are
// copied unchanged.
std::string regroup(const HeldInput& held, const Relabelling& r);

}  // namespace zelvar

#endif
