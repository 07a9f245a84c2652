// The site report (--site-report): one line per site of the observed run,
// in input order, with what the comparison model says of it.
#ifndef ZELVAR_FDR_SITE_REPORT_H
#define ZELVAR_FDR_SITE_REPORT_H

#include <cstdint>
#include <ostream>
#include <vector>

#include "compare/site_result.h"
#include "fdr/site_table.h"

namespace zelvar {

// The header line's columns before the samples'.
extern const char* const kSiteReportHeader;

// The samples of each group whose levels the report lists (--site-levels);
// none when both are 0.
struct SampleColumns {
    uint32_t group1 = 0;
    uint32_t group2 = 0;
};

// Writes the header and every site of the table with its result (results[s]
// for site s), the q-values taken over the sites with a p-value; then, for
// each sample of `samples`, its methylated fraction at the site, NA where
// it has no reads.
void write_site_report(std::ostream& out, const SiteTable& table,
                       const std::vector<SiteResult>& results, const SampleColumns& samples);

}  // namespace zelvar

#endif
