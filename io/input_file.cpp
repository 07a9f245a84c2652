#include "io/input_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <htslib/hts_log.h>

namespace zelvar {

// BGZF, not plain text and not a gzip file of other members.
static bool is_bgzf(const BGZF* fp)
{
    return fp->is_compressed && !fp->is_gzip;
}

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
    // 0: a seekable file whose end-of-file block is missing; 2: a stream,
    // told when it ends.
    if (is_bgzf(buffer_.fp) && bgzf_check_EOF(buffer_.fp) == 0) {
        buffer_.cut = true;
        return false;
    }
    device_ = st.st_dev;
    inode_ = st.st_ino;
    regular_ = S_ISREG(st.st_mode);
    identity_ = identity_from_stat(st);
    return true;
}

bool InputFile::failed() const
{
    return buffer_.error != 0 || buffer_.damaged || buffer_.cut || stream_.bad();
}

std::string InputFile::error() const
{
    if (open_error_ != 0)
        return "cannot open input file " + path_ + ": " + std::strerror(open_error_);
    if (buffer_.cut)
        return path_ + ": the compressed input ends without its end-of-file block (cut short?)";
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
    if (!fp || error != 0 || damaged || cut)
        return traits_type::eof();
    errno = 0;
    const ssize_t n = bgzf_read(fp, data_, sizeof data_);
    if (n < 0) {
        error = errno;
        damaged = errno == 0;
    }
    // At the end, the last block read is the empty end-of-file block.
    if (n == 0 && is_bgzf(fp) && !fp->last_block_eof)
        cut = true;
    if (n <= 0)
        return traits_type::eof();
    size_t mark = 0;
    if (!started) {
        started = true;
        mark = byte_order_mark(data_, static_cast<size_t>(n));
        skipped_mark = mark > 0;
    }
    setg(data_, data_ + mark, data_ + n);
    if (gptr() == egptr())
        return underflow();
    return traits_type::to_int_type(*gptr());
}

size_t byte_order_mark(const char* data, size_t size)
{
    return size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

}  // namespace zelvar
