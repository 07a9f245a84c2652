/*
 * Produces the splits of a design's samples for its permutation null, and reorders model rows to
 * match a split. A design with neither pairs nor categorical covariates is handed to
 * choose_relabellings. Otherwise the number of relabellings helps decide between listing
 * candidates and drawing them, and both ways feed one Splits object, whose add method filters,
 * normalises and deduplicates. What it keeps is sorted and goes through keep_at_most with the same
 * generator that made the draws.
 */
#include "fdr/design_relabel.h"

#include <algorithm>
#include <set>

#include "design/relabel_count.h"

namespace zelvar {

namespace {

// The splits found so far, each once in the form that stands for it.
struct Splits {
    // Held by reference, so the design must outlive this object.
    const SampleDesign& design;
    std::vector<uint32_t> stratum;
    std::vector<uint32_t> in_group1;  // each stratum's samples in group 1
    bool mirror = false;              // a split's mirror image keeps the strata too
    std::set<std::vector<uint32_t> > seen;
    std::vector<Relabelling> out;

    explicit Splits(const SampleDesign& d) : design(d), stratum(design_strata(d))
    {
        // Needs at least one sample. An empty design has a count of 0, and
        // choose_design_relabellings returns on that before building a Splits.
        const uint32_t strata = *std::max_element(stratum.begin(), stratum.end()) + 1;
        std::vector<uint32_t> size(strata, 0);
        in_group1.assign(strata, 0);
        for (uint32_t s = 0; s < d.samples(); ++s) {
            ++size[stratum[s]];
            in_group1[stratum[s]] += d.in_group1(s);
        }
        mirror = d.n1 == d.n2;
        // Exchanging the groups turns a stratum's count into its size minus that count, which is
        // the same only when the stratum is split in half.
        for (uint32_t t = 0; t < strata; ++t)
            mirror = mirror && 2 * in_group1[t] == size[t];
    }

    bool keeps_strata(const std::vector<uint32_t>& g1) const
    {
        std::vector<uint32_t> count(in_group1.size(), 0);
        for (const uint32_t s : g1)
            ++count[stratum[s]];
        return count == in_group1;
    }

