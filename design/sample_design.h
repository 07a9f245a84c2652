// A study's design as its design file gives it: each sample's group, its
// subject (the optional pair column) and its covariates, one row per
// sample in the input's column order, group 1's samples first.
//
// The FDR report's site model and its null (relabellings that respect
// pairs and strata) take it from the file of --design.
#ifndef ZELVAR_DESIGN_SAMPLE_DESIGN_H
#define ZELVAR_DESIGN_SAMPLE_DESIGN_H

#include <cstdint>
#include <string>
#include <vector>

namespace zelvar {

enum class CovariateKind { numeric, categorical };

// A column of the design file other than group, sample, pair and file.
struct Covariate {
    std::string name;
    uint32_t field = 0;  // its column in the file, from 1
    CovariateKind kind = CovariateKind::numeric;
    std::vector<double> value;        // numeric: one per sample
    std::vector<std::string> levels;  // categorical: in order of first use; levels[0] the reference
    std::vector<uint32_t> level;      // categorical: each sample's index into levels
};

const uint32_t kNoPair = UINT32_MAX;

struct SampleDesign {
    std::string path;                 // the file, as errors name it
    uint32_t header_line = 1;         // the header's line in the file
    uint32_t n1 = 0, n2 = 0;          // samples of group 1 and group 2
    std::string group1, group2;       // the groups' labels
    std::vector<std::string> sample;  // each sample's name, in column order
    std::vector<uint32_t> line;       // each sample's line in the file
    uint32_t pair_field = 0;          // the pair column, from 1; 0 without one
    std::vector<std::string> pairs;   // the pair identifiers, in order of first use
    std::vector<uint32_t> pair;       // each sample's index into pairs, or kNoPair
    std::vector<Covariate> covariates;  // in the file's column order

    uint32_t samples() const { return n1 + n2; }
    bool in_group1(uint32_t sample) const { return sample < n1; }
};

}  // namespace zelvar

#endif
