// Genome-wide estimation of each group's beta mixture: high and low component
// sets fitted by nested EM loops, shape parameters by penalised gradient steps
// on ln(a - 1), weights by re-estimation.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unordered_map>

#include "io/console.h"
#include "stats/fit_draws.h"
#include "stats/global_statistics.h"
#include "threads/parallel_parts.h"

namespace zelvar {

namespace {

// The distinct values of one kind of count over the training items, and the
// index of each item's value among them.
struct DistinctCounts {
    std::vector<float> values;
    std::vector<uint32_t> index;  // [item]

    void build(const std::vector<float>& counts)
    {
        std::unordered_map<float, uint32_t> seen;
        index.clear();
        values.clear();
        for (float c : counts) {
            auto it = seen.emplace(c, static_cast<uint32_t>(values.size())).first;
            if (it->second == values.size())
                values.push_back(c);
            index.push_back(it->second);
        }
    }
};

// gamma or digamma of (shift[i] + value) for every entry i and distinct
// value, as cells [i * values + value].
struct Table {
    const std::vector<float>& shift;
    const DistinctCounts& counts;
    bool digamma;
    std::vector<double> cells{};

    double operator()(size_t i, size_t value) const
    {
        return cells[i * counts.values.size() + value];
    }
};

// Below this many training items, the per-item terms stay on one thread.
constexpr size_t kParallelItems = 1024;

// Below this many table cells in a round, they are filled on one thread.
constexpr size_t kParallelCells = 256;

// One group's estimation: set A is the high set (a trained, b = 1), set B the
// low set (a = 1, b trained). Notation and ln(a - 1): docs/design.md, "Mixture fit".
struct MixtureFit {
    const GlobalStatistics& stats;
    uint32_t group;
    bool verbose;
    std::vector<double>& wA;
    std::vector<float>& aA;
    std::vector<float>& bA;
    std::vector<double>& wB;
    std::vector<float>& aB;
    std::vector<float>& bB;
    uint32_t K;
    uint32_t jobs;  // the --jobs threads the per-item terms may use
    size_t N = 0;
    double step = 0;
    std::vector<float> m{}, u{}, t{};      // counts of each training item
    std::vector<double> Cm{}, Cu{}, Ct{};  // gamma(1 + count) of each item
    std::vector<double> LA{}, LB{};        // N rows of K + 1 component likelihoods
    std::vector<double> xA{}, yB{};        // ln(aA - 1), ln(bB - 1) of the trained entries
    DistinctCounts dm{}, du{}, dt{};       // the items' counts take few distinct values
    std::vector<double> rAn{}, rBn{};      // N rows of K + 1 responsibilities

    void marker(const char* kind, uint32_t o, uint32_t r) const;
    void fill(std::vector<Table>& tables) const;
    void responsibilities(size_t n, std::vector<double>& rA, std::vector<double>& rB) const;
    bool ab_round(uint32_t o, uint32_t r);
    bool w_round(uint32_t o, uint32_t r);
};

void MixtureFit::marker(const char* kind, uint32_t o, uint32_t r) const
{
    if (verbose)
        progress("outer round " + std::to_string(o) + " inner " + kind + " round " +
                 std::to_string(r));
    else
        console_text(".");
}

// Every cell of every table is independent of the others, so the cells of
// all tables of a round are shared out over the threads at once.
void MixtureFit::fill(std::vector<Table>& tables) const
{
    std::vector<size_t> starts(1, 0);  // the first cell of each table in one numbering
    for (Table& t : tables) {
        t.cells.resize(t.shift.size() * t.counts.values.size());
        starts.push_back(starts.back() + t.cells.size());
    }
    const auto cells = [&](size_t first, size_t last) {
        size_t k = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), first) -
                                       starts.begin()) -
            1;
        for (size_t c = first; c < last; ++c) {
            while (c >= starts[k + 1])
                ++k;
            Table& t = tables[k];
            const size_t nv = t.counts.values.size(), cell = c - starts[k];
            const float x = t.shift[cell / nv] + t.counts.values[cell % nv];
            t.cells[cell] = t.digamma ? stats.digamma(x) : stats.gamma(x);
        }
    };
    run_parts(jobs > 1 && starts.back() >= kParallelCells, starts.back(), jobs, cells);
}

