// The writer of every file that is written whole (saved statistics, merged
// tables), so that a failed or interrupted run never leaves a half-written
// file under the name, and never replaces what it should not:
// - a missing name or a regular file: the bytes go to a new temporary file
//   beside the target, NAME.tmp-XXXXXX (random letters, created exclusively,
//   so a planted link or file there is never followed or reused), which is
//   written, flushed, synced and closed with every error checked, and only
//   then renamed onto the name. A replaced file keeps its permission bits; a
//   new one gets 0666 less the umask. A regular file the user may not write
//   is refused, as writing it in place would be;
// - a symbolic link: followed to the file it names, which is then written
//   as above (the link stays, pointing at the new file); a dangling link
//   creates its target;
// - a device, FIFO or other file that is not regular: written directly,
//   never replaced or removed (/dev/null stays /dev/null);
// - a directory: refused.
// The temporary file is removed on every failure and when SIGINT or SIGTERM
// ends the process. Operations return "" or the reason, naming the file.
#ifndef ZELVAR_IO_SAFE_FILE_H
#define ZELVAR_IO_SAFE_FILE_H

#include <string>
#include <sys/types.h>

#include "io/file_guard.h"
#include "io/output_file.h"

namespace zelvar {

class SafeFile {
public:
    SafeFile() = default;
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;
    ~SafeFile() { discard(); }

    // Makes ready to write path; label names the file in messages
    // ("statistics file", "output file"). Without bgzf_by_name, a ".gz" name
    // is written plain.
    std::string open(const std::string& path, const char* label, bool bgzf_by_name = true);

    // Where the bytes go until commit(): a ".gz" name is written as BGZF.
    OutputFile& file() { return file_; }

    // The file that the name holds now (links followed), unknown when there
    // is none yet: what the file guard compares with the run's inputs.
    const FileIdentity& target() const { return target_identity_; }

    // Closes the file and moves it into place.
    std::string commit();

    // Drops what was written: the temporary file is removed.
    void discard();

private:
    std::string fail(const std::string& doing, int error);

    std::string path_;  // as given
    const char* label_ = "output file";
    std::string target_;     // links followed
    std::string temporary_;  // empty when writing the target directly
    int temporary_slot_ = -1;
    int sync_fd_ = -1;  // a second descriptor of the temporary file, for fsync
    bool open_ = false;
    FileIdentity target_identity_;
    OutputFile file_;
};

// Follows symbolic links from path to a name that is not one (up to 40);
// "" when they loop. The name need not exist.
std::string follow_links(const std::string& path, int& error);

}  // namespace zelvar

#endif
