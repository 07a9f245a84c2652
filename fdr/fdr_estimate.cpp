/*
 * Turns observed and pooled null statistics into FDRs and q-values. Both lists are sorted once, so
 * that each observed statistic finds its two tail counts by binary search. The FDRs then go
 * through one shared running-minimum step, which larger_estimate() also uses after merging two
 * estimates. Results stay in the caller's order throughout.
 */
#include "fdr/fdr_estimate.h"

#include <algorithm>
#include <numeric>

namespace zelvar {

// From the lowest statistic up, the running minimum of the FDR; equal
// statistics have equal FDRs and so equal q-values.
static void set_qvalues(const std::vector<double>& observed, FdrEstimate& e)
{
    const size_t n = observed.size();
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return observed[a] < observed[b]; });
    double running = 1.0;
    for (size_t k = 0; k < n; ++k) {
        running = std::min(running, e.fdr[order[k]]);
        e.qvalue[order[k]] = running;
    }
}

FdrEstimate estimate_fdr(const std::vector<double>& observed, std::vector<double> null,
                         uint32_t relabellings, double null_scale)
{
    const size_t n = observed.size();
    FdrEstimate e;
    e.fdr.assign(n, 1.0);
    e.qvalue.assign(n, 1.0);
    if (n == 0 || relabellings == 0)
        return e;
    std::sort(null.begin(), null.end());
    std::vector<double> sorted(observed);
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < n; ++i) {
        const double s = observed[i];
        // The tail includes s itself, so this count is at least 1 and can divide. With observed 5,
        // 3, 3, null 4, 3, 1, two relabellings and scale 1, s = 3 gives 2 / 2 / 3, about 0.33.
        const size_t obs_at_least = n -
            static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), s) - sorted.begin());
        const size_t null_at_least = null.size() -
            static_cast<size_t>(std::lower_bound(null.begin(), null.end(), s) - null.begin());
        const double rate = static_cast<double>(null_at_least) * null_scale / relabellings /
            static_cast<double>(obs_at_least);
        e.fdr[i] = std::min(1.0, rate);
    }
    set_qvalues(observed, e);
    return e;
}

FdrEstimate larger_estimate(const std::vector<double>& observed, const FdrEstimate& a,
                            const FdrEstimate& b)
{
    FdrEstimate e;
    e.fdr.resize(observed.size());
    e.qvalue.assign(observed.size(), 1.0);
    for (size_t i = 0; i < observed.size(); ++i)
        e.fdr[i] = std::max(a.fdr[i], b.fdr[i]);
    // Made anew from the merged FDRs, as the larger of two q-values need not be their running
    // minimum.
    set_qvalues(observed, e);
    return e;
}

}  // namespace zelvar
