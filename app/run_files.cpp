#include "app/run_files.h"

#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "io/console.h"

namespace zelvar {

// Standard output redirected to a file must not be a file the run reads or
// another output: the console would write into it. When it is, nothing more
// goes to it, not even what is buffered.
static std::string guard_standard_output(FileGuard& guard, const Options& o)
{
    const FileIdentity out = identity_of(STDOUT_FILENO);
    if (!out.known || !S_ISREG(out.type))
        return "";
    std::string reason = guard.add_output("standard output", out);
    // The FDR report and the site report join the guard only after the
    // loading, whose messages may have gone out by then.
    const std::pair<const char*, const std::string*> later[] = {{"--fdr-report ", &o.fdr_report},
                                                                {"--site-report ", &o.site_report}};
    for (const auto& report : later)
        if (reason.empty() && !report.second->empty() &&
            identity_of_path(*report.second).same_file(out))
            reason = report.first + *report.second + " and standard output name the same file";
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
        reason = guard_standard_output(guard, o);
    return reason.empty() ? "" : reason + "; nothing was written";
}

}  // namespace zelvar
