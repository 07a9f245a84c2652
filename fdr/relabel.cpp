/*
 * Builds the alternative splits of n1 + n2 samples that a permutation null runs over.
 * choose_relabellings counts the possible splits first, then either lists them and lets
 * keep_at_most thin the list to the cap, or draws subsets at random when the list would be too
 * long. Both paths share one seeded generator through draw_below and return lexicographic order.
 */
#include "fdr/relabel.h"

#include <algorithm>
#include <limits>
#include <random>
#include <set>

namespace zelvar {

namespace {

uint64_t binomial(uint32_t n, uint32_t k)
{
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    k = std::min(k, n - k);
    uint64_t c = 1;
    for (uint32_t i = 1; i <= k; ++i) {
        const uint64_t f = n - k + i;
        // Tested before multiplying, since unsigned overflow would wrap silently; callers read the
        // maximum as too many to count.
        if (c > max / f)
            return max;
        c = c * f / i;  // exact: c * f is divisible by i at every step
    }
    return c;
}

Relabelling from_group1(const std::vector<uint32_t>& g1, uint32_t n)
{
    Relabelling r;
    r.group1 = g1;
    // Relies on g1 being in increasing order: {0, 3} of 5 samples leaves {1, 2, 4}.
    for (uint32_t s = 0, k = 0; s < n; ++s) {
        if (k < g1.size() && g1[k] == s)
            ++k;
        else
            r.group2.push_back(s);
    }
    return r;
}

// With equal group sizes a split and its mirror are one relabelling; the
// form whose group 1 holds sample 0 stands for both.
bool canonical(const std::vector<uint32_t>& g1, uint32_t n1, uint32_t n2)
{
    return n1 != n2 || g1[0] == 0;
}

bool observed(const std::vector<uint32_t>& g1, uint32_t n1)
{
    for (uint32_t k = 0; k < n1; ++k)
        if (g1[k] != k)
            return false;
    return true;
}

// All canonical group-1 subsets but the observed one, in lexicographic order.
std::vector<Relabelling> enumerate(uint32_t n1, uint32_t n2)
{
    const uint32_t n = n1 + n2;
    std::vector<Relabelling> out;
    std::vector<uint32_t> g1(n1);
    for (uint32_t k = 0; k < n1; ++k)
        g1[k] = k;
    for (;;) {
        if (canonical(g1, n1, n2) && !observed(g1, n1))
            out.push_back(from_group1(g1, n));
        // Finds the rightmost element still below its highest value, raises it and packs the later
        // ones behind it: {0, 3} of 4 samples is followed by {1, 2}. k is signed so that it can
        // reach -1.
        int k = static_cast<int>(n1) - 1;
        while (k >= 0 && g1[k] == n - n1 + static_cast<uint32_t>(k))
            --k;
        if (k < 0)
            return out;
        ++g1[k];
        for (uint32_t j = static_cast<uint32_t>(k) + 1; j < n1; ++j)
            g1[j] = g1[j - 1] + 1;
    }
}

}  // namespace

uint64_t draw_below(std::mt19937_64& rng, uint64_t bound)
{
    // A multiple of bound; values from there up are drawn again, or small remainders would be
    // favoured. bound must not be 0.
    const uint64_t limit =
        std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % bound;
    uint64_t x;
    do
        x = rng();
    while (x >= limit);
    return x % bound;
}

namespace {

// Moves a seeded choice of `take` elements of v[from ..] to v[from .. from + take).
void partial_shuffle(std::vector<Relabelling>& v, size_t from, size_t take, std::mt19937_64& rng)
{
    for (size_t i = 0; i < take; ++i) {
        const size_t j = from + i + draw_below(rng, v.size() - from - i);
        std::swap(v[from + i], v[j]);
    }
}

// For designs too large to list: distinct canonical subsets drawn at
// random, balanced ones only unless they are too rare to find.
std::vector<Relabelling> draw(uint32_t n1, uint32_t n2, uint32_t cap, std::mt19937_64& rng)
{
    const uint32_t n = n1 + n2;
    std::set<std::vector<uint32_t> > seen;
    std::vector<Relabelling> out;
    std::vector<uint32_t> all(n);
    for (uint32_t s = 0; s < n; ++s)
        all[s] = s;
    // The array stays shuffled between tries, which still leaves each subset equally likely. The
    // limit on tries ends a search that finds too few distinct subsets, so fewer than cap may come
    // back.
    for (uint64_t tries = 0; out.size() < cap && tries < 1000ULL * cap; ++tries) {
        for (uint32_t i = 0; i < n1; ++i)
            std::swap(all[i], all[i + draw_below(rng, n - i)]);
        std::vector<uint32_t> g1(all.begin(), all.begin() + n1);
        std::sort(g1.begin(), g1.end());
        Relabelling r = from_group1(g1, n);
        // Only equal group sizes get here, so the swap keeps n1 samples in group 1.
        if (!canonical(g1, n1, n2))
            std::swap(r.group1, r.group2);
        // Balance is demanded for the first 100 * cap tries. The insertion is tested last, so a
        // subset refused for balance is not recorded and can be taken later.
        const bool need_balance = tries < 100ULL * cap;
        if (observed(r.group1, n1) || (need_balance && !is_balanced(r, n1)) ||
            !seen.insert(r.group1).second)
            continue;
        out.push_back(r);
    }
    std::sort(out.begin(), out.end(), lexicographic);
    return out;
}

}  // namespace

bool lexicographic(const Relabelling& a, const Relabelling& b)
{
    return a.group1 < b.group1;
}

bool is_balanced(const Relabelling& r, uint32_t n1)
{
    const auto mixed = [n1](const std::vector<uint32_t>& g) {
        return !g.empty() && g.front() < n1 && g.back() >= n1;
    };
    return mixed(r.group1) && mixed(r.group2);
}

uint64_t count_relabellings(uint32_t n1, uint32_t n2)
{
    if (n1 == 0 || n2 == 0)
        return 0;
    const uint64_t splits = binomial(n1 + n2, n1);
    if (splits == std::numeric_limits<uint64_t>::max())
        return splits;
    // 3 against 3 samples give 20 / 2 - 1 = 9; 2 against 3 give 10 - 1 = 9.
    return (n1 == n2 ? splits / 2 : splits) - 1;
}

std::vector<Relabelling> choose_relabellings(uint32_t n1, uint32_t n2, uint32_t cap, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    const uint64_t total = count_relabellings(n1, n2);
    if (total == 0 || cap == 0)
        return {};
    if (total > kEnumerationLimit)
        return draw(n1, n2, cap, rng);
    return keep_at_most(enumerate(n1, n2), n1, cap, rng);
}

std::vector<Relabelling> keep_at_most(std::vector<Relabelling> all, uint32_t n1, uint32_t cap,
                                      std::mt19937_64& rng)
{
    if (all.size() <= cap)
        return all;
    // Balanced relabellings first, each kind in lexicographic order.
    std::stable_partition(all.begin(), all.end(),
                          [n1](const Relabelling& r) { return is_balanced(r, n1); });
    const size_t balanced = static_cast<size_t>(std::count_if(
        all.begin(), all.end(), [n1](const Relabelling& r) { return is_balanced(r, n1); }));
    // With a cap of 20, 12 balanced ones all stay and 8 others are drawn; of 30 balanced ones, 20
    // are drawn and the others dropped.
    if (balanced >= cap) {
        all.resize(balanced);
        partial_shuffle(all, 0, cap, rng);
    } else {
        partial_shuffle(all, balanced, cap - balanced, rng);
    }
    all.resize(cap);
    std::sort(all.begin(), all.end(), lexicographic);
    return all;
}

}  // namespace zelvar
