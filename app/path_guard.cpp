#include "app/path_guard.h"

#include <filesystem>
#include <sys/stat.h>

#include "app/console.h"

namespace zelvar {

namespace fs = std::filesystem;

// Both paths name one existing regular file: same device and inode. Writing
// a device such as /dev/null twice loses nothing.
static bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && S_ISREG(sa.st_mode) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

static bool is_special(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// The absolute path with its existing part resolved and the rest made
// lexically normal.
static fs::path normalised(const std::string& p)
{
    std::error_code ec;
    const fs::path full = fs::absolute(p, ec);
    if (ec)
        return fs::path(p).lexically_normal();
    const fs::path resolved = fs::weakly_canonical(full, ec);
    return ec ? full.lexically_normal() : resolved;
}

bool names_same_file(const std::string& a, const std::string& b)
{
    return same_file(a, b) || normalised(a) == normalised(b);
}

bool check_output_paths(const Options& o)
{
    const std::string* outputs[2] = {&o.output1, &o.output2};
    for (const std::string* out : outputs)
        if (same_file(*out, o.input)) {
            progress("error: output file " + *out + " is the input file " + o.input +
                     "; nothing was written");
            return false;
        }
    if (same_file(o.output1, o.output2) ||
        (!is_special(o.output1) && normalised(o.output1) == normalised(o.output2))) {
        progress("error: both output files name the same file (" + o.output1 + ", " + o.output2 +
                 "); nothing was written");
        return false;
    }
    return true;
}

}  // namespace zelvar
