// One pass of a merge: every sample file read once, sequence by sequence in
// the order of the first file (then sequences only later files have), and
// the merged lines written to one output.
#ifndef ZELVAR_MERGE_MERGE_RUN_H
#define ZELVAR_MERGE_MERGE_RUN_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "merge/formats.h"
#include "merge/name_check.h"
#include "merge/sample_reader.h"
#include "merge/sequence_filter.h"
#include "merge/site_merge.h"
#include "merge/table_output.h"

namespace zelvar {

struct MergeInputs {
    GroupedFiles files;              // the paths, group 1 first, and the groups' names
    std::vector<ReadSettings> read;  // one per file
    std::string reference;           // FASTA that tells strands and keeps CpGs only
    SequenceFilter sequences;
    bool allow_unshared = false;  // sequence names the groups do not share: a warning
};

// What one file gave.
struct FileReport {
    Format format = Format::automatic;
    FileTally tally;
    uint64_t rows = 0;          // site rows of the sequences merged
    uint64_t rows_in_runs = 0;  // of them, in runs of three or more consecutive positions
    uint64_t not_cpg = 0;       // left out: not on a CpG of the reference
};

struct MergeReport {
    std::vector<FileReport> files;
    MergeTally tally;
    uint64_t sequences_left_out = 0;  // by --keep-sequences and --drop-sequences
    // Control sequences merged (mitochondria, spike-ins): name and sites written.
    std::vector<std::pair<std::string, uint64_t> > controls;
    std::vector<std::string> warnings;
};

// The reason the merge stopped, or "".
std::string run_merge(const MergeInputs& inputs, const MergeSettings& settings, TableOutput& out,
                      MergeReport& report);

}  // namespace zelvar

#endif
