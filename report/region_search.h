// The best-run search of the region report, shared by the four model classes.
#ifndef ZELVAR_REPORT_REGION_SEARCH_H
#define ZELVAR_REPORT_REGION_SEARCH_H

#include <cstdint>
#include <ostream>
#include <vector>

#include "data/methyl_list.h"
#include "hmm/parameters.h"
#include "report/reported.h"

namespace zelvar {

// A block as the search sees it: its sites' emission columns and the
// distances between neighbouring sites, under a trained model.
struct RegionInput {
    const MethylList* list;
    const Table* trans;
    const Table* emit;
    std::vector<uint32_t> columns;    // emission column of each site
    std::vector<uint32_t> distances;  // distances[k]: from site k to site k + 1
    bool dual;                        // two sets of site states
};

// Writes the UP regions of the block, then its DOWN regions; each line also
// goes to `reported`, when given.
void search_regions(std::ostream& out, const RegionInput& in, double threshold,
                    std::vector<ReportedRegion>* reported);

}  // namespace zelvar

#endif
