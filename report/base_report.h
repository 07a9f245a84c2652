// Lines of the per-base report.
#ifndef ZELVAR_REPORT_BASE_REPORT_H
#define ZELVAR_REPORT_BASE_REPORT_H

#include <cstdint>
#include <ostream>

#include "data/methyl_list.h"
#include "hmm/parameters.h"
#include "report/reported.h"

namespace zelvar {

// Mean of the per-sample methylated fractions of one site of one group.
double methylation_level(const SampleRow& meth, const SampleRow& total);

// Writes one line per site: name, position, both groups' levels and the
// posteriors of up, down and no change, from each site's column (per_base:
// the straightforward engine's); with two sets of site states, the two states
// of each kind are added. Each line also goes to `reported`, when given.
void write_base_lines(std::ostream& out, const MethylList& list, const Table& posterior,
                      uint32_t site_states, uint32_t sites, bool per_base,
                      std::vector<ReportedSite>* reported);

}  // namespace zelvar

#endif
