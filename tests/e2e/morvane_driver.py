"""Drives the real morvane program for end-to-end tests (standard library only).

A Session gives each test its own X server (Xvfb on a free display), a fresh working directory (shaders/,
optionally config.xml and a font), a stand-in `zenity` first on PATH that logs every dialog and answers
from a queue the test fills, and the program itself with its output captured line by line. Input goes
to the window as real X events through xdotool; screenshots are read with xwd into an Image.

    with Session(config=None) as app:
        dialog = app.next_dialog()            # waits for the program to open a dialog
        assert dialog.title == "Load source mesh"
        app.answer_cancel()                   # or app.answer_file(path), app.answer_ok()
        app.wait_viewable()
        app.key("Tab")
        app.wait_for_line(r"^paper_drawMode: 1$")
        shot = app.screenshot("after_tab")     # also saved as PNG in app.shots_dir

Answers may be queued before the dialog opens: each dialog takes the oldest answer. A dialog that
finds the queue empty waits up to `dialog_timeout` seconds for one, then answers cancel.

Environment: MORVANE_EXE (the program), MORVANE_SOURCE_DIR (shaders/ and data/ are taken from it);
MORVANE_E2E_KEEP=1 keeps every session's temporary directory (failed sessions keep theirs anyway).
"""

import contextlib
import json
import os
import random
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ElementTree
import zlib
from xml.sax.saxutils import quoteattr

# The eleven settings in the order the program reads and writes them, with their defaults.
DEFAULT_CONFIG = [
    ("window_width", "1600"),
    ("window_height", "800"),
    ("expmap_knn", "6"),
    ("paramspace_rez", "256"),
    ("face_reversed_threshold", "0.2"),
    ("face_reversed_grow_iter", "3"),
    ("cage_2d_edge_length_average", "0.3"),
    ("vcycle_num_smoothing", "5"),
    ("vcycle_num_cycle", "1"),
    ("post_smoothing_iter", "2"),
    ("font_filename", "Bell_Gothic_Black_BT.ttf"),
]

MESH_EXTENSIONS = ["obj", "off", "ply", "stl", "om"]

FONT_SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

SCREEN = "1920x1080x24"


class DriverError(AssertionError):
    """A time-out or a failed tool; the message carries the program's output so far."""


def data_mesh(name):
    """The path of a fetched sample mesh (data/meshes/NAME), or None when it is not there."""
    path = os.path.join(os.environ.get("MORVANE_SOURCE_DIR", ""), "data", "meshes", name)
    return path if os.path.exists(path) else None


def config_xml(attributes):
    """The text of a config.xml holding one "config" element with the given (name, value) pairs."""
    items = attributes.items() if isinstance(attributes, dict) else attributes
    return "<config" + "".join(" %s=%s" % (k, quoteattr(str(v))) for k, v in items) + " />\n"


def mesh_filter_text(extensions=MESH_EXTENSIONS):
    """The filter text the program builds for its file dialogs from a list of extensions."""
    text = ""
    if extensions:
        text += "All supported files (" + ", ".join("*." + e for e in extensions) + ")|"
        text += ";".join("*." + e for e in extensions) + "|"
        text += "".join("%s files (*.%s)|*.%s|" % (e, e, e) for e in extensions)
    return text + "All files (*.*)|*.*||"


def zenity_filters(filter_text):
    """The (name, patterns) pairs that zenity should be given for a filter text ("*.*" becomes "*")."""
    fields = filter_text.split("|")
    pairs = []
    for i in range(0, len(fields) - 1, 2):
        if not fields[i]:
            break
        patterns = ["*" if p == "*.*" else p for p in (s.strip() for s in fields[i + 1].split(";")) if p]
        if patterns:
            pairs.append((fields[i], patterns))
    return pairs


# --- images ---------------------------------------------------------------------------------------------

