// The one check that no output of a run overwrites a file the run reads, and
// that no two outputs are one file. Files are compared by device and inode
// once opened, so links, "..", other spellings and a dangling symlink that an
// output has just created are all seen through. A character device (such as
// /dev/null) may take several outputs and be read as well: writing it
// changes no file. Checks return the reason; the caller tells it.
#ifndef ZELVAR_IO_FILE_GUARD_H
#define ZELVAR_IO_FILE_GUARD_H

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace zelvar {

// Device, inode and type of an opened file; `known` is false when there is
// no such file.
struct FileIdentity {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t type = 0;  // the S_IFMT bits

    bool same_file(const FileIdentity& o) const
    {
        return known && o.known && device == o.device && inode == o.inode;
    }
    bool character_device() const;
};

FileIdentity identity_from_stat(const struct stat& st);

// The identity of an open descriptor.
FileIdentity identity_of(int fd);

// The identity of the file a path names, links followed; unknown when there
// is none. For a file the run opens later, or has read and closed.
FileIdentity identity_of_path(const std::string& path);

class FileGuard {
public:
    // Each returns "" or the reason that the run must not go on, naming
    // both files; `what` names the file as the message should, with its
    // path ("the input file in.tsv", "--write-stats s.txt").
    std::string add_input(const std::string& what, const FileIdentity& id)
    {
        return add(what, id, false, false);
    }
    std::string add_output(const std::string& what, const FileIdentity& id)
    {
        return add(what, id, true, false);
    }

    // An output added before it existed, checked again once it does: its
    // entry takes the new identity (or it is added).
    std::string update_output(const std::string& what, const FileIdentity& id)
    {
        return add(what, id, true, true);
    }

private:
    struct Entry {
        std::string what;
        FileIdentity id;
        bool output;
    };
    std::string add(const std::string& what, const FileIdentity& id, bool output, bool update);
    std::string clash(const std::string& what, const FileIdentity& id, bool output,
                      bool skip_own) const;

    std::vector<Entry> files_;
};

}  // namespace zelvar

#endif
