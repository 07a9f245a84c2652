/*
 * Writes a file under a temporary name and renames it onto the target only when it is complete.
 * open() resolves links, chooses between a temporary file and direct writing, and hands the
 * descriptor to file_; commit() closes, syncs and renames. Failures on the way go through
 * discard(), which also serves the destructor.
 */
#include "io/safe_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "io/interrupt.h"

namespace zelvar {

std::string follow_links(const std::string& path, int& error)
{
    error = 0;
    std::string p = path;
    // Links that loop never reach a plain name, so the count ends the walk with ELOOP.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        // A missing name also ends the walk, which lets a dangling link yield the target to
        // create.
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        // A size of 0 is taken as unknown, and 255 is used instead.
        std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = readlink(p.c_str(), link.data(), link.size() - 1);
        if (n < 0) {
            error = errno;
            return "";
        }
        const std::string to(link.data(), static_cast<size_t>(n));
        // With p "out/latest" and a link to "run1.tsv", the next name is "out/run1.tsv".
        const size_t slash = p.rfind('/');
        // A relative link starts from the folder that holds it.
        p = to.empty() || to[0] == '/' || slash == std::string::npos ? to
                                                                     : p.substr(0, slash + 1) + to;
    }
    error = ELOOP;
    return "";
}

// The error comes in as a value, so the calls in discard() cannot change it through errno.
std::string SafeFile::fail(const std::string& doing, int error)
{
    discard();
    return "cannot " + doing + " " + label_ + " " + path_ + ": " + std::strerror(error);
}

std::string SafeFile::open(const std::string& path, const char* label, bool bgzf_by_name)
{
    discard();
    path_ = path;
    label_ = label;
    file_.set_label(label);
    if (!bgzf_by_name)
        file_.keep_plain();
    int error = 0;
    target_ = follow_links(path, error);
    // An empty path comes back empty with error 0, hence ENOENT.
    if (target_.empty())
        return fail("write", error != 0 ? error : ENOENT);
    struct stat st;
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return fail("write", errno);
    target_identity_ = exists ? identity_from_stat(st) : FileIdentity();
    if (exists && S_ISDIR(st.st_mode))
        return fail("write", EISDIR);
    int fd;
    // Opening a FIFO here waits until it has a reader.
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or FIFO takes the bytes as they come; it is never replaced.
        fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return fail("write", errno);
    } else {
        // A rename needs write permission on the folder, not on the file, so a read-only file
        // would be replaced without this test.
        if (exists && access(target_.c_str(), W_OK) != 0)
            return fail("write", errno);
        // The umask can be read only by setting it, so it is put back at once. With 022, a new
        // file gets 0644.
        const mode_t mask = umask(0);
        umask(mask);
        const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~mask);
        // In the target's own folder, because a rename cannot cross file systems. mkostemp puts
        // the real letters into name.
        std::string name = target_ + ".tmp-XXXXXX";
        fd = mkostemp(&name[0], O_CLOEXEC);
        if (fd < 0)
            return fail("write", errno);
        temporary_ = name;
        temporary_slot_ = register_temporary(temporary_);
        // file_.close() closes fd, and BGZF writes its last blocks then, so the sync needs a
        // descriptor that outlives it.
        sync_fd_ = dup(fd);
        if (sync_fd_ < 0 || fchmod(fd, mode) != 0) {
            // Saved before close() can change it. file_ has not adopted fd yet, so it is closed
            // here.
            const int e = errno;
            ::close(fd);
            return fail("write", e);
        }
    }
    open_ = true;
    // Given the user's path, not the temporary name, so that messages and the ".gz" test use it.
    if (!file_.adopt(fd, path) || !file_.truncate()) {
        const std::string reason = file_.error();
        discard();
        return reason;
    }
    return "";
}

std::string SafeFile::commit()
{
    if (!open_)
        return "";
    if (!file_.close()) {
        const std::string reason = file_.error();
        discard();
        return reason;
    }
    open_ = false;
    if (temporary_.empty())
        return "";
    // Synced before the rename, so that a crash does not leave the name on data that never reached
    // the disk.
    if (fsync(sync_fd_) != 0)
        return fail("write", errno);
    if (::close(std::exchange(sync_fd_, -1)) != 0)
        return fail("write", errno);
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
        return fail("write", errno);
    // Released only after the rename; until then a signal still removes the temporary file.
    forget_temporary(std::exchange(temporary_slot_, -1));
    temporary_.clear();
    return "";
}

// Each step resets what it released, so calling it again does nothing. Bytes that a device or FIFO
// took are not recalled.
void SafeFile::discard()
{
    if (open_) {
        file_.close();
        open_ = false;
    }
    if (sync_fd_ >= 0)
        ::close(std::exchange(sync_fd_, -1));
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    forget_temporary(std::exchange(temporary_slot_, -1));
}

}  // namespace zelvar
