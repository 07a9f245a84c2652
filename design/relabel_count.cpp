/*
 * Counts the splits a design allows without building them one by one. Samples are numbered into
 * strata by their categorical levels; then either binomials are multiplied over the strata, or,
 * with pairs, the sets of swaps that keep every stratum's counts are tallied. Both ways end in
 * distinct. Products and sums of counts stick at kMax, which from then on means too many to count.
 */
#include "design/relabel_count.h"

#include <algorithm>
#include <limits>
#include <map>

namespace zelvar {

namespace {

const uint64_t kMax = std::numeric_limits<uint64_t>::max();

uint64_t times(uint64_t a, uint64_t b)
{
    uint64_t product;
    return __builtin_mul_overflow(a, b, &product) ? kMax : product;
}

uint64_t plus(uint64_t a, uint64_t b)
{
    uint64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? kMax : sum;
}

uint64_t gcd(uint64_t a, uint64_t b)
{
    while (b) {
        const uint64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// n choose k; c * (n - k + i) / i is whole at every step, taken apart by
// their common divisor so that only a true overflow saturates.
uint64_t binomial(uint64_t n, uint64_t k)
{
    // The smaller side gives the shorter loop; k must not exceed n, or n - k wraps. For n = 4, k =
    // 2, c goes from 1 to 3 to 6.
    k = std::min(k, n - k);
    uint64_t c = 1;
    for (uint64_t i = 1; i <= k; ++i) {
        const uint64_t g = gcd(c, i);
        c = times(c / g, (n - k + i) / (i / g));
        if (c == kMax)
            return kMax;
    }
    return c;
}

// Labellings counted once with their mirror when it is allowed too, and
// the observed one taken off.
uint64_t distinct(uint64_t labellings, bool mirror_allowed)
{
    // Halving a saturated count would make it look exact.
    if (labellings == kMax)
        return kMax;
    return (mirror_allowed ? labellings / 2 : labellings) - 1;
}

// Each stratum chooses its group 1 samples independently, so the choices multiply. Two strata of 2
// samples, each with 1 in group 1, give 2 * 2 = 4 labellings; the mirror is allowed, so 4 / 2 - 1
// = 1 relabelling remains.
uint64_t count_unpaired(const SampleDesign& design, const std::vector<uint32_t>& stratum)
{
    const uint32_t strata = *std::max_element(stratum.begin(), stratum.end()) + 1;
    std::vector<uint64_t> size(strata, 0), in_group1(strata, 0);
    for (uint32_t s = 0; s < design.samples(); ++s) {
        ++size[stratum[s]];
        in_group1[stratum[s]] += design.in_group1(s);
    }
    uint64_t labellings = 1;
    bool mirror = true;
    for (uint32_t t = 0; t < strata; ++t) {
        labellings = times(labellings, binomial(size[t], in_group1[t]));
        mirror = mirror && 2 * in_group1[t] == size[t];
    }
    return distinct(labellings, mirror);
}

// A swapped pair moves a sample of group 1 from one stratum to another;
// subsets of the pairs across strata whose moves cancel keep every count.
uint64_t count_paired(const SampleDesign& design, const std::vector<uint32_t>& stratum)
{
    const uint32_t strata = *std::max_element(stratum.begin(), stratum.end()) + 1;
    std::vector<uint32_t> first(design.pairs.size(), kNoPair), second(design.pairs.size(), kNoPair);
    for (uint32_t s = 0; s < design.samples(); ++s)
        (design.in_group1(s) ? first : second)[design.pair[s]] = s;
    uint64_t within = 0;
    std::vector<int> all_swapped(strata, 0);
    // Maps each net change in the strata's group 1 counts to the number of pair subsets causing
    // it. With one pair going from stratum 0 to 1 and another from 1 to 0, swapping neither or
    // both gives no change, so the zero entry ends at 2.
    std::map<std::vector<int>, uint64_t> moves{{std::vector<int>(strata, 0), 1}};
    for (uint32_t p = 0; p < design.pairs.size(); ++p) {
        const uint32_t from = stratum[first[p]], to = stratum[second[p]];
        if (from == to) {
            ++within;
            continue;
        }
        --all_swapped[from];
        ++all_swapped[to];
        // The copy stands for the subsets that leave pair p alone. Reading moves while writing
        // next keeps p from being swapped twice.
        std::map<std::vector<int>, uint64_t> next = moves;
        for (const auto& [shift, ways] : moves) {
            std::vector<int> moved = shift;
            --moved[from];
            ++moved[to];
            next[moved] = plus(next[moved], ways);
        }
        moves = std::move(next);
    }
    // Each pair inside one stratum doubles the count; shifting by 64 or more would be undefined.
    const uint64_t free_swaps = within >= 64 ? kMax : uint64_t(1) << within;
    const uint64_t labellings = times(free_swaps, moves[std::vector<int>(strata, 0)]);
    const bool mirror = std::all_of(all_swapped.begin(), all_swapped.end(), [](int d) { return d == 0; });
    return distinct(labellings, mirror);
}

}  // namespace

std::vector<uint32_t> design_strata(const SampleDesign& design)
{
    std::map<std::vector<uint32_t>, uint32_t> number;
    std::vector<uint32_t> stratum;
    for (uint32_t s = 0; s < design.samples(); ++s) {
        std::vector<uint32_t> levels;
        for (const Covariate& c : design.covariates)
            if (c.kind == CovariateKind::categorical)
                levels.push_back(c.level[s]);
        // emplace leaves a known combination's number unchanged, so levels A, B, A give strata 0,
        // 1, 0.
        stratum.push_back(number.emplace(levels, uint32_t(number.size())).first->second);
    }
    return stratum;
}

uint64_t count_design_relabellings(const SampleDesign& design)
{
    const std::vector<uint32_t> stratum = design_strata(design);
    // The counting functions dereference max_element, which needs at least one sample.
    if (stratum.empty())
        return 0;
    return design.pairs.empty() ? count_unpaired(design, stratum) : count_paired(design, stratum);
}

}  // namespace zelvar
