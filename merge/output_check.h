// The checks made before a merge reads a line: no output of the run is a
// file it reads (the sample files, the sample sheet, the reference and its
// index) or the other output, and where the names file goes.
#ifndef ZELVAR_MERGE_OUTPUT_CHECK_H
#define ZELVAR_MERGE_OUTPUT_CHECK_H

#include <string>
#include <vector>

#include "merge/sample_sheet.h"

namespace zelvar {

struct MergeFiles {
    const SampleGroups* groups = nullptr;
    std::vector<std::string> paths;  // as opened, in column order
    std::string sheet;               // empty without one
    std::string reference;           // empty without one
    std::string output;              // "-" for standard output
    std::string names;               // --names as given
    bool names_given = false;
};

// Where the names file goes: empty for none, with the reason in note
// (a table on a device or FIFO gets no file beside it).
struct NamesPlace {
    std::string path;
    std::string note;
};

// "the argument ('VALUE') for option '--OPTION' is invalid: WHY".
std::string invalid_argument(const std::string& option, const std::string& value,
                             const std::string& why);

// The reason the run must not go on, or an empty text.
std::string check_inputs(const MergeFiles& files);
std::string check_names(const MergeFiles& files, NamesPlace& place);

// The index files that reading the reference uses or makes.
std::vector<std::string> reference_indexes(const std::string& reference);

}  // namespace zelvar

#endif
