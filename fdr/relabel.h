// The relabellings of a two-group design: every other split of the samples
// into two groups of the original sizes, for the permutation null.
#ifndef ZELVAR_FDR_RELABEL_H
#define ZELVAR_FDR_RELABEL_H

#include <cstdint>
#include <random>
#include <vector>

namespace zelvar {

// Samples are numbered 0 .. n1 - 1 for group 1 and n1 .. n1 + n2 - 1 for
// group 2; a relabelling lists the samples of each new group in increasing
// order.
struct Relabelling {
    std::vector<uint32_t> group1;
    std::vector<uint32_t> group2;
};

// Seed of the choice among relabellings when there are more than the cap.
const uint64_t kRelabelSeed = 1;
// Beyond this many relabellings they are drawn rather than listed.
const uint64_t kEnumerationLimit = 200000;
// Default cap on the number of relabellings (--permutations).
const uint32_t kDefaultPermutations = 20;

// Every new group holds samples of both original groups.
bool is_balanced(const Relabelling& r, uint32_t n1);

// Number of distinct relabellings, the observed split and its mirror image
// excluded; saturates at UINT64_MAX.
uint64_t count_relabellings(uint32_t n1, uint32_t n2);

// The relabellings to run, at most `cap` of them: all when there are no
// more than the cap, otherwise a seeded draw that takes balanced ones first.
// In lexicographic order of group 1 either way.
std::vector<Relabelling> choose_relabellings(uint32_t n1, uint32_t n2, uint32_t cap,
                                             uint64_t seed = kRelabelSeed);

// At most `cap` of the relabellings `all` (in lexicographic order of group
// 1): all when there are no more, otherwise a seeded choice that takes
// balanced ones first; in lexicographic order.
std::vector<Relabelling> keep_at_most(std::vector<Relabelling> all, uint32_t n1, uint32_t cap,
                                      std::mt19937_64& rng);

// Relabellings ordered by their group 1.
bool lexicographic(const Relabelling& a, const Relabelling& b);

// A uniform draw from 0 .. bound - 1; mt19937_64's output is fixed by the
// standard, the distributions of the library are not.
uint64_t draw_below(std::mt19937_64& rng, uint64_t bound);

}  // namespace zelvar

#endif
