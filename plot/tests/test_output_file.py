"""The writer of whole files: what it replaces, what it writes through, what
it leaves when a write fails. Devices are private nodes made here."""

import os
import stat
import unittest

from helpers import ScratchCase
from zelvar_plot.output_file import OutputFile, WriteError, guard_files


def write(path, data=b"new\n"):
    with OutputFile(path) as out:
        out.write(data)


class Targets(ScratchCase):
    def scratch_files(self, folder=None):
        return [n for n in os.listdir(folder or self.dir) if n.endswith(".tmp")]

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def test_new_and_regular_files_are_replaced_whole(self):
        write(self.path("new.txt"))
        self.assertEqual(self.read("new.txt"), b"new\n")
        self.assertEqual(stat.S_IMODE(os.stat(self.path("new.txt")).st_mode), 0o666 & ~_umask())
        old = self.write("old.txt", "old\n")
        os.chmod(old, 0o640)
        inode = os.stat(old).st_ino
        write(old)
        self.assertEqual(self.read("old.txt"), b"new\n")
        self.assertEqual(stat.S_IMODE(os.stat(old).st_mode), 0o640)   # its mode is kept
        self.assertNotEqual(os.stat(old).st_ino, inode)                 # renamed into place
        self.assertEqual(self.scratch_files(), [])

    def test_symlinks_are_written_through(self):
        os.mkdir(self.path("shared"))
        self.write("shared/target.txt", "old\n")
        os.symlink("shared/target.txt", self.path("link.txt"))
        os.symlink("shared/missing.txt", self.path("dangling.txt"))
        write(self.path("link.txt"))
        write(self.path("dangling.txt"), b"made\n")
        self.assertTrue(os.path.islink(self.path("link.txt")))
        self.assertEqual(self.read("shared/target.txt"), b"new\n")
        self.assertEqual(self.read("shared/missing.txt"), b"made\n")
        self.assertEqual(self.scratch_files(self.path("shared")), [])

    def test_a_failed_write_leaves_the_older_file(self):
        old = self.write("old.txt", "old\n")
        with self.assertRaises(RuntimeError):
            with OutputFile(old) as out:
                out.write(b"half")
                raise RuntimeError("stop")
        self.assertEqual(self.read("old.txt"), b"old\n")
        self.assertEqual(self.scratch_files(), [])

    def test_refusals_name_the_file(self):
        os.mkdir(self.path("folder"))
        cases = [(self.path("folder"), "folder: cannot write: Is a directory"),
                 (self.path("none/x.png"), "none/x.png: cannot create a temporary file in "
                                           f"{self.path('none')}: No such file or directory")]
        for path, message in cases:
            with self.subTest(path=path), self.assertRaises(WriteError) as e:
                write(path)
            self.assertTrue(str(e.exception).endswith(message), str(e.exception))

    def test_a_file_the_user_may_not_write_is_refused(self):
        # Root may write any file, so as root the writer runs as nobody.
        old = self.write("old.txt", "protected\n")
        os.chmod(old, 0o444)
        os.symlink("old.txt", self.path("link.txt"))
        if os.geteuid() == 0:
            os.chown(self.dir, 65534, 65534)
        for path in (old, self.path("link.txt")):
            with self.subTest(path=path):
                self.assertEqual(as_user(lambda: write(path)),
                                 f"WriteError: {path}: cannot write: Permission denied")
                self.assertEqual(self.read("old.txt"), b"protected\n")
                self.assertEqual(stat.S_IMODE(os.stat(old).st_mode), 0o444)
                self.assertEqual(self.scratch_files(), [])

    @unittest.skipUnless(os.geteuid() == 0, "making device nodes needs root")
    def test_devices_are_written_directly_never_replaced(self):
        null, full = self.path("null"), self.path("full")
        os.mknod(null, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        os.mknod(full, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
        os.symlink("null", self.path("to-null"))
        write(null)
        write(self.path("to-null"))
        with self.assertRaises(WriteError) as e:
            write(full, b"x" * 100000)
        self.assertEqual(str(e.exception), f"{full}: cannot write: No space left on device")
        for device in (null, full):
            self.assertTrue(stat.S_ISCHR(os.stat(device).st_mode), device)
        self.assertEqual(self.scratch_files(), [])

    def test_fifos_are_written_directly(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        try:
            write(fifo)
            self.assertEqual(os.read(reader, 100), b"new\n")
        finally:
            os.close(reader)
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))


class Guard(ScratchCase):
    def test_outputs_against_inputs_and_each_other(self):
        a, b = self.write("a.tsv", "a\n"), self.write("b.tsv", "b\n")
        os.link(a, self.path("hard.tsv"))
        os.symlink("a.tsv", self.path("soft.png"))
        os.symlink("new.png", self.path("dangling.png"))
        os.mkdir(self.path("folder"))
        p = self.path
        cases = [
            ([p("soft.png")], [a, b], f"{p('soft.png')} names the same file as the input {a}"),
            ([p("hard.tsv")], [b, a], f"{p('hard.tsv')} names the same file as the input {a}"),
            ([p("x.png"), p("sub/../x.png")], [a],
             f"{p('sub/../x.png')} names the same file as the output {p('x.png')}"),
            ([p("new.png"), p("dangling.png")], [a],
             f"{p('dangling.png')} names the same file as the output {p('new.png')}"),
            ([p("x.png"), p("x.png")], [a], f"{p('x.png')} would be written twice"),
            ([p("x.png"), p("folder")], [a], f"{p('folder')}: cannot write: Is a directory"),
        ]
        for outputs, inputs, message in cases:
            with self.subTest(outputs=outputs), self.assertRaises(WriteError) as e:
                guard_files(outputs, inputs)
            self.assertEqual(str(e.exception), message)
        guard_files([p("x.png"), p("y.png")], [a, b, p("missing.tsv")])
        self.assertEqual(self.listing(), ["a.tsv", "b.tsv", "dangling.png", "folder", "hard.tsv", "soft.png"])


def as_user(action):
    """Runs action, as nobody when this is root, in a child process; returns
    "" or the exception it raised as 'Type: text'."""
    reader, writer = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(reader)
        try:
            if os.geteuid() == 0:
                os.setgroups([])
                os.setgid(65534)
                os.setuid(65534)
            action()
            text = ""
        except BaseException as e:   # noqa: B036 -- handed to the parent
            text = f"{type(e).__name__}: {e}"
        os.write(writer, text.encode())
        os._exit(0)
    os.close(writer)
    with os.fdopen(reader, "rb") as f:
        text = f.read().decode()
    os.waitpid(pid, 0)
    return text


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


if __name__ == "__main__":
    unittest.main()
