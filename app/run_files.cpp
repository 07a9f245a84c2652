#include "app/run_files.h"

namespace zelvar {

std::string guard_run_files(FileGuard& guard, const Options& o, const InputFile& input,
                            const OutputFile* bases, const OutputFile* regions)
{
    std::string reason = guard.add_input("the input file " + o.input, input.identity());
    for (const OutputFile* out : {bases, regions})
        if (reason.empty() && out)
            reason = guard.add_output("output file " + out->path(), out->identity());
    // Checked again when it is written, in case an output made since is it.
    if (reason.empty() && !o.write_stats.empty())
        reason =
            guard.add_output("--write-stats " + o.write_stats, identity_of_path(o.write_stats));
    return reason.empty() ? "" : reason + "; nothing was written";
}

}  // namespace zelvar
