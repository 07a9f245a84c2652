#include "io/interrupt.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <sched.h>
#include <unistd.h>

namespace zelvar {

namespace {

constexpr int kSlots = 16;

// Everything the handler reads is set before it can run or is atomic; it
// calls only unlink, write and _exit.
char temporary_path[kSlots][PATH_MAX];
// 0: free, 1: being filled, 2: holds a path the handler removes.
std::atomic<int> slot_state[kSlots];
std::atomic<const char*> current_tail{""};
std::atomic<bool> deferred{false};
std::atomic<int> received{0};
// Threads changing the text that `preface` writes; -1 once a signal ends the
// run.
std::atomic<int> holds{0};
std::atomic<void (*)()> preface{nullptr};

const char* signal_name(int signal)
{
    return signal == SIGINT ? "SIGINT"
        : signal == SIGTERM ? "SIGTERM"
        : signal == SIGHUP  ? "SIGHUP"
                            : "signal";
}

void write_all(const char* text, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, size);
        if (n <= 0)
            return;
        text += n;
        size -= static_cast<size_t>(n);
    }
}

// Ends the run for the first signal received, unless a thread holds the
// text written first: that thread ends it when it lets go. -1 in `holds`
// marks the run as being ended, so that only one thread does it.
void end_run()
{
    int free_now = 0;
    if (!holds.compare_exchange_strong(free_now, -1))
        return;
    const int signal = received.load();
    for (int i = 0; i < kSlots; ++i)
        if (slot_state[i].load() == 2)
            ::unlink(temporary_path[i]);
    if (void (*write_first)() = preface.load())
        write_first();
    const char* parts[] = {"error: interrupted (", signal_name(signal), "); ", current_tail.load(),
                           "\n"};
    for (const char* part : parts)
        write_all(part, std::strlen(part));
    _exit(interrupt_status(signal));
}

void on_signal(int signal)
{
    int none = 0;
    received.compare_exchange_strong(none, signal);
    if (!deferred.load())
        end_run();
}

}  // namespace

void install_interrupt_handlers(const char* tail)
{
    set_interrupt_tail(tail);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal or a dropped connection sends SIGHUP; a run started
    // with it ignored (nohup) keeps ignoring it.
    struct sigaction hangup;
    if (sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN)
        sigaction(SIGHUP, &action, nullptr);
    // Past a file-size limit (ulimit -f) a write then fails with EFBIG and is
    // told like a full disk, instead of the signal killing the run mid-line.
    std::signal(SIGXFSZ, SIG_IGN);
}

void set_interrupt_tail(const char* tail)
{
    current_tail.store(tail);
}

void defer_interrupts(bool on)
{
    deferred.store(on);
    // A signal that came while deferred and is not acted on now would be lost.
    const int signal = received.load();
    if (!on && signal != 0)
        on_signal(signal);
}

void set_interrupt_preface(void (*write_first)())
{
    preface.store(write_first);
}

void hold_interrupt_preface()
{
    for (;;) {
        int now = holds.load();
        // Below zero a signal is ending the run: wait for it to end the process.
        if (now >= 0 && holds.compare_exchange_weak(now, now + 1))
            return;
        if (now < 0)
            ::sched_yield();
    }
}

void release_interrupt_preface()
{
    if (holds.fetch_sub(1) == 1 && received.load() != 0 && !deferred.load())
        end_run();
}

int interrupted_signal()
{
    return received.load();
}

std::string interrupt_message(int signal, const char* tail)
{
    return std::string("error: interrupted (") + signal_name(signal) + "); " + tail;
}

int interrupt_status(int signal)
{
    return 128 + signal;
}

int register_temporary(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int free_slot = 0;
        if (!slot_state[i].compare_exchange_strong(free_slot, 1))
            continue;
        std::memcpy(temporary_path[i], path.c_str(), path.size() + 1);
        slot_state[i].store(2);
        return i;
    }
    return -1;
}

void forget_temporary(int slot)
{
    if (slot >= 0 && slot < kSlots)
        slot_state[slot].store(0);
}

}  // namespace zelvar
