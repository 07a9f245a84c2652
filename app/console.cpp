/*
 * Writes progress lines to standard output, each flushed by std::endl, and formats single doubles.
 */
#include "app/console.h"

#include <cstdio>
#include <iostream>

namespace zelvar {

void progress(const char* text)
{
    std::cout << text << std::endl;
}

void progress(const std::string& text)
{
    std::cout << text << std::endl;
}

std::string formatval(const char* format, double value)
{
    char buf[64];
    // Text beyond 63 characters is cut, still null-terminated.
    std::snprintf(buf, sizeof buf, format, value);
    return std::string(buf);
}

}  // namespace zelvar
