/*
 * Compares the opened outputs with the input first, then with each other, and words the first
 * clash found; it must run before an output is emptied, or its message would be untrue.
 */
#include "app/path_guard.h"

namespace zelvar {

// Writing a device such as /dev/null twice loses nothing, so only regular
// files count.
template <typename A, typename B>
static bool same_file(const A& a, const B& b)
{
    // An inode number is unique only within its device, so both must match.
    return a.regular() && b.regular() && a.device() == b.device() && a.inode() == b.inode();
}

std::string check_output_files(const std::string& input_path, const InputFile& input,
                               const OutputFile& bases, const OutputFile& regions)
{
    for (const OutputFile* out : {&bases, &regions})
        if (same_file(*out, input))
            return "output file " + out->path() + " is the input file " + input_path +
                "; nothing was written";
    if (same_file(bases, regions))
        return "both output files name the same file (" + bases.path() + ", " + regions.path() +
            "); nothing was written";
    return "";
}

}  // namespace zelvar