class Image:
    """An RGB picture, 8 bits a channel, rows from the top; `data` holds width * height * 3 bytes."""

    def __init__(self, width, height, data):
        if len(data) != width * height * 3:
            raise ValueError("image data of %d bytes for %dx%d" % (len(data), width, height))
        self.width = width
        self.height = height
        self.data = bytes(data)

    def pixel(self, x, y):
        """(r, g, b) at column x, row y from the top."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError("pixel (%d, %d) outside %dx%d" % (x, y, self.width, self.height))
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def crop(self, x, y, width, height):
        """The region of the given size whose top-left pixel is (x, y), clipped to the picture."""
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + width), min(self.height, y + height)
        w, h = max(0, x1 - x0), max(0, y1 - y0)
        rows = [self.data[((y0 + r) * self.width + x0) * 3:((y0 + r) * self.width + x0 + w) * 3]
                for r in range(h)]
        return Image(w, h, b"".join(rows))

    def pixels(self):
        """Every (r, g, b), row by row."""
        d = self.data
        return zip(d[0::3], d[1::3], d[2::3])

    def count(self, predicate):
        """How many pixels satisfy predicate((r, g, b))."""
        return sum(1 for p in self.pixels() if predicate(p))

    def count_color(self, rgb, tolerance=0):
        """How many pixels lie within tolerance of rgb in every channel."""
        r0, g0, b0 = rgb
        return sum(1 for r, g, b in self.pixels()
                   if abs(r - r0) <= tolerance and abs(g - g0) <= tolerance and abs(b - b0) <= tolerance)

    def mean(self):
        """The mean (r, g, b) as floats; (0, 0, 0) for an empty picture."""
        n = self.width * self.height
        if n == 0:
            return (0.0, 0.0, 0.0)
        return tuple(sum(self.data[c::3]) / n for c in range(3))

    def colors(self):
        """The set of distinct (r, g, b) values."""
        return set(self.pixels())

    def diff_count(self, other, tolerance=0):
        """How many pixels differ from other's (same size) by more than tolerance in some channel."""
        if (self.width, self.height) != (other.width, other.height):
            raise ValueError("comparing %dx%d with %dx%d" % (self.width, self.height, other.width, other.height))
        a, b = self.data, other.data
        if tolerance == 0 and a == b:
            return 0
        return sum(1 for i in range(0, len(a), 3)
                   if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > tolerance)

    def save_png(self, path):
        """Writes the picture as an 8-bit RGB PNG."""
        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        stride = self.width * 3
        raw = b"".join(b"\x00" + self.data[y * stride:(y + 1) * stride] for y in range(self.height))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            f.write(chunk(b"IEND", b""))

    @staticmethod
    def from_xwd(blob):
        """Decodes an X window dump (as xwd writes it) of a TrueColor window, 24 or 32 bits a pixel."""
        header = struct.unpack(">25I", blob[:100])
        (header_size, version, pixmap_format, _depth, width, height, _xoffset, byte_order, _unit, _bit_order,
         _pad, bits_per_pixel, bytes_per_line, visual_class, red_mask, green_mask, blue_mask, _bits_rgb,
         _cmap_entries, ncolors) = header[:20]
        if version != 7 or pixmap_format != 2 or visual_class not in (4, 5):
            raise DriverError("unsupported xwd dump (version %d, format %d, class %d)"
                              % (version, pixmap_format, visual_class))
        if bits_per_pixel not in (24, 32):
            raise DriverError("unsupported xwd pixel size %d" % bits_per_pixel)
        start = header_size + ncolors * 12
        pixels = blob[start:start + bytes_per_line * height]
        if len(pixels) < bytes_per_line * height:
            raise DriverError("xwd dump cut short")
        step = bits_per_pixel // 8
        out = bytearray(width * height * 3)
        fast = (bits_per_pixel == 32 and byte_order == 0 and (red_mask, green_mask, blue_mask)
                == (0xFF0000, 0x00FF00, 0x0000FF))
        if fast:
            # Little-endian 0x00RRGGBB words: bytes B, G, R, pad.
            packed = b"".join(pixels[y * bytes_per_line:y * bytes_per_line + width * 4] for y in range(height))
            out[0::3] = packed[2::4]
            out[1::3] = packed[1::4]
            out[2::3] = packed[0::4]
            return Image(width, height, out)
        order = "little" if byte_order == 0 else "big"
        shifts = [(m, (m & -m).bit_length() - 1, m >> ((m & -m).bit_length() - 1))
                  for m in (red_mask, green_mask, blue_mask)]
        i = 0
        for y in range(height):
            row = pixels[y * bytes_per_line:(y + 1) * bytes_per_line]
            for x in range(width):
                value = int.from_bytes(row[x * step:(x + 1) * step], order)
                for mask, shift, top in shifts:
                    out[i] = ((value & mask) >> shift) * 255 // top if top else 0
                    i += 1
        return Image(width, height, out)


