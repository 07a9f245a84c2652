// The console channel: every byte the program prints to standard output goes
// through here. Output is buffered and flushed at exit and before anything is
// written to standard error; a failed write (closed pipe, full disk) stops
// the printing but not the run.
#ifndef ZELVAR_IO_CONSOLE_H
#define ZELVAR_IO_CONSOLE_H

#include <string>
#include <string_view>
#include <utility>

namespace zelvar {

// One line plus its newline.
void progress(const char* text);
void progress(const std::string& text);

// Text without a newline (the per-round dots).
void console_text(std::string_view text);

// From now on, drops what is meant for standard output (--quiet); captures
// still collect their text.
void console_quiet();

// Drops what is buffered and all that follows for standard output: it is a
// file the run must not write.
void console_drop();

// True once a write to standard output has failed.
bool console_failed();

// Writes out what is buffered for standard output.
void console_flush();

// One line on standard error, after the console has been flushed so the two
// channels keep their order on a terminal.
void stderr_line(const std::string& text);

// While an object lives, console text of the calling thread is appended to
// its buffer instead of going to standard output. Captures nest.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const std::string& text() const { return text_; }
    std::string take() { return std::move(text_); }
    void append(const char* text, size_t size) { text_.append(text, size); }

private:
    std::string text_;
    ConsoleCapture* outer_;
};

// The printf text of one value, formed in a 64-byte buffer.
std::string formatval(const char* format, double value);

}  // namespace zelvar

#endif
