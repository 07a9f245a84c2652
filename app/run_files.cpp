#include "app/run_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "io/console.h"

namespace zelvar {

// Standard output redirected to a file must not be a file the run reads or
// another output: the console would write into it. When it is, nothing more
// goes to it, not even what is buffered.
static std::string guard_standard_output(FileGuard& guard, const std::string& fdr_report)
{
    const FileIdentity out = identity_of(STDOUT_FILENO);
    if (!out.known || !S_ISREG(out.type))
        return "";
    std::string reason = guard.add_output("standard output", out);
    // The FDR report joins the guard only after the loading, whose messages
    // may have gone out by then.
    if (reason.empty() && !fdr_report.empty() && identity_of_path(fdr_report).same_file(out))
        reason = "--fdr-report " + fdr_report + " and standard output name the same file";
    if (!reason.empty())
        console_drop();
    return reason;
}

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
    if (reason.empty())
        reason = guard_standard_output(guard, o.fdr_report);
    return reason.empty() ? "" : reason + "; nothing was written";
}

}  // namespace zelvar
