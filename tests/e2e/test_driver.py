"""The end-to-end driver's own pieces, checked without the program: the stand-in zenity's protocol, and
the screenshot decoding and PNG writing against ImageMagick as an independent reader."""

import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

from morvane_driver import DialogStub, Image, XServer


def read_ppm(blob):
    """(width, height, rgb bytes) of a binary 8-bit PPM."""
    fields, at = [], 0
    while len(fields) < 4:
        while blob[at:at + 1].isspace():
            at += 1
        if blob[at:at + 1] == b"#":
            at = blob.index(b"\n", at)
            continue
        end = at
        while not blob[end:end + 1].isspace():
            end += 1
        fields.append(blob[at:end])
        at = end
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    width, height = int(fields[1]), int(fields[2])
    return width, height, blob[at + 1:at + 1 + width * height * 3]


class DialogStubTest(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="morvane-stub-")
        os.makedirs(os.path.join(self.dir, "bin"))
        self.stub = DialogStub(os.path.join(self.dir, "bin"), os.path.join(self.dir, "state"), timeout=0.5)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_stub(self, *args):
        done = subprocess.run([self.stub.script] + list(args), cwd=self.dir, capture_output=True, timeout=20)
        return done.stdout.decode(), done.returncode

    def test_answers_in_order_and_logs_every_call_verbatim(self):
        tricky = "a b;$(touch x).obj"
        self.stub.push(tricky + "\n", 0)
        self.stub.push("", 1)
        self.assertEqual(self.stub.pending(), 2)
        self.assertEqual(self.run_stub("--file-selection", "--title=Load source mesh"), (tricky + "\n", 0))
        self.assertEqual(self.run_stub("--question", "--text=$(touch y) `touch z`"), ("", 1))
        self.assertEqual(self.stub.pending(), 0)

        calls = self.stub.calls()
        self.assertEqual([c.argv for c in calls], [["--file-selection", "--title=Load source mesh"],
                                                   ["--question", "--text=$(touch y) `touch z`"]])
        self.assertEqual([c.kind for c in calls], ["open", "question"])
        self.assertEqual(calls[1].text, "$(touch y) `touch z`")
        for name in "xyz":
            self.assertFalse(os.path.exists(os.path.join(self.dir, name)))

    def test_waits_for_an_answer_then_cancels_after_the_time_out(self):
        started = time.monotonic()
        self.assertEqual(self.run_stub("--info", "--text=nobody answers"), ("", 1))
        self.assertGreaterEqual(time.monotonic() - started, 0.5)
        with open(self.stub.notes) as f:
            self.assertIn("nobody answers", f.read())

        # An answer that comes while the dialog waits is taken.
        later = threading.Timer(0.2, self.stub.push, args=("/late.off\n", 0))
        later.start()
        self.assertEqual(self.run_stub("--file-selection", "--save"), ("/late.off\n", 0))
        later.join()
        self.assertEqual([c.kind for c in self.stub.calls()], ["info", "save"])


class ImageTest(unittest.TestCase):
    """xlogo draws a two-colour window; our decoding of its dump must match ImageMagick's."""

    def setUp(self):
        self.xserver = XServer()
        self.env = dict(os.environ, DISPLAY=self.xserver.display)
        self.env.pop("XAUTHORITY", None)
        self.logo = subprocess.Popen(["xlogo", "-geometry", "211x157+10+20", "-bg", "#ff2000", "-fg",
                                      "#0040c0", "-name", "driverlogo"], env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.dir = tempfile.mkdtemp(prefix="morvane-image-")

    def tearDown(self):
        self.logo.kill()
        self.logo.wait()
        self.xserver.stop()
        shutil.rmtree(self.dir)

    def tool(self, *args, stdin=None):
        return subprocess.run(list(args), env=self.env, input=stdin, capture_output=True, check=True,
                              timeout=30).stdout

    def test_xwd_decoding_and_png_writing_agree_with_imagemagick(self):
        window = None
        for _ in range(100):
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^driverlogo$"],
                                   env=self.env, capture_output=True).stdout.split()
            if found:
                window = found[0].decode()
                break
            time.sleep(0.1)
        self.assertIsNotNone(window, "xlogo did not show up")
        time.sleep(0.5)
        dump = self.tool("xwd", "-silent", "-nobdrs", "-id", window)

        image = Image.from_xwd(dump)
        self.assertEqual((image.width, image.height), (211, 157))
        self.assertEqual(read_ppm(self.tool("convert", "xwd:-", "ppm:-", stdin=dump)),
                         (image.width, image.height, image.data))
        self.assertEqual(image.colors(), {(255, 32, 0), (0, 64, 192)})
        self.assertEqual(image.pixel(0, 0), (255, 32, 0))
        self.assertEqual(image.count_color((255, 32, 0)) + image.count_color((0, 64, 192)), 211 * 157)

        # The PNG writer, read back by ImageMagick; a crop keeps its pixels.
        part = image.crop(50, 40, 100, 60)
        self.assertEqual((part.width, part.height), (100, 60))
        self.assertEqual(part.pixel(7, 9), image.pixel(57, 49))
        self.assertEqual(part.diff_count(image.crop(50, 40, 100, 60)), 0)
        self.assertGreater(part.diff_count(image.crop(51, 40, 100, 60)), 0)
        path = os.path.join(self.dir, "part.png")
        part.save_png(path)
        self.assertEqual(read_ppm(self.tool("convert", path, "ppm:-")), (100, 60, part.data))


if __name__ == "__main__":
    unittest.main()
