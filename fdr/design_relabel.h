// The relabellings of a design (--design): splits of the samples into the
// two groups that keep the design's structure, for the permutation null.
//
// - pairs: each new group holds one sample of every pair, so a relabelling
//   swaps the two samples of some of the pairs;
// - categorical covariates: each stratum (a combination of their levels)
//   keeps its number of samples in each group;
// - numeric covariates alone do not restrict them: every split of the
//   plain two-group null, each fitted with the covariates.
#ifndef ZELVAR_FDR_DESIGN_RELABEL_H
#define ZELVAR_FDR_DESIGN_RELABEL_H

#include <cstdint>
#include <vector>

#include "compare/site_model.h"
#include "design/sample_design.h"
#include "fdr/relabel.h"

namespace zelvar {

// The fewest distinct relabellings a design's null is run on: as many as
// the smallest two-group inputs allow (2 v 2 and 1 v 2 give 2).
const uint64_t kMinDesignRelabellings = 2;

// The relabellings to run, at most `cap` of them, in lexicographic order
// of group 1: all when there are no more than the cap, otherwise a seeded
// choice, balanced ones first (keep_at_most), or for designs too large to
// list a seeded draw. The observed split is left out, and so is a split's
// mirror image when the design allows both.
std::vector<Relabelling> choose_design_relabellings(const SampleDesign& design, uint32_t cap,
                                                    uint64_t seed = kRelabelSeed);

// The design's rows as a relabelled input orders its samples (r.group1,
// then r.group2), the group's column set anew for the relabelled groups.
SampleDesignRows relabelled_rows(const SampleDesignRows& rows, const Relabelling& r);

}  // namespace zelvar

#endif
