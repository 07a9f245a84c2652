// The files of one run before the guard: the count file and both reports,
// opened and not yet emptied, the --write-stats target as it stands, and
// standard output when it is a regular file.
// The --read-stats and --shard files are added by the split run that reads
// them, the FDR report when it is opened.
#ifndef ZELVAR_APP_RUN_FILES_H
#define ZELVAR_APP_RUN_FILES_H

#include "app/options.h"
#include "io/file_guard.h"
#include "io/input_file.h"
#include "io/output_file.h"

namespace zelvar {

// The reason, naming both files, when an output would overwrite a file the
// run reads or another output; "" when none does. Without reports
// (--fit-only) pass null for both.
std::string guard_run_files(FileGuard& guard, const Options& o, const InputFile& input,
                     const OutputFile* bases, const OutputFile* regions);

}  // namespace zelvar

#endif
