// False discovery rates of observed region statistics against the null
// regions pooled over the genome and over the relabellings.
#ifndef ZELVAR_FDR_FDR_ESTIMATE_H
#define ZELVAR_FDR_FDR_ESTIMATE_H

#include <cstdint>
#include <vector>

namespace zelvar {

struct FdrEstimate {
    std::vector<double> fdr;  // per observed region, in the order given
    std::vector<double> qvalue;
};

// For an observed statistic s: (null regions with statistic >= s, times
// null_scale, divided by the number of null runs) over (observed regions
// with statistic >= s), at most 1. The q-value of a region is the smallest FDR among the observed
// regions whose statistic is at most its own, so that q never falls as the
// statistic falls. Regions of both directions are pooled.
FdrEstimate estimate_fdr(const std::vector<double>& observed, std::vector<double> null,
                         uint32_t relabellings, double null_scale = 1);

// Per region the larger FDR of two estimates of the same observed
// statistics, and the q-values of that FDR as estimate_fdr() makes them.
FdrEstimate larger_estimate(const std::vector<double>& observed, const FdrEstimate& a,
                            const FdrEstimate& b);

// Per region the larger FDR of two estimates of the same observed
// statistics, and the q-values of that FDR as estimate_fdr() makes them.
FdrEstimate larger_estimate(const std::vector<double>& observed, const FdrEstimate& a,
                            const FdrEstimate& b);

}  // namespace zelvar

#endif
