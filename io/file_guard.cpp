/*
 * Keeps a list of the files a run has named, and finds when two of them are one file in a way that
 * would lose data. Identities come from fstat or stat; add() has clash() compare each with the
 * entries added earlier, then records it.
 */
#include "io/file_guard.h"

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
    // Looked up, not opened: opening a FIFO would wake its writer, and a
    // device may act on being opened.
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? identity_from_stat(st) : FileIdentity();
}

std::string FileGuard::clash(const std::string& what, const FileIdentity& id, bool output,
                             bool skip_own) const
{
    // An unknown identity matches nothing, so an output that does not exist yet passes until it is
    // updated.
    if (!id.known || id.character_device())
        return "";
    for (const Entry& e : files_) {
        if ((skip_own && e.what == what) || !(e.output || output) || !e.id.same_file(id))
            continue;
        if (output && e.output)
            return e.what + " and " + what + " name the same file";
        // The output is named first, whichever was added later: input b after output a gives "a is
        // b".
        return output ? what + " is " + e.what : e.what + " is " + what;
    }
    return "";
}

std::string FileGuard::add(const std::string& what, const FileIdentity& id, bool output,
                           bool update)
{
    // Compared before it is recorded, and recorded even when it clashes. An update skips its own
    // entry, which would otherwise match itself.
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
