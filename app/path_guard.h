// Refuses a run whose report would overwrite its input or the other report.
#ifndef ZELVAR_APP_PATH_GUARD_H
#define ZELVAR_APP_PATH_GUARD_H

#include <string>

#include "io/input_file.h"
#include "io/output_file.h"

namespace zelvar {

// The reason, naming the paths, when an opened output is the opened input
// file or both outputs are one file; "" otherwise. The files are compared
// by device and inode, so links, "..", and a dangling symlink that the first
// output created are all seen through.
std::string check_output_files(const std::string& input_path, const InputFile& input,
                               const OutputFile& bases, const OutputFile& regions);

}  // namespace zelvar

#endif
