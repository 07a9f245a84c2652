#include "merge/line_reader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zelvar {

std::string system_reason(const char* fallback)
{
    return errno != 0 ? std::string(std::strerror(errno)) : std::string(fallback);
}

LineReader::~LineReader()
{
    if (fp_)
        bgzf_close(fp_);
    free(buffer_.s);
}

bool LineReader::open(const std::string& path)
{
    path_ = path;
    errno = 0;
    fp_ = bgzf_open(path.c_str(), "r");
    if (!fp_) {
        error_ = system_reason("cannot be opened");
        return false;
    }
    return true;
}

int LineReader::next(std::string_view& line)
{
    errno = 0;
    const int n = bgzf_getline(fp_, '\n', &buffer_);
    if (n == -1)
        return 0;
    if (n < -1) {
        error_ = system_reason("the compressed data are damaged or cut short");
        return -1;
    }
    ++line_number_;
    line = std::string_view(buffer_.s, buffer_.l);
    return 1;
}

}  // namespace zelvar
