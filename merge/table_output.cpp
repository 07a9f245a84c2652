#include "merge/table_output.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "merge/os_error.h"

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
    error_ = reason;
    return false;
}

bool TableOutput::open(const std::string& path)
{
    path_ = path;
    if (path == "-") {
        to_stdout_ = true;
        return true;
    }
    // The temporary name keeps the ".gz" that makes the file BGZF.
    temp_path_ = path + ".tmp-XXXXXX" + (is_gz(path) ? ".gz" : "");
    errno = 0;
    const int fd = mkstemps(&temp_path_[0], is_gz(path) ? 3 : 0);
    if (fd < 0) {
        temp_path_.clear();
        return fail("cannot create output file " + path + ": " + system_reason("unknown error"));
    }
    close(fd);
    file_ = std::make_unique<OutputFile>();
    if (!file_->open(temp_path_) || !file_->truncate())
        return fail(file_->error());
    return true;
}

bool TableOutput::write(std::string_view text)
{
    if (to_stdout_) {
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
            return fail("cannot write to standard output: " + system_reason("unknown error"));
        return true;
    }
    return !file_ || file_->write(text.data(), text.size()) || fail(file_->error());
}

bool TableOutput::commit()
{
    if (to_stdout_) {
        errno = 0;
        if (std::fflush(stdout) != 0)
            return fail("cannot write to standard output: " + system_reason("unknown error"));
        return true;
    }
    if (!file_)
        return true;
    if (!file_->close())
        return fail(file_->error());
    // mkstemps makes the file for its owner only; give it the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temp_path_.c_str(), 0666 & ~mask);
    errno = 0;
    if (std::rename(temp_path_.c_str(), path_.c_str()) != 0)
        return fail("cannot move " + temp_path_ + " to " + path_ + ": " +
                    system_reason("unknown error"));
    temp_path_.clear();
    return true;
}

void TableOutput::discard()
{
    if (file_) {
        file_->close();
        file_.reset();
    }
    if (!temp_path_.empty()) {
        unlink(temp_path_.c_str());
        temp_path_.clear();
    }
}

}  // namespace zelvar
