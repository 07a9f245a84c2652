// A report file: opened without truncating, so that a run which fails at the
// start empties nothing; buffered; every write and the close are checked.
// A name ending in ".gz" is written as BGZF (through htslib), so that tabix
// can index it.
#ifndef ZELVAR_IO_OUTPUT_FILE_H
#define ZELVAR_IO_OUTPUT_FILE_H

#include <ostream>
#include <streambuf>
#include <string>
#include <sys/types.h>

#include <htslib/bgzf.h>

#include "io/file_guard.h"

namespace zelvar {

class OutputFile {
public:
    OutputFile();
    // Closes a file still open; one it created and never truncated for
    // writing is removed again.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens path for writing, creating it if missing, without touching what
    // it holds; false, with error() set, when it cannot be opened.
    bool open(const std::string& path);

    // Takes over a descriptor opened for writing; path names the file in
    // messages (and a ".gz" name makes it BGZF). False, with error() set,
    // when the descriptor cannot be looked at.
    bool adopt(int fd, const std::string& path);

    // What messages call the file: "output file" unless set.
    void set_label(const char* label) { label_ = label; }

    // Writes plain bytes whatever the name ends in.
    void keep_plain() { plain_ = true; }

    // Empties the file so that writing can begin (and starts the BGZF stream
    // of a ".gz" name).
    bool truncate();

    // Appends bytes; false once any write has failed.
    bool write(const char* data, size_t size);
    bool write(const std::string& text) { return write(text.data(), text.size()); }

    // A stream whose bytes go through write().
    std::ostream& stream() { return stream_; }

    // Writes out the buffer and closes the file; false when any write or the
    // close failed.
    bool close();

    bool failed() const { return error_ != 0; }

    // What went wrong, naming the file and the reason.
    std::string error() const;

    const std::string& path() const { return path_; }
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }
    bool regular() const { return regular_; }
    // The opened file, for the run's file guard.
    FileIdentity identity() const { return identity_; }

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(OutputFile& file) : file_(file) { setp(data_, data_ + sizeof data_); }
        bool drain();

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override { return drain() ? 0 : -1; }

    private:
        OutputFile& file_;
        char data_[1 << 16];
    };

    bool write_through(const char* data, size_t size);

    std::string path_;
    int fd_ = -1;
    BGZF* bgzf_ = nullptr;  // owns fd_ once made
    int error_ = 0;
    const char* doing_ = "";    // what failed: "open", "write", "close"
    bool created_ = false;      // made by open(), not yet truncated for writing
    std::string created_path_;  // the file made, symlinks resolved
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool regular_ = false;
    FileIdentity identity_;
    const char* label_ = "output file";
    bool plain_ = false;
    int temporary_slot_ = -1;  // a created file that an interrupt removes
    Buffer buffer_;
    std::ostream stream_;
};

}  // namespace zelvar

#endif
