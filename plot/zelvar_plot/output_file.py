"""Writing a file whole, for zelvar-plot and zelvar-tracks, by the rules of
the program's own writer: a regular file (or a name not yet taken) is
written under an unpredictable temporary name in its folder and renamed onto
it only when complete; a symlink is written through, so that the file it
points to is replaced and the link kept; a device, FIFO or other non-regular
file is written directly and never replaced. A temporary file is removed on
every failure and on SIGINT or SIGTERM (see catch_signals)."""

import errno
import os
import signal
import stat
import tempfile

_SIGNALS = (signal.SIGINT, signal.SIGTERM)


class WriteError(Exception):
    """A file that cannot be written; the text names it and says why."""


class Interrupted(BaseException):
    """SIGINT or SIGTERM arrived; raised wherever the program then stands."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum
        self.name = signal.Signals(signum).name


def catch_signals():
    """Turns SIGINT and SIGTERM into Interrupted, so that every open
    OutputFile removes its temporary file on the way out."""

    def handler(signum, _frame):
        raise Interrupted(signum)

    for s in _SIGNALS:
        signal.signal(s, handler)


def refuse_inputs(outputs, inputs):
    """Refuses an output that is one of the inputs (by device and inode, so
    through links too); a character device such as a null device may be both."""
    seen = {}
    for f in inputs:
        try:
            st = os.stat(f)
        except OSError:
            continue
        if not stat.S_ISCHR(st.st_mode):
            seen.setdefault((st.st_dev, st.st_ino), f)
    for path in outputs:
        try:
            st = os.stat(path)
        except OSError:
            continue
        if (st.st_dev, st.st_ino) in seen:
            raise WriteError(f"{path} names the same file as the input {seen[(st.st_dev, st.st_ino)]}")


def _reason(e: OSError):
    return e.strerror or str(e)


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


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
        # A dangling symlink is written through too: its target is created.
        real = os.path.realpath(self.path) if os.path.islink(self.path) else self.path
        try:
            st = os.stat(real)
        except FileNotFoundError:
            st = None
        except OSError as e:
            self._fail("cannot write", e)
        if st is not None and stat.S_ISDIR(st.st_mode):
            self._fail("cannot write", OSError(errno.EISDIR, os.strerror(errno.EISDIR)))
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