# --- dialogs --------------------------------------------------------------------------------------------

class DialogCall:
    """One run of the stand-in zenity: the argument vector and what it asked for.

    argv: the arguments after the program name. kind: "open", "save", "question", "info" or None.
    title, text: the --title / --text values (None when absent). filters: [(name, [patterns])] from the
    --file-filter options in order. options: every --name=value option, name -> value (the last one wins).
    flags: every option without a value (e.g. "--save", "--no-markup").
    """

    def __init__(self, argv):
        self.argv = list(argv)
        self.options = {}
        self.flags = []
        self.filters = []
        for arg in self.argv:
            if not arg.startswith("--"):
                continue
            name, eq, value = arg[2:].partition("=")
            if not eq:
                self.flags.append(arg)
                continue
            self.options[name] = value
            if name == "file-filter":
                label, _, patterns = value.partition("|")
                self.filters.append((label.strip(), patterns.split()))
        if "--file-selection" in self.flags:
            self.kind = "save" if "--save" in self.flags else "open"
        elif "--question" in self.flags:
            self.kind = "question"
        elif "--info" in self.flags:
            self.kind = "info"
        else:
            self.kind = None
        self.title = self.options.get("title")
        self.text = self.options.get("text")

    def __repr__(self):
        return "DialogCall(%r)" % (self.argv,)


STUB_SOURCE = r'''
import json, os, sys, time
LOG, QUEUE, TAKEN, NOTES, TIMEOUT = %(log)r, %(queue)r, %(taken)r, %(notes)r, %(timeout)r
with open(LOG, "a") as log:
    log.write(json.dumps({"argv": sys.argv[1:], "pid": os.getpid()}) + "\n")
deadline = time.monotonic() + TIMEOUT
while True:
    for name in sorted(n for n in os.listdir(QUEUE) if n.endswith(".json")):
        taken = os.path.join(TAKEN, name)
        try:
            os.rename(os.path.join(QUEUE, name), taken)
        except FileNotFoundError:
            continue
        with open(taken) as f:
            answer = json.load(f)
        sys.stdout.write(answer["stdout"])
        sys.stdout.flush()
        sys.exit(answer["status"])
    if time.monotonic() > deadline:
        with open(NOTES, "a") as notes:
            notes.write("no answer within %%g s to %%r: cancelled\n" %% (TIMEOUT, sys.argv[1:]))
        sys.exit(1)
    time.sleep(0.05)
'''


