#include "merge/table_output.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "merge/line_reader.h"

namespace zelvar {

static bool is_gz(const std::string& path)
{
    return path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
}

TableOutput::~TableOutput()
{
    discard();
}

bool TableOutput::fail(const std::string& reason)
{
    error_ = path_ + ": " + reason;
    return false;
}

bool TableOutput::open(const std::string& path)
{
    path_ = path;
    const char* mode = is_gz(path) ? "w" : "wu";
    errno = 0;
    if (path == "-") {
        fp_ = bgzf_dopen(STDOUT_FILENO, mode);
        return fp_ ? true : fail(system_reason("cannot be written"));
    }
    temp_path_ = path + ".tmp-XXXXXX";
    const int fd = mkstemp(&temp_path_[0]);
    if (fd < 0) {
        temp_path_.clear();
        return fail(system_reason("cannot be created"));
    }
    fp_ = bgzf_dopen(fd, mode);
    if (!fp_) {
        close(fd);
        return fail(system_reason("cannot be created"));
    }
    return true;
}

bool TableOutput::write(std::string_view text)
{
    if (!fp_)
        return true;
    errno = 0;
    if (bgzf_write(fp_, text.data(), text.size()) < 0)
        return fail(system_reason("cannot be written"));
    return true;
}

bool TableOutput::commit()
{
    if (!fp_)
        return true;
    errno = 0;
    const int closed = bgzf_close(fp_);
    fp_ = nullptr;
    if (closed != 0) {
        discard();
        return fail(system_reason("cannot be written"));
    }
    if (!temp_path_.empty()) {
        // mkstemp creates the file for its owner only; give it the usual mode.
        const mode_t mask = umask(0);
        umask(mask);
        chmod(temp_path_.c_str(), 0666 & ~mask);
        if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
            const std::string reason = system_reason("cannot be moved into place");
            discard();
            return fail(reason);
        }
        temp_path_.clear();
    }
    return true;
}

void TableOutput::discard()
{
    if (fp_) {
        bgzf_close(fp_);
        fp_ = nullptr;
    }
    if (!temp_path_.empty()) {
        unlink(temp_path_.c_str());
        temp_path_.clear();
    }
}

}  // namespace zelvar
