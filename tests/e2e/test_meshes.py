"""Loading and saving meshes through the real program's dialogs, and the global keys around them."""

import os
import re
import time
import unittest

from morvane_driver import Session, data_mesh

BACKGROUND = (255, 255, 255)



def off_bounds(path):
    """Bounding box of the vertices of an OFF file (lowest and highest corner)."""
    with open(path) as f:
        words = [w for line in f for w in line.split("#")[0].split()]
    assert words[0] == "OFF"
    n = int(words[1])
    values = [float(w) for w in words[4:4 + 3 * n]]
    xs, ys, zs = values[0::3], values[1::3], values[2::3]
    return (min(xs), min(ys), min(zs)), (max(xs), max(ys), max(zs))


def obj_counts_and_bounds(path):
    vertices, faces = [], 0
    if not os.path.getsize(path):
        return 0, 0, None
    with open(path) as f:
        for line in f:
            if line.startswith("v "):
                vertices.append([float(w) for w in line.split()[1:4]])
            elif line.startswith("f "):
                faces += 1
    if not vertices:
        return 0, faces, None
    lo = tuple(min(v[i] for v in vertices) for i in range(3))
    hi = tuple(max(v[i] for v in vertices) for i in range(3))
    return len(vertices), faces, (lo, hi)


COW = data_mesh("cow.off")
LION = data_mesh("lion-head.off")


@unittest.skipUnless(COW and LION, "the sample meshes are not fetched (tools/fetch-data.sh)")
class MeshesTest(unittest.TestCase):

    def load_pair(self, app, source, target):
        app.next_dialog()
        app.answer_file(source)
        app.next_dialog()
        app.answer_file(target)

    def test_a_loaded_pair_is_reported_and_drawn_in_both_halves(self):
        with Session(font=False) as app:
            self.load_pair(app, COW, LION)
            app.wait_for_line(r"^vertices: 8356, faces: 16674$")
            lines = app.stdout_lines()
            source_at = next(i for i, l in enumerate(lines) if "Load file: " + COW in l)
            self.assertTrue(lines[source_at].startswith("Start MeshSrc::load...Load file: " + COW), lines)
            self.assertEqual(lines[source_at + 1], "vertices: 2904, faces: 5804", lines)
            self.assertRegex(lines[source_at + 2], r"^Start MeshSrc::compute_neighbor\.\.\.done!\(\d+msec\)$")
            self.assertRegex(lines[source_at + 3], r"^done!\(\d+msec\)$")
            self.assertTrue(lines[source_at + 4].startswith("Start MeshTgt::load...Load file: " + LION), lines)
            self.assertEqual(lines[source_at + 5], "vertices: 8356, faces: 16674", lines)

            app.wait_viewable()
            shot = app.settled_screenshot("pair")
            w, h = shot.width, shot.height
            left = shot.crop(0, 0, w // 2, h)
            right = shot.crop(w // 2, 0, w - w // 2, h)
            # Both meshes fill a good part of their half with shaded surface.
            self.assertGreater(left.count(lambda p: p != BACKGROUND), 0.02 * left.width * left.height)
            self.assertGreater(right.count(lambda p: p != BACKGROUND), 0.02 * right.width * right.height)
            self.assertFalse([l for l in app.stdout_lines() if "ERROR" in l], app.output_report())

    def test_save_writes_the_target_in_the_frame_it_was_loaded_in(self):
        with Session() as app:
            self.load_pair(app, COW, LION)
            app.wait_for_line(r"vertices: 8356, faces: 16674")
            app.wait_viewable()

            out = os.path.join(app.workdir, "edited.obj")
            app.answer_file(out)
            app.key("s")
            call = app.next_dialog()
            self.assertEqual((call.kind, call.title), ("save", "Save edited mesh"))
            app.wait_for_line("^Save file: " + re.escape(out) + "$")
            # The line comes before the write; the file is complete once its last face is there.
            deadline = time.monotonic() + 30
            while True:
                n, faces, bounds = obj_counts_and_bounds(out) if os.path.exists(out) else (0, 0, None)
                if faces == 16674 or time.monotonic() > deadline:
                    break
                time.sleep(0.2)
            lo, hi = bounds
            self.assertEqual((n, faces), (8356, 16674))
            want_lo, want_hi = off_bounds(LION)
            for got, want in zip(lo + hi, want_lo + want_hi):
                self.assertAlmostEqual(got, want, delta=1e-4 * max(1.0, abs(want)))

    def test_save_without_a_known_extension_fails_and_cancel_writes_nothing(self):
        with Session() as app:
            self.load_pair(app, COW, LION)
            app.wait_for_line(r"vertices: 8356, faces: 16674")
            app.wait_viewable()

            before = app.line_count()
            app.answer_cancel()
            app.key("S")
            app.next_dialog()
            bad = os.path.join(app.workdir, "edited")
            app.answer_file(bad)
            app.key("s")
            app.next_dialog()
            app.wait_for_line("^Failed to save file!$", stream="stderr")
            app.wait_for_line("^Save file: " + re.escape(bad) + "$", start=before)
            self.assertTrue(app.running())
            self.assertEqual([l for l in app.stdout_lines()[before:] if l.startswith("Save file")],
                             ["Save file: " + bad])
            self.assertFalse(os.path.exists(bad))

    def test_a_target_that_fails_to_load_keeps_the_program_going(self):
        with Session() as app:
            broken = app.put_file("broken.off", b"OFF\n3 1 0\n0 0 0\n1 0\n")
            self.load_pair(app, COW, broken)
            app.wait_for_line("^Failed to load file!$", stream="stderr")
            self.assertTrue(app.running())
            app.wait_viewable()
            # L with a cancelled second dialog changes nothing and loads nothing.
            before = app.line_count()
            app.answer_file(COW)
            app.answer_cancel()
            app.key("l")
            app.next_dialog()
            app.next_dialog()
            app.key("Tab")
            app.wait_for_line("^paper_drawMode: 1$", start=before)
            self.assertFalse([l for l in app.stdout_lines()[before:] if "Load file" in l])


class KeysTest(unittest.TestCase):

    def test_tab_steps_through_the_ten_views(self):
        with Session() as app:
            app.next_dialog()
            app.answer_cancel()
            app.wait_viewable()
            start = app.line_count()
            for _ in range(10):
                app.key("Tab")
            app.wait_for_line("^paper_drawMode: 0$", start=start)
            self.assertEqual(app.stdout_lines()[start:start + 10],
                             ["paper_drawMode: %d" % (i % 10) for i in range(1, 11)])


if __name__ == "__main__":
    unittest.main()
