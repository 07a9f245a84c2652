#include "io/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace zelvar {

namespace {

thread_local ConsoleCapture* capture = nullptr;

// Standard output through one buffer written with write(2), so that every
// failure is seen where it happens. On a terminal each piece is written at
// once, so that the progress of the training rounds shows as it happens.
class Stdout {
public:
    Stdout() : interactive_(::isatty(STDOUT_FILENO) == 1) {}
    ~Stdout() { flush(); }

    void put(const char* text, size_t size, bool newline)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failed_ || quiet_)
            return;
        buffer_.append(text, size);
        if (newline)
            buffer_.push_back('\n');
        if (interactive_ || buffer_.size() >= kFlushSize)
            flush_locked();
    }

    void flush()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        flush_locked();
    }

    void quiet()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quiet_ = true;
    }

    bool failed()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return failed_;
    }

private:
    static constexpr size_t kFlushSize = 1 << 16;

    void flush_locked()
    {
        const char* p = buffer_.data();
        size_t left = failed_ ? 0 : buffer_.size();
        while (left > 0) {
            const ssize_t n = ::write(STDOUT_FILENO, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed_ = true;
                break;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
        buffer_.clear();
    }

    std::mutex mutex_;
    std::string buffer_;
    const bool interactive_;
    bool failed_ = false;
    bool quiet_ = false;
};

Stdout& standard_output()
{
    static Stdout out;
    return out;
}

void emit(const char* text, size_t size, bool newline)
{
    if (capture) {
        capture->append(text, size);
        if (newline)
            capture->append("\n", 1);
        return;
    }
    standard_output().put(text, size, newline);
}

}  // namespace

void progress(const char* text)
{
    emit(text, std::strlen(text), true);
}

void progress(const std::string& text)
{
    emit(text.data(), text.size(), true);
}

void console_text(std::string_view text)
{
    emit(text.data(), text.size(), false);
}

void console_quiet()
{
    standard_output().quiet();
}

bool console_failed()
{
    return standard_output().failed();
}

void console_flush()
{
    standard_output().flush();
}

void stderr_line(const std::string& text)
{
    console_flush();
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

ConsoleCapture::ConsoleCapture() : outer_(capture)
{
    capture = this;
}

ConsoleCapture::~ConsoleCapture()
{
    capture = outer_;
}

std::string formatval(const char* format, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return std::string(buf);
}

}  // namespace zelvar
