// The samples of a merge: paths in group order, from the command line or
// from a tab-separated sample sheet (path<TAB>group[<TAB>sample] per line, or
// columns named by a header line, whose further columns, such as pair or a
// covariate, go on into the names file).
#ifndef ZELVAR_MERGE_SAMPLE_SHEET_H
#define ZELVAR_MERGE_SAMPLE_SHEET_H

#include <string>
#include <vector>

#include "merge/formats.h"

namespace zelvar {

struct Sample {
    std::string path;         // as it is opened
    std::string given;        // as the command line or the sheet writes it
    std::string name;         // the sheet's sample name; empty until named
    bool has_format = false;  // the sheet names the file's format
    Format format = Format::automatic;
    std::vector<std::string> extra;  // the sheet's further columns' values
};

struct SampleGroups {
    std::vector<Sample> group1;
    std::vector<Sample> group2;
    std::string label1 = "group1", label2 = "group2";  // the sheet's group names
    std::vector<std::string> extra_columns;  // names of the sheet's further columns, in its order
};

// Adds comma-separated paths to a group, each PATH or PATH:FORMAT (FORMAT
// one of --format's names: a path that itself ends in ":bedmethyl" is
// given as PATH:auto).
void add_paths(const std::string& list, std::vector<Sample>& group);

// Reads a sheet: '#' comments and empty lines are skipped; a header line
// naming the columns path, group and (optionally) sample and format, in any
// order, sets their places, otherwise they are path, group and sample; any
// other column it names is carried, each sample's value required (neither
// empty nor NA), into extra_columns and each Sample's extra. The first group
// label met is group 1 (labels "1" and "2" keep their numbers). Relative
// paths are taken from the sheet's directory. The reason, as "FILE:LINE:
// reason", when the sheet is refused; "" otherwise.
std::string read_sample_sheet(const std::string& path, SampleGroups& groups);

// Names every sample the sheet left unnamed after its file: the file name
// up to its first dot, or the path as given where that name is not unique.
// The reason for a name given twice, or "".
std::string name_samples(SampleGroups& groups);

}  // namespace zelvar

#endif