    // Adds the split whose group 1 is g1 (in increasing order) when it keeps
    // the strata and is new; with the mirror allowed, the form whose group
    // 1 holds sample 0 stands for both.
    void add(const std::vector<uint32_t>& g1)
    {
        if (!keeps_strata(g1))
            return;
        Relabelling r;
        // k only moves forward, so an unsorted g1 would have entries passed over and put in group
        // 2.
        for (uint32_t s = 0, k = 0; s < design.samples(); ++s) {
            if (k < g1.size() && g1[k] == s) {
                r.group1.push_back(s);
                ++k;
            } else {
                r.group2.push_back(s);
            }
        }
        // With 2 v 2 and the mirror allowed, {1, 2} becomes {0, 3}, while {2, 3} becomes {0, 1}
        // and is then dropped as the observed split.
        if (mirror && r.group1.front() != 0)
            std::swap(r.group1, r.group2);
        bool observed = r.group1.size() == design.n1;
        for (uint32_t k = 0; observed && k < design.n1; ++k)
            observed = r.group1[k] == k;
        if (!observed && seen.insert(r.group1).second)
            out.push_back(r);
    }
};

// Each pair's sample of group 1 and of group 2.
void pair_members(const SampleDesign& d, std::vector<uint32_t>& first,
                  std::vector<uint32_t>& second)
{
    first.assign(d.pairs.size(), 0);
    second.assign(d.pairs.size(), 0);
    for (uint32_t s = 0; s < d.samples(); ++s)
        (d.in_group1(s) ? first : second)[d.pair[s]] = s;
}

// Group 1 with the pairs of `swapped` exchanged.
std::vector<uint32_t> swapped_group1(const std::vector<uint32_t>& first,
                                     const std::vector<uint32_t>& second,
                                     const std::vector<bool>& swapped)
{
    std::vector<uint32_t> g1;
    for (size_t p = 0; p < first.size(); ++p)
        g1.push_back(swapped[p] ? second[p] : first[p]);
    // Group 2's samples have the higher indices, so a swap can break the increasing order that add
    // relies on.
    std::sort(g1.begin(), g1.end());
    return g1;
}

// Pairs few enough for every subset of them to be listed.
const size_t kListedPairs = 20;

void paired_splits(Splits& splits, bool list, uint32_t cap, std::mt19937_64& rng)
{
    std::vector<uint32_t> first, second;
    pair_members(splits.design, first, second);
    const size_t pairs = first.size();
    std::vector<bool> swapped(pairs, false);
    if (list && pairs <= kListedPairs) {
        // Bit p of the mask swaps pair p. Mask 0 is the observed split, so 3 pairs try masks 1 to
        // 7; add discards those that break a stratum or repeat a mirror image.
        for (uint64_t mask = 1; mask < (uint64_t(1) << pairs); ++mask) {
            for (size_t p = 0; p < pairs; ++p)
                swapped[p] = (mask >> p) & 1;
            splits.add(swapped_group1(first, second, swapped));
        }
        return;
    }
    // A draw that repeats a split or breaks a stratum adds nothing, so the tries are bounded too;
    // otherwise the loop could run forever when fewer than cap splits exist.
    for (uint64_t tries = 0; splits.out.size() < cap && tries < 1000ULL * cap; ++tries) {
        for (size_t p = 0; p < pairs; ++p)
            swapped[p] = draw_below(rng, 2) == 1;
        splits.add(swapped_group1(first, second, swapped));
    }
}

// Every choice of each stratum's samples for group 1, stratum by stratum.
void list_strata(Splits& splits, const std::vector<std::vector<uint32_t> >& members, size_t t,
                 std::vector<uint32_t>& g1)
{
    if (t == members.size()) {
        std::vector<uint32_t> sorted = g1;
        std::sort(sorted.begin(), sorted.end());
        splits.add(sorted);
        return;
    }
    const std::vector<uint32_t>& m = members[t];
    const uint32_t take = splits.in_group1[t];
    std::vector<bool> chosen(m.size(), false);
    // prev_permutation steps down from the largest arrangement, so the true values must start in
    // front: 1 of 3 gives 100, 010, 001. When take is 0 or the whole stratum, the body runs once.
    std::fill(chosen.begin(), chosen.begin() + take, true);
    do {
        const size_t before = g1.size();
        for (size_t i = 0; i < m.size(); ++i)
            if (chosen[i])
                g1.push_back(m[i]);
        list_strata(splits, members, t + 1, g1);
        // Removes this stratum's picks before the next choice. It relies on g1 staying in the
        // order of picking, which is why the end of the recursion sorts a copy.
        g1.resize(before);
    } while (std::prev_permutation(chosen.begin(), chosen.end()));
}

void stratified_splits(Splits& splits, bool list, uint32_t cap, std::mt19937_64& rng)
{
    std::vector<std::vector<uint32_t> > members(splits.in_group1.size());
    for (uint32_t s = 0; s < splits.design.samples(); ++s)
        members[splits.stratum[s]].push_back(s);
    std::vector<uint32_t> g1;
    if (list) {
        list_strata(splits, members, 0, g1);
        return;
    }
    for (uint64_t tries = 0; splits.out.size() < cap && tries < 1000ULL * cap; ++tries) {
        g1.clear();
        for (size_t t = 0; t < members.size(); ++t) {
            std::vector<uint32_t>& m = members[t];
            for (uint32_t i = 0; i < splits.in_group1[t]; ++i) {
                // A partial shuffle: position i takes one of the members not yet picked, so the
                // picks of a try are distinct. The order left in m carries over to the next try,
                // and any order is a valid start.
                std::swap(m[i], m[i + draw_below(rng, m.size() - i)]);
                g1.push_back(m[i]);
            }
        }
        std::sort(g1.begin(), g1.end());
        splits.add(g1);
    }
}

bool has_strata(const SampleDesign& d)
{
    for (const Covariate& c : d.covariates)
        if (c.kind == CovariateKind::categorical)
            return true;
    return false;
}

}  // namespace

std::vector<Relabelling> choose_design_relabellings(const SampleDesign& design, uint32_t cap,
                                                    uint64_t seed)
{
    if (design.pairs.empty() && !has_strata(design))
        return choose_relabellings(design.n1, design.n2, cap, seed);
    std::mt19937_64 rng(seed);
    const uint64_t total = count_design_relabellings(design);
    if (total == 0 || cap == 0)
        return {};
    const bool list = total <= kEnumerationLimit;
    Splits splits(design);
    // Pairs take precedence, yet strata still hold there, because add checks them for each
    // candidate.
    if (design.pairs.empty())
        stratified_splits(splits, list, cap, rng);
    else
        paired_splits(splits, list, cap, rng);
    // Candidates arrive in mask, recursion or draw order; sorting puts them in one order before
    // keep_at_most sees them.
    std::sort(splits.out.begin(), splits.out.end(), lexicographic);
    return keep_at_most(std::move(splits.out), design.n1, cap, rng);
}

// Each row moves whole with its sample, so covariates stay attached, and only column 1, the place
// kGroupColumn gives the group, is rewritten. With group1 {0, 3} and group2 {1, 2}, the output
// holds rows 0, 3, 1, 2 and its column 1 reads 1, 1, 0, 0.
SampleDesignRows relabelled_rows(const SampleDesignRows& rows, const Relabelling& r)
{
    SampleDesignRows out;
    const DesignMatrix& from = rows.samples;
    DesignMatrix& to = out.samples;
    out.n1 = uint32_t(r.group1.size());
    to.rows = from.rows;
    to.columns = from.columns;
    to.x.reserve(from.x.size());
    for (const std::vector<uint32_t>* group : {&r.group1, &r.group2})
        for (const uint32_t s : *group)
            for (uint32_t j = 0; j < from.columns; ++j)
                to.x.push_back(j == 1 ? (group == &r.group1 ? 1.0 : 0.0) : from.at(s, j));
    return out;
}

}  // namespace zelvar
