// SIGINT, SIGTERM and SIGHUP (unless the run started with SIGHUP ignored, as
// under nohup). Until the program defers them, a signal removes the
// temporary files registered here, writes "error: interrupted (SIGINT); "
// and the current tail to standard error, and ends the process with status
// 128 + the signal (130, 143, 129). While deferred, a signal is only recorded: the
// writer of the reports polls interrupted_signal() between whole lines,
// closes what it wrote and stops.
#ifndef ZELVAR_IO_INTERRUPT_H
#define ZELVAR_IO_INTERRUPT_H

#include <string>

namespace zelvar {

// Installs the handlers with the given tail, say "nothing was written".
void install_interrupt_handlers(const char* tail);

// The tail of the message a signal prints from now on (kept, not copied:
// pass a literal).
void set_interrupt_tail(const char* tail);

// A function the signal calls before its message, say to write what the
// console holds for standard output. It runs inside the signal handler: it
// may only write(2) what is there. Text it reads is changed only between
// hold and release (by any thread); a signal that comes meanwhile ends the
// run when the last holder releases.
void set_interrupt_preface(void (*write_first)());
void hold_interrupt_preface();
void release_interrupt_preface();

// Turns deferring on or off; a signal recorded while deferred stays recorded.
void defer_interrupts(bool on);

// The first signal received (SIGINT, SIGTERM or SIGHUP), or 0.
int interrupted_signal();

// The message for a received signal, and the exit status 128 + signal.
std::string interrupt_message(int signal, const char* tail);
int interrupt_status(int signal);

// Temporary files a signal removes: register returns a slot, or -1 when all
// are taken (the file then stays behind only if a signal comes).
int register_temporary(const std::string& path);
void forget_temporary(int slot);

}  // namespace zelvar

#endif
