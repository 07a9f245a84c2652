/*
 * Writes a report through a 64 KiB stream buffer to a plain descriptor or a BGZF stream, and
 * remembers a failure until the end. The calls go in order: open() or adopt(), truncate(), writes,
 * close(). Bytes pass from the stream into Buffer, which hands them to write_through(); an error
 * there stops later writes and is still reported by close().
 */
#include "io/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <htslib/hts_log.h>

#include "io/interrupt.h"

namespace zelvar {

// The name must be longer than the ending: "a.gz" counts, ".gz" alone does not.
static bool is_gz(const std::string& path)
{
    return path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
}

OutputFile::OutputFile() : buffer_(*this), stream_(&buffer_) {}

// Bytes still in the buffer are not written here; only close() drains them.
OutputFile::~OutputFile()
{
    forget_temporary(temporary_slot_);
    if (fd_ < 0)
        return;
    if (bgzf_)
        bgzf_close(bgzf_);
    else
        ::close(fd_);
    if (created_)
        ::unlink(created_path_.c_str());
}

bool OutputFile::open(const std::string& path)
{
    path_ = path;
    doing_ = "open";
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    // The first try has no O_CREAT, so ENOENT tells a file made here, which must be removed if
    // writing never begins, from one that was already there.
    if (fd_ < 0 && errno == ENOENT) {
        // No O_EXCL: a dangling symlink is followed and its target created.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            // Resolved because unlinking the given path would remove a symlink and leave the new
            // target behind.
            char* target = ::realpath(path.c_str(), nullptr);
            created_ = target != nullptr;
            if (target)
                created_path_ = target;
            std::free(target);
            if (created_)
                temporary_slot_ = register_temporary(created_path_);
        }
    }
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    return adopt(fd_, path);
}

bool OutputFile::adopt(int fd, const std::string& path)
{
    path_ = path;
    doing_ = "open";
    // Owned from here on: even when fstat fails, close() or the destructor closes it.
    fd_ = fd;
    struct stat st;
    if (fstat(fd_, &st) != 0) {
        error_ = errno;
        return false;
    }
    device_ = st.st_dev;
    inode_ = st.st_ino;
    regular_ = S_ISREG(st.st_mode);
    identity_ = identity_from_stat(st);
    return true;
}

bool OutputFile::truncate()
{
    // Once writing may begin, neither the destructor nor the slot taken in open() removes the
    // file.
    created_ = false;
    forget_temporary(std::exchange(temporary_slot_, -1));
    // Devices and pipes have nothing to empty.
    if (regular_ && ::ftruncate(fd_, 0) != 0) {
        doing_ = "write";
        error_ = errno;
        return false;
    }
    // The test of bgzf_ keeps a second call from starting another stream on the same descriptor.
    if (!plain_ && is_gz(path_) && !bgzf_) {
        hts_set_log_level(HTS_LOG_OFF);
        errno = 0;
        bgzf_ = bgzf_dopen(fd_, "w");
        if (!bgzf_) {
            doing_ = "write";
            error_ = errno != 0 ? errno : ENOMEM;
            return false;
        }
    }
    return true;
}

bool OutputFile::write(const char* data, size_t size)
{
    return stream_.write(data, static_cast<std::streamsize>(size)) && !failed();
}

bool OutputFile::write_through(const char* data, size_t size)
{
    // After a BGZF failure control falls to the loop below, which failed() stops at once, so no
    // raw bytes get into the compressed file.
    if (bgzf_ && size > 0 && !failed()) {
        errno = 0;
        if (bgzf_write(bgzf_, data, size) < 0) {
            doing_ = "write";
            error_ = errno != 0 ? errno : EIO;
        }
        return !failed();
    }
    while (size > 0 && !failed()) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            doing_ = "write";
            error_ = n < 0 ? errno : EIO;
            break;
        }
        // A write may take only part: if 4096 of 65536 bytes went out, the next turn offers the
        // other 61440.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return !failed();
}

bool OutputFile::close()
{
    if (fd_ < 0)
        return !failed();
    // A failed drain does not return early, as the descriptor must still be closed; its error is
    // kept over one from the close.
    buffer_.drain();
    errno = 0;
    // Closing the BGZF stream writes its last blocks and closes the file.
    const int closed = bgzf_ ? bgzf_close(bgzf_) : ::close(fd_);
    if (closed != 0 && !failed()) {
        doing_ = "close";
        error_ = errno != 0 ? errno : EIO;
    }
    bgzf_ = nullptr;
    // Makes a second close() return the same result without touching the descriptor.
    fd_ = -1;
    return !failed();
}

std::string OutputFile::error() const
{
    return std::string("cannot ") + doing_ + " " + label_ + " " + path_ + ": " +
        std::strerror(error_);
}

bool OutputFile::Buffer::drain()
{
    // Taken before setp() moves the write position back to the start, which would make it 0.
    const size_t size = static_cast<size_t>(pptr() - pbase());
    setp(data_, data_ + sizeof data_);
    return file_.write_through(data_, size);
}

OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type c)
{
    if (!drain())
        return traits_type::eof();
    // The buffer has just been emptied, so c fits. An eof argument only asks for the drain, and
    // not_eof() turns it into a success value.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize OutputFile::Buffer::xsputn(const char* s, std::streamsize n)
{
    // Large chunks skip the buffer.
    if (n >= static_cast<std::streamsize>(sizeof data_)) {
        // Drained first, or the large chunk would land ahead of bytes written before it.
        if (!drain() || !file_.write_through(s, static_cast<size_t>(n)))
            return 0;
        return n;
    }
    return std::streambuf::xsputn(s, n);
}

}  // namespace zelvar
