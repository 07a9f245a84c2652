// The names file beside the merged table: which group and sample each
// column of counts holds, so that later tools can label them.
//
//   group<TAB>sample<TAB>file
//   treated<TAB>t1<TAB>t1.cov.gz       one line per sample, in column order
#ifndef ZELVAR_MERGE_SAMPLE_NAMES_H
#define ZELVAR_MERGE_SAMPLE_NAMES_H

#include <string>

#include "merge/sample_sheet.h"
#include "merge/table_output.h"

namespace zelvar {

// The names file beside a table written to output: a trailing ".gz", then
// ".tsv" or ".txt" taken off, and ".samples.tsv" put on.
std::string names_path_beside(const std::string& output);

// The names file's text: group 1's samples first, then group 2's.
std::string names_table(const SampleGroups& groups);

// Opens out on path and writes text to it; the caller commits it. The
// reason it could not, or "".
std::string write_names_file(const std::string& path, const std::string& text, TableOutput& out);

}  // namespace zelvar

#endif