// rA = qA / Z and rB = qB / Z of item n, with Z summed entry by entry.
void MixtureFit::responsibilities(size_t n, std::vector<double>& rA, std::vector<double>& rB) const
{
    const uint32_t E = K + 1;
    const double* la = &LA[n * E];
    const double* lb = &LB[n * E];
    double Z = 0;
    for (uint32_t i = 0; i < E; ++i) {
        rA[i] = wA[i] * la[i];
        rB[i] = wB[i] * lb[i];
        Z += rA[i] + rB[i];
    }
    for (uint32_t i = 0; i < E; ++i) {
        rA[i] = rA[i] / Z;
        rB[i] = rB[i] / Z;
    }
}

bool MixtureFit::ab_round(uint32_t o, uint32_t r)
{
    marker("ab", o, r);
    const uint32_t E = K + 1;
    std::vector<float> sA(E), sB(E);
    std::vector<double> psiA(E), lamA(E), psiB(E), lamB(E);
    std::vector<double> gamA(E), gamBA(E), gamAB(E), gamB(E);  // gamma of aA, bA, aB, bB
    for (uint32_t i = 0; i < E; ++i) {
        sA[i] = aA[i] + bA[i];
        sB[i] = aB[i] + bB[i];
        psiA[i] = stats.digamma(sA[i]);
        lamA[i] = stats.gamma(sA[i]);
        psiB[i] = stats.digamma(sB[i]);
        lamB[i] = stats.gamma(sB[i]);
        gamA[i] = stats.gamma(aA[i]);
        gamBA[i] = stats.gamma(bA[i]);
        gamAB[i] = stats.gamma(aB[i]);
        gamB[i] = stats.gamma(bB[i]);
    }
    // Each special function of a round depends on an item only through one
    // of its counts, so it is evaluated once per entry and distinct count.
    std::vector<Table> tables{{sA, dt, false}, {sA, dt, true}, {sB, dt, false}, {sB, dt, true},
                              {aA, dm, false}, {aA, dm, true}, {aB, dm, false}, {bA, du, false},
                              {bB, du, false}, {bB, du, true}};
    fill(tables);
    const Table &gAt = tables[0], &dAt = tables[1], &gBt = tables[2], &dBt = tables[3];
    const Table &gAm = tables[4], &dAm = tables[5], &gBm = tables[6], &gAu = tables[7];
    const Table &gBu = tables[8], &dBu = tables[9];

    // Each item's likelihoods and responsibilities depend on that item alone
    // and may be formed on several threads; the sums take them in item order.
    rAn.resize(N * E);
    rBn.resize(N * E);
    const auto items = [&](size_t first, size_t last) {
        std::vector<double> rA(E), rB(E);
        for (size_t n = first; n < last; ++n) {
            double* la = &LA[n * E];
            double* lb = &LB[n * E];
            const size_t it = dt.index[n], im = dm.index[n], iu = du.index[n];
            for (uint32_t i = 0; i < E; ++i) {
                la[i] = std::exp(lamA[i] + Ct[n] - gAt(i, it) + gAm(i, im) - gamA[i] - Cm[n] +
                                 gAu(i, iu) - gamBA[i] - Cu[n]);
                lb[i] = std::exp(lamB[i] + Ct[n] - gBt(i, it) + gBm(i, im) - gamAB[i] - Cm[n] +
                                 gBu(i, iu) - gamB[i] - Cu[n]);
            }
            responsibilities(n, rA, rB);
            std::copy(rA.begin(), rA.end(), rAn.begin() + n * E);
            std::copy(rB.begin(), rB.end(), rBn.begin() + n * E);
        }
    };
    run_parts(jobs > 1 && N >= kParallelItems, N, jobs, items);
    std::vector<double> GA(E, 0.0), RA(E, 0.0), GB(E, 0.0), RB(E, 0.0);
    for (size_t n = 0; n < N; ++n) {
        const double* rA = &rAn[n * E];
        const double* rB = &rBn[n * E];
        const size_t it = dt.index[n], im = dm.index[n], iu = du.index[n];
        for (uint32_t i = 0; i < E; ++i) {
            GA[i] += (dAm(i, im) - dAt(i, it)) * rA[i];
            RA[i] += rA[i];
            GB[i] += (dBu(i, iu) - dBt(i, it)) * rB[i];
            RB[i] += rB[i];
        }
    }
    if (verbose)
        progress("prior ab update");

    // The uniform entry K is never changed here.
    bool converged = true;
    for (uint32_t i = 0; i < K; ++i) {
        xA[i] += ((psiA[i] - stats.digamma(aA[i])) * RA[i] + GA[i]) * (step * aA[i]) -
            0.0001 * aA[i] * (aA[i] - 1);
        yB[i] += ((psiB[i] - stats.digamma(bB[i])) * RB[i] + GB[i]) * (step * bB[i]) -
            0.0001 * bB[i] * (bB[i] - 1);
        const double newA = std::exp(xA[i]) + 1;
        const double newB = std::exp(yB[i]) + 1;
        if (!(std::fabs(aA[i] - newA) <= 0.01 && std::fabs(bB[i] - newB) <= 0.01))
            converged = false;
        aA[i] = static_cast<float>(newA);
        bB[i] = static_cast<float>(newB);
    }
    if (verbose)
        stats.print_param(group);
    return converged;
}