class DialogStub:
    """A stand-in `zenity` (a Python script) in bin_dir, logging to and answering from state_dir."""

    def __init__(self, bin_dir, state_dir, timeout):
        self.log = os.path.join(state_dir, "calls.jsonl")
        self.queue = os.path.join(state_dir, "queue")
        self.taken = os.path.join(state_dir, "taken")
        self.notes = os.path.join(state_dir, "stub-notes.txt")
        os.makedirs(self.queue)
        os.makedirs(self.taken)
        self._sequence = 0
        script = os.path.join(bin_dir, "zenity")
        with open(script, "w") as f:
            f.write("#!%s -IS\n" % sys.executable)
            f.write(STUB_SOURCE % {"log": self.log, "queue": self.queue, "taken": self.taken,
                                   "notes": self.notes, "timeout": float(timeout)})
        os.chmod(script, 0o755)
        self.script = script

    def push(self, stdout="", status=0):
        """Queues one answer: the text the dialog prints and its exit status (0 = OK)."""
        self._sequence += 1
        name = "%06d.json" % self._sequence
        tmp = os.path.join(self.queue, name + ".tmp")
        with open(tmp, "w") as f:
            json.dump({"stdout": stdout, "status": int(status)}, f)
        os.rename(tmp, os.path.join(self.queue, name))

    def pending(self):
        """How many queued answers no dialog has taken yet."""
        return sum(1 for n in os.listdir(self.queue) if n.endswith(".json"))

    def calls(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [DialogCall(json.loads(line)["argv"]) for line in f if line.endswith("\n")]


# --- X server -------------------------------------------------------------------------------------------

class XServer:
    """An Xvfb of our own on a free display; stop() ends only that server.

    The display number is chosen here, not with Xvfb's own search: a server that searches binds and
    drops the sockets of displays other servers already hold, and clients of those servers that
    connect at that moment are refused (the GL tests share one server while these cases run)."""

    FIRST_DISPLAY, LAST_DISPLAY = 200, 999

    def __init__(self, screen=SCREEN, timeout=20):
        numbers = list(range(self.FIRST_DISPLAY, self.LAST_DISPLAY + 1))
        random.shuffle(numbers)
        errors = []
        for number in numbers:
            if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            try:
                self._start(number, screen, timeout)
                return
            except DriverError as e:
                errors.append(str(e))
                if len(errors) >= 5:
                    break
        raise DriverError("no Xvfb could start: " + "; ".join(errors))

    def _start(self, number, screen, timeout):
        read_fd, write_fd = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-displayfd", str(write_fd), "-screen", "0", screen,
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.PIPE)
        finally:
            os.close(write_fd)
        reported = b""
        deadline = time.monotonic() + timeout
        try:
            # With a display given, Xvfb writes its number once it accepts connections.
            while not reported.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                    raise DriverError("Xvfb :%d did not start within %g s" % (number, timeout))
                chunk = os.read(read_fd, 64)
                if not chunk:
                    raise DriverError("Xvfb :%d ended: %s" % (
                        number, self.process.stderr.read().decode(errors="replace").strip()))
                reported += chunk
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_fd)
        self.display = ":" + reported.decode().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process.stderr:
            self.process.stderr.close()


# --- the session ----------------------------------------------------------------------------------------

