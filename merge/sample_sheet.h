// The samples of a merge: paths in group order, from the command line or
// from a tab-separated sample sheet (path<TAB>group per line).
#ifndef ZELVAR_MERGE_SAMPLE_SHEET_H
#define ZELVAR_MERGE_SAMPLE_SHEET_H

#include <string>
#include <vector>

namespace zelvar {

struct SampleGroups {
    std::vector<std::string> group1;
    std::vector<std::string> group2;
    std::string label1 = "1", label2 = "2";
};

// Adds comma-separated paths to a group.
void add_paths(const std::string& list, std::vector<std::string>& group);

// Reads a sheet: '#' comments, empty lines and a "path<TAB>group" header are
// skipped; the first group label met is group 1 (labels "1" and "2" keep
// their numbers). Relative paths are taken from the sheet's directory.
// False with "FILE:LINE: reason" in error.
bool read_sample_sheet(const std::string& path, SampleGroups& groups, std::string& error);

}  // namespace zelvar

#endif