// Re-estimates every weight, the uniform entries included, from the
// likelihoods that the last ab round left.
bool MixtureFit::w_round(uint32_t o, uint32_t r)
{
    marker("w", o, r);
    const uint32_t E = K + 1;
    std::vector<double> RA(E, 0.0), RB(E, 0.0), rA(E), rB(E);
    for (size_t n = 0; n < N; ++n) {
        responsibilities(n, rA, rB);
        for (uint32_t i = 0; i < E; ++i) {
            RA[i] += rA[i];
            RB[i] += rB[i];
        }
    }
    if (verbose)
        progress("prior ab update");
    double S = 0;
    for (uint32_t i = 0; i < E; ++i)
        S += RA[i] + RB[i];
    bool converged = true;
    for (uint32_t i = 0; i < E; ++i) {
        const double newA = RA[i] / S, newB = RB[i] / S;
        if (!(std::fabs(wA[i] - newA) <= 0.01 && std::fabs(wB[i] - newB) <= 0.01))
            converged = false;
        wA[i] = newA;
        wB[i] = newB;
    }
    if (verbose)
        stats.print_param(group);
    return converged;
}

// Initial parameters drawn from a generator just seeded: aA before bB.
void seed_components(MixtureFit& fit, FitDraws& draws)
{
    const uint32_t K = fit.K;
    fit.wA.resize(K + 1);
    fit.aA.resize(K + 1);
    fit.bA.resize(K + 1);
    fit.wB.resize(K + 1);
    fit.aB.resize(K + 1);
    fit.bB.resize(K + 1);
    for (uint32_t i = 0; i < K; ++i) {
        fit.wA[i] = 0.1 / K;
        fit.aA[i] = static_cast<float>(draws.next() * 10.0 / 2147483647.0 + 1.0);
        fit.bA[i] = 1;
        fit.wB[i] = 0.1 / K;
        fit.aB[i] = 1;
        fit.bB[i] = static_cast<float>(draws.next() * 10.0 / 2147483647.0 + 1.0);
    }
    fit.wA[K] = 0.4;
    fit.aA[K] = 1;
    fit.bA[K] = 1;
    fit.wB[K] = 0.4;
    fit.aB[K] = 1;
    fit.bB[K] = 1;
}

// The group's kept samples at one site.
static size_t samples_at(const MethylList& list, size_t site, uint32_t group)
{
    return (group == 1 ? list.meth1[site] : list.meth2[site]).size();
}

// The first `sample` of the ordinals 0 .. total - 1 after the shuffle of rand's sequence,
// which swaps entry i with entry draw % (i + 1) for i = 1 .. total - 1.
// Entry i still holds i when its turn comes, and an ordinal swapped out of
// the first `sample` entries never comes back, so only those are kept.
static std::vector<size_t> shuffled_prefix(size_t total, uint32_t sample, FitDraws& draws)
{
    std::vector<size_t> prefix(std::min<size_t>(total, sample));
    for (size_t i = 0; i < prefix.size(); ++i)
        prefix[i] = i;
    for (size_t i = 1; i < total; ++i) {
        const size_t j = static_cast<size_t>(draws.next()) % (i + 1);
        if (i < prefix.size())
            std::swap(prefix[i], prefix[j]);
        else if (j < prefix.size())
            prefix[j] = i;
    }
    return prefix;
}