class Session:
    """One run of the program under its own X server; a context manager that always cleans up.

    config: None (no config.xml), a text written as is, or (name, value) pairs / a dict written as one
    "config" element. font: True puts DejaVu Sans beside the program and points font_filename at it
    (config None then means the defaults plus that font). files: {name: bytes or source path} copied into
    the working directory. dialog_timeout: seconds a dialog waits for an answer before it cancels.
    start: False builds everything but leaves the program to start().
    """

    def __init__(self, config=None, font=False, files=None, dialog_timeout=30.0, exe=None, source_dir=None,
                 args=(), start=True):
        self.exe = exe or os.environ.get("MORVANE_EXE")
        self.source_dir = source_dir or os.environ.get("MORVANE_SOURCE_DIR")
        if not self.exe:
            raise DriverError("MORVANE_EXE is not set (the path of the morvane program)")
        self.exe = os.path.abspath(self.exe)
        self.args = list(args)
        self.process = None
        self.xserver = None
        self._stopped = False
        self._window = None
        self._viewable = False
        self._origin = None  # the window's top-left corner on the screen
        self._dialog_cursor = 0
        self._lines = {"stdout": [], "stderr": []}
        self._eof = {"stdout": False, "stderr": False}
        self._cond = threading.Condition()
        self._readers = []

        self.tmpdir = tempfile.mkdtemp(prefix="morvane-e2e-")
        self.workdir = os.path.join(self.tmpdir, "work")
        self.shots_dir = os.path.join(self.tmpdir, "shots")
        self.bin_dir = os.path.join(self.tmpdir, "bin")
        for d in (self.workdir, self.shots_dir, self.bin_dir):
            os.makedirs(d)
        try:
            self._prepare_workdir(config, font, files or {})
            self.dialogs = DialogStub(self.bin_dir, os.path.join(self.tmpdir, "dialogs"), dialog_timeout)
            self.xserver = XServer()
            self.display = self.xserver.display
            if start:
                self.start()
        except BaseException:
            self.stop(keep_files=True)
            raise

    # -- set-up

    def _prepare_workdir(self, config, font, files):
        if self.source_dir and os.path.isdir(os.path.join(self.source_dir, "shaders")):
            shutil.copytree(os.path.join(self.source_dir, "shaders"), os.path.join(self.workdir, "shaders"))
        if font:
            shutil.copy(FONT_SOURCE, os.path.join(self.workdir, os.path.basename(FONT_SOURCE)))
            if config is None:
                config = list(DEFAULT_CONFIG)
            if isinstance(config, str):
                raise ValueError("font=True needs config as pairs or a dict, not a text")
            pairs = list(config.items()) if isinstance(config, dict) else list(config)
            pairs = [(k, v) for k, v in pairs if k != "font_filename"]
            pairs.append(("font_filename", os.path.basename(FONT_SOURCE)))
            config = pairs
        if config is not None:
            text = config if isinstance(config, str) else config_xml(config)
            with open(os.path.join(self.workdir, "config.xml"), "w") as f:
                f.write(text)
        for name, content in files.items():
            self.put_file(name, content)

    def put_file(self, name, content):
        """Puts a file into the working directory (content: bytes, or the path of a file to copy); returns
        its absolute path."""
        path = os.path.join(self.workdir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(content, (bytes, bytearray)):
            with open(path, "wb") as f:
                f.write(content)
        else:
            shutil.copy(content, path)
        return path

    def data_path(self, name):
        """The path of a file under the repository's data/ directory."""
        return os.path.join(self.source_dir or "", "data", name)

    def environment(self):
        """The environment the program runs with: our display, the stand-in zenity first on PATH."""
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env["PATH"] = self.bin_dir + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        env.pop("XAUTHORITY", None)
        return env

    def start(self):
        """Starts the program in the working directory (done by the constructor unless start=False)."""
        if self.process:
            raise DriverError("the program was started already")
        self.process = subprocess.Popen(
            [self.exe] + self.args, cwd=self.workdir, env=self.environment(), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        for name, stream in (("stdout", self.process.stdout), ("stderr", self.process.stderr)):
            t = threading.Thread(target=self._read, args=(name, stream), daemon=True)
            t.start()
            self._readers.append(t)

    def _read(self, name, stream):
        for raw in iter(stream.readline, b""):
            with self._cond:
                self._lines[name].append(raw.decode("utf-8", errors="replace").rstrip("\r\n"))
                self._cond.notify_all()
        with self._cond:
            self._eof[name] = True
            self._cond.notify_all()

    # -- output

    def stdout_lines(self):
        with self._cond:
            return list(self._lines["stdout"])

    def stderr_lines(self):
        with self._cond:
            return list(self._lines["stderr"])

    def line_count(self, stream="stdout"):
        """Lines so far; pass it as `start` to wait only for lines that come after now."""
        with self._cond:
            return len(self._lines[stream])

    def output_report(self):
        """Everything the program printed so far, and the dialogs it opened, for failure messages."""
        with self._cond:
            out, err = list(self._lines["stdout"]), list(self._lines["stderr"])
        status = None if not self.process else self.process.poll()
        text = ["--- program status: %s" % ("running" if status is None else status),
                "--- stdout (%d lines):" % len(out)] + out + ["--- stderr (%d lines):" % len(err)] + err
        text.append("--- dialogs: %r" % (self.dialog_calls(),))
        if os.path.exists(self.dialogs.notes):
            with open(self.dialogs.notes) as f:
                text.append("--- stand-in zenity: " + f.read().strip())
        text.append("--- files kept in %s" % self.tmpdir)
        return "\n".join(text)

    def wait_for_line(self, pattern, timeout=30.0, start=0, stream="stdout"):
        """Waits for a line (index >= start) of stdout (or stderr) that re.search finds pattern in;
        returns the re.Match. Raises DriverError on time-out or when the stream ends first."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        index = start
        with self._cond:
            while True:
                lines = self._lines[stream]
                while index < len(lines):
                    match = regex.search(lines[index])
                    if match:
                        return match
                    index += 1
                if self._eof[stream]:
                    break
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self._cond.wait(left)
        raise DriverError("no %s line matching %r within %g s\n%s"
                          % (stream, pattern, timeout, self.output_report()))

    # -- dialogs

    def dialog_calls(self):
        """Every dialog the program opened so far, in order (DialogCall objects)."""
        return self.dialogs.calls()

    def next_dialog(self, timeout=30.0):
        """Waits for the next dialog not yet returned by next_dialog and returns its DialogCall."""
        deadline = time.monotonic() + timeout
        while True:
            calls = self.dialog_calls()
            if len(calls) > self._dialog_cursor:
                self._dialog_cursor += 1
                return calls[self._dialog_cursor - 1]
            if self.process and self.process.poll() is not None:
                raise DriverError("the program ended before dialog %d\n%s"
                                  % (self._dialog_cursor + 1, self.output_report()))
            if time.monotonic() > deadline:
                raise DriverError("no dialog %d within %g s\n%s"
                                  % (self._dialog_cursor + 1, timeout, self.output_report()))
            time.sleep(0.05)

    def answer(self, stdout="", status=0):
        """Queues an answer for the next dialog that has none: its output and exit status."""
        self.dialogs.push(stdout, status)

    def answer_file(self, path):
        """A file dialog's OK with this path."""
        self.dialogs.push(path + "\n", 0)

    def answer_ok(self):
        self.dialogs.push("", 0)

    def answer_cancel(self):
        self.dialogs.push("", 1)

    # -- X tools

    def x(self, *args, timeout=20.0, check=True):
        """Runs an X client (xdotool, xwininfo, xwd, ...) on our display; returns its stdout bytes."""
        env = dict(os.environ, DISPLAY=self.display)
        env.pop("XAUTHORITY", None)
        try:
            done = subprocess.run(list(args), env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise DriverError("%s timed out after %g s\n%s" % (" ".join(args), timeout, self.output_report()))
        if check and done.returncode != 0:
            raise DriverError("%s failed (%d): %s\n%s" % (" ".join(args), done.returncode,
                                                          done.stderr.decode(errors="replace").strip(),
                                                          self.output_report()))
        return done.stdout

    def xdotool(self, *args, timeout=20.0):
        return self.x("xdotool", *[str(a) for a in args], timeout=timeout).decode()

    # -- the window

    def window(self, timeout=30.0):
        """The X id of the program's window titled "Morvane" (waits for it to exist)."""
        if self._window is not None:
            return self._window
        deadline = time.monotonic() + timeout
        while True:
            found = self.x("xdotool", "search", "--name", "^Morvane$", check=False).split()
            if found:
                self._window = int(found[0])
                return self._window
            if self.process and self.process.poll() is not None:
                raise DriverError("the program ended before its window appeared\n" + self.output_report())
            if time.monotonic() > deadline:
                raise DriverError("no window named Morvane within %g s\n%s" % (timeout, self.output_report()))
            time.sleep(0.1)

    def window_name(self):
        return self.xdotool("getwindowname", self.window()).rstrip("\n")

    def geometry(self):
        """(x, y, width, height) of the window, position on the screen."""
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", self.window()).splitlines():
            key, _, value = line.partition("=")
            values[key] = value
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def size(self):
        return self.geometry()[2:]

    def is_viewable(self):
        info = self.x("xwininfo", "-id", str(self.window())).decode()
        return "Map State: IsViewable" in info

    def wait_viewable(self, timeout=30.0):
        """Waits until the window is mapped and has drawn its first frame (a mapped window shows one
        flat colour until then; the program never draws one), and returns its id."""
        deadline = time.monotonic() + timeout
        window = self.window(timeout)
        if self._viewable:
            return window
        while not self.is_viewable():
            if self.process and self.process.poll() is not None:
                raise DriverError("the program ended before its window was shown\n" + self.output_report())
            if time.monotonic() > deadline:
                raise DriverError("window not shown within %g s\n%s" % (timeout, self.output_report()))
            time.sleep(0.1)
        self._viewable = True
        while self._flat(self.screenshot()):
            if self.process and self.process.poll() is not None:
                raise DriverError("the program ended before it drew its window\n" + self.output_report())
            if time.monotonic() > deadline:
                raise DriverError("window not drawn within %g s\n%s" % (timeout, self.output_report()))
            time.sleep(0.1)
        return window

    @staticmethod
    def _flat(image):
        return image.data == image.data[:3] * (image.width * image.height)

    def focus(self):
        """Gives the window the keyboard focus (no window manager here, so windowactivate would fail)."""
        self.xdotool("windowfocus", "--sync", self.wait_viewable())

    # -- input (real X events through XTEST, so the focus and the pointer position decide who gets them)

    def key(self, *keysyms, delay_ms=30):
        """Presses and releases each keysym in turn ("Tab", "Escape", "space", "Up", "z", "ctrl+z")."""
        self.focus()
        self.xdotool("key", "--delay", delay_ms, *keysyms)

    def type_text(self, text, delay_ms=30):
        self.focus()
        self.xdotool("type", "--delay", delay_ms, text)

    @contextlib.contextmanager
    def hold(self, *modifiers):
        """Holds modifier keys ("shift", "ctrl", "alt") around the body. The program sees each press
        as a special key of its own, and the modifier state on the mouse events in between."""
        self.focus()
        if modifiers:
            self.xdotool("keydown", *modifiers)
        try:
            yield
        finally:
            if modifiers:
                self.xdotool("keyup", *reversed(modifiers))

    def pointer(self):
        """The pointer's position on the screen (root coordinates)."""
        values = dict(line.partition("=")[::2] for line in self.xdotool("getmouselocation", "--shell").split())
        return int(values["X"]), int(values["Y"])

    def mouse_move(self, x, y):
        """Moves the pointer to window coordinates (x from the left, y from the top)."""
        self.wait_viewable()
        if self._origin is None:
            self._origin = self.geometry()[:2]
        target = (self._origin[0] + int(x), self._origin[1] + int(y))
        # --sync waits for the pointer to move, which it never does when it is there already.
        if self.pointer() != target:
            self.xdotool("mousemove", "--sync", *target)

    def mouse_down(self, button=1):
        self.xdotool("mousedown", button)

    def mouse_up(self, button=1):
        self.xdotool("mouseup", button)

    def click(self, x, y, button=1, modifiers=()):
        """Press and release at window coordinates, with modifiers held."""
        self.mouse_move(x, y)
        with self.hold(*modifiers):
            self.mouse_down(button)
            self.mouse_up(button)

    def drag(self, points, button=1, modifiers=(), steps=1):
        """Presses at points[0], moves through the other points (each segment in `steps` moves), releases
        at the last one; modifiers are held from before the press to after the release."""
        points = [(int(x), int(y)) for x, y in points]
        self.mouse_move(*points[0])
        with self.hold(*modifiers):
            self.mouse_down(button)
            for (x0, y0), (x1, y1) in zip(points, points[1:]):
                for s in range(1, steps + 1):
                    self.mouse_move(x0 + (x1 - x0) * s / steps, y0 + (y1 - y0) * s / steps)
            self.mouse_up(button)

    def wheel(self, x, y, clicks=1, modifiers=()):
        """Turns the wheel at window coordinates: clicks > 0 away from the user (button 4), < 0 toward
        (button 5)."""
        self.mouse_move(x, y)
        with self.hold(*modifiers):
            if clicks:
                self.xdotool("click", "--repeat", abs(clicks), "--delay", 30, 4 if clicks > 0 else 5)

    # -- pictures

    def screenshot(self, name=None):
        """The window's current picture; with a name, also saved as shots_dir/NAME.png."""
        image = Image.from_xwd(self.x("xwd", "-silent", "-nobdrs", "-id", str(self.wait_viewable())))
        if name:
            image.save_png(os.path.join(self.shots_dir, name + ".png"))
        return image

    def settled_screenshot(self, name=None, timeout=10.0, interval=None):
        """A screenshot taken once two in a row, interval seconds apart, are the same.

        The interval must outlast one frame, or both shots can show the frame before the change:
        MORVANE_E2E_SETTLE_SECONDS sets it (0.2 by default) for slow runs such as the sanitizer stage."""
        if interval is None:
            interval = float(os.environ.get("MORVANE_E2E_SETTLE_SECONDS", "0.2"))
        deadline = time.monotonic() + max(timeout, 10 * interval)
        last = self.screenshot()
        while True:
            time.sleep(interval)
            shot = self.screenshot()
            if shot.data == last.data or time.monotonic() > deadline:
                break
            last = shot
        if name:
            shot.save_png(os.path.join(self.shots_dir, name + ".png"))
        return shot

    # -- files

    def config_text(self):
        """The text of config.xml in the working directory, or None when there is none."""
        path = os.path.join(self.workdir, "config.xml")
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return f.read()

    def config_attributes(self):
        """The (name, value) pairs of config.xml's root element in file order, and the root's tag."""
        text = self.config_text()
        if text is None:
            raise DriverError("no config.xml in " + self.workdir)
        root = ElementTree.fromstring(text)
        return root.tag, list(root.attrib.items())

    # -- the end

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait_exit(self, timeout=30.0):
        """Waits for the program to end and returns its exit status (negative: killed by that signal)."""
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise DriverError("the program did not end within %g s\n%s" % (timeout, self.output_report()))
        for t in self._readers:
            t.join(5)
        return status

    def stop(self, keep_files=None):
        """Kills the program (and the dialogs it started), stops our X server and removes the temporary
        directory unless keep_files (default: MORVANE_E2E_KEEP is set). Safe to call more than once."""
        if self._stopped:
            return
        self._stopped = True
        if self.process is not None:
            # Not yet reaped, so the process group we created for it is still ours to signal.
            if self.process.returncode is None:
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
            for t in self._readers:
                t.join(5)
            self.process.stdout.close()
            self.process.stderr.close()
        if self.xserver is not None:
            self.xserver.stop()
        if keep_files is None:
            keep_files = bool(os.environ.get("MORVANE_E2E_KEEP"))
        if keep_files:
            sys.stderr.write("morvane e2e: files kept in %s\n" % self.tmpdir)
        else:
            shutil.rmtree(self.tmpdir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        self.stop(keep_files=True if exc_type is not None else None)
        return False
