// How many relabellings of the groups a design allows, for its permutation
// null: each one another split of the samples into the two groups that
// keeps the design's structure.
//
// - pairs: a relabelling swaps the two samples of some of the pairs;
// - categorical covariates: the strata are the combinations of their levels
//   that samples hold, and a relabelling keeps each stratum's number of
//   samples in each group;
// - numeric covariates do not restrict the relabellings.
//
// With pairs and strata both, a swap of pairs must keep every stratum's
// counts too: a pair within one stratum always does, pairs across strata
// only in combinations whose moves cancel.
#ifndef ZELVAR_DESIGN_RELABEL_COUNT_H
#define ZELVAR_DESIGN_RELABEL_COUNT_H

#include <cstdint>
#include <vector>

#include "design/sample_design.h"

namespace zelvar {

// Each sample's stratum: the combination of its categorical levels, numbered
// in order of first use (all 0 without categorical covariates).
std::vector<uint32_t> design_strata(const SampleDesign& design);

// Distinct relabellings, the observed split excluded, and a split and its
// mirror image (the groups exchanged) counted once when both are allowed;
// saturates at UINT64_MAX. Without pairs and strata it is the count of
// every split of n1 + n2 samples into groups of n1 and n2.
uint64_t count_design_relabellings(const SampleDesign& design);

}  // namespace zelvar

#endif