// The number of (block, site, sample) items of the group.
size_t count_items(const std::vector<MethylList>& blocks, uint32_t group)
{
    size_t total = 0;
    for (const MethylList& list : blocks)
        for (size_t s = 0; s < list.positions.size(); ++s)
            total += samples_at(list, s, group);
    return total;
}

// The ordinals of the first `sample` items after the shuffle, in ascending
// order, each with its place in the training list.
std::vector<std::pair<size_t, size_t> > drawn_ordinals(size_t total, uint32_t sample,
                                                       FitDraws& draws)
{
    const std::vector<size_t> order = shuffled_prefix(total, sample, draws);
    std::vector<std::pair<size_t, size_t> > wanted;  // (ordinal, place in the list)
    for (size_t k = 0; k < order.size(); ++k)
        wanted.emplace_back(order[k], k);
    std::sort(wanted.begin(), wanted.end());
    return wanted;
}

// Every (block, site, sample) of the group in input order, shuffled by the draws
// only when there are more of them than the sample size. A genome holds
// millions of items, so the shuffle moves their ordinals, and only the kept
// ones are turned into items, in one pass over the blocks.
std::vector<IJR> training_list(const std::vector<MethylList>& blocks, uint32_t group,
                               uint32_t sample, FitDraws& draws)
{
    const size_t total = count_items(blocks, group);
    const bool drawn = total > sample;
    const std::vector<std::pair<size_t, size_t> > wanted =
        drawn ? drawn_ordinals(total, sample, draws) : std::vector<std::pair<size_t, size_t> >();
    std::vector<IJR> items(drawn ? wanted.size() : total);
    size_t ordinal = 0, next = 0;
    for (size_t b = 0; b < blocks.size() && next < items.size(); ++b) {
        const MethylList& list = blocks[b];
        for (size_t s = 0; s < list.positions.size(); ++s) {
            const size_t samples = samples_at(list, s, group);
            for (size_t j = 0; j < samples; ++j, ++ordinal) {
                // Once every drawn ordinal is placed, the rest of the block is passed over.
                if (drawn && (next == wanted.size() || wanted[next].first != ordinal))
                    continue;
                const size_t place = drawn ? wanted[next].second : ordinal;
                items[place] = IJR{static_cast<uint32_t>(b), static_cast<uint32_t>(s),
                                   static_cast<uint32_t>(j)};
                ++next;
            }
        }
    }
    return items;
}

void load_items(MixtureFit& fit, const std::vector<MethylList>& blocks,
                const std::vector<IJR>& items)
{
    fit.N = items.size();
    for (const IJR& item : items) {
        SampleRow meth, unmeth, total;
        float meth_sum, unmeth_sum, total_sum;
        blocks[item.block_index].get_pointer(meth, unmeth, total, meth_sum, unmeth_sum, total_sum,
                                             item.site_index, fit.group);
        const float mc = meth[item.sample_index];
        const float uc = unmeth[item.sample_index];
        const float tc = total[item.sample_index];
        fit.m.push_back(mc);
        fit.u.push_back(uc);
        fit.t.push_back(tc);
        fit.Cm.push_back(fit.stats.gamma(1 + mc));
        fit.Cu.push_back(fit.stats.gamma(1 + uc));
        fit.Ct.push_back(fit.stats.gamma(1 + tc));
    }
    fit.dm.build(fit.m);
    fit.du.build(fit.u);
    fit.dt.build(fit.t);
    fit.LA.assign(fit.N * (fit.K + 1), 0.0);
    fit.LB.assign(fit.N * (fit.K + 1), 0.0);
}

