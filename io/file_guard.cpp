#include "io/file_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvar {

bool FileIdentity::character_device() const
{
    return known && S_ISCHR(type);
}

FileIdentity identity_from_stat(const struct stat& st)
{
    FileIdentity id;
    id.known = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.type = st.st_mode & S_IFMT;
    return id;
}

FileIdentity identity_of(int fd)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return FileIdentity();
    return identity_from_stat(st);
}

FileIdentity identity_of_path(const std::string& path)
{
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A file that may be written but not read (a device, a write-only
        // file) still has an identity.
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? identity_from_stat(st) : FileIdentity();
    }
    const FileIdentity id = identity_of(fd);
    ::close(fd);
    return id;
}

std::string FileGuard::clash(const std::string& what, const FileIdentity& id, bool output,
                             bool skip_own) const
{
    if (!id.known || id.character_device())
        return "";
    for (const Entry& e : files_) {
        if ((skip_own && e.what == what) || !(e.output || output) || !e.id.same_file(id))
            continue;
        if (output && e.output)
            return e.what + " and " + what + " name the same file";
        return output ? what + " is " + e.what : e.what + " is " + what;
    }
    return "";
}

std::string FileGuard::add(const std::string& what, const FileIdentity& id, bool output,
                           bool update)
{
    std::string reason = clash(what, id, output, update);
    for (Entry& e : files_)
        if (update && e.what == what) {
            e.id = id;
            return reason;
        }
    files_.push_back(Entry{what, id, output});
    return reason;
}

}  // namespace zelvar
