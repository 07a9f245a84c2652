/*
 * Sends the merged table to one of two places, chosen once in open(): a scratch file that commit()
 * copies to standard output, or a SafeFile that commit() puts in place. Every later call branches
 * on that choice. A failure comes back as false with its reason in error_. Calls run open(),
 * write() any number of times, then commit(); the destructor ends with discard().
 */
#include "merge/table_output.h"

#include <cstdio>

#include "merge/os_error.h"
#include "merge/scratch_file.h"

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
        errno = 0;
        held_ = open_scratch();
        return held_ ||
            fail("no temporary file for the table until it is complete: " +
                 system_reason("cannot be created"));
    }
    file_ = std::make_unique<SafeFile>();
    const std::string reason = file_->open(path, "output file");
    return reason.empty() || fail(reason);
}

bool TableOutput::write(std::string_view text)
{
    if (to_stdout_) {
        // A short write need not set errno, so an old value is cleared before it could be told as
        // the cause.
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), held_) != text.size())
            return fail("cannot write the temporary file of the table: " +
                        system_reason("unknown error"));
        return true;
    }
    return !file_ || file_->file().write(text.data(), text.size()) || fail(file_->file().error());
}

// Copies the held table to standard output.
static bool copy_out(FILE* held, bool& began, std::string& error)
{
    errno = 0;
    if (std::fflush(held) != 0 || std::fseek(held, 0, SEEK_SET) != 0) {
        error =
            "cannot read back the temporary file of the table: " + system_reason("unknown error");
        return false;
    }
    char buffer[1 << 16];
    size_t n;
    // The loop ends at the end of the file, on a read error or on a short write; the two checks
    // below tell which. The flag is set before the first write, so output that fails part way
    // already counts as begun.
    while ((n = std::fread(buffer, 1, sizeof buffer, held)) > 0) {
        began = true;
        if (std::fwrite(buffer, 1, n, stdout) != n)
            break;
    }
    if (std::ferror(held)) {
        error =
            "cannot read back the temporary file of the table: " + system_reason("unknown error");
        return false;
    }
    if (std::ferror(stdout) || std::fflush(stdout) != 0) {
        error = "cannot write to standard output: " + system_reason("unknown error");
        return false;
    }
    return true;
}

bool TableOutput::commit()
{
    if (to_stdout_) {
        const bool ok = copy_out(held_, began_stdout_, error_);
        // Runs whether or not the copy succeeded.
        discard();
        return ok;
    }
    if (!file_)
        return true;
    const std::string reason = file_->commit();
    return reason.empty() || fail(reason);
}

void TableOutput::discard()
{
    if (held_) {
        std::fclose(held_);
        held_ = nullptr;
    }
    if (file_)
        file_->discard();
}

}  // namespace zelvar
