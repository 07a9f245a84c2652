/*
 * Parses a number's written text back into a double.
 */
#include "report/reported.h"

#include <cstdlib>

namespace zelvar {

double as_written(const std::string& text)
{
    // Text with no leading number yields 0, unreported.
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace zelvar
