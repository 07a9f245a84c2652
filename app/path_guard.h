// Refuses a run whose report would overwrite its input or the other report.
#ifndef ZELVAR_APP_PATH_GUARD_H
#define ZELVAR_APP_PATH_GUARD_H

#include "app/options.h"

namespace zelvar {

// False, after one "error: " line naming the paths, when an output names
// the input file or both outputs name one file.
bool check_output_paths(const Options& options);

// Both paths name one existing file, or the same place once resolved.
bool names_same_file(const std::string& a, const std::string& b);

}  // namespace zelvar

#endif
