// Merges the rows of one sequence from every sample into lines of the
// six-field table: sequence, position, then the methylated and unmethylated
// counts of group 1 and of group 2, one comma-separated entry per sample.
#ifndef ZELVAR_MERGE_SITE_MERGE_H
#define ZELVAR_MERGE_SITE_MERGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "merge/formats.h"
#include "merge/table_output.h"

namespace zelvar {

struct MergeSettings {
    size_t group1_size = 0;     // samples [0, group1_size) are group 1
    bool merge_strands = true;  // one site per CpG
    uint32_t min_coverage = 1;  // fewer reads count as no coverage
    uint32_t min_samples = 1;   // covered samples each group needs at a site
};

struct MergeTally {
    uint64_t sites_written = 0;
    uint64_t sites_dropped = 0;  // too few covered samples in a group
    uint64_t sequences = 0;
    uint64_t counts_below = 0;  // sample counts set to 0,0 by --min-coverage
    // Written sites from rows without a strand that no row one base away
    // pairs: at the row's own position, one base off for a minus-strand C.
    uint64_t lone_unstranded = 0;
};

// Writes the sites of one sequence in position order; rows[i] holds sample
// i's rows in file order. False when the output fails.
bool merge_sequence(const std::string& name, const std::vector<std::vector<SiteRow> >& rows,
                    const MergeSettings& settings, TableOutput& out, MergeTally& tally);

}  // namespace zelvar

#endif
