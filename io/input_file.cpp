#include "io/input_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvar {

InputFile::InputFile() : stream_(&buffer_) {}

InputFile::~InputFile()
{
    if (buffer_.fd >= 0)
        ::close(buffer_.fd);
}

bool InputFile::open(const std::string& path)
{
    path_ = path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        open_error_ = errno;
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0)
        open_error_ = errno;
    else if (S_ISDIR(st.st_mode))
        open_error_ = EISDIR;
    if (open_error_ != 0) {
        ::close(fd);
        return false;
    }
    buffer_.fd = fd;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    regular_ = S_ISREG(st.st_mode);
    return true;
}

bool InputFile::failed() const
{
    return buffer_.error != 0 || stream_.bad();
}

std::string InputFile::error() const
{
    if (open_error_ != 0)
        return "cannot open input file " + path_ + ": " + std::strerror(open_error_);
    // A bad stream without a failed read is a line that did not fit in memory.
    const int reason = buffer_.error != 0 ? buffer_.error : ENOMEM;
    return "cannot read input file " + path_ + ": " + std::strerror(reason);
}

InputFile::Buffer::int_type InputFile::Buffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (fd < 0 || error != 0)
        return traits_type::eof();
    for (;;) {
        const ssize_t n = ::read(fd, data_, sizeof data_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            return traits_type::eof();
        setg(data_, data_, data_ + n);
        return traits_type::to_int_type(*gptr());
    }
}

}  // namespace zelvar
