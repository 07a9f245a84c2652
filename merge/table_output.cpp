/*
 * Sends table text to standard output, to a SafeFile, or nowhere when open was not called. Writes
 * come between open and commit, and the destructor calls discard on the file in any case. A
 * failing step returns false and leaves its reason in error().
 */
#include "merge/table_output.h"

#include <cstdio>

#include "merge/os_error.h"

namespace zelvar {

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
    file_ = std::make_unique<SafeFile>();
    const std::string reason = file_->open(path, "output file");
    return reason.empty() || fail(reason);
}

bool TableOutput::write(std::string_view text)
{
    if (to_stdout_) {
        // Cleared so that an errno left by an earlier call cannot pass for the cause of this
        // failure.
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
            return fail("cannot write to standard output: " + system_reason("unknown error"));
        return true;
    }
    return !file_ || file_->file().write(text.data(), text.size()) || fail(file_->file().error());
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
    const std::string reason = file_->commit();
    return reason.empty() || fail(reason);
}

void TableOutput::discard()
{
    if (file_)
        file_->discard();
}

}  // namespace zelvar
