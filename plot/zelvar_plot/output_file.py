"""Writing a file whole, for zelvar-plot and zelvar-tracks, by the rules of
the program's own writer: a regular file (or a name not yet taken) is
written under an unpredictable temporary name in its folder and renamed onto
it only when complete; a symlink is written through, so that the file it
points to is replaced and the link kept; a device, FIFO or other non-regular
file is written directly and never replaced; a directory, and a regular file
the user may not write, are refused. A temporary file is removed on every
failure and on SIGINT, SIGTERM or SIGHUP (see catch_signals)."""

import errno
import os
import signal
import stat
import sys
import tempfile

# SIGHUP is what a closed terminal or a dropped connection sends.
_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class WriteError(Exception):
    """A file that cannot be written; the text names it and says why."""


class Interrupted(BaseException):
    """SIGINT, SIGTERM or SIGHUP arrived; raised wherever the program then stands."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum
        self.name = signal.Signals(signum).name


def catch_signals():
    """Turns SIGINT, SIGTERM and SIGHUP into Interrupted, so that every open
    OutputFile removes its temporary file on the way out."""

    def handler(signum, _frame):
        raise Interrupted(signum)

    for s in _SIGNALS:
        signal.signal(s, handler)


def interrupted_status(e: Interrupted):
    """Tells the interruption as far as a closed terminal lets it, and returns
    the exit status, 128 + the signal's number."""
    status = 128 + e.signum
    try:
        sys.stdout.flush()
        flushed = True
    except OSError:
        flushed = False
    try:
        os.write(2, f"error: interrupted ({e.name})\n".encode())
    except OSError:
        pass
    if not flushed:
        os._exit(status)   # the text a gone terminal did not take would fail again at exit
    return status


def _identity(path):
    """What two names of one file share: device and inode, links followed;
    for a name not yet taken, the path it resolves to. The second value is
    true for a character device, which may take several outputs and be read
    as well: writing it changes no file."""
    try:
        st = os.stat(path)
    except OSError:
        return os.path.realpath(path), False
    return (st.st_dev, st.st_ino), stat.S_ISCHR(st.st_mode)


def _stdout_identity():
    """Standard output when it is a regular file, else None."""
    try:
        st = os.fstat(sys.stdout.fileno())
    except (OSError, ValueError, AttributeError):
        return None
    return (st.st_dev, st.st_ino) if stat.S_ISREG(st.st_mode) else None


def guard_files(outputs, inputs):
    """Refuses an output that is one of the inputs, two outputs that are one
    file, and a standard output redirected to a file that is either, each
    seen through links and other spellings of the name."""
    seen = {}
    for path in inputs:
        key, device = _identity(path)
        if not device and not isinstance(key, str):   # a missing input is told when read
            seen.setdefault(key, f"the input {path}")
    for path in outputs:
        key, device = _identity(path)
        if device:
            continue
        if key in seen:
            if seen[key] == f"the output {path}":
                raise WriteError(f"{path} would be written twice")
            raise WriteError(f"{path} names the same file as {seen[key]}")
        seen[key] = f"the output {path}"
    key = _stdout_identity()
    if key in seen:
        raise WriteError(f"standard output names the same file as {seen[key]}")
    for path in outputs:
        writable_target(path)


def _reason(e: OSError):
    return e.strerror or str(e)


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def writable_target(path):
    """The file a write to path reaches (a symlink followed, a dangling one
    to the file it would create) and its stat, or None for a new file;
    refuses a directory and a regular file the user may not write, since
    replacing it would undo its protection."""
    def fail(e):
        raise WriteError(f"{path}: cannot write: {_reason(e)}") from None

    real = os.path.realpath(path) if os.path.islink(path) else path
    try:
        st = os.stat(real)
    except FileNotFoundError:
        return real, None
    except OSError as e:
        fail(e)
    if stat.S_ISDIR(st.st_mode):
        fail(OSError(errno.EISDIR, os.strerror(errno.EISDIR)))
    if stat.S_ISREG(st.st_mode) and not os.access(real, os.W_OK):
        fail(OSError(errno.EACCES, os.strerror(errno.EACCES)))
    return real, st


class OutputFile:
    """with OutputFile(path) as f: f.write(bytes) -- the file is in place when
    the block ends without an exception, and untouched (or, for a device,
    written only as far as it got) when it does not."""

    def __init__(self, path):
        self.path = path
        self.file = None
        self.scratch = None   # the temporary file while one exists
        self.mode = None

    def _fail(self, what, e: OSError):
        raise WriteError(f"{self.path}: {what}: {_reason(e)}") from None

    def __enter__(self):
        real, st = writable_target(self.path)
        if st is not None and not stat.S_ISREG(st.st_mode):
            try:
                self.file = open(real, "wb")
            except OSError as e:
                self._fail("cannot write", e)
            return self
        self.mode = (st.st_mode & 0o7777) if st is not None else 0o666 & ~_umask()
        folder, name = os.path.split(real)
        # Signals wait while the temporary file exists without a record of it.
        signal.pthread_sigmask(signal.SIG_BLOCK, _SIGNALS)
        try:
            fd, self.scratch = tempfile.mkstemp(prefix=f".{name}.", suffix=".tmp", dir=folder or ".")
            self.file = os.fdopen(fd, "wb")
        except OSError as e:
            self._fail(f"cannot create a temporary file in {folder or '.'}", e)
        finally:
            signal.pthread_sigmask(signal.SIG_UNBLOCK, _SIGNALS)
        self.target = real
        return self

    def write(self, data):
        try:
            self.file.write(data)
        except OSError as e:
            self._fail("cannot write", e)

    def __exit__(self, kind, value, traceback):
        if kind is None:
            self._commit()
            return False
        self._discard()
        if isinstance(value, OSError):
            self._fail("cannot write", value)
        return False

    def _commit(self):
        try:
            self.file.close()   # flushes: a full disk shows here
        except OSError as e:
            self._discard()
            self._fail("cannot write", e)
        if self.scratch is None:
            return
        try:
            os.chmod(self.scratch, self.mode)
            os.replace(self.scratch, self.target)
            self.scratch = None
        except OSError as e:
            self._discard()
            self._fail("cannot replace it", e)

    def _discard(self):
        try:
            self.file.close()
        except OSError:
            pass
        if self.scratch is not None:
            try:
                os.unlink(self.scratch)
            except OSError:
                pass
            self.scratch = None
