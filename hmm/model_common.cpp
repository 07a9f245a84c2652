/*
 * Validates the spacing of a block's sites and handles its log-scale parameters: listing them as
 * probabilities, re-estimating them from counts and indexing the transitions that are not log 0.
 * The functions share no state; errors and listings go out through progress.
 */
#include "hmm/model_common.h"

#include <cmath>
#include <sstream>

#include "app/console.h"
#include "stats/log_add.h"

namespace zelvar {

bool check_distances(const MethylList& list, bool noncpg, bool per_base, const char* sep)
{
    // Written as i + 1 < size so that an empty list does not wrap around.
    for (size_t i = 0; i + 1 < list.positions.size(); ++i) {
        const uint32_t before = list.positions[i], after = list.positions[i + 1];
        // Unsigned, so a step down wraps: 10 then 5 gives 4294967291, which passes both distance
        // tests and is caught only by the per_base comparison.
        const uint32_t d = after - before;
        const char* reason = nullptr;
        if ((d == 0 || d == 1) && !noncpg)
            reason = "error: distance between neighbor CpGs must not be less than 2,";
        else if (d == 0)
            reason = "error: repeated position in non-CpG mode,";
        else if (per_base && after < before)
            reason = "error: positions must not decrease within a block,";
        if (reason) {
            progress(reason);
            progress(list.name + sep + std::to_string(before) + sep + std::to_string(after));
            return false;
        }
    }
    return true;
}

double linear(double v)
{
    return v > kLogZero ? std::exp(v) : 0;
}

static void print_row(const std::vector<double>& logp)
{
    std::ostringstream os;
    for (double v : logp)
        os << linear(v) << "\t";
    progress(os.str());
}

void print_parameters(const std::vector<double>& initial, const Table& trans)
{
    progress("initial distribution:");
    print_row(initial);
    progress("transition probabilities:");
    for (const std::vector<double>& row : trans)
        print_row(row);
    progress("");
}

// Normalises the counts, so 3, 1 and 0 become ln 0.75, ln 0.25 and log 0. The flag is only ever
// cleared here, so the caller sets it to true once and passes it through every row of a round.
// Without a positive count nothing is divided and the whole row becomes log 0.
void update_distribution(std::vector<double>& logp, const std::vector<double>& counts,
                         bool& converged)
{
    double total = 0;
    for (double c : counts)
        total += c;
    for (size_t s = 0; s < logp.size(); ++s) {
        const double old = std::exp(logp[s]);
        if (counts[s] > 0) {
            const double p = counts[s] / total;
            logp[s] = std::log(p);
            if (std::fabs(old - p) > 1e-4)
                converged = false;
        } else {
            logp[s] = kLogZero;
            if (old > 1e-4)
                converged = false;
        }
    }
}

void TransitionIndex::build(const Table& trans)
{
    const size_t n = trans.size();
    targets.assign(n, std::vector<uint32_t>());
    sources.assign(n, std::vector<uint32_t>());
    // Both loops go up, so every list is in ascending state order.
    for (uint32_t r = 0; r < n; ++r)
        for (uint32_t s = 0; s < n; ++s)
            if (trans[r][s] > kLogZero) {
                targets[r].push_back(s);
                sources[s].push_back(r);
            }
}

}  // namespace zelvar