// Runs the rounds of one inner loop until a round converges or `iteration`
// rounds have run; true when no round after the first one ran.
template <typename Round>
bool inner_loop(uint32_t iteration, const char* converged_text, Round round)
{
    bool first_only = true;
    for (uint32_t r = 0; r < iteration; ++r) {
        const bool converged = round(r);
        if (r != 0)
            first_only = false;
        if (converged) {
            progress(converged_text);
            break;
        }
    }
    return first_only;
}

// The outer loop ends once both inner loops converge in their first round.
void run_loops(MixtureFit& fit, uint32_t iteration)
{
    for (uint32_t o = 0; o < iteration; ++o) {
        const bool ab_first = inner_loop(iteration, "inner ab convergence",
                                         [&](uint32_t r) { return fit.ab_round(o, r); });
        const bool w_first = inner_loop(iteration, "inner w convergence",
                                        [&](uint32_t r) { return fit.w_round(o, r); });
        if (ab_first && w_first) {
            progress("outer convergence");
            break;
        }
    }
}

}  // namespace

// The fit up to its training rounds: the component sets drawn and the
// training items loaded, from a generator seeded anew for each group; false
// when no round is to run (fixed components, or no training data).
static bool prepare_fit(MixtureFit& fit, const std::vector<MethylList>& blocks, uint32_t sample)
{
    fit.wA.clear();
    fit.aA.clear();
    fit.bA.clear();
    fit.wB.clear();
    fit.aB.clear();
    fit.bB.clear();
    if (fit.K == 0) {
        fit.wA = {0.1, 0.4};
        fit.aA = {8, 1};
        fit.bA = {1, 1};
        fit.wB = {0.1, 0.4};
        fit.aB = {1, 1};
        fit.bB = {8, 1};
        return false;
    }
    FitDraws component_draws(1985);
    seed_components(fit, component_draws);
    FitDraws sample_draws(1985);
    load_items(fit, blocks, training_list(blocks, fit.group, sample, sample_draws));
    if (fit.N == 0) {
        // The formulas would divide by zero items: keep the drawn parameters.
        progress("no training data for sample " + std::to_string(fit.group) +
                 ": the initial parameters are kept");
        return false;
    }
    fit.step = 1.0 / static_cast<double>(fit.N);
    for (uint32_t i = 0; i < fit.K; ++i) {
        fit.xA.push_back(std::log(static_cast<double>(fit.aA[i]) - 1));
        fit.yB.push_back(std::log(static_cast<double>(fit.bB[i]) - 1));
    }
    if (fit.verbose) {
        fit.stats.print_param(fit.group);
        progress("prior estimation");
    }
    return true;
}

static MixtureFit group_fit(GlobalStatistics& stats, uint32_t group, bool verbose, uint32_t jobs)
{
    const GlobalStatistics::Sets sets = stats.group_sets(group);
    return MixtureFit{
        stats,           group,      verbose,    sets.high_weight,      sets.high_a, sets.high_b,
        sets.low_weight, sets.low_a, sets.low_b, stats.num_components_, jobs};
}

void GlobalStatistics::reset_beta_mixture(const std::vector<MethylList>& blocks, uint32_t group,
                                          uint32_t iteration, uint32_t sample, bool verbose)
{
    MixtureFit fit = group_fit(*this, group, verbose, 1);
    if (prepare_fit(fit, blocks, sample))
        run_loops(fit, iteration);
}

// Each group draws from a generator of its own, so group 2's whole fit runs
// beside group 1's; its console text follows group 1's.
void GlobalStatistics::reset_beta_mixtures(const std::vector<MethylList>& blocks,
                                           uint32_t iteration, uint32_t sample, bool verbose)
{
    if (jobs_ < 2) {
        reset_beta_mixture(blocks, 1, iteration, sample, verbose);
        reset_beta_mixture(blocks, 2, iteration, sample, verbose);
        return;
    }
    MixtureFit first = group_fit(*this, 1, verbose, jobs_),
               second = group_fit(*this, 2, verbose, jobs_);
    std::string second_text;
    run_both(
        true,
        [&] {
            if (prepare_fit(first, blocks, sample))
                run_loops(first, iteration);
        },
        [&] {
            ConsoleCapture console;
            if (prepare_fit(second, blocks, sample))
                run_loops(second, iteration);
            second_text = console.take();
        });
    console_text(second_text);
}

}  // namespace zelvar
