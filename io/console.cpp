/*
 * Routes console text from emit() either to the calling thread's innermost capture or to one
 * process-wide buffer for standard output. A mutex orders the threads that use that buffer, and
 * for a regular file a second hold keeps the signal handler away while the buffer changes. Once
 * output has failed or been made quiet it stays so, but captures go on collecting.
 */
#include "io/console.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "io/interrupt.h"

namespace zelvar {

namespace {

thread_local ConsoleCapture* capture = nullptr;

// A failed fstat, as on a closed descriptor, counts as not regular.
bool regular_file(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Standard output through one buffer written with write(2), so that every
// failure is seen where it happens. On a terminal each piece is written at
// once, so that the progress of the training rounds shows as it happens.
// Into a regular file, a signal that ends the run writes what is buffered
// first; into a pipe it does not, as the reader may have stopped reading.
class Stdout {
public:
    Stdout()
        : interactive_(::isatty(STDOUT_FILENO) == 1), kept_on_signal_(regular_file(STDOUT_FILENO))
    {
        if (kept_on_signal_) {
            signal_view_.store(this);
            set_interrupt_preface(write_on_signal);
        }
    }
    ~Stdout()
    {
        // Comes first, while the handler can still write the buffer if a signal ends the run.
        flush();
        if (kept_on_signal_) {
            // If another thread is already ending the run, this waits for the process to end, so
            // the buffer is not destroyed while the handler reads it.
            Hold hold(true);
            set_interrupt_preface(nullptr);
        }
    }

    void put(const char* text, size_t size, bool newline)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken after the mutex, so a thread waiting its turn delays no signal, and released
        // before it, when a pending signal may end the run.
        Hold hold(kept_on_signal_);
        if (failed_ || quiet_)
            return;
        buffer_.append(text, size);
        if (newline)
            buffer_.push_back('\n');
        // The limit is no cap on the size: 100 bytes added to 65,500 make 65,600, which go out
        // together.
        if (interactive_ || buffer_.size() >= kFlushSize)
            flush_locked();
    }

    void flush()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Hold hold(kept_on_signal_);
        flush_locked();
    }

    // Without drop_buffered, text already held still goes out at the next flush.
    void quiet(bool drop_buffered)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Hold hold(kept_on_signal_);
        quiet_ = true;
        if (drop_buffered)
            buffer_.clear();
    }

    bool failed()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return failed_;
    }

private:
    static constexpr size_t kFlushSize = 1 << 16;

    // Keeps a signal from writing the buffer while this thread changes it.
    class Hold {
    public:
        explicit Hold(bool on) : on_(on)
        {
            if (on_)
                hold_interrupt_preface();
        }
        ~Hold()
        {
            if (on_)
                release_interrupt_preface();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        const bool on_;
    };

    // In the signal handler, with no thread holding the buffer.
    static void write_on_signal()
    {
        // The buffer is left uncleared because end_run() then calls _exit, which skips the
        // destructor and its flush.
        const Stdout* out = signal_view_.load();
        if (!out || out->failed_ || out->quiet_)
            return;
        const char* p = out->buffer_.data();
        size_t left = out->buffer_.size();
        while (left > 0) {
            const ssize_t n = ::write(STDOUT_FILENO, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            p += n;
            left -= static_cast<size_t>(n);
        }
    }

    // The caller holds the mutex and the Hold, so the handler cannot repeat bytes already written
    // here. After a failure the buffer is still emptied, or it would keep growing.
    void flush_locked()
    {
        const char* p = buffer_.data();
        size_t left = failed_ ? 0 : buffer_.size();
        while (left > 0) {
            const ssize_t n = ::write(STDOUT_FILENO, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero counts as a failure too, since retrying it could loop forever.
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
    const bool kept_on_signal_;
    // The handler gets no argument, so it finds the object through this pointer.
    static std::atomic<const Stdout*> signal_view_;
    bool failed_ = false;
    bool quiet_ = false;
};

std::atomic<const Stdout*> Stdout::signal_view_{nullptr};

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
    standard_output().quiet(false);
}

void console_drop()
{
    standard_output().quiet(true);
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

// Captures must end in reverse order on the thread that made them, as each restores the one before
// it. Inner text is not passed to the outer capture.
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
    // Longer results are cut to 63 characters: "%f" of 1e300 would need 308.
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return std::string(buf);
}

}  // namespace zelvar
