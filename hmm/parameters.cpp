/*
 * Works on parameters kept as logarithms, where kLogZero stands for probability 0. Printing and
 * the convergence test go through linear to get probabilities back, while update_distribution
 * writes logarithms again. Entries at log 0 are also what TransitionIndex leaves out of its lists.
 */
#include "hmm/parameters.h"

#include <cmath>
#include <sstream>

#include "io/console.h"
#include "stats/log_add.h"

namespace zelvar {

double log_likelihood(const Table& forward, const Table& backward, uint32_t states,
                      uint32_t columns)
{
    // Both totals estimate the same likelihood and differ only by rounding. At least one column is
    // needed, since columns - 1 would wrap at 0.
    double a = kLogZero, b = kLogZero;
    for (uint32_t s = 0; s < states; ++s)
        log_sum(a, forward[s][columns - 1] + backward[s][columns - 1]);
    for (uint32_t s = 0; s < states; ++s)
        log_sum(b, forward[s][0] + backward[s][0]);
    return (a + b) / 2;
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

void update_distribution(std::vector<double>& logp, const std::vector<double>& counts,
                         bool& converged)
{
    // Counts are plain numbers, not logarithms: counts 3 and 1 become log 0.75 and log 0.25.
    double total = 0;
    for (double c : counts)
        total += c;
    for (size_t s = 0; s < logp.size(); ++s) {
        const double old = linear(logp[s]);  // e^(log 0) is 0 without calling exp
        // Only positive counts are divided, so a row whose counts are all 0 never divides by a
        // total of 0; its entries become log 0.
        if (counts[s] > 0) {
            const double p = counts[s] / total;
            logp[s] = std::log(p);
            if (std::fabs(old - p) > 1e-4)
                converged = false;
        } else {
            logp[s] = kLogZero;
            // converged is only ever cleared here, so a caller can set it once and pass it through
            // several rows.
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
    for (uint32_t r = 0; r < n; ++r)
        for (uint32_t s = 0; s < n; ++s)
            if (trans[r][s] > kLogZero) {
                targets[r].push_back(s);
                sources[s].push_back(r);
            }
}

}  // namespace zelvar
