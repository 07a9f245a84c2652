// An input file read through a std::istream that tells a failed read from
// the end of the input. Plain, gzip and BGZF files are read alike (through
// htslib), and "-" is standard input.
#ifndef ZELVAR_IO_INPUT_FILE_H
#define ZELVAR_IO_INPUT_FILE_H

#include <istream>
#include <streambuf>
#include <string>
#include <sys/types.h>

#include <htslib/bgzf.h>

#include "io/file_guard.h"

namespace zelvar {

class InputFile {
public:
    InputFile();
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens path ("-": standard input) for reading; false, with error() set,
    // when it cannot be opened or is a directory.
    bool open(const std::string& path);

    // The stream the loader reads. It ends at the end of the input and at a
    // read error alike; failed() tells them apart.
    std::istream& stream() { return stream_; }

    // True when a read failed before the end of the input (a read error,
    // damaged compressed data, or a line too long for memory), or when a
    // BGZF input ended without its end-of-file block. A seekable BGZF file
    // is checked for that block when opened, a stream when it ends.
    bool failed() const;

    // True when the input began with a UTF-8 byte-order mark (an editor's,
    // not part of the first line), which the stream leaves out.
    bool skipped_byte_order_mark() const { return buffer_.skipped_mark; }

    // What went wrong, naming the file and the reason.
    std::string error() const;

    // Device and inode of the opened file; regular() is false for pipes and
    // devices, which no output can overwrite.
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }
    bool regular() const { return regular_; }
    // The opened file, for the run's file guard.
    FileIdentity identity() const { return identity_; }

private:
    class Buffer : public std::streambuf {
    public:
        BGZF* fp = nullptr;
        int error = 0;              // errno of the read that failed, or 0
        bool damaged = false;       // the decompression failed without an errno
        bool cut = false;           // BGZF data that end without the end-of-file block
        bool started = false;       // the first bytes have been read
        bool skipped_mark = false;  // they began with a UTF-8 byte-order mark

    protected:
        int_type underflow() override;

    private:
        char data_[1 << 16];
    };

    std::string path_;
    Buffer buffer_;
    std::istream stream_;
    int open_error_ = 0;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool regular_ = false;
    FileIdentity identity_;
};

// The length of the UTF-8 byte-order mark that data begin with, or 0.
size_t byte_order_mark(const char* data, size_t size);

}  // namespace zelvar

#endif
