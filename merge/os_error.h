// The text of errno for a failed system call, or a fallback when it is unset.
#ifndef ZELVAR_MERGE_OS_ERROR_H
#define ZELVAR_MERGE_OS_ERROR_H

#include <cerrno>
#include <cstring>
#include <string>

namespace zelvar {

inline std::string system_reason(const char* fallback)
{
    return errno != 0 ? std::string(std::strerror(errno)) : std::string(fallback);
}

}  // namespace zelvar

#endif
