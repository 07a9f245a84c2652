// One pass of a merge: every sample file read once, sequence by sequence in
// the order of the first file (then sequences only later files have), and
// the merged lines written to one output.
#ifndef ZELVAR_MERGE_MERGE_RUN_H
#define ZELVAR_MERGE_MERGE_RUN_H

#include <string>
#include <vector>

#include "merge/formats.h"
#include "merge/site_merge.h"
#include "merge/table_output.h"

namespace zelvar {

struct MergeInputs {
    std::vector<std::string> paths;  // group 1 first, then group 2
    Format format = Format::automatic;
    std::string reference;  // FASTA that tells the strand of strandless rows
};

// False with the reason in error; formats receives each file's format.
bool run_merge(const MergeInputs& inputs, const MergeSettings& settings, TableOutput& out,
               MergeTally& tally, std::vector<Format>& formats, std::string& error);

}  // namespace zelvar

#endif
