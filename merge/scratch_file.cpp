/*
 * Makes the file with mkstemp and wraps its descriptor in a stream, which the caller must close.
 */
#include "merge/scratch_file.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace zelvar {

FILE* open_scratch()
{
    const char* dir = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/zelvar-merge-XXXXXX";
    const int fd = mkstemp(&tmpl[0]);
    if (fd < 0)
        return nullptr;
    // The open descriptor keeps the data reachable without a name.
    unlink(tmpl.c_str());
    FILE* file = fdopen(fd, "w+b");
    if (!file)
        close(fd);
    return file;
}

}  // namespace zelvar
