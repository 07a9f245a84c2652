// The FDR report: one line per region of the permutation analysis.
#ifndef ZELVAR_FDR_FDR_REPORT_H
#define ZELVAR_FDR_FDR_REPORT_H

#include <ostream>
#include <string>
#include <vector>

#include "fdr/fdr_estimate.h"
#include "fdr/site_runs.h"

namespace zelvar {

// The header line naming the columns.
extern const char* const kFdrReportHeader;

// Writes the header and, sorted by sequence (in the order of their first
// blocks), start and direction, every region whose q-value is at most max_q. block_names[b]
// is the sequence name of block b.
void write_fdr_report(std::ostream& out, const std::vector<std::string>& block_names,
                      const std::vector<RegionCall>& regions, const FdrEstimate& estimate,
                      double max_q);

}  // namespace zelvar

#endif
