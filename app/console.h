// Console helpers shared by every stage: one flushed line on standard output,
// and printf-style formatting of one double.
#ifndef ZELVAR_APP_CONSOLE_H
#define ZELVAR_APP_CONSOLE_H

#include <string>

namespace zelvar {

void progress(const char* text);
void progress(const std::string& text);

// The printf text of one value, formed in a 64-byte buffer.
std::string formatval(const char* format, double value);

}  // namespace zelvar

#endif
