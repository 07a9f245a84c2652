#include "app/path_guard.h"

#include "app/console.h"

namespace zelvar {

// Writing a device such as /dev/null twice loses nothing, so only regular
// files count.
template <typename A, typename B>
static bool same_file(const A& a, const B& b)
{
    return a.regular() && b.regular() && a.device() == b.device() && a.inode() == b.inode();
}

bool check_output_files(const std::string& input_path, const InputFile& input,
                        const OutputFile& bases, const OutputFile& regions)
{
    for (const OutputFile* out : {&bases, &regions})
        if (same_file(*out, input)) {
            stderr_line("error: output file " + out->path() + " is the input file " + input_path +
                        "; nothing was written");
            return false;
        }
    if (same_file(bases, regions)) {
        stderr_line("error: both output files name the same file (" + bases.path() + ", " +
                    regions.path() + "); nothing was written");
        return false;
    }
    return true;
}

}  // namespace zelvar
