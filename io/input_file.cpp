#include "io/input_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <htslib/hts_log.h>

namespace zelvar {

InputFile::InputFile() : stream_(&buffer_) {}

InputFile::~InputFile()
{
    if (buffer_.fp)
        bgzf_close(buffer_.fp);
}

bool InputFile::open(const std::string& path)
{
    path_ = path;
    // Failures are told once, by the caller, with the file and the reason.
    hts_set_log_level(HTS_LOG_OFF);
    const int fd = path == "-" ? ::dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
    // Opening reads the first block to tell the compression: a failure there
    // is a failed read.
    errno = 0;
    buffer_.fp = bgzf_dopen(fd, "r");
    if (!buffer_.fp) {
        buffer_.error = errno != 0 ? errno : EIO;
        return false;
    }
    device_ = st.st_dev;
    inode_ = st.st_ino;
    regular_ = S_ISREG(st.st_mode);
    return true;
}

bool InputFile::failed() const
{
    return buffer_.error != 0 || buffer_.damaged || stream_.bad();
}

std::string InputFile::error() const
{
    if (open_error_ != 0)
        return "cannot open input file " + path_ + ": " + std::strerror(open_error_);
    if (buffer_.damaged)
        return "cannot read input file " + path_ + ": the compressed data are damaged or cut short";
    // A bad stream without a failed read is a line that did not fit in memory.
    const int reason = buffer_.error != 0 ? buffer_.error : ENOMEM;
    return "cannot read input file " + path_ + ": " + std::strerror(reason);
}

InputFile::Buffer::int_type InputFile::Buffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (!fp || error != 0 || damaged)
        return traits_type::eof();
    errno = 0;
    const ssize_t n = bgzf_read(fp, data_, sizeof data_);
    if (n < 0) {
        error = errno;
        damaged = errno == 0;
    }
    if (n <= 0)
        return traits_type::eof();
    setg(data_, data_, data_ + n);
    return traits_type::to_int_type(*gptr());
}

}  // namespace zelvar
